#include "core/json_text.hpp"

#include <gtest/gtest.h>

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
}

TEST(Digest, Sha256KnownValues) {
    EXPECT_EQ(Digest::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qv
