#pragma once
// One base slot's layout on a map: garage, spawn anchors, spruckery, tower and
// barricade slots, all in whole tiles.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

// A whole-tile position or size (x, y); written [x, y] inside dictionaries.
struct Tile {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const Tile&, const Tile&) = default;

    Json to_array() const { return Json::array({x, y}); }
    // An [x, y] array of numbers; anything else reads as (0, 0), and an
    // out-of-range number reads as 0.
    static Tile from_array(const Json& value);
    // A list of tiles as an array of [x, y] arrays, and back from the array
    // under `key` of a dictionary (empty when absent or not an array).
    static Json list_to_array(const std::vector<Tile>& tiles);
    static std::vector<Tile> list_from(const Json& dict, std::string_view key);
};

struct BasePackageConfig {
    std::string id;
    std::int64_t player_id = 0;
    Tile main_core_position;
    std::vector<Tile> spawn_positions;
    Tile shop_position;
    Tile rally_position;
    std::vector<Tile> tower_slots;
    std::vector<Tile> barricade_slots;
    Tile camera_anchor;
    Json base_alert_regions = Json::array();
    std::int64_t starting_peon_bonus = 0;

    friend bool operator==(const BasePackageConfig&, const BasePackageConfig&) = default;

    static BasePackageConfig create(std::string id, std::int64_t player_id, Tile main_core_position,
                                    const std::vector<Tile>& spawn_positions, Tile shop_position,
                                    Tile rally_position, const std::vector<Tile>& tower_slots,
                                    const std::vector<Tile>& barricade_slots, Tile camera_anchor,
                                    std::int64_t starting_peon_bonus = 0);

    Json to_dict() const;
    static BasePackageConfig from_dict(const Json& dict);

    // Error ids of this package on a map of the given size (width, height in tiles).
    std::vector<std::string> validate(Tile map_size_tiles) const;
};

}  // namespace qv
