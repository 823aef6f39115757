// The name rules shared by the name editor and every screen that draws a
// name taken from the authority.
#include <gtest/gtest.h>

#include "meta/profile/display_name.hpp"

namespace qv {
namespace {

TEST(DisplayName, EditorInputTable) {
    struct Case {
        const char* in;
        const char* out;  // "" = refused
    };
    const Case cases[] = {
        {"  Iron   Vek  ", "Iron Vek"},
        {"Vek_01-b", "Vek_01-b"},
        {"Zoë Ångström", "Zoë Ångström"},
        {"abc", "abc"},
        {"ab", ""},
        {" a  b ", "a b"},  // three characters once collapsed
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvwxy", ""},
        {"Iron.Vek", ""},
        {"Iron!Vek", ""},
        {"Iron\tVek", ""},
        {"Iron\nVek", ""},
        {"Iron\x07Vek", ""},
        {"Iron\u202EkeV", ""},  // right-to-left override
        {"Iron\u2066Vek\u2069", ""},
        {"Iron\u200BVek", ""},  // zero-width space
        {"Vek\xff\xfe", ""},    // not UTF-8
        {"Vek\xc3", ""},        // cut sequence
        {"Vek 2\u00D73", ""},   // multiplication sign among the accented letters
        {"Вэк", ""},            // outside the letters the menu font draws
        {"😀😀😀", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DisplayName::cleaned_input(c.in), c.out);
    }
}

TEST(DisplayName, ShownTextDropsWhatCouldHideOrReorderTheName) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Iron\u202EVek\x07", "IronVek"},
        {"\u200Fsnake\u200E", "snake"},
        {"\u061Cname\u2067x\u2069", "namex"},
        {"Vek\xff!", "Vek!"},
        {"bad\x1b[31m", "bad[31m"},
        {"Zoë", "Zoë"},
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw\u2026"},
        {"ééééééééééééééééééééééééé", "ééééééééééééééééééééééé\u2026"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DisplayName::shown(c.in), c.out);
    }
}

}  // namespace
}  // namespace qv
