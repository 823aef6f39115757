#include "core/json_assign.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

Json parsed(const char* text) { return Json::parse(text); }

// Every pair of kept and new values ends with the kept one identical to the
// new one: keys gained and lost at either end and in the middle, lists that
// grow and shrink, types that change, and numbers that `==` holds equal but
// that write differently.
TEST(JsonAssign, TargetEndsIdenticalToSource) {
    struct Case {
        const char* name;
        Json target;
        Json source;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"equal objects", parsed(R"({"a":1,"b":[1,2],"c":{"d":"x"}})"), parsed(R"({"a":1,"b":[1,2],"c":{"d":"x"}})")},
        {"keys gained first, middle, last", parsed(R"({"b":1,"d":2})"), parsed(R"({"a":0,"b":1,"c":5,"d":2,"e":9})")},
        {"keys lost first, middle, last", parsed(R"({"a":0,"b":1,"c":5,"d":2,"e":9})"), parsed(R"({"b":1,"d":2})")},
        {"all keys differ", parsed(R"({"a":1,"b":2})"), parsed(R"({"c":3,"d":4})")},
        {"empty to full", Json::object(), parsed(R"({"u":[{"id":1,"x":2.5}]})")},
        {"full to empty", parsed(R"({"u":[{"id":1,"x":2.5}]})"), Json::object()},
        {"list grows", parsed(R"([1,2])"), parsed(R"([1,2,3,{"a":1}])")},
        {"list shrinks", parsed(R"([1,2,3,{"a":1}])"), parsed(R"([1])")},
        {"nested record changes", parsed(R"({"units":[{"id":1,"hp":5},{"id":2,"hp":7}]})"),
         parsed(R"({"units":[{"id":1,"hp":4},{"id":3,"hp":7,"new":true}]})")},
        {"integer to real of the same value", Json{{"x", 1}}, Json{{"x", 1.0}}},
        {"real to integer of the same value", Json{{"x", 1.0}}, Json{{"x", 1}}},
        {"unsigned to signed", Json{{"x", std::uint64_t{3}}}, Json{{"x", std::int64_t{3}}}},
        {"zero to negative zero", Json{{"x", 0.0}}, Json{{"x", -0.0}}},
        {"negative zero to zero", Json{{"x", -0.0}}, Json{{"x", 0.0}}},
        {"NaN stays NaN", Json{{"x", nan}}, Json{{"x", nan}}},
        {"object to list", parsed(R"({"a":{"b":1}})"), parsed(R"({"a":[1]})")},
        {"string to null", parsed(R"({"a":"text"})"), parsed(R"({"a":null})")},
        {"string changes", parsed(R"({"a":"text"})"), parsed(R"({"a":"texts"})")},
        {"bool flips", parsed(R"({"a":true})"), parsed(R"({"a":false})")},
        {"scalar to object", Json(5), parsed(R"({"a":1})")},
        {"object to scalar", parsed(R"({"a":1})"), Json("x")},
    };
    for (const Case& c : cases) {
        Json target = c.target;
        JsonAssign::assign_changed(target, c.source);
        EXPECT_TRUE(JsonAssign::identical(target, c.source)) << c.name << ": " << target.dump();
        EXPECT_EQ(JsonText::canonical(target), JsonText::canonical(c.source)) << c.name;
        // A second pass over an identical pair changes nothing.
        JsonAssign::assign_changed(target, c.source);
        EXPECT_TRUE(JsonAssign::identical(target, c.source)) << c.name;
    }
}

TEST(JsonAssign, IdenticalTellsTypesAndBitsApart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(JsonAssign::identical(Json(nan), Json(nan)));
    EXPECT_FALSE(JsonAssign::identical(Json(1), Json(1.0)));
    EXPECT_FALSE(JsonAssign::identical(Json(0.0), Json(-0.0)));
    EXPECT_FALSE(JsonAssign::identical(parsed(R"({"a":1})"), parsed(R"({"b":1})")));
    EXPECT_FALSE(JsonAssign::identical(parsed(R"([1,2])"), parsed(R"([1])")));
    EXPECT_TRUE(JsonAssign::identical(parsed(R"({"a":[1,{"b":null}]})"), parsed(R"({"a":[1,{"b":null}]})")));
}

// Records kept in place keep their storage: an unchanged unit list is not
// rebuilt, so a reader's reference into it stays good.
TEST(JsonAssign, UnchangedPartsKeepTheirStorage) {
    Json target = parsed(R"({"tick":1,"units":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})");
    const Json source = parsed(R"({"tick":2,"units":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})");
    const std::string* name = &target["units"][1]["name"].get_ref<const std::string&>();
    JsonAssign::assign_changed(target, source);
    EXPECT_EQ(name, &target["units"][1]["name"].get_ref<const std::string&>());
    EXPECT_EQ(target["tick"], 2);
}

// Named keys are the caller's: kept when the source lacks them, not copied
// when it has them; every other key follows the source.
TEST(JsonAssign, NamedKeysAreLeftAlone) {
    struct Case {
        const char* name;
        Json target;
        Json source;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"named keys the source lacks stay", parsed(R"({"a":1,"b":2,"c":3,"units":[4]})"), parsed(R"({"b":5})"),
         parsed(R"({"a":1,"b":5,"units":[4]})")},
        {"named keys the source has are not copied", parsed(R"({"a":1})"), parsed(R"({"a":2,"units":[9],"x":1})"),
         parsed(R"({"a":1,"x":1})")},
        {"names match whole keys only", parsed(R"({"a_":1,"unit":2})"), Json::object(), Json::object()},
        {"non-object source is copied", parsed(R"({"a":1})"), Json::array(), Json::array()},
        {"non-object target takes the source", Json(3), parsed(R"({"a":2,"x":1})"), parsed(R"({"a":2,"x":1})")},
    };
    for (const Case& c : cases) {
        Json target = c.target;
        JsonAssign::assign_changed_except(target, c.source, {"a", "units"});
        EXPECT_TRUE(JsonAssign::identical(target, c.expected)) << c.name << ": " << target.dump();
    }
}

}  // namespace
}  // namespace qv
