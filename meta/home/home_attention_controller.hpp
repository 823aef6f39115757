#pragma once
// The home screen's one attention card (the most useful next step for the
// player) and the flags that reveal the Velkane pages progressively by
// matches completed, command level and profile age. Stateless: derived from
// the profile, commander-trial and competitive snapshots, the service status
// and whether a saved offline match can be resumed.
#include <cstdint>

#include "core/json_text.hpp"

namespace qv {

class HomeAttentionController {
public:
    static constexpr int REVEAL_SCHEMA = 1;
    static constexpr std::int64_t SECONDS_PER_DAY = 86400;

    // unix_time -1 means now.
    static Json build(const Json& profile, const Json& trial, const Json& competitive, const Json& service_status,
                      bool has_resumable_match, std::int64_t unix_time = -1);
};

}  // namespace qv
