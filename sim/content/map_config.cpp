/*
 * Turns lists of core tiles into complete maps, converts maps to and from JSON, and checks them.
 * For a built-in map, `built_in_recipes` supplies the raw data and `made` hands it to `_make_map`,
 * which derives the lane graph, one base package and one front region per core. The index of a
 * core is its slot throughout: it forms the ids, owns the route and the region, and is what
 * `validate` compares with the player id. Tiles derived from a core are clamped into the map,
 * while the cores and the centre are used as given. Neither building nor loading calls `validate`;
 * that is left to the caller.
 */
#include "sim/content/map_config.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "sim/balance.hpp"

namespace qv {

namespace {

// prefix + the number as "%02lld" writes it + suffix, without the cost of a
// printf per id (the tables name a few hundred slots at start-up): one digit
// gets a leading zero, any other number is written whole.
std::string numbered(std::string_view prefix, std::int64_t number, std::string_view suffix = {}) {
    std::string out(prefix);
    // Negative numbers get no zero either, since printf counts the sign in the width of two: 5
    // becomes "05", 12 stays "12" and -5 stays "-5".
    if (number >= 0 && number <= 9) {
        out += '0';
        out += static_cast<char>('0' + number);
    } else {
        out += std::to_string(number);
    }
    out += suffix;
    return out;
}

// Names the position that failed, as in "duplicate_core_position:3". Front region errors carry
// their index in the same form.
std::string with_slot(const std::string& error, std::size_t slot) {
    return error + ":" + std::to_string(slot);
}

Tile add(Tile a, Tile b) { return Tile{a.x + b.x, a.y + b.y}; }
Tile scaled(Tile a, std::int32_t k) { return Tile{a.x * k, a.y * k}; }

std::int32_t sign_of(std::int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// mu offset to whole tiles, half away from zero.
std::int32_t mu_to_tiles(std::int64_t mu) {
    // Integer division drops the fraction toward zero, so half a tile is added first. Negative
    // offsets are negated, rounded and negated back, which keeps mirrored slots mirrored: one and
    // a half tiles gives 2, its opposite -2.
    const std::int64_t half = Balance::MU_PER_TILE / 2;
    const std::int64_t tiles =
        mu >= 0 ? (mu + half) / Balance::MU_PER_TILE : -((-mu + half) / Balance::MU_PER_TILE);
    return static_cast<std::int32_t>(tiles);
}

Json strings_to_array(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const std::string& item : items) {
        out.push_back(item);
    }
    return out;
}

}  // namespace

bool MapConfig::plateau_plots_enabled() const {
    return std::find(tags.begin(), tags.end(), PLATEAU_PLOTS_TAG) != tags.end();
}

// Matches the stored `player_id`, not the index; the two are sure to agree only on a map that
// passes `validate`. The pointer leads into `base_packages` and goes stale when that vector
// changes or the map is destroyed. Null means no such player.
const BasePackageConfig* MapConfig::package_for_player(std::int64_t player_id) const {
    for (const BasePackageConfig& package : base_packages) {
        if (package.player_id == player_id) {
            return &package;
        }
    }
    return nullptr;
}

// Writes the keys `from_dict` reads; a field added to one must be added to the other, or it is
// lost on a round trip.
Json MapConfig::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["display_name"] = display_name;
    out["version"] = version;
    out["player_count"] = player_count;
    out["map_size_tiles"] = map_size_tiles.to_array();
    out["biome"] = biome;
    out["short_lobby_fill_rule"] = short_lobby_fill_rule;
    Json packages = Json::array();
    for (const BasePackageConfig& package : base_packages) {
        packages.push_back(package.to_dict());
    }
    out["base_packages"] = std::move(packages);
    Json regions = Json::array();
    for (const FrontRegion& region : front_regions) {
        regions.push_back(region.to_dict());
    }
    out["front_regions"] = std::move(regions);
    out["supported_ruleset_ids"] = strings_to_array(supported_ruleset_ids);
    // These two members are free-form JSON; anything but an object is written as {} so that a
    // reader can count on the type.
    out["camera_bounds_tiles"] = camera_bounds_tiles.is_object() ? camera_bounds_tiles : Json::object();
    out["lane_graph"] = lane_graph.is_object() ? lane_graph : Json::object();
    out["tags"] = strings_to_array(tags);
    return out;
}

MapConfig MapConfig::from_dict(const Json& dict) {
    MapConfig map;
    map.id = Dict::get_string(dict, "id");
    map.display_name = Dict::get_string(dict, "display_name");
    map.version = Dict::get_string(dict, "version");
    map.player_count = Dict::get_int(dict, "player_count", 0);
    // A missing size leaves the member at its default.
    if (const Json* size = Dict::find(dict, "map_size_tiles")) {
        map.map_size_tiles = Tile::from_array(*size);
    }
    map.biome = Dict::get_string(dict, "biome");
    map.short_lobby_fill_rule = Dict::get_string(dict, "short_lobby_fill_rule");
    for (const Json& entry : Dict::get_array(dict, "base_packages")) {
        map.base_packages.push_back(BasePackageConfig::from_dict(entry));
    }
    for (const Json& entry : Dict::get_array(dict, "front_regions")) {
        map.front_regions.push_back(FrontRegion::from_dict(entry));
    }
    map.supported_ruleset_ids = Dict::get_string_list(dict, "supported_ruleset_ids");
    map.camera_bounds_tiles = Dict::get_object(dict, "camera_bounds_tiles");
    map.lane_graph = Dict::get_object(dict, "lane_graph");
    map.tags = Dict::get_string_list(dict, "tags");
    return map;
}

// Collects all errors without stopping at the first: map-wide ones, then packages by slot, then
// front regions by index. An empty result means the map passed.
std::vector<std::string> MapConfig::validate() const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("map_id_required");
    }
    if (display_name.empty()) {
        errors.emplace_back("map_display_name_required");
    }
    if (short_lobby_fill_rule.empty()) {
        errors.emplace_back("map_fill_rule_required");
    }
    if (player_count < 2) {
        errors.emplace_back("map_player_count_invalid");
    }
    if (player_count != static_cast<std::int64_t>(base_packages.size())) {
        errors.emplace_back("map_base_package_count_mismatch");
    }
    if (map_size_tiles.x <= 0 || map_size_tiles.y <= 0) {
        errors.emplace_back("map_size_invalid");
    }
    if (front_regions.empty()) {
        errors.emplace_back("map_front_region_required");
    }

    // A plot's footprint (cliff ring plus gate approach), in whole tiles rounded up.
    const std::int64_t plot_margin =
        (Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU + Balance::BASE_PLOT_APPROACH_CLEARANCE_MU + Balance::MU_PER_TILE -
         1) /
        Balance::MU_PER_TILE;
    const bool plateau = plateau_plots_enabled();
    for (std::size_t slot = 0; slot < base_packages.size(); ++slot) {
        const BasePackageConfig& package = base_packages[slot];
        if (package.player_id != static_cast<std::int64_t>(slot)) {
            errors.push_back(with_slot("base_package_player_id_mismatch", slot));
        }
        for (const std::string& error : package.validate(map_size_tiles)) {
            errors.push_back(with_slot(error, slot));
        }
        // Looks only at earlier slots and stops at the first match, so a slot gets at most one
        // such error: three packages on one tile report the second and third.
        for (std::size_t earlier = 0; earlier < slot; ++earlier) {
            if (base_packages[earlier].main_core_position == package.main_core_position) {
                errors.push_back(with_slot("duplicate_core_position", slot));
                break;
            }
        }
        if (plateau) {
            const Tile core = package.main_core_position;
            // A core exactly at the margin passes. If the margin were 12 on a 96 by 68 map, x
            // could run from 12 to 84 and y from 12 to 56, which are the outer columns and rows of
            // the arena below.
            if (core.x < plot_margin || core.y < plot_margin || core.x > map_size_tiles.x - plot_margin ||
                core.y > map_size_tiles.y - plot_margin) {
                errors.push_back(with_slot("plateau_core_too_close_to_edge", slot));
            }
        }
    }
    for (std::size_t index = 0; index < front_regions.size(); ++index) {
        for (const std::string& error : front_regions[index].validate(map_size_tiles)) {
            errors.push_back(with_slot(error, index));
        }
    }
    return errors;
}

// Reduces each axis to its sign, so a diagonal step moves one tile on both axes: towards (48, 34)
// it is (1, 1) from (12, 12) and (1, 0) from (12, 34).
Tile MapConfig::_step_to_center(Tile tile, Tile center) {
    Tile step{sign_of(center.x - tile.x), sign_of(center.y - tile.y)};
    // A core on the centre has no direction. Falling back to +x keeps the forward vector nonzero;
    // otherwise the spawns, camera anchor and front would collapse onto the core.
    if (step.x == 0 && step.y == 0) {
        step = Tile{1, 0};
    }
    return step;
}

// Keeps a tile off the outermost ring: on a map 96 wide, x stays within 1 to 94. On a map two
// tiles wide the upper bound is 0, and the outer max settles on 1.
Tile MapConfig::_clamp_tile(Tile tile, Tile size) {
    // max(lo, min(v, hi)) rather than std::clamp: stays defined on maps narrower than three tiles.
    return Tile{std::max(1, std::min(tile.x, size.x - 2)), std::max(1, std::min(tile.y, size.y - 2))};
}

// Finds the slots strictly inside the bounding box of the cores, for the arena only. Its cores
// span x 12 to 84 and y 12 to 56, so just (36, 34) and (60, 34) qualify, slots 5 and 6. Other maps
// get an empty list and hence no peon bonus.
std::vector<std::int64_t> MapConfig::_center_base_slots_for_map(std::string_view map_id,
                                                                const std::vector<Tile>& cores) {
    std::vector<std::int64_t> slots;
    // The emptiness test also protects `front()` below, which is undefined on an empty vector.
    if (map_id != "kvx_arena_12" || cores.empty()) {
        return slots;
    }
    std::int32_t min_x = cores.front().x;
    std::int32_t max_x = cores.front().x;
    std::int32_t min_y = cores.front().y;
    std::int32_t max_y = cores.front().y;
    for (const Tile& core : cores) {
        min_x = std::min(min_x, core.x);
        max_x = std::max(max_x, core.x);
        min_y = std::min(min_y, core.y);
        max_y = std::max(max_y, core.y);
    }
    for (std::size_t slot = 0; slot < cores.size(); ++slot) {
        const Tile core = cores[slot];
        if (core.x > min_x && core.x < max_x && core.y > min_y && core.y < max_y) {
            slots.push_back(static_cast<std::int64_t>(slot));
        }
    }
    return slots;
}

// Lays out a base relative to the direction of the map centre. For arena slot 0, core (12, 12) and
// forward (1, 1) put the spawns at (14, 14), (13, 15) and (15, 13) and the camera anchor at (15,
// 15).
BasePackageConfig MapConfig::_base_package(std::int64_t slot, Tile core, Tile center, Tile size,
                                           std::int64_t starting_peon_bonus) {
    const Tile forward = _step_to_center(core, center);
    // Forward turned by a quarter: (1, 0) gives (0, 1). The second and third spawn lie on either
    // side of the first.
    const Tile side{-forward.y, forward.x};
    const Tile ahead = add(core, scaled(forward, 2));
    const std::vector<Tile> spawns = {_clamp_tile(ahead, size), _clamp_tile(add(ahead, side), size),
                                      _clamp_tile(add(ahead, scaled(side, -1)), size)};
    std::vector<Tile> towers;
    // Tower and barricade offsets are not turned with `forward`, so before clamping each base has
    // the same layout whichever way it faces.
    for (const MuOffset& offset : Balance::TOWER_SLOT_OFFSETS_MU) {
        towers.push_back(_clamp_tile(add(core, Tile{mu_to_tiles(offset.x), mu_to_tiles(offset.y)}), size));
    }
    std::vector<Tile> barricades;
    for (const MuOffset& offset : Balance::BARRICADE_SLOT_OFFSETS_MU) {
        barricades.push_back(_clamp_tile(add(core, Tile{mu_to_tiles(offset.x), mu_to_tiles(offset.y)}), size));
    }
    const Tile camera_anchor = _clamp_tile(add(core, scaled(forward, 3)), size);
    BasePackageConfig package = BasePackageConfig::create(
        numbered("base_slot_", slot), slot, core, spawns, _clamp_tile(add(core, scaled(forward, -2)), size),
        _clamp_tile(add(core, scaled(forward, 5)), size), towers, barricades, camera_anchor, starting_peon_bonus);
    // The alert is centred on the camera anchor, so moving the anchor moves the alert with it.
    Json region = Json::object();
    region["id"] = numbered("base_alert_", slot);
    region["center_tile"] = camera_anchor.to_array();
    region["radius_tiles"] = 6;
    package.base_alert_regions = Json::array({region});
    return package;
}

// Places the front seven steps ahead of the core. Arena slot 5 at (36, 34) faces +x and gets its
// centre at (43, 34); slot 6 at (60, 34) faces -x and gets (53, 34).
FrontRegion MapConfig::_front_region(std::int64_t slot, Tile core, Tile center, Tile size) {
    const Tile forward = _step_to_center(core, center);
    FrontRegion region;
    region.id = numbered("front_slot_", slot);
    region.owner_slot = slot;
    region.center_tile = _clamp_tile(add(core, scaled(forward, 7)), size);
    region.half_extents_tiles = Tile{5, 5};
    // Ordered from the base outwards: three steps ahead, the front's centre, the map's centre. It
    // reads `center_tile`, which must be assigned first.
    region.lane_entry_tiles = {_clamp_tile(add(core, scaled(forward, 3)), size), region.center_tile, center};
    region.defensive_anchor_tiles = {_clamp_tile(add(core, scaled(forward, 4)), size),
                                     _clamp_tile(add(core, scaled(forward, 5)), size)};
    region.base_threat_weight = 100;
    region.bot_hints = Json::object();
    region.bot_hints["retreat_tile"] = core.to_array();
    region.bot_hints["attack_tile"] = center.to_array();
    return region;
}

// Each route is a pair of waypoints, core then centre, so no route links two bases directly; they
// meet at the shared centre.
Json MapConfig::_lane_graph_for_positions(const std::vector<Tile>& cores, Tile center) {
    Json routes = Json::array();
    for (std::size_t slot = 0; slot < cores.size(); ++slot) {
        Json route = Json::object();
        route["id"] = numbered("slot_", static_cast<std::int64_t>(slot), "_to_center");
        route["owner_slot"] = static_cast<std::int64_t>(slot);
        route["waypoints"] = Json::array({cores[slot].to_array(), center.to_array()});
        routes.push_back(std::move(route));
    }
    Json graph = Json::object();
    graph["center"] = center.to_array();
    graph["routes"] = std::move(routes);
    return graph;
}

MapConfig MapConfig::_make_map(std::string_view id, std::string_view display_name, const std::vector<Tile>& cores,
                               const std::vector<std::string>& tags) {
    const auto side = static_cast<std::int32_t>(Balance::MAP_TILES);
    return _make_map(id, display_name, cores, tags, Tile{side, side});
}

MapConfig MapConfig::_make_map(std::string_view id, std::string_view display_name, const std::vector<Tile>& cores,
                               const std::vector<std::string>& tags, Tile size) {
    MapConfig map;
    map.id = std::string(id);
    map.display_name = std::string(display_name);
    map.version = std::string(VERSION);
    // Taken from the cores, and the loop below adds one package and one region per core, so the
    // count check in `validate` holds by construction.
    map.player_count = static_cast<std::int64_t>(cores.size());
    map.map_size_tiles = size;
    map.biome = std::string(BIOME);
    // The arena is recognised by its id, here and in `_center_base_slots_for_map`. Renaming it in
    // the recipes alone would silently change its fill rule and drop the bonus of its two inner
    // bases.
    map.short_lobby_fill_rule =
        std::string(id == "kvx_arena_12" ? FILL_SEEDED_RANDOM_NON_TOP_ROW : FILL_FIRST_N_PLAYER_RECORDS);
    map.supported_ruleset_ids = {"fast_mobile", "classic_marathon", "large_beta"};
    map.camera_bounds_tiles = Json::object();
    map.camera_bounds_tiles["min"] = Json::array({0, 0});
    map.camera_bounds_tiles["max"] = size.to_array();
    map.camera_bounds_tiles["default_zoom"] = 1.0;
    map.tags = tags;

    // Odd sizes round down; the arena's 96 by 68 gives (48, 34).
    const Tile center{size.x / 2, size.y / 2};
    map.lane_graph = _lane_graph_for_positions(cores, center);
    const std::vector<std::int64_t> central = _center_base_slots_for_map(id, cores);
    for (std::size_t slot = 0; slot < cores.size(); ++slot) {
        const auto s = static_cast<std::int64_t>(slot);
        const bool is_central = std::find(central.begin(), central.end(), s) != central.end();
        map.base_packages.push_back(_base_package(
            s, cores[slot], center, size, is_central ? Balance::CENTER_BASE_STARTING_PEON_BONUS : 0));
        map.front_regions.push_back(_front_region(s, cores[slot], center, size));
    }
    return map;
}

namespace {

// What a built-in map is made from; building it (packages, regions, the lane
// graph) is most of the cost, so a run builds only the maps it reads.
struct MapRecipe {
    // Both views refer to string literals, so they outlive any recipe; a name built at run time
    // would need an owning string.
    std::string_view id;
    std::string_view display_name;
    // List order is slot order, so moving an entry changes which slot starts where.
    std::vector<Tile> cores;
    std::vector<std::string> tags;
    Tile size;
};

// The order of the recipes is the order of `built_in_maps` and `built_in_map_ids`. Cores are
// absolute tiles, so a different MAP_TILES would move the centre of the square maps but not their
// bases.
std::vector<MapRecipe> built_in_recipes() {
    const auto side = static_cast<std::int32_t>(Balance::MAP_TILES);
    const Tile square{side, side};
    std::vector<MapRecipe> recipes;
    recipes.push_back({"prototype_duel_2", "Prototype Duel", {{10, 32}, {54, 32}}, {"prototype", "legacy", "duel"},
                       square});
    recipes.push_back({"prototype_triangle_3", "Prototype Triangle", {{32, 10}, {10, 51}, {54, 51}},
                       {"prototype", "legacy", "ffa"}, square});
    recipes.push_back({"foundry_cross_4", "Foundry Cross", {{14, 14}, {50, 14}, {50, 50}, {14, 50}},
                       {"mobile_first", "ffa", "vertical_slice"}, square});
    recipes.push_back({"prototype_star_5", "Prototype Star", {{32, 8}, {56, 26}, {46, 54}, {18, 54}, {8, 26}},
                       {"prototype", "legacy", "ffa"}, square});
    recipes.push_back({"prototype_hex_6", "Prototype Hex", {{19, 10}, {45, 10}, {56, 32}, {45, 54}, {19, 54}, {8, 32}},
                       {"prototype", "legacy", "ffa"}, square});
    recipes.push_back({"foundry_ring_8", "Foundry Ring",
                       {{32, 6}, {50, 13}, {58, 32}, {50, 51}, {32, 58}, {14, 51}, {6, 32}, {14, 13}},
                       {"mobile_first", "alpha", "ffa", "large"}, square});
    recipes.push_back({"foundry_war_16", "Foundry War",
                       {{19, 6},
                        {32, 6},
                        {45, 6},
                        {58, 19},
                        {58, 32},
                        {58, 45},
                        {45, 58},
                        {32, 58},
                        {19, 58},
                        {6, 45},
                        {6, 32},
                        {6, 19},
                        {16, 16},
                        {48, 16},
                        {48, 48},
                        {16, 48}},
                       {"beta", "ffa", "large", "performance_gate"}, square});
    // The arena: three rows of four plots, slot = row * 4 + column.
    std::vector<Tile> arena_cores;
    // Rows form the outer loop, which gives (12, 12) slot 0, (84, 12) slot 3, (12, 34) slot 4 and
    // (84, 56) slot 11. Swapping the loops would renumber the slots.
    for (const std::int32_t y : {12, 34, 56}) {
        for (const std::int32_t x : {12, 36, 60, 84}) {
            arena_cores.push_back(Tile{x, y});
        }
    }
    recipes.push_back({"kvx_arena_12", "Foundry Arena", arena_cores, {"classic_parity", "ffa", "large", "plateau_plots"},
                       Tile{96, 68}});
    return recipes;
}

MapConfig made(const MapRecipe& recipe) {
    return MapConfig::_make_map(recipe.id, recipe.display_name, recipe.cores, recipe.tags, recipe.size);
}

}  // namespace

// Builds all maps anew on each call; `built_in_map` does less work when one is enough.
std::vector<MapConfig> MapConfig::built_in_maps() {
    std::vector<MapConfig> maps;
    for (const MapRecipe& recipe : built_in_recipes()) {
        maps.push_back(made(recipe));
    }
    return maps;
}

// Reads the recipes alone, so no package, region or lane graph is built.
std::vector<std::string> MapConfig::built_in_map_ids() {
    std::vector<std::string> ids;
    for (const MapRecipe& recipe : built_in_recipes()) {
        ids.emplace_back(recipe.id);
    }
    return ids;
}

// Builds just the matching map. An unknown id gives nullopt, with no default map to fall back on.
std::optional<MapConfig> MapConfig::built_in_map(std::string_view map_id) {
    const std::vector<MapRecipe> recipes = built_in_recipes();
    // The last recipe of an id, as a table registering them all keeps it.
    for (auto it = recipes.rbegin(); it != recipes.rend(); ++it) {
        if (it->id == map_id) return made(*it);
    }
    return std::nullopt;
}

}  // namespace qv
