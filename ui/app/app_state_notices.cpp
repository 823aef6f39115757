// The one notice that tells the player which of their documents could not be
// read at start, was kept aside, and started again.
#include "core/text_format.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/profile/player_progression.hpp"
#include "ui/app/app_state.hpp"

namespace qv {

std::string AppState::take_refused_documents_notice() {
    if (_refused_documents_told) return {};
    // Set before anything is gathered. A call that finds nothing to report also uses up the one
    // notice, so it must come after the documents have been loaded.
    _refused_documents_told = true;
    struct Kept {
        const char* what;
        std::string path;
    };
    const Kept kept[] = {
        {"Your progress (level, coins and missions) could not be read, so it started again",
         progression ? progression->last_kept_path() : std::string()},
        {"Your settings could not be read and were reset", settings_kept_path},
        {"Your commander trial record could not be read and started again",
         trial_ledger ? trial_ledger->last_kept_path : std::string()},
        {"Your ranked record on this device could not be read and started again",
         competitive_backend ? competitive_backend->last_kept_path() : std::string()},
    };
    std::string notice;
    for (const Kept& k : kept) {
        if (k.path.empty()) continue;
        // The break goes between entries only: two kept files give two lines, with none at the
        // end. An empty result means there is nothing to tell.
        if (!notice.empty()) notice += "\n";
        notice += TextFormat::printf("%s. Nothing was deleted: the old file is kept at %s", k.what, k.path.c_str());
    }
    return notice;
}

}  // namespace qv
