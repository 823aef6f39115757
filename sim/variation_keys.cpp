/*
 * Derives repeatable integer keys from units, map points and structures, and turns local offsets
 * into the frame of a player's base. The text, point and unit keys feed one value after another
 * through mix, so both the values and their order decide the result. Unit hashes are built in
 * stages: a race prefix, then the archetype, then the roster sequence. The frame functions start
 * from package_forward, take its side from reflection_neutral_side and combine the two. Nothing is
 * stored between calls.
 */
#include "sim/variation_keys.hpp"

#include "core/utf8.hpp"

namespace qv {

namespace {

// Goes through the wrapping multiply because plain -v overflows for the most negative value, which
// is undefined for signed integers.
constexpr std::int64_t neg(std::int64_t v) { return HashMix::wrap_mul(v, -1); }
constexpr std::int64_t sub(std::int64_t a, std::int64_t b) { return HashMix::wrap_add(a, neg(b)); }
constexpr std::int64_t sign(std::int64_t v) { return (v > 0) - (v < 0); }

}  // namespace

// No length or terminator is mixed in, so folding "ab" and then "c" equals folding "abc" at once.
// That lets callers resume from a cached prefix, and it is why they mix ':' between fields.
std::int64_t VariationKeys::fold_text(std::int64_t h, std::string_view text) {
    Utf8::for_each_code_point(text, [&h](std::uint32_t cp) { h = mix(h, static_cast<std::int64_t>(cp)); });
    return h;
}

std::int64_t VariationKeys::fold_decimal(std::int64_t h, std::int64_t n) {
    // Digits written into a stack buffer from the right; the magnitude is taken
    // unsigned so the most negative value needs no special case.
    char digits[20];
    int count = 0;
    // For -12 the cast gives 2^64 - 12, and subtracting that from zero wraps to 12. The largest
    // magnitude, 2^63, has 19 digits, so the buffer holds it.
    std::uint64_t magnitude = n < 0 ? 0u - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // The body runs before the test so that zero still yields the digit '0'.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);
    // The sign must go in before the digits. They were stored lowest first, so 12 sits as '2', '1'
    // and is read back from the end as '1', '2'.
    if (n < 0) h = mix(h, '-');
    while (count > 0) h = mix(h, digits[--count]);
    return h;
}

// Empty text mixes nothing and returns the start value itself, which is above the 31-bit range of
// mixed results.
std::int64_t VariationKeys::identity_text_hash(std::string_view text) {
    return fold_text(IDENTITY_HASH_START, text);
}

std::string_view VariationKeys::race_id_for_owner(const std::vector<std::string>& race_assignments,
                                                  std::int64_t owner_id) {
    if (owner_id < 0 || static_cast<std::uint64_t>(owner_id) >= race_assignments.size()) return UNKNOWN_RACE_ID;
    return race_assignments[static_cast<std::size_t>(owner_id)];
}

std::int64_t VariationKeys::unit_identity_race_prefix(std::string_view race_id) {
    return mix(fold_text(identity_text_hash("unit:"), race_id), ':');
}

std::int64_t VariationKeys::peon_identity_hash(std::int64_t race_prefix, std::string_view archetype_id,
                                               std::int64_t roster_sequence) {
    // Continues the text begun by the prefix, so the separators and field order here must stay in
    // step with unit_identity_race_prefix.
    return fold_decimal(mix(fold_text(race_prefix, archetype_id), ':'), roster_sequence);
}

std::int64_t VariationKeys::unit_navigation_identity_hash(const UnitState& unit, std::string_view race_id) {
    // The zero prefix is never read, since the other overload returns for heroes and supers before
    // using it. This also skips folding the race text.
    if (unit.is_hero || unit.is_super) return unit_navigation_identity_hash(unit, std::int64_t{0});
    return peon_identity_hash(unit_identity_race_prefix(race_id), unit.archetype_id, unit.roster_sequence);
}

std::int64_t VariationKeys::unit_navigation_identity_hash(const UnitState& unit, std::int64_t race_prefix) {
    if (unit.is_hero) return fold_text(identity_text_hash("hero:"), unit.hero_id);
    if (unit.is_super) return identity_text_hash("super");
    return peon_identity_hash(race_prefix, unit.archetype_id, unit.roster_sequence);
}

std::int64_t VariationKeys::point_variation_key(bool legacy_contract, Vec2 map_size_mu, Vec2 point) {
    Vec2 p = point;
    if (!legacy_contract) {
        const Vec2 m{sub(map_size_mu.x, point.x), sub(map_size_mu.y, point.y)};
        // Keeps the smaller of the point and its mirror, by x and then y. On a 100 by 100 map (70,
        // 20) mirrors to (30, 80) and both end up as (30, 80); with equal x, (50, 80) becomes (50,
        // 20).
        if (m.x < p.x || (m.x == p.x && m.y < p.y)) p = m;
    }
    return mix(mix(POINT_X_XOR, p.x), p.y);
}

std::int64_t VariationKeys::barricade_variation_key(bool legacy_contract, std::int64_t player_id,
                                                    std::int64_t slot, std::int64_t structure_id) {
    // Slot 2 gives 11534336 + 62 = 11534398, the same for both sides under the fair contract. The
    // legacy form for player 1 and structure 40 adds 257 + 40, giving 11534695.
    const std::int64_t shared = HashMix::wrap_add(BARRICADE_KEY_BASE, HashMix::wrap_mul(slot, STRUCTURE_SLOT_MULTIPLIER));
    if (!legacy_contract) return shared;
    return HashMix::wrap_add(HashMix::wrap_add(shared, HashMix::wrap_mul(player_id, STRUCTURE_PLAYER_MULTIPLIER)),
                             structure_id);
}

std::int64_t VariationKeys::garage_variation_key(bool legacy_contract, std::int64_t player_id) {
    if (!legacy_contract) return GARAGE_KEY_BASE;
    return HashMix::wrap_add(GARAGE_KEY_BASE, HashMix::wrap_mul(player_id, STRUCTURE_PLAYER_MULTIPLIER));
}

std::int64_t VariationKeys::structure_variation_key(bool legacy_contract, const BarricadeState& structure) {
    // Towers use the barricade formula and base, so under the fair contract a tower and a
    // barricade with the same slot number share a key.
    if (!structure.is_barricade() && !structure.is_tower()) return 0;
    return barricade_variation_key(legacy_contract, structure.player_id, structure.slot, structure.id);
}

std::int64_t VariationKeys::structure_variation_key(bool legacy_contract, const BaseState& garage) {
    return garage_variation_key(legacy_contract, garage.player_id);
}

std::int64_t VariationKeys::detour_unit_key(bool legacy_contract, std::int64_t match_seed, const UnitState& unit,
                                            std::int64_t identity_hash) {
    if (legacy_contract) return unit.id;
    return unit_variation_hash_fair(match_seed, SALT_DETOUR, identity_hash, unit.spawn_tick, 0);
}

VariationKeys::Vec2 VariationKeys::reflection_neutral_side(Vec2 forward) {
    // Off both axes with opposite signs the side turns the other way, so that
    // mirroring the forward across an axis mirrors the side with it.
    const bool opposite_signs = forward.x != 0 && forward.y != 0 && ((forward.x < 0) != (forward.y < 0));
    // Forward (1, 1) has side (-1, 1). Its mirror across x, (-1, 1), gets (1, 1) here, the
    // mirrored side; the plain quarter turn would give (-1, -1).
    if (opposite_signs) return Vec2{forward.y, neg(forward.x)};
    return Vec2{neg(forward.y), forward.x};
}

VariationKeys::Vec2 VariationKeys::package_forward(const BasePackageConfig& package) {
    if (package.spawn_positions.empty()) return Vec2{0, 1};
    const Tile& first = package.spawn_positions.front();
    // Only the direction survives, not the distance: a spawn at (12, 5) with the core at (10, 9)
    // gives (1, -1).
    const Vec2 f{sign(std::int64_t{first.x} - package.main_core_position.x),
                 sign(std::int64_t{first.y} - package.main_core_position.y)};
    if (f.x == 0 && f.y == 0) return Vec2{0, 1};
    return f;
}

VariationKeys::Vec2 VariationKeys::orient_local_offset(Vec2 forward, Vec2 local_offset) {
    const Vec2 side = reflection_neutral_side(forward);
    // Forward is not normalised, so a diagonal one stretches offsets by the square root of 2: (2,
    // 3) with forward (1, 1) becomes (1, 5).
    return Vec2{HashMix::wrap_add(HashMix::wrap_mul(side.x, local_offset.x), HashMix::wrap_mul(forward.x, local_offset.y)),
                HashMix::wrap_add(HashMix::wrap_mul(side.y, local_offset.x), HashMix::wrap_mul(forward.y, local_offset.y))};
}

VariationKeys::Vec2 VariationKeys::orient_local_offset_for_player(const BasePackageConfig* package,
                                                                  Vec2 local_offset) {
    // Not the same as using the default forward (0, 1), whose side is (-1, 0) and would negate the
    // offset's x.
    if (package == nullptr || package->spawn_positions.empty()) return local_offset;
    return orient_local_offset(package_forward(*package), local_offset);
}

VariationKeys::Vec2 VariationKeys::reflection_neutral_spawn_anchor(const BasePackageConfig& package,
                                                                   std::int64_t anchor_index) {
    const Vec2 core{package.main_core_position.x, package.main_core_position.y};
    if (package.spawn_positions.empty()) return core;
    const Tile& first = package.spawn_positions.front();
    const Vec2 first_spawn{first.x, first.y};  // main core + d
    // Later spawn positions are only counted; their coordinates are not read. With the core at
    // (10, 10) and the first spawn at (10, 12), index 1 gives (9, 12) and index 2 or more gives
    // (11, 12).
    if (anchor_index <= 0 || package.spawn_positions.size() < 3) return first_spawn;
    const Vec2 side = reflection_neutral_side(package_forward(package));
    if (anchor_index == 1) return Vec2{first_spawn.x + side.x, first_spawn.y + side.y};
    return Vec2{first_spawn.x - side.x, first_spawn.y - side.y};
}

}  // namespace qv
