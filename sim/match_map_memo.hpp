#pragma once
// The key and answer of an engine's last map lookup: the map is looked up
// again only when the configuration's map id or player count differ (the
// content registry never changes).
#include <cstdint>
#include <string>

#include "sim/content/map_config.hpp"

namespace qv {

struct MatchMapMemo {
    bool set = false;
    std::string map_id;
    std::int64_t player_count = 0;
    const MapConfig* map = nullptr;
};

}  // namespace qv
