/*
 * Pins text forms down to the byte: the JSON that payloads are written in, and strict base64.
 * Reals are checked alone first, then whole documents for key order, escapes and non-finite
 * numbers. The base64 test also refuses spellings that a lenient decoder would accept.
 */
#include "net/online/authority_json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base64_standard.hpp"

namespace qv {
namespace {

TEST(AuthorityJsonText, WritesRealsWithTheirFixedDigitCount) {
    struct Case {
        double value;
        const char* text;
    };
    // These texts are what the authority signs; changing one breaks every
    // signature over a payload that holds such a real.
    const Case cases[] = {
        {0.1, "0.100000000000000006"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {2.0, "2"},
        {99.99999999999999, "99.9999999999999858"},  // floor(log10) is 1 here, not 2
        {100.0, "100"},
        {1e-7, "0.0000000999999999999999955"},  // the double lies below 10^-7
        {123456.789, "123456.789000000004"},
        {1e21, "1000000000000000000000"},
        {1e23, "99999999999999991611392"},  // the nearest double lies below 10^23
        {0.3, "0.299999999999999989"},
    };
    // The texts fit 17 minus floor(log10) decimals, with trailing zeros dropped: 0.1 has floor -1
    // and gets 18, 123456.789 has floor 5 and gets 12. Negative zero loses its sign.
    for (const auto& c : cases) EXPECT_EQ(AuthorityJsonText::real(c.value), c.text) << c.value;
}

TEST(AuthorityJsonText, WritesSortedCompactTextAndRefusesNonFinite) {
    Json a = Json::object();
    a["b"] = {{"z", 1}, {"a", Json::array({true, nullptr, -3})}};
    a["a"] = "x\"\\\n\t\r\b\f\x01é";
    Json b = Json::object();
    b["a"] = a["a"];
    b["b"] = a["b"];
    // Both objects hold the same members, added in opposite order, so equal texts show that
    // insertion order leaves no trace.
    EXPECT_EQ(AuthorityJsonText::write(a), AuthorityJsonText::write(b));
    EXPECT_EQ(*AuthorityJsonText::write(a),
              "{\"a\":\"x\\\"\\\\\\n\\t\\r\\b\\f\\u0001é\",\"b\":{\"a\":[true,null,-3],\"z\":1}}");

    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        // JSON has no spelling for these values, so one of them deep inside refuses the whole
        // document.
        EXPECT_FALSE(AuthorityJsonText::write(Json{{"deep", {{"list", {1, bad}}}}}));
        EXPECT_FALSE(AuthorityJsonText::all_finite(Json{{"deep", {bad}}}));
    }
    EXPECT_TRUE(AuthorityJsonText::all_finite(Json{{"deep", {1.5, "x"}}}));
}

TEST(Base64Standard, DecodesOnlyTheCanonicalForm) {
    EXPECT_EQ(Base64Standard::encode("hello"), "aGVsbG8=");
    EXPECT_EQ(Base64Standard::decode_strict("aGVsbG8="), "hello");
    EXPECT_EQ(Base64Standard::decode_strict("aGk="), "hi");
    EXPECT_EQ(Base64Standard::decode_strict(""), "");
    EXPECT_EQ(Base64Standard::decode_strict("aA=="), "h");
    EXPECT_EQ(Base64Standard::decode_strict("AAAA"), std::string(3, '\0'));
    // "aGl=" differs from "aGk=" only in spare bits that carry no data. Those bits must be zero,
    // or two texts would decode to the same bytes.
    const char* refused[] = {"aGVsbG8",   "aGVs\nbG8=", "aGVsbG9=", "aGk=aGk=", "a-_b", "====", "a===",
                             "aGVsbG8==", " aGk=",      "aGk= ",    "aGl=",     "aG==", "aGk\t"};
    for (const char* text : refused) EXPECT_FALSE(Base64Standard::decode_strict(text)) << text;
}

}  // namespace
}  // namespace qv
