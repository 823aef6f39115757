#pragma once
// The per-user data folder where the game, its services and its developer
// tools keep every device document (settings, profile, saves, maps, fits):
// the folder named by QUORV_VELKANE_USER_DATA_DIR, else
// "$XDG_DATA_HOME/QuorvVelkane/QuorvVelkane", else
// "$HOME/.local/share/QuorvVelkane/QuorvVelkane", else "QuorvVelkane" in the
// working folder. Files an older build kept in ".../quorv_velkane" are copied
// in once, then that folder is renamed "quorv_velkane.migrated".
#include <string>

namespace qv {

class UserDataDir {
public:
    static constexpr const char* ENV_OVERRIDE = "QUORV_VELKANE_USER_DATA_DIR";
    static constexpr const char* FOLDER = "QuorvVelkane/QuorvVelkane";
    static constexpr const char* LEGACY_FOLDER = "quorv_velkane";

    // The folder, created when missing.
    static std::string path();
    // A file name inside the folder.
    static std::string file(const std::string& name);
    // Copies every file of `legacy` that `dir` lacks into it, keeping the
    // sub-folders, and renames `legacy` to "<legacy>.migrated" once all are
    // there; a failed copy leaves `legacy` in place for the next start.
    // False when something could not be copied.
    static bool migrate(const std::string& legacy, const std::string& dir);
};

}  // namespace qv
