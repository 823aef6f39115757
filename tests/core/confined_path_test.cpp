/*
 * Builds a small folder tree with symbolic links in the temporary directory, then compares
 * ConfinedPath::resolve() with a table of accepted and refused paths. The process id in the root's
 * name keeps parallel runs apart, and the tree is removed at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/confined_path.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ConfinedPath, OnlyPathsStrictlyInsideTheFolder) {
    const fs::path root = fs::temp_directory_path() / ("qv_confined_" + std::to_string(::getpid()));
    // A tree left by an earlier run with the same process id would make create_symlink() throw.
    fs::remove_all(root);
    const fs::path folder = root / "user";
    fs::create_directories(folder / "sub");
    fs::create_directories(root / "outside");
    fs::create_directories(root / "user_twin");
    fs::create_symlink(root / "outside", folder / "out_link");
    // The two folder links differ only in where they lead. A path through in_link is accepted and
    // keeps the link's name in the answer, while one through out_link is refused.
    fs::create_symlink(folder / "sub", folder / "in_link");
    std::ofstream(root / "secret.json") << "x";
    fs::create_symlink(root / "secret.json", folder / "file_link.json");

    struct Case {
        std::string path;
        std::string expected;  // empty: refused
    };
    const std::string f = folder.string();
    const std::vector<Case> cases = {
        {f + "/a.json", f + "/a.json"},
        {"a.json", f + "/a.json"},
        {f + "/sub/./b.json", f + "/sub/b.json"},
        {f + "/in_link/b.json", f + "/in_link/b.json"},
        {f + "/not_yet/made/c.json", f + "/not_yet/made/c.json"},
        {f + "/../secret.json", ""},
        {f + "/sub/../a.json", ""},  // any "..", even one that stays inside
        {"../secret.json", ""},
        {root.string() + "/user_twin/a.json", ""},  // shares the prefix text only
        {f, ""},
        {f + "/", ""},
        {"", ""},
        {f + "/out_link/a.json", ""},
        {f + "/file_link.json", ""},
        {"/etc/passwd", ""},
    };
    for (const Case& c : cases) {
        const auto resolved = ConfinedPath::resolve(f, c.path);
        // A refusal and an empty answer look the same here, so no accepted row may expect an empty
        // path.
        EXPECT_EQ(resolved.value_or(""), c.expected) << c.path;
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace qv
