#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
namespace {

struct Utf8Case {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> code_points;
};

// Every hash and mixer of texts walks code points through this decoder, so
// it is checked against a table whose validity comes from Python's strict
// codec: valid sequences decode whole, and every other byte is one U+FFFD.
TEST(Utf8, DecodesLikeAStrictCodecWithOneReplacementPerBadByte) {
    const std::vector<Utf8Case> cases = {
#include "data/utf8_cases.inc"
    };
    ASSERT_GT(cases.size(), 500u);
    for (const Utf8Case& c : cases) {
        const std::string text(c.bytes.begin(), c.bytes.end());
        std::vector<std::uint32_t> decoded;
        Utf8::for_each_code_point(text, [&](std::uint32_t cp) { decoded.push_back(cp); });
        std::string hex;
        for (const std::uint8_t b : c.bytes) hex += std::to_string(b) + " ";
        EXPECT_EQ(decoded, c.code_points) << hex;
    }
}

}  // namespace
}  // namespace qv
