#pragma once
// The per-user data folder where the game keeps its own documents (the
// offline save, settings, profile): the folder named by
// QUORV_VELKANE_USER_DATA_DIR, else "$XDG_DATA_HOME/quorv_velkane", else
// "$HOME/.local/share/quorv_velkane", else "quorv_velkane" in the working folder.
#include <string>

namespace qv {

class UserDataDir {
public:
    static constexpr const char* ENV_OVERRIDE = "QUORV_VELKANE_USER_DATA_DIR";

    // The folder, created when missing.
    static std::string path();
    // A file name inside the folder.
    static std::string file(const std::string& name);
};

}  // namespace qv
