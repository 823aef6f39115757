#pragma once
// A built-in map: size, base slots with their packages, and descriptive extras.
// Maps travel by id only; the dictionary form is for tools and diagnostics.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/base_package_config.hpp"
#include "sim/content/front_region.hpp"

namespace qv {

struct MapConfig {
    static constexpr std::string_view VERSION = "2026.06.12";
    static constexpr std::string_view BIOME = "green_foundry";
    static constexpr std::string_view PLATEAU_PLOTS_TAG = "plateau_plots";
    static constexpr std::string_view FILL_FIRST_N_PLAYER_RECORDS = "first_n_player_records";
    static constexpr std::string_view FILL_SEEDED_RANDOM_NON_TOP_ROW = "seeded_random_non_top_row";

    std::string id;
    std::string display_name;
    std::string version;
    std::int64_t player_count = 0;
    Tile map_size_tiles;
    std::string biome;
    std::string short_lobby_fill_rule;
    std::vector<BasePackageConfig> base_packages;
    std::vector<FrontRegion> front_regions;
    std::vector<std::string> supported_ruleset_ids;
    Json camera_bounds_tiles = Json::object();
    Json lane_graph = Json::object();
    std::vector<std::string> tags;

    friend bool operator==(const MapConfig&, const MapConfig&) = default;

    bool plateau_plots_enabled() const;
    // The first package whose player id equals the argument, or nullptr.
    const BasePackageConfig* package_for_player(std::int64_t player_id) const;

    Json to_dict() const;
    static MapConfig from_dict(const Json& dict);

    // Error ids of the map's invariants; empty when the map is sound.
    std::vector<std::string> validate() const;

    // The eight built-in maps in registration order: seven legacy maps, then the arena.
    static std::vector<MapConfig> built_in_maps();
    // Their ids, in the same order, without building them.
    static std::vector<std::string> built_in_map_ids();
    // The built-in map of the id, built alone and equal to its entry in
    // built_in_maps(); nullopt for an id that is none.
    static std::optional<MapConfig> built_in_map(std::string_view map_id);

    // Builders of the derived layout (shared by the built-in table and its tests).
    static MapConfig _make_map(std::string_view id, std::string_view display_name, const std::vector<Tile>& cores,
                               const std::vector<std::string>& tags, Tile size);
    static MapConfig _make_map(std::string_view id, std::string_view display_name, const std::vector<Tile>& cores,
                               const std::vector<std::string>& tags);
    static Tile _step_to_center(Tile tile, Tile center);
    static Tile _clamp_tile(Tile tile, Tile size);
    static std::vector<std::int64_t> _center_base_slots_for_map(std::string_view map_id, const std::vector<Tile>& cores);
    static BasePackageConfig _base_package(std::int64_t slot, Tile core, Tile center, Tile size,
                                           std::int64_t starting_peon_bonus);
    static FrontRegion _front_region(std::int64_t slot, Tile core, Tile center, Tile size);
    static Json _lane_graph_for_positions(const std::vector<Tile>& cores, Tile center);
};

}  // namespace qv
