#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/digest.hpp"

namespace qv {
namespace {

struct TextCase {
    const char* name;
    Json value;
    const char* plain;
    const char* canonical;
};

// The texts below are stored and hashed by every later document: a change
// here changes every digest of the system and must be deliberate.
TEST(JsonText, PlainAndCanonicalForms) {
    const std::vector<TextCase> cases = {
        {"nested maps sort keys", Json::parse(R"({"b":{"z":1,"a":[3,{"y":true,"x":null}]},"a":"t"})"),
         R"({"a":"t","b":{"a":[3,{"x":null,"y":true}],"z":1}})", R"({"a":"t","b":{"a":[3,{"x":null,"y":true}],"z":1}})"},
        {"whole reals as integers", Json::parse(R"([5.0, 0.0, -0.0, -12.0, 1e15])"), "[5,0,0,-12,1000000000000000]",
         "[5,0,0,-12,1000000000000000]"},
        {"fraction reals", Json::parse(R"([2.5, 0.1, 3.141592653589793, -1.25e-7])"),
         "[2.5,0.1,3.14159,-1.25e-07]", "[2.5,0.1,3.141592653589793,-1.25e-07]"},
        {"large integers", Json::parse(R"([9007199254740991, -9223372036854775808, 18446744073709551615])"),
         "[9007199254740991,-9223372036854775808,18446744073709551615]",
         "[9007199254740991,-9223372036854775808,18446744073709551615]"},
        {"unicode text", Json::parse(R"({"é":"Velkane ✓ 🐉","a\"b":"line\nbreak"})"),
         "{\"a\\\"b\":\"line\\nbreak\",\"é\":\"Velkane ✓ 🐉\"}", "{\"a\\\"b\":\"line\\nbreak\",\"é\":\"Velkane ✓ 🐉\"}"},
        {"control characters and bad bytes", Json(std::string("a\x01\t\xff\"\\", 6)), "\"a\\u0001\\t\xEF\xBF\xBD\\\"\\\\\"",
         "\"a\\u0001\\t\xEF\xBF\xBD\\\"\\\\\""},
        {"empty containers", Json::parse(R"({"a":[],"b":{}})"), R"({"a":[],"b":{}})", R"({"a":[],"b":{}})"},
        {"whole real beyond int64", Json(1e20), "100000000000000000000", "100000000000000000000"},
        {"not finite", Json(std::numeric_limits<double>::quiet_NaN()), "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonText::plain(c.value), c.plain);
        EXPECT_EQ(JsonText::canonical(c.value), c.canonical);
    }
}

TEST(JsonText, CanonicalRoundTripHashesTheSame) {
    const Json value = Json::parse(R"({"seed":9007199254740991,"r":[0.30000000000000004,1.0,-7],"s":"ünï"})");
    const std::string text = JsonText::canonical(value);
    const auto back = JsonText::parse(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(JsonText::canonical(*back), text);
    EXPECT_EQ(Digest::canonical_digest(*back), Digest::canonical_digest(value));
    // Integers come back as 64-bit integers, never through a double.
    EXPECT_EQ((*back)["seed"].get<std::int64_t>(), 9007199254740991);
}

TEST(JsonText, WholeRealsHashLikeIntegers) {
    EXPECT_EQ(Digest::plain_digest(Json::parse(R"({"a":5.0,"b":[1.0]})")),
              Digest::plain_digest(Json::parse(R"({"b":[1],"a":5})")));
}

TEST(JsonText, MalformedTextIsRefused) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\":}", "nul", "\"unterminated"}) {
        EXPECT_FALSE(JsonText::parse(bad).has_value()) << bad;
    }
    // NUL bytes, which a C-string table cannot hold.
    using namespace std::string_view_literals;
    for (const std::string_view bad : {"123\0"sv, "{}\0{\"a\":1}"sv, "[1]\0"sv, "\0"sv, "\"a\0b\""sv, " \0 1"sv}) {
        EXPECT_FALSE(JsonText::parse(bad).has_value()) << bad.size();
    }
}

// The significant digits of a real's text and the power of ten of its first
// digit, so texts in different notations compare ("1.5e-07" ~ "0.00000015").
std::pair<std::string, int> digits_and_exponent(const std::string& text) {
    std::string digits;
    int point = 0;
    bool seen_point = false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            seen_point = true;
        } else {
            if (!seen_point) ++point;
            digits += text[i];
        }
    }
    const int exponent = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
    while (digits.size() > 1 && digits[0] == '0') {
        digits.erase(0, 1);
        --point;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, point + exponent};
}

struct ShortestCase {
    std::uint64_t bits;
    const char* python_repr;
};

// Canonical reals must be one exact text that other programs can reproduce:
// the shortest digits that read back the same, checked against Python's repr.
TEST(JsonText, CanonicalRealsAreTheShortestRoundTrip) {
    static const ShortestCase CASES[] = {
#include "data/shortest_reals.inc"
    };
    for (const ShortestCase& c : CASES) {
        double d = 0;
        std::memcpy(&d, &c.bits, sizeof d);
        const std::string text = JsonText::canonical(Json(d));
        SCOPED_TRACE(text + " vs " + c.python_repr);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d);
        EXPECT_EQ(digits_and_exponent(text), digits_and_exponent(c.python_repr));
        EXPECT_EQ(text[0] == '-', d < 0);
    }
}

// The notation stays as it always was: positional up to 15 integer digits
// and down to three zeros after the point, else d.ddde+XX.
TEST(JsonText, CanonicalRealNotation) {
    const std::pair<double, const char*> cases[] = {
        {469.87303, "469.87303"},
        {0.01207, "0.01207"},
        {0.0001234, "0.0001234"},
        {0.00001234, "1.234e-05"},
        {-1.5e-7, "-1.5e-07"},
        {5e-324, "5e-324"},
        {123456789012345.6, "123456789012345.6"},
        {1234567890123456.2, "1.2345678901234562e+15"},
        {0.5, "0.5"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(JsonText::canonical(Json(value)), text);
    }
}

std::string nested_lists(int depth) { return std::string(static_cast<std::size_t>(depth), '[') +
                                             std::string(static_cast<std::size_t>(depth), ']'); }

// Writing or comparing a value recurses once per level, so parsing stops at
// MAX_DEPTH; brackets inside strings are text, not nesting.
TEST(JsonText, NestingDeeperThanTheCapIsMalformed) {
    EXPECT_TRUE(JsonText::parse(nested_lists(JsonText::MAX_DEPTH)).has_value());
    EXPECT_FALSE(JsonText::parse(nested_lists(JsonText::MAX_DEPTH + 1)).has_value());
    EXPECT_FALSE(JsonText::parse(nested_lists(20000)).has_value());
    EXPECT_FALSE(JsonText::parse("{\"a\":" + nested_lists(JsonText::MAX_DEPTH) + "}").has_value());
    const std::string in_text = "[\"" + std::string(500, '[') + "\\\"{{\"]";
    const auto parsed = JsonText::parse(in_text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)[0].get<std::string>().size(), 503u);
    EXPECT_FALSE(JsonText::nesting_exceeds("[[]]", 2));
    EXPECT_TRUE(JsonText::nesting_exceeds("[{}]", 1));
}

TEST(Digest, Sha256KnownValues) {
    EXPECT_EQ(Digest::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qv
