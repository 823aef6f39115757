#include <gtest/gtest.h>

#include "core/hash_mix.hpp"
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

}  // namespace
}  // namespace qv
