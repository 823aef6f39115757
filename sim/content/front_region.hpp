#pragma once
// The ground in front of one base slot. Descriptive content: no rule reads it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/base_package_config.hpp"

namespace qv {

struct FrontRegion {
    std::string id;
    std::int64_t owner_slot = 0;
    Tile center_tile;
    Tile half_extents_tiles{5, 5};
    std::vector<Tile> lane_entry_tiles;
    std::vector<Tile> defensive_anchor_tiles;
    std::int64_t base_threat_weight = 100;
    Json bot_hints = Json::object();

    friend bool operator==(const FrontRegion&, const FrontRegion&) = default;

    Json to_dict() const;
    static FrontRegion from_dict(const Json& dict);

    // Error ids of this region on a map of the given size.
    std::vector<std::string> validate(Tile map_size_tiles) const;
};

}  // namespace qv
