// Standard base64 as signatures and checkpoint payloads carry their bytes.
#include <gtest/gtest.h>

#include "core/base64.hpp"

namespace qv {
namespace {

// The text is checked before it grows by one byte, so lengths 0 to 39 pass through no padding, one
// sign and two signs in turn.
TEST(Base64, RoundTripsEveryLengthWithPadding) {
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        const std::string encoded = Base64::encode(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(encoded.find_first_of("-_"), std::string::npos);
        EXPECT_EQ(Base64::decode(encoded), bytes);
        bytes += static_cast<char>(n * 37 + 250);
    }
    // These 16 bits split into 62, 63 and 60, which covers both symbols the URL-safe alphabet
    // replaces.
    EXPECT_EQ(Base64::encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(Base64::decode("aGk="), std::string("hi"));
    EXPECT_EQ(Base64::decode("aA=="), std::string("h"));
}

// In "aGk=" the k is 36, whose two low bits carry no data. The l in "aGl=" is 37, so a lenient
// decoder would read "hi" from both.
TEST(Base64, RefusesEverySecondSpelling) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"aGk", "missing padding"},   {"aA", "missing padding"},   {"aA=", "short padding"},
        {"aGk==", "extra padding"},   {"a===", "three padding"},   {"aG=k", "padding inside"},
        {"-_8=", "URL-safe alphabet"}, {"aGl=", "unused bits set"}, {"aB==", "unused bits set"},
        {"aGk= ", "trailing space"},  {"aG\nk=", "line break"},
    };
    for (const auto& c : cases) EXPECT_FALSE(Base64::decode(c.text)) << c.text << ": " << c.why;
}

}  // namespace
}  // namespace qv
