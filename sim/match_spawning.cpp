// Seeding of a new match (structures, heroes, starting peons), the structure
// factories and slot positions, unit and hero spawning, and the spawn cycle
// that pays income and fields new army units each garage countdown.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/hash_mix.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "sim/units.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;

// Multipliers and salts of the spawn placement hashes.
constexpr std::uint32_t ANCHOR_INDEX_MULTIPLIER = 295559667u;
constexpr std::uint32_t ANCHOR_PLAYER_MULTIPLIER = 73244475u;
constexpr std::uint32_t ANCHOR_COUNT_MULTIPLIER = 2654435769u;
constexpr std::uint32_t SCATTER_INDEX_MULTIPLIER = 374761393u;
constexpr std::uint32_t SCATTER_PLAYER_MULTIPLIER = 668265261u;
constexpr std::uint32_t SCATTER_SALT = 2246822507u;
constexpr std::uint32_t PLACEMENT_PRIME = 16777619u;
// Clears the top bit of a hash, which leaves a value from 0 to 2^31 - 1.
constexpr std::uint32_t MASK31 = 2147483647u;

// Placement hashes work on the low 32 bits of every operand (two's
// complement for negatives), with products taken modulo 2^32.
constexpr std::uint32_t low32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

// Both ends are inclusive, so a coordinate may lie exactly on the far edge. `upper` must not be
// negative, because std::clamp requires its bounds in order.
std::int64_t clamp_to(std::int64_t value, std::int64_t upper) { return std::clamp<std::int64_t>(value, 0, upper); }

Point clamped_point(std::int64_t x, std::int64_t y, const Point& map_size) {
    return {clamp_to(x, map_size.first), clamp_to(y, map_size.second)};
}

// A slot's position: the package's authored tile when it has one for the
// slot, else the garage plus the slot's fixed offset; clamped into the map.
Point slot_position(const MatchState& state, const BasePackageConfig* package, std::int64_t pid, std::int64_t slot,
                    const Point& map_size, bool tower) {
    // The choice is made slot by slot: with two authored tiles, slots 0 and 1 use them and slot 2
    // falls through to the garage offsets.
    if (package != nullptr) {
        const std::vector<Tile>& authored = tower ? package->tower_slots : package->barricade_slots;
        if (slot >= 0 && slot < static_cast<std::int64_t>(authored.size())) {
            const Tile& tile = authored[static_cast<std::size_t>(slot)];
            return clamped_point(static_cast<std::int64_t>(tile.x) * Balance::MU_PER_TILE,
                                 static_cast<std::int64_t>(tile.y) * Balance::MU_PER_TILE, map_size);
        }
    }
    // Slots without an authored tile depend on the garage, so the bases must be in the state
    // before structures are placed. Without a garage the offsets count from the map origin, and
    // the clamp then turns negative coordinates into 0.
    const BaseState* garage = state.get_base(pid);
    const std::int64_t garage_x = garage != nullptr ? garage->x : 0;
    const std::int64_t garage_y = garage != nullptr ? garage->y : 0;
    const auto& offsets = tower ? Balance::TOWER_SLOT_OFFSETS_MU : Balance::BARRICADE_SLOT_OFFSETS_MU;
    if (slot < 0 || slot >= static_cast<std::int64_t>(offsets.size())) {
        // No such slot: the garage itself rather than a read past the table.
        return clamped_point(garage_x, garage_y, map_size);
    }
    const MuOffset& offset = offsets[static_cast<std::size_t>(slot)];
    return clamped_point(garage_x + offset.x, garage_y + offset.y, map_size);
}

// The spawn numbers always use the bare race modifiers.
std::int64_t direct_food_cap(const MatchState& state, const PlayerState& player) {
    return UnitMath::food_cap(player.upgrades, UnitMath::race_modifiers(&state.config, player.id));
}

std::int64_t direct_spawn_count(const MatchState& state, const PlayerState& player) {
    return UnitMath::spawn_count(player.upgrades, UnitMath::race_modifiers(&state.config, player.id));
}

std::int64_t direct_spawn_interval(const MatchState& state, const PlayerState& player) {
    return UnitMath::spawn_interval_ticks(player.upgrades, UnitMath::race_modifiers(&state.config, player.id));
}

}  // namespace

// ---------------------------------------------------------------- structures

std::pair<std::int64_t, std::int64_t> SimMatch::_barricade_position(std::int64_t pid, std::int64_t slot) const {
    return slot_position(state, _match_base_package(pid), pid, slot, _map_size_mu(), false);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_tower_position(std::int64_t pid, std::int64_t slot) const {
    return slot_position(state, _match_base_package(pid), pid, slot, _map_size_mu(), true);
}

// Uses up an id but only returns the record; the caller has to add it to `state.barricades`.
// Whether the slot is free is not checked here, so callers ask first.
BarricadeState SimMatch::_create_barricade(std::int64_t pid, std::int64_t slot, std::int64_t hp) {
    BarricadeState barricade;
    barricade.id = state.next_barricade_id;
    state.next_barricade_id += 1;
    barricade.player_id = pid;
    barricade.slot = slot;
    barricade.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_BARRICADE);
    const auto [x, y] = _barricade_position(pid, slot);
    barricade.x = x;
    barricade.y = y;
    barricade.hp = hp;
    return barricade;
}

BarricadeState SimMatch::_create_tower(std::int64_t pid, std::int64_t slot, std::int64_t hp) {
    BarricadeState tower;
    // Towers draw from the same id counter as barricades and live in the same list. A separate
    // counter would produce duplicate ids, which `invariant_errors` reports and a restore refuses.
    tower.id = state.next_barricade_id;
    state.next_barricade_id += 1;
    tower.player_id = pid;
    tower.slot = slot;
    tower.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
    const auto [x, y] = _tower_position(pid, slot);
    tower.x = x;
    tower.y = y;
    tower.hp = hp;
    return tower;
}

// ---------------------------------------------------------------- seeding

void SimMatch::_seed_starting_barricades() {
    for (std::size_t index = 0; index < state.players.size(); ++index) {
        const std::int64_t pid = state.players[index].id;
        for (std::int64_t slot = 0; slot < Balance::BARRICADE_SLOTS; ++slot) {
            // Occupied slots are left alone, so running the seeding again adds nothing. The test
            // does not look at hit points: a structure at zero still holds its slot while it is in
            // the list.
            if (state.barricade_slot_taken(pid, slot)) {
                continue;
            }
            // Hit points follow the player's upgrades at this moment, so upgrades have to be in
            // place before seeding. Towers start from a fixed value instead.
            const std::int64_t hp = UnitMath::barricade_max_hp(state.players[index].upgrades);
            state.barricades.push_back(_create_barricade(pid, slot, hp));
        }
    }
}

void SimMatch::_seed_starting_towers() {
    for (std::size_t index = 0; index < state.players.size(); ++index) {
        const std::int64_t pid = state.players[index].id;
        for (std::int64_t slot = 0; slot < Balance::TOWER_SLOTS; ++slot) {
            if (state.tower_slot_taken(pid, slot)) {
                continue;
            }
            state.barricades.push_back(_create_tower(pid, slot, Balance::TOWER_HP));
        }
    }
}

void SimMatch::_seed_starting_heroes() {
    for (const BaseState& base : state.bases) {
        PlayerState* player = state.get_player(base.player_id);
        // A base whose player is missing or not alive gets no hero.
        if (player != nullptr && player->alive) {
            _spawn_hero(*player, base);
        }
    }
}

std::int64_t SimMatch::_starting_peon_count_for_player(std::int64_t pid, const RulesetConfig* ruleset) const {
    std::int64_t count = ruleset != nullptr ? ruleset->starting_peons : Balance::STARTING_PEONS;
    if (const BasePackageConfig* package = _match_base_package(pid)) {
        count += package->starting_peon_bonus;
    }
    // A package bonus may be negative: 3 peons with a bonus of -5 give -2, which becomes 0 here.
    return std::max<std::int64_t>(count, 0);
}

void SimMatch::_seed_starting_peons(const RulesetConfig* ruleset) {
    for (BaseState& base : state.bases) {
        PlayerState* player = state.get_player(base.player_id);
        if (player == nullptr) {
            continue;
        }
        const std::int64_t count = _starting_peon_count_for_player(base.player_id, ruleset);
        if (count <= 0) {
            continue;  // the garage keeps the countdown it was made with
        }
        // Starting peons ignore the food cap.
        for (std::int64_t i = 0; i < count; ++i) {
            // `_spawn_unit` does not test the cap itself; that is done in `_tick_spawning`. These
            // peons still count as food used there, so a large start can hold back later spawns.
            _spawn_unit(*player, base);
        }
        // Starts a full countdown, so the first regular wave comes one interval after the starting
        // peons.
        base.spawn_cooldown = direct_spawn_interval(state, *player);
    }
}

// ---------------------------------------------------------------- placement

std::int64_t SimMatch::_stable_spawn_anchor_index(std::int64_t pid, std::int64_t spawn_index,
                                                  std::int64_t anchor_count) const {
    // With one anchor there is nothing to choose, and with none the modulo below would divide by
    // zero.
    if (anchor_count <= 1) {
        return 0;
    }
    std::uint32_t h = low32(state.config.rng_seed) ^ (low32(spawn_index) * ANCHOR_INDEX_MULTIPLIER);
    // Only the legacy contract mixes in the player id. Otherwise two players with equal spawn
    // indices and equal anchor counts get the same anchor index, which keeps their placement
    // comparable.
    if (_uses_legacy_roster_rng_contract()) {
        h ^= low32(pid) * ANCHOR_PLAYER_MULTIPLIER;
    }
    // The product wraps modulo 2^32 before the mask is applied. This order and the constants
    // decide where units appear, so changing either makes a replayed match diverge.
    h = ((h ^ (low32(anchor_count) * ANCHOR_COUNT_MULTIPLIER)) * PLACEMENT_PRIME) & MASK31;
    // The remainder is a valid index: a hash of 10 with 4 anchors gives 2.
    return static_cast<std::int64_t>(h) % anchor_count;
}

std::pair<std::int64_t, std::int64_t> SimMatch::_stable_spawn_scatter(std::int64_t pid, std::int64_t spawn_index,
                                                                      const BasePackageConfig* package) const {
    const bool legacy = _uses_legacy_roster_rng_contract();
    std::uint32_t h = low32(state.config.rng_seed) ^ (low32(spawn_index) * SCATTER_INDEX_MULTIPLIER);
    if (legacy) {
        h ^= low32(pid) * SCATTER_PLAYER_MULTIPLIER;
    }
    h = ((h ^ SCATTER_SALT) * PLACEMENT_PRIME) & MASK31;
    // Picks a direction from the same ring of offsets that places units around a garage when no
    // anchors exist; the distance is rescaled below.
    const MuOffset& ring = SPAWN_OFFSETS[h % SPAWN_OFFSETS.size()];
    VariationKeys::Vec2 offset{ring.x, ring.y};
    if (!legacy && package != nullptr && !package->spawn_positions.empty()) {
        // Laid out in the player's own frame, so mirrored bases scatter alike.
        offset = VariationKeys::orient_local_offset(VariationKeys::package_forward(*package), offset);
    }
    constexpr std::int64_t RING_RADIUS_MU = 1500;
    // Rescales the ring to the scatter radius: a component of 1500 becomes SPAWN_ANCHOR_SCATTER_MU
    // and 750 becomes half of it. Multiplying first keeps the precision, and as integer division
    // truncates toward zero, opposite offsets stay equal in length.
    return {offset.x * SPAWN_ANCHOR_SCATTER_MU / RING_RADIUS_MU, offset.y * SPAWN_ANCHOR_SCATTER_MU / RING_RADIUS_MU};
}

std::pair<std::int64_t, std::int64_t> SimMatch::_spawn_position_for_player(std::int64_t pid, const BaseState& base,
                                                                           std::int64_t spawn_index) const {
    const Point map_size = _map_size_mu();
    const BasePackageConfig* package = _match_base_package(pid);
    if (package != nullptr && !package->spawn_positions.empty()) {
        const auto anchor_count = static_cast<std::int64_t>(package->spawn_positions.size());
        const std::int64_t k = _stable_spawn_anchor_index(pid, spawn_index, anchor_count);
        Point anchor;
        // The legacy contract takes the anchors in their authored order. The other path lets
        // `_reflection_neutral_spawn_anchor` map the index to a tile, so index k need not be the
        // k-th authored one.
        if (_uses_legacy_roster_rng_contract()) {
            const Tile& tile = package->spawn_positions[static_cast<std::size_t>(k)];
            anchor = {tile.x, tile.y};
        } else {
            anchor = _reflection_neutral_spawn_anchor(*package, k);
        }
        const auto [scatter_x, scatter_y] = _stable_spawn_scatter(pid, spawn_index, package);
        // Anchors are in tiles and the scatter is in map units, so only the anchor is multiplied.
        // Clamping comes last, which keeps a scattered unit from leaving the map.
        return clamped_point(anchor.first * Balance::MU_PER_TILE + scatter_x,
                             anchor.second * Balance::MU_PER_TILE + scatter_y, map_size);
    }
    const auto ring_size = static_cast<std::int64_t>(SPAWN_OFFSETS.size());
    // The remainder takes the sign of `spawn_index` in C++, so a plain modulo could index before
    // the table. In a ring of 8, index -1 gives -1, then 7, and stays 7; heroes can pass -1.
    const std::int64_t entry = ((spawn_index % ring_size) + ring_size) % ring_size;
    const MuOffset& offset = SPAWN_OFFSETS[static_cast<std::size_t>(entry)];
    return clamped_point(base.x + offset.x, base.y + offset.y, map_size);
}

// ---------------------------------------------------------------- spawning

void SimMatch::_spawn_unit(PlayerState& player, const BaseState& base) {
    const bool legacy = _uses_legacy_roster_rng_contract();
    const std::int64_t pid = player.id;
    // Read before the increment at the end of this method, so the roster pick, the stored sequence
    // and the position share one index.
    const std::int64_t spawn_index = player.units_spawned;

    UnitState unit;
    unit.id = state.next_unit_id;
    state.next_unit_id += 1;

    // Legacy: one draw of the shared generator. Fair: a generator of its own,
    // seeded by race and spawn index, so the shared one is never touched.
    const std::vector<RaceConfig::Archetype>& roster = UnitMath::roster_for_player(&state.config, pid);
    const RaceConfig::Archetype* picked = nullptr;
    if (legacy) {
        picked = &UnitMath::pick_in_roster(roster, state.rng);
    } else {
        // Because the seed takes the race and not the player, players with the same race and
        // roster get the same pick at the same spawn index, whatever order they spawn in.
        const std::string_view race_id = VariationKeys::race_id_for_owner(state.config.race_assignments, pid);
        SimRng roster_rng(_stable_roster_spawn_seed(race_id, spawn_index));
        picked = &UnitMath::pick_in_roster(roster, roster_rng);
    }

    unit.owner_id = pid;
    unit.archetype_id = picked->id.empty() ? std::string(UnitState::ARCHETYPE_PEON) : picked->id;
    unit.combat_branch = picked->branch.empty() ? std::string(UnitState::BRANCH_MELEE) : picked->branch;
    // -1 marks a unit without a roster sequence.
    unit.roster_sequence = legacy ? -1 : spawn_index;
    unit.spawn_tick = state.tick;
    unit.attack_wave_released = false;  // waits for an attack wave

    const auto [x, y] = _spawn_position_for_player(pid, base, spawn_index);
    unit.x = x;
    unit.y = y;

    // Modifiers of the archetype the stored id names (its first roster entry).
    const RaceConfig::Archetype& archetype = UnitMath::archetype_in_roster(roster, unit.archetype_id);
    // These may differ from the values of `picked`: if two roster entries share an id, the second
    // one still gets the modifiers of the first. The id must therefore be stored before this
    // lookup.
    const UnitModifierValues modifiers =
        UnitMath::unit_modifier_values(_race_modifiers(pid), archetype);
    unit.hp = UnitMath::max_hp(player.upgrades, false, modifiers);

    // Growing the list can move its elements, so references or pointers to units must not be held
    // across a spawn.
    state.units.push_back(std::move(unit));
    player.units_spawned += 1;
}

void SimMatch::_spawn_hero(PlayerState& player, const BaseState& base) {
    const std::int64_t pid = player.id;

    UnitState hero;
    hero.id = state.next_unit_id;
    state.next_unit_id += 1;
    hero.owner_id = pid;
    hero.is_hero = true;
    hero.hero_id = HeroCatalog::normalized_id(player.hero_id);
    hero.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
    hero.combat_branch = std::string(UnitState::BRANCH_HERO);
    hero.spawn_tick = state.tick;
    // Unlike army units, a hero does not wait for an attack wave.
    hero.attack_wave_released = true;

    // A legacy hero is placed by its unit id, which depends on how many units were created before
    // it. The fixed -1 removes that dependence on creation order.
    const std::int64_t placement_index = _uses_legacy_roster_rng_contract() ? hero.id : -1;
    const auto [x, y] = _spawn_position_for_player(pid, base, placement_index);
    hero.x = x;
    hero.y = y;
    // Uses the normalized hero id, so it has to come after that id is set.
    hero.hp = UnitMath::hero_max_hp(player.upgrades, _race_modifiers(pid), hero.hero_id);

    player.hero_alive = true;
    // The link is an id because positions in the unit list are not stable. `units_spawned` stays
    // unchanged, so a hero does not shift the army's roster sequence.
    player.hero_unit_id = hero.id;
    state.units.push_back(std::move(hero));
}

// ---------------------------------------------------------------- the spawn cycle

void SimMatch::_tick_spawning() {
    for (BaseState& base : state.bases) {
        if (base.destroyed) {
            continue;  // no income, no spawn, the countdown stays
        }
        // Counts down and tests in the same tick: a countdown of 3 becomes 2, 1, 0 and pays on the
        // third tick. One that is already 0 pays at once.
        if (base.spawn_cooldown > 0) {
            base.spawn_cooldown -= 1;
        }
        if (base.spawn_cooldown > 0) {
            continue;
        }
        PlayerState* player = state.get_player(base.player_id);
        if (player == nullptr) {
            continue;
        }
        const std::int64_t pid = player->id;

        // Income comes before the food check, so a player at the cap is still paid.
        player->gold += player->income_gold;
        player->lumber += player->income_lumber;

        // Food from this tick's picture (use counted after the commands),
        // computed directly when the picture has no cap for the player.
        std::int64_t cap = _cached_stat(TickStat::FOOD_CAP, pid);
        std::int64_t used = 0;
        // Cap and use are taken from the same source, so a cached figure is not compared with a
        // freshly counted one.
        if (cap > 0) {
            used = _cached_food_used(pid);
        } else {
            cap = direct_food_cap(state, *player);
            used = state.food_used(pid);
        }
        if (cap - used > 0) {
            std::int64_t count = _cached_stat(TickStat::SPAWN_COUNT, pid);
            if (count <= 0) {
                count = direct_spawn_count(state, *player);
            }
            // With a count of 5, a cap of 40 and 38 used, 2 units spawn. The other 3 are dropped,
            // not carried over to the next cycle.
            const std::int64_t spawns = std::min(count, cap - used);
            for (std::int64_t i = 0; i < spawns; ++i) {
                _spawn_unit(*player, base);
                // Keeps the cached use in step with the units just added, for later reads of the
                // same picture.
                _add_cached_food_used(pid);
            }
        }

        const std::int64_t interval = _cached_stat(TickStat::SPAWN_INTERVAL, pid);
        // Restarts even when the cap blocked the wave, so a full player waits a whole interval
        // before the next try. An interval of 100 set now pays again exactly 100 ticks later.
        base.spawn_cooldown = interval > 0 ? interval : direct_spawn_interval(state, *player);
    }
}

}  // namespace qv
