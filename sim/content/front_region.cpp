/*
 * Converts a front region to and from JSON and checks it against the map size. from_dict accepts
 * incomplete input and fills the gaps, so validate has to be called afterwards to learn whether
 * the region is usable.
 */
#include "sim/content/front_region.hpp"

#include "core/dict.hpp"

namespace qv {

Json FrontRegion::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["owner_slot"] = owner_slot;
    out["center_tile"] = center_tile.to_array();
    out["half_extents_tiles"] = half_extents_tiles.to_array();
    out["lane_entry_tiles"] = Tile::list_to_array(lane_entry_tiles);
    out["defensive_anchor_tiles"] = Tile::list_to_array(defensive_anchor_tiles);
    out["base_threat_weight"] = base_threat_weight;
    // Anything but an object is written as an empty object. from_dict applies the same rule, so
    // readers of bot_hints need not handle another type.
    out["bot_hints"] = bot_hints.is_object() ? bot_hints : Json::object();
    return out;
}

FrontRegion FrontRegion::from_dict(const Json& dict) {
    FrontRegion region;
    region.id = Dict::get_string(dict, "id");
    region.owner_slot = Dict::get_int(dict, "owner_slot", 0);
    // Without the key the member keeps its initial value and Tile::from_array is not called.
    if (const Json* center = Dict::find(dict, "center_tile")) {
        region.center_tile = Tile::from_array(*center);
    }
    if (const Json* extents = Dict::find(dict, "half_extents_tiles")) {
        region.half_extents_tiles = Tile::from_array(*extents);
    }
    region.lane_entry_tiles = Tile::list_from(dict, "lane_entry_tiles");
    region.defensive_anchor_tiles = Tile::list_from(dict, "defensive_anchor_tiles");
    region.base_threat_weight = Dict::get_int(dict, "base_threat_weight", 100);
    const Json& hints = Dict::get_object(dict, "bot_hints");
    region.bot_hints = hints.is_object() ? hints : Json::object();
    return region;
}

std::vector<std::string> FrontRegion::validate(Tile map_size_tiles) const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("front_region_id_required");
    }
    if (owner_slot < 0) {
        errors.emplace_back("front_region_owner_invalid");
    }
    // Coordinates start at 0 and the size is exclusive: on a map 40 tiles wide, x may be 0 to 39.
    // Only the centre is tested, so extents reaching past the edge give no error.
    if (center_tile.x < 0 || center_tile.x >= map_size_tiles.x || center_tile.y < 0 ||
        center_tile.y >= map_size_tiles.y) {
        errors.emplace_back("front_region_center_outside_map");
    }
    if (half_extents_tiles.x <= 0 || half_extents_tiles.y <= 0) {
        errors.emplace_back("front_region_extents_invalid");
    }
    if (lane_entry_tiles.empty()) {
        errors.emplace_back("front_region_lane_entry_required");
    }
    return errors;
}

}  // namespace qv
