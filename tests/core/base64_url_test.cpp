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
    EXPECT_EQ(Base64Url::decode("-_8="), std::string("\xfb\xff"));
    EXPECT_EQ(Base64Url::decode("+/8"), std::string("\xfb\xff"));  // the standard letters read alike
    EXPECT_EQ(Base64Url::decode("aGk"), std::string("hi"));
    EXPECT_FALSE(Base64Url::decode("a.b"));
    EXPECT_FALSE(Base64Url::decode("abcde"));  // no encoding has this length
}

}  // namespace
}  // namespace qv
