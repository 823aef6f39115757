/*
 * Checks DataPath::confined() against a table of paths for one required ending, ".glb".
 */
#include "core/data_path.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DataPath, ConfinedPathsStayInsideThePackageAndNameTheirKind) {
    struct Case {
        const char* path;
        bool confined;
    };
    const Case cases[] = {
        {"assets/factions/orc/units/recruit/unit_body.glb", true},
        {"assets/./x.glb", true},
        {"", false},
        {"/etc/passwd.glb", false},
        {"assets/../../secret.glb", false},
        {"..", false},
        {"assets\\..\\x.glb", false},
        {"assets/body.txt", false},
        {"assets/body.glb.sh", false},
    };
    // The last ending decides, so "body.glb.sh" is refused. A "." step passes, but "..", a leading
    // slash, a backslash or an empty path does not.
    for (const Case& c : cases) EXPECT_EQ(DataPath::confined(c.path, ".glb"), c.confined) << c.path;
}

}  // namespace
}  // namespace qv
