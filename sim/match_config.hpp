#pragma once
// The setup of one match: player count, seed, bot difficulty, map, ruleset,
// phone layout and per player a race, hero, team, bot seat and base slot.
// Its dictionary form is stored with saved matches and replays and passed
// between services, so its keys and the fill rule for missing keys are a
// stored format.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"
#include "sim/content/base_package_config.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {

struct MatchConfig {
    static constexpr std::int64_t DIFFICULTY_EASY = 0;
    static constexpr std::int64_t DIFFICULTY_NORMAL = 1;
    static constexpr std::int64_t DIFFICULTY_HARD = 2;

    // The range `create` clamps a player count into.
    static constexpr std::int64_t MIN_PLAYERS = 2;
    static constexpr std::int64_t MAX_PLAYERS = 12;
    // A stored count is clamped into 0 .. this (the largest built-in map)
    // before any per-player list is built, so a hostile count cannot allocate.
    static constexpr std::int64_t MAX_STORED_PLAYERS = 16;
    // Lists read from a dictionary keep at most this many entries. Larger than
    // any player count, so a capped per-player list still reads as mismatched.
    static constexpr std::size_t MAX_LIST_ENTRIES = 64;

    // Salts and multiplier of the seeded short-lobby seating.
    static constexpr std::int64_t PREFERRED_SLOT_SHUFFLE_SALT = 608135816;
    static constexpr std::int64_t OVERFLOW_SLOT_SHUFFLE_SALT = 2242054355;
    static constexpr std::int64_t SHUFFLE_PLAYER_COUNT_FACTOR = 73244475;

    // Fallback garage tiles by player count, for a configuration whose map
    // gives no package per player.
    struct BasePositionsRow {
        std::int64_t player_count;
        std::size_t size;
        std::array<Tile, 6> positions;
    };
    static constexpr std::array<BasePositionsRow, 5> BASE_POSITIONS_TILES = {{
        {2, 2, {{{6, 20}, {34, 20}}}},
        {3, 3, {{{20, 6}, {6, 32}, {34, 32}}}},
        {4, 4, {{{6, 6}, {34, 6}, {34, 34}, {6, 34}}}},
        {5, 5, {{{20, 5}, {35, 16}, {29, 34}, {11, 34}, {5, 16}}}},
        {6, 6, {{{12, 6}, {28, 6}, {35, 20}, {28, 34}, {12, 34}, {5, 20}}}},
    }};
    // The row for the count, or the 4-player row when the count has none.
    static std::vector<Tile> base_positions_tiles(std::int64_t player_count);

    std::int64_t player_count = 4;
    std::int64_t rng_seed = 0;
    std::int64_t difficulty = DIFFICULTY_NORMAL;
    std::int64_t tick_rate = Balance::TICK_RATE;
    std::int64_t max_ticks = Balance::DEFAULT_MAX_TICKS;
    std::string map_id = std::string(ContentCatalog::DEFAULT_MAP_ID);
    std::string ruleset_id = std::string(ContentCatalog::DEFAULT_RULESET_ID);
    std::string mobile_ui_id = std::string(ContentCatalog::DEFAULT_MOBILE_UI_ID);
    std::vector<std::string> race_assignments;
    std::vector<std::string> hero_assignments;
    std::vector<std::int32_t> team_assignments;
    std::vector<std::int32_t> bot_slots;
    std::vector<std::int32_t> base_slot_assignments;

    friend bool operator==(const MatchConfig&, const MatchConfig&) = default;

    // ---- factories (never refuse: unknown ids fall back, bad lists get defaults) ----
    static MatchConfig create(std::int64_t player_count, std::int64_t seed,
                              std::int64_t difficulty = DIFFICULTY_NORMAL);
    // Fills every base slot of the map (the default map when the id is unknown).
    static MatchConfig create_for_map(std::string_view map_id, std::int64_t seed,
                                      std::int64_t difficulty = DIFFICULTY_NORMAL,
                                      std::string_view ruleset_id = ContentCatalog::DEFAULT_RULESET_ID);

    // ---- dictionary form ----
    // Exactly the 13 field keys.
    Json to_dict() const;
    // Never fails: a missing required key ("player_count", "rng_seed",
    // "tick_rate", "max_ticks") reads as the new-object default.
    static MatchConfig from_dict(const Json& dict);
    // nullopt when the dictionary is not an object or a required key is
    // missing or not a number in the 64-bit range.
    static std::optional<MatchConfig> try_from_dict(const Json& dict);

    // ---- content ----
    // The map of `map_id`, else the map for the player count; nullptr only
    // when neither is registered.
    const MapConfig* map_config() const;
    // The ruleset of `ruleset_id`, else "fast_mobile".
    const RulesetConfig* ruleset_config() const;
    // Error ids, empty when the configuration is usable.
    std::vector<std::string> validate_content() const;

    // ---- per-player lookups ----
    // -1 outside 0 .. player_count - 1.
    std::int64_t base_slot_for_player(std::int64_t player_id) const;
    const BasePackageConfig* base_package_for_player(std::int64_t player_id) const;
    // The same with `map_config()` already looked up by the caller.
    const BasePackageConfig* base_package_for_player(std::int64_t player_id, const MapConfig* map) const;
    // Normalised by the hero catalog; "aegis_marshal" outside the list.
    const std::string& hero_id_for_player(std::int64_t player_id) const;

    // Rebuilds missing base slots from stored garage positions (mu), by player
    // id; leaves the assignments alone unless every garage sits on its own package.
    void infer_base_slot_assignments_from_bases(const std::vector<std::pair<std::int64_t, std::int64_t>>& garages_mu);
    // The same over any list of garage records with integer fields `x` and `y`.
    template <class Garages>
    void infer_base_slot_assignments_from_bases(const Garages& garages) {
        std::vector<std::pair<std::int64_t, std::int64_t>> positions;
        positions.reserve(garages.size());
        for (const auto& garage : garages) {
            positions.emplace_back(static_cast<std::int64_t>(garage.x), static_cast<std::int64_t>(garage.y));
        }
        infer_base_slot_assignments_from_bases(positions);
    }

    // ---- the fill rule shared by the factories and from_dict ----
    void _apply_content_defaults(bool apply_ruleset_values = true);
    bool _base_slot_assignments_valid() const;
    std::vector<std::int32_t> _default_base_slot_assignments() const;
    std::int64_t _base_slot_shuffle_seed(std::int64_t salt) const;
    static std::vector<std::int32_t> _shuffled_slots(const std::vector<std::int32_t>& slots, std::int64_t seed);
};

}  // namespace qv
