// URL-safe base64 as tickets carry their parts.
#include <gtest/gtest.h>

#include "core/base64_url.hpp"

namespace qv {
namespace {

TEST(Base64Url, RoundTripsEveryLengthAndRefusesForeignText) {
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        const std::string encoded = Base64Url::encode(bytes);
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(Base64Url::decode(encoded), bytes);
        bytes += static_cast<char>(n * 37 + 250);  // bytes above 0x7f too
    }
    EXPECT_EQ(Base64Url::encode("\xfb\xff"), "-_8");
    EXPECT_EQ(Base64Url::decode("-_8"), std::string("\xfb\xff"));
    EXPECT_EQ(Base64Url::decode("aGk"), std::string("hi"));
    EXPECT_FALSE(Base64Url::decode("a.b"));
    EXPECT_FALSE(Base64Url::decode("abcde"));  // no encoding has this length
}

// Each of these reads as the bytes of a well-formed text under a lenient
// decoder; a signed token must have one spelling only.
TEST(Base64Url, RefusesEverySecondSpelling) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"-_8=", "padding"},
        {"aGk=", "padding"},
        {"aA==", "double padding"},
        {"+/8", "the standard alphabet"},
        {"-_9", "unused bits set in a two-byte tail"},
        {"aGl", "unused bits set in a two-byte tail"},
        {"aB", "unused bits set in a one-byte tail"},
        {"aP", "unused bits set in a one-byte tail"},
        {"aGk ", "trailing space"},
    };
    for (const auto& c : cases) EXPECT_FALSE(Base64Url::decode(c.text)) << c.text << ": " << c.why;
    EXPECT_EQ(Base64Url::decode("aA"), std::string("h"));
}

}  // namespace
}  // namespace qv
