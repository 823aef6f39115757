#include <gtest/gtest.h>

#include <optional>

#include "core/digest.hpp"
#include "core/hash_mix.hpp"
#include "core/hmac_sha256.hpp"
#include "core/secure_random.hpp"
#include "core/string_hash.hpp"

namespace qv {
namespace {

// djb2 over code points: changing these values changes every daily pick,
// seed and signature derived from text.
TEST(StringHash, Djb2OverCodePoints) {
    EXPECT_EQ(StringHash::hash(""), 5381u);
    EXPECT_EQ(StringHash::hash("a"), 5381u * 33u + 97u);
    EXPECT_EQ(StringHash::hash("abc"), 193485963u);
    // "é" is one code point (233), not its two UTF-8 bytes.
    EXPECT_EQ(StringHash::hash("é"), 5381u * 33u + 233u);
    // 🐉 is U+1F409.
    EXPECT_EQ(StringHash::hash("🐉"), 5381u * 33u + 0x1F409u);
    // Wraps modulo 2^32.
    std::uint32_t h = 5381;
    for (char c : std::string("a long text that certainly overflows 32 bits")) h = h * 33u + static_cast<unsigned char>(c);
    EXPECT_EQ(StringHash::hash("a long text that certainly overflows 32 bits"), h);
}

TEST(HashMix, StepsMatchTheWrappingSignedForm) {
    // ((h ^ v) * 16777619) & mask with a negative operand: the unsigned form
    // gives the two's-complement bits of the wrapping signed product.
    EXPECT_EQ(HashMix::step31(0, 1), 16777619);
    EXPECT_EQ(HashMix::step32(2166136261, 97), static_cast<std::int64_t>((2166136261u ^ 97u) * 16777619ull & 0xFFFFFFFFull));
    EXPECT_EQ(HashMix::step31(-1, 0), static_cast<std::int64_t>((~0ull * 16777619ull) & 0x7FFFFFFFull));
    EXPECT_EQ(HashMix::step32(-5, 3), static_cast<std::int64_t>(((static_cast<std::uint64_t>(-5) ^ 3ull) * 16777619ull) & 0xFFFFFFFFull));
    static_assert(HashMix::wrap_mul(INT64_MAX, 2) == -2);
}

TEST(Digest, HmacSha256MatchesTheStandardVectorsAndComparesInConstantTime) {
    // RFC 4231, test cases 2 and 1.
    EXPECT_EQ(HmacSha256::hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(HmacSha256::hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_TRUE(Digest::constant_time_equal("abc", "abc"));
    EXPECT_TRUE(Digest::constant_time_equal("", ""));
    EXPECT_FALSE(Digest::constant_time_equal("abc", "abd"));
    EXPECT_FALSE(Digest::constant_time_equal("abc", "abcd"));
}

TEST(SecureRandom, HexDigitsOfTheAskedLength) {
    const std::string a = SecureRandom::hex(12);
    EXPECT_EQ(a.size(), 24U);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, SecureRandom::hex(12));
    EXPECT_EQ(SecureRandom::hex(0), "");
}

TEST(SecureRandom, IdsArePrefixAndLowerHex) {
    const std::optional<std::string> id = SecureRandom::id("guest");
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(id->size(), 6U + 32U);
    EXPECT_EQ(id->rfind("guest_", 0), 0U);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef", 6), std::string::npos);
    EXPECT_NE(*id, SecureRandom::id("guest").value_or(""));
    EXPECT_EQ(SecureRandom::checked_hex(3).value_or("").size(), 6U);
}

}  // namespace
}  // namespace qv
