/*
 * Converts base layouts to and from dictionaries and checks them against a map size. Reading is
 * lenient and never refuses: bad tiles and numbers fall back to defaults, and validate is the
 * separate step that reports what is wrong with the result. The tile helpers carry the work for
 * both single positions and slot lists.
 */
#include "sim/content/base_package_config.hpp"

#include <limits>

#include "core/dict.hpp"
#include "sim/balance.hpp"

namespace qv {

namespace {

// The range is tested in 64 bits before the cast, so a large value becomes 0 instead of wrapping:
// 3000000000 exceeds 2147483647 and gives 0.
std::int32_t to_int32(const Json& value) {
    const auto number = Dict::to_int64(value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(*number);
}

// An absent key gives the same tile as a malformed value, (0, 0).
Tile tile_from(const Json& dict, std::string_view key) {
    const Json* value = Dict::find(dict, key);
    return value == nullptr ? Tile{} : Tile::from_array(*value);
}

// The size is exclusive: on a map 64 tiles wide x = 63 is inside and x = 64 is not. With a size of
// (0, 0) no tile is inside.
bool inside(Tile tile, Tile size) { return tile.x >= 0 && tile.x < size.x && tile.y >= 0 && tile.y < size.y; }

}  // namespace

Tile Tile::from_array(const Json& value) {
    // The length must be exactly two, so [1, 2, 3] gives (0, 0). Past this test each number is
    // read on its own: [3000000000, 5] gives (0, 5).
    if (!value.is_array() || value.size() != 2) {
        return {};
    }
    return Tile{to_int32(value[0]), to_int32(value[1])};
}

Json Tile::list_to_array(const std::vector<Tile>& tiles) {
    Json out = Json::array();
    for (const Tile& tile : tiles) {
        out.push_back(tile.to_array());
    }
    return out;
}

std::vector<Tile> Tile::list_from(const Json& dict, std::string_view key) {
    std::vector<Tile> out;
    const Json& list = Dict::get_array(dict, key);
    if (!list.is_array()) {
        return out;
    }
    for (const Json& entry : list) {
        // A malformed entry is kept as (0, 0) and not dropped, so later entries keep their index
        // and the list its length, which validate compares for tower slots.
        out.push_back(Tile::from_array(entry));
    }
    return out;
}

// Stores the layout unchecked. base_alert_regions is not a parameter and stays an empty array
// until the caller sets it.
BasePackageConfig BasePackageConfig::create(std::string id, std::int64_t player_id, Tile main_core_position,
                                            const std::vector<Tile>& spawn_positions, Tile shop_position,
                                            Tile rally_position, const std::vector<Tile>& tower_slots,
                                            const std::vector<Tile>& barricade_slots, Tile camera_anchor,
                                            std::int64_t starting_peon_bonus) {
    BasePackageConfig package;
    package.id = std::move(id);
    package.player_id = player_id;
    package.main_core_position = main_core_position;
    package.spawn_positions = spawn_positions;
    package.shop_position = shop_position;
    package.rally_position = rally_position;
    package.tower_slots = tower_slots;
    package.barricade_slots = barricade_slots;
    package.camera_anchor = camera_anchor;
    package.starting_peon_bonus = starting_peon_bonus;
    return package;
}

Json BasePackageConfig::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["player_id"] = player_id;
    out["main_core_position"] = main_core_position.to_array();
    out["spawn_positions"] = Tile::list_to_array(spawn_positions);
    out["shop_position"] = shop_position.to_array();
    out["rally_position"] = rally_position.to_array();
    out["tower_slots"] = Tile::list_to_array(tower_slots);
    out["barricade_slots"] = Tile::list_to_array(barricade_slots);
    out["camera_anchor"] = camera_anchor.to_array();
    // The field is public and may hold another kind of value; it is then written as [], the same
    // replacement from_dict makes when reading.
    out["base_alert_regions"] = base_alert_regions.is_array() ? base_alert_regions : Json::array();
    out["starting_peon_bonus"] = starting_peon_bonus;
    return out;
}

// An empty dictionary yields a package with an empty id, player 0 and no slots; validate then
// reports it.
BasePackageConfig BasePackageConfig::from_dict(const Json& dict) {
    BasePackageConfig package;
    package.id = Dict::get_string(dict, "id");
    package.player_id = Dict::get_int(dict, "player_id", 0);
    package.main_core_position = tile_from(dict, "main_core_position");
    package.spawn_positions = Tile::list_from(dict, "spawn_positions");
    package.shop_position = tile_from(dict, "shop_position");
    package.rally_position = tile_from(dict, "rally_position");
    package.tower_slots = Tile::list_from(dict, "tower_slots");
    package.barricade_slots = Tile::list_from(dict, "barricade_slots");
    package.camera_anchor = tile_from(dict, "camera_anchor");
    // The regions are kept as raw JSON; only their being an array is checked, not their entries.
    const Json& regions = Dict::get_array(dict, "base_alert_regions");
    package.base_alert_regions = regions.is_array() ? regions : Json::array();
    package.starting_peon_bonus = Dict::get_int(dict, "starting_peon_bonus", 0);
    return package;
}

// All checks run, so the list holds every problem found, in the order below.
std::vector<std::string> BasePackageConfig::validate(Tile map_size_tiles) const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("base_package_id_required");
    }
    if (player_id < 0) {
        errors.emplace_back("base_package_player_id_invalid");
    }
    if (starting_peon_bonus < 0) {
        errors.emplace_back("base_package_peon_bonus_invalid");
    }
    if (spawn_positions.empty()) {
        errors.emplace_back("base_package_spawn_required");
    }
    // The count must match exactly; one slot too many is an error just as one too few. The cast
    // makes the comparison signed.
    if (static_cast<std::int64_t>(tower_slots.size()) != Balance::TOWER_SLOTS) {
        errors.emplace_back("base_package_tower_slot_count_invalid");
    }
    if (barricade_slots.empty()) {
        errors.emplace_back("base_package_barricade_required");
    }
    if (!inside(main_core_position, map_size_tiles)) {
        errors.emplace_back("base_package_core_outside_map");
    }
    // One flag covers the three lists, so any number of tiles outside the map gives a single
    // error. The core has its own error above; shop, rally and camera positions take no part in
    // this test.
    bool outside = false;
    // The loop goes over pointers so that the three vectors are not copied.
    for (const auto* list : {&spawn_positions, &tower_slots, &barricade_slots}) {
        for (const Tile& tile : *list) {
            outside = outside || !inside(tile, map_size_tiles);
        }
    }
    if (outside) {
        errors.emplace_back("base_package_tile_outside_map");
    }
    return errors;
}

}  // namespace qv
