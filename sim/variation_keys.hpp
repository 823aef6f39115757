#pragma once
// Seeded integer mixers that vary unit choices (lines, structure picks, spawn
// spots) without touching the match generator, so replays stay exact. Under
// the fair contract the inputs leave out who owns a unit or structure, and a
// point shares its key with its mirror through the map centre.
//
// Stateless and allocation-free: called per unit per tick. SimMatch's private
// functions of the same names (with a leading underscore) forward to these.
#include <cstdint>
#include <string_view>
#include <vector>
#include <string>

#include "core/hash_mix.hpp"
#include "sim/barricade_state.hpp"
#include "sim/base_state.hpp"
#include "sim/content/base_package_config.hpp"
#include "sim/unit_state.hpp"

namespace qv {

class VariationKeys {
public:
    // A pair of integers: a point or offset in mu, a tile, or a direction.
    struct Vec2 {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const Vec2&, const Vec2&) = default;
    };

    static constexpr std::int64_t MIX_MULTIPLIER = 16777619;
    static constexpr std::int64_t MIX_MASK = 2147483647;
    static constexpr std::int64_t IDENTITY_HASH_START = 2166136261;
    static constexpr std::int64_t POINT_X_XOR = 2654435769;
    static constexpr std::int64_t OWNER_ID_MULTIPLIER = 73244475;
    static constexpr std::int64_t UNIT_ID_MULTIPLIER = 295559667;
    static constexpr std::int64_t SPAWN_TICK_MULTIPLIER = 668265261;
    static constexpr std::int64_t BARRICADE_KEY_BASE = 11534336;
    static constexpr std::int64_t GARAGE_KEY_BASE = 10485760;
    static constexpr std::int64_t STRUCTURE_PLAYER_MULTIPLIER = 257;
    static constexpr std::int64_t STRUCTURE_SLOT_MULTIPLIER = 31;

    // Per-use salts of unit_variation_hash.
    static constexpr std::int64_t SALT_STRUCTURE_DRAW = 1952543335;
    static constexpr std::int64_t SALT_APPROACH_POINT = 1885434984;
    static constexpr std::int64_t SALT_DETOUR = 1684370543;
    static constexpr std::int64_t SALT_SCOUT_TIEBREAK = 1718577011;
    static constexpr std::int64_t SALT_RALLY_LANE = 1369956353;

    static constexpr std::string_view UNKNOWN_RACE_ID = "unknown";

    // ((h XOR v) * 16777619) AND 2147483647, wrapping; result in [0, 2^31).
    static constexpr std::int64_t mix(std::int64_t h, std::int64_t v) { return HashMix::step31(h, v); }

    // Mixes every code point of `text` into h, in order.
    static std::int64_t fold_text(std::int64_t h, std::string_view text);
    // Mixes the characters of n written in decimal ("-12" for -12) into h.
    static std::int64_t fold_decimal(std::int64_t h, std::int64_t n);

    // The 31-bit identity hash of a whole text ("abc" -> 440920331).
    static std::int64_t identity_text_hash(std::string_view text);

    // The owner's race in `race_assignments`, or "unknown" outside the list.
    // The view points into `race_assignments`.
    static std::string_view race_id_for_owner(const std::vector<std::string>& race_assignments,
                                              std::int64_t owner_id);

    // Running hash after "unit:<race>:"; cache it per race and pass it to the
    // overload below instead of the race text.
    static std::int64_t unit_identity_race_prefix(std::string_view race_id);
    // Hash of "unit:<race>:<archetype>:<roster_sequence>" from the cached prefix.
    static std::int64_t peon_identity_hash(std::int64_t race_prefix, std::string_view archetype_id,
                                           std::int64_t roster_sequence);

    // Identity hash of "hero:<hero_id>", "super" or "unit:<race>:<archetype>:<seq>"
    // (hero first, then super). Owner and unit id are left out.
    static std::int64_t unit_navigation_identity_hash(const UnitState& unit, std::string_view race_id);
    // Same, with the race already folded by unit_identity_race_prefix.
    static std::int64_t unit_navigation_identity_hash(const UnitState& unit, std::int64_t race_prefix);

    // Legacy form: mixes owner id and unit id.
    static std::int64_t unit_variation_hash_legacy(std::int64_t match_seed, std::int64_t salt,
                                                   std::int64_t owner_id, std::int64_t unit_id,
                                                   std::int64_t spawn_tick, std::int64_t key = 0);
    // Fair form: mixes the unit's identity hash instead.
    static std::int64_t unit_variation_hash_fair(std::int64_t match_seed, std::int64_t salt,
                                                 std::int64_t identity_hash, std::int64_t spawn_tick,
                                                 std::int64_t key = 0);
    // Picks the form by contract; `identity_hash` is read only under the fair one.
    static std::int64_t unit_variation_hash(bool legacy_contract, std::int64_t match_seed, const UnitState& unit,
                                            std::int64_t identity_hash, std::int64_t salt, std::int64_t key = 0);

    // Under the fair contract a point and its reflection through the map
    // centre (map size minus the point) share one key.
    static std::int64_t point_variation_key(bool legacy_contract, Vec2 map_size_mu, Vec2 point);

    static std::int64_t barricade_variation_key(bool legacy_contract, std::int64_t player_id, std::int64_t slot,
                                                std::int64_t structure_id);
    static std::int64_t garage_variation_key(bool legacy_contract, std::int64_t player_id);
    // Barricade or tower by kind; a record of any other kind keys 0.
    static std::int64_t structure_variation_key(bool legacy_contract, const BarricadeState& structure);
    static std::int64_t structure_variation_key(bool legacy_contract, const BaseState& garage);

    // Legacy: the unit id. Fair: unit_variation_hash with SALT_DETOUR and key 0.
    static std::int64_t detour_unit_key(bool legacy_contract, std::int64_t match_seed, const UnitState& unit,
                                        std::int64_t identity_hash);

    // Side of a forward vector such that mirroring the forward across either
    // map axis mirrors the side too; on an axis it is the quarter turn (-fy, fx).
    static Vec2 reflection_neutral_side(Vec2 forward);

    // Sign vector of first spawn position minus main core, or (0, 1) when they
    // coincide. The package must have a spawn position.
    static Vec2 package_forward(const BasePackageConfig& package);

    // Offset (a along the side, b along the forward) in the frame of `forward`.
    static Vec2 orient_local_offset(Vec2 forward, Vec2 local_offset);
    // Offset in the frame of the player's package; unchanged without a package
    // (nullptr) or when it has no spawn positions.
    static Vec2 orient_local_offset_for_player(const BasePackageConfig* package, Vec2 local_offset);

    // Spawn anchor tile of index i: the first spawn position for i <= 0 or
    // with fewer than 3 spawn positions; otherwise that position plus the side
    // (i = 1) or minus it (i > 1). The main core without spawn positions.
    static Vec2 reflection_neutral_spawn_anchor(const BasePackageConfig& package, std::int64_t anchor_index);
};

// Inline: every unit asks them per tick (rally lanes, approach points, detours).
inline std::int64_t VariationKeys::unit_variation_hash_legacy(std::int64_t match_seed, std::int64_t salt,
                                                              std::int64_t owner_id, std::int64_t unit_id,
                                                              std::int64_t spawn_tick, std::int64_t key) {
    std::int64_t h = match_seed ^ salt;
    h = mix(h, HashMix::wrap_mul(owner_id, OWNER_ID_MULTIPLIER));
    h = mix(h, HashMix::wrap_mul(unit_id, UNIT_ID_MULTIPLIER));
    h = mix(h, HashMix::wrap_mul(spawn_tick, SPAWN_TICK_MULTIPLIER));
    return mix(h, key);
}

inline std::int64_t VariationKeys::unit_variation_hash_fair(std::int64_t match_seed, std::int64_t salt,
                                                            std::int64_t identity_hash, std::int64_t spawn_tick,
                                                            std::int64_t key) {
    std::int64_t h = match_seed ^ salt;
    h = mix(h, identity_hash);
    h = mix(h, HashMix::wrap_mul(spawn_tick, SPAWN_TICK_MULTIPLIER));
    return mix(h, key);
}

inline std::int64_t VariationKeys::unit_variation_hash(bool legacy_contract, std::int64_t match_seed,
                                                       const UnitState& unit, std::int64_t identity_hash,
                                                       std::int64_t salt, std::int64_t key) {
    if (legacy_contract) {
        return unit_variation_hash_legacy(match_seed, salt, unit.owner_id, unit.id, unit.spawn_tick, key);
    }
    return unit_variation_hash_fair(match_seed, salt, identity_hash, unit.spawn_tick, key);
}

}  // namespace qv
