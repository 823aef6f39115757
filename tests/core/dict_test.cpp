/*
 * Checks how Dict reads loosely typed JSON: number conversion that refuses what does not fit,
 * getters that answer a fallback or an empty container on a wrong type, and a limit on nesting
 * depth.
 */
#include "core/dict.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

// Fractions are cut toward zero, so -3.99 gives -3. The range is uneven: -2^63 is the smallest
// int64 and converts, while 2^63 is one past the largest and is refused. Booleans and numeric
// strings do not count as numbers.
TEST(Dict, CheckedIntegerConversion) {
    struct Case {
        Json value;
        std::optional<std::int64_t> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {Json(42), 42},
        {Json(-7), -7},
        {Json(3.99), 3},
        {Json(-3.99), -3},
        {Json(1e12), 1000000000000},
        {Json(9007199254740991.0), 9007199254740991},
        {Json(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {Json(9223372036854775808.0), std::nullopt},
        {Json(1e300), std::nullopt},
        {Json(inf), std::nullopt},
        {Json(-inf), std::nullopt},
        {Json(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Json(std::uint64_t{18446744073709551615u}), std::nullopt},
        {Json(true), std::nullopt},
        {Json("12"), std::nullopt},
        {Json(nullptr), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dict::to_int64(c.value), c.expected) << c.value.dump();
    }
}

TEST(Dict, GettersFallBackOnMissingOrWrongTypes) {
    const Json d = Json::parse(R"({"n":7.9,"s":"x","b":true,"l":[1],"o":{"k":1},"bad":"7"})");
    EXPECT_EQ(Dict::get_int(d, "n", 0), 7);
    EXPECT_EQ(Dict::get_int(d, "bad", -1), -1);
    EXPECT_EQ(Dict::get_int(d, "missing", 3), 3);
    EXPECT_EQ(Dict::get_string(d, "s", "d"), "x");
    EXPECT_EQ(Dict::get_string(d, "n", "d"), "d");
    EXPECT_TRUE(Dict::get_bool(d, "b", false));
    // A number is not read as a truth value: 7.9 answers the fallback.
    EXPECT_FALSE(Dict::get_bool(d, "n", false));
    EXPECT_EQ(Dict::get_array(d, "l").size(), 1u);
    EXPECT_TRUE(Dict::get_array(d, "o").empty());
    EXPECT_EQ(Dict::get_object(d, "o").size(), 1u);
    EXPECT_EQ(Dict::get_int(Json::array(), "n", 5), 5);  // not a dictionary at all
    // 7.9 is first cut to 7 and then limited to the upper bound, 5.
    EXPECT_EQ(Dict::get_int_clamped(d, "n", 0, 0, 5), 5);
    const Json lists = Json::parse(R"({"t":["a",1,null,"b",["c"]],"n":"x"})");
    // Entries that are not strings are skipped, and the inner list is not flattened, so "c" is
    // missing.
    EXPECT_EQ(Dict::get_string_list(lists, "t"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Dict::get_string_list(lists, "n").empty());
}

TEST(DictDepth, CountsNestedListsAndDictionaries) {
    EXPECT_TRUE(Dict::depth_within(5, 0));
    EXPECT_TRUE(Dict::depth_within(Json::array({1, 2}), 1));
    EXPECT_FALSE(Dict::depth_within(Json::array({1, 2}), 0));
    // Four levels: the dictionary holding "a", the one holding "b", the list, and the empty
    // dictionary inside it. A plain value counts as 0, and an empty container still counts as one.
    const Json nested = {{"a", {{"b", Json::array({Json::object()})}}}};
    EXPECT_TRUE(Dict::depth_within(nested, 4));
    EXPECT_FALSE(Dict::depth_within(nested, 3));
    // At 200000 levels, a check that recursed to the bottom before comparing with the limit could
    // exhaust the stack.
    const std::string text = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(Dict::depth_within(*JsonText::parse(text), 64));
}

}  // namespace
}  // namespace qv
