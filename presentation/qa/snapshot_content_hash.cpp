/*
 * Folds chosen fields of snapshot records, one after another, into a running hash that starts at
 * HASH_START. The structure hash covers bases, barricades and players, and its result is passed
 * into the budget hash, which mixes it in last after the units. Field order and list order are
 * part of the result, so moving a mix call changes the hashes. Missing fields take fixed defaults,
 * so sparse records still hash. The remaining functions inspect payload size and shape, and no
 * state is kept between calls.
 */
#include "presentation/qa/snapshot_content_hash.hpp"

#include "core/dict.hpp"
#include "core/hash_mix.hpp"
#include "core/rounding.hpp"
#include "core/string_hash.hpp"

namespace qv {
namespace {

// A record without the key hashes the same as one that holds false.
std::int64_t flag(const Json& record, std::string_view key) { return Dict::get_bool(record, key, false) ? 1 : 0; }

// The fallback is static because callers keep the returned reference; a local array would be gone
// by then. A list of the wrong type therefore hashes like an empty one.
const Json& list_or_empty(const Json& list) {
    static const Json empty = Json::array();
    return list.is_array() ? list : empty;
}

// A mixed result of 0 is moved to 1, so these two results can't be told apart.
std::int64_t never_zero(std::int64_t hash) { return hash == 0 ? 1 : hash; }

std::int64_t coord_of(const Json& record, const char* key) {
    const Json* value = Dict::find(record, key);
    return value != nullptr ? SnapshotContentHash::hash_coord(*value) : 0;
}

// The leading fields every unit record mixes: id, owner, team, position, hp.
std::int64_t mix_unit_head(std::int64_t h, const Json& unit) {
    // The owner is read first because it is also the default team: a unit with owner 3 and no
    // team_id hashes as team 3.
    const std::int64_t owner = Dict::get_int(unit, "owner_id", -1);
    h = SnapshotContentHash::hash_mix(h, Dict::get_int(unit, "id", -1));
    h = SnapshotContentHash::hash_mix(h, owner);
    h = SnapshotContentHash::hash_mix(h, Dict::get_int(unit, "team_id", owner));
    h = SnapshotContentHash::hash_mix(h, coord_of(unit, "x"));
    h = SnapshotContentHash::hash_mix(h, coord_of(unit, "y"));
    return SnapshotContentHash::hash_mix(h, Dict::get_int(unit, "hp", 0));
}

// The leading fields of a base or barricade: id, player, position, hp, max hp.
std::int64_t mix_structure_head(std::int64_t h, const Json& record, std::int64_t max_hp_default) {
    // The caller supplies the max hp default because bases and barricades differ: a base without
    // max_hp hashes as 4200, a barricade as 250.
    h = SnapshotContentHash::hash_mix(h, Dict::get_int(record, "id", -1));
    h = SnapshotContentHash::hash_mix(h, Dict::get_int(record, "player_id", -1));
    h = SnapshotContentHash::hash_mix(h, coord_of(record, "x"));
    h = SnapshotContentHash::hash_mix(h, coord_of(record, "y"));
    h = SnapshotContentHash::hash_mix(h, Dict::get_int(record, "hp", 0));
    return SnapshotContentHash::hash_mix(h, Dict::get_int(record, "max_hp", max_hp_default));
}

}  // namespace

// The running value is multiplied before the new one is added, which makes the result depend on
// the order of calls.
std::int64_t SnapshotContentHash::hash_mix(std::int64_t current, std::int64_t value) {
    return HashMix::lcg31_step(current, value);
}

// Movement within one rounded unit leaves the hash alone: 9.6 and 10.4 both become 10.
std::int64_t SnapshotContentHash::hash_coord(double coordinate) { return Rounding::to_int(coordinate); }

std::int64_t SnapshotContentHash::hash_coord(const Json& coordinate) {
    return coordinate.is_number() ? hash_coord(coordinate.get<double>()) : 0;
}

std::int64_t SnapshotContentHash::budget_snapshot_content_hash(const Json& units_taken, const Json& presence_units,
                                                               const BudgetInputs& inputs,
                                                               std::int64_t structure_hash) {
    const Json& taken = list_or_empty(units_taken);
    const Json& presence = list_or_empty(presence_units);
    std::int64_t h = HASH_START;
    h = hash_mix(h, inputs.pressure_tier);
    h = hash_mix(h, inputs.unit_draw_budget);
    h = hash_mix(h, inputs.presence_budget);
    h = hash_mix(h, inputs.alive_count);
    // The size counts entries that are not objects, though the loop skips them, so a list holding
    // one null hashes differently from an empty list. It also marks how many units come before the
    // presence list.
    h = hash_mix(h, static_cast<std::int64_t>(taken.size()));
    for (const Json& unit : taken) {
        if (!unit.is_object()) continue;
        h = mix_unit_head(h, unit);
        h = hash_mix(h, Dict::get_int(unit, "max_hp", 0));
        h = hash_mix(h, flag(unit, "is_super"));
        h = hash_mix(h, flag(unit, "has_move_order"));
        h = hash_mix(h, Dict::get_int(unit, "target_unit_id", -1));
        // The remaining time is reduced to running or not. A cooldown going from 7 to 6 keeps the
        // hash, while going from 1 to 0 changes it.
        h = hash_mix(h, Dict::get_int(unit, "attack_cooldown", 0) > 0 ? 1 : 0);
        h = hash_mix(h, flag(unit, "stunned"));
        h = hash_mix(h, flag(unit, "poisoned"));
    }
    h = hash_mix(h, static_cast<std::int64_t>(presence.size()));
    for (const Json& unit : presence) {
        if (!unit.is_object()) continue;
        // Presence units mix fewer fields than taken ones, so a change in their max hp, target,
        // cooldown, stun or poison does not alter the hash.
        h = mix_unit_head(h, unit);
        h = hash_mix(h, flag(unit, "is_super"));
        h = hash_mix(h, flag(unit, "has_move_order"));
    }
    h = hash_mix(h, structure_hash);
    return never_zero(h);
}

std::int64_t SnapshotContentHash::structure_snapshot_content_hash(const Json& bases_in, const Json& barricades_in,
                                                                  const Json& players_in) {
    const Json& bases = list_or_empty(bases_in);
    const Json& barricades = list_or_empty(barricades_in);
    const Json& players = list_or_empty(players_in);
    std::int64_t h = HASH_START;
    h = hash_mix(h, static_cast<std::int64_t>(bases.size()));
    for (const Json& base : bases) {
        if (!base.is_object()) continue;
        h = mix_structure_head(h, base, BASE_MAX_HP_DEFAULT);
        h = hash_mix(h, Dict::get_int(base, "last_hit_by_pid", -1));
        h = hash_mix(h, flag(base, "destroyed"));
        h = hash_mix(h, flag(base, "protected"));
        // The reduced tier is mixed instead of the loadout, so a base with base_style_tier 10 and
        // one whose loadout has base_module 7 contribute the same value.
        h = hash_mix(h, base_style_hash_tier(base));
    }
    h = hash_mix(h, static_cast<std::int64_t>(barricades.size()));
    for (const Json& barricade : barricades) {
        if (!barricade.is_object()) continue;
        h = mix_structure_head(h, barricade, BARRICADE_MAX_HP_DEFAULT);
        h = hash_mix(h, Dict::get_int(barricade, "fortify_tier", 0));
        h = hash_mix(h, Dict::get_int(barricade, "tower_guard_tier", 0));
        h = hash_mix(h, Dict::get_int(barricade, "last_hit_by_pid", -1));
    }
    h = hash_mix(h, static_cast<std::int64_t>(players.size()));
    for (const Json& player : players) {
        if (!player.is_object()) continue;
        h = hash_mix(h, Dict::get_int(player, "id", -1));
        // The race text is turned into a number for mixing, and a missing race counts as an empty
        // string. Other player fields, apart from the id, have no effect on the hash.
        h = hash_mix(h, static_cast<std::int64_t>(StringHash::hash(Dict::get_string(player, "race_id", ""))));
    }
    return never_zero(h);
}

std::int64_t SnapshotContentHash::base_style_hash_tier(const Json& base) {
    // An explicit tier wins over the loadout and is returned as it stands, without rounding to 0,
    // 5 or 10.
    if (Dict::has(base, "base_style_tier")) return Dict::get_int(base, "base_style_tier", 0);
    const Json& loadout = Dict::get_object(base, "visual_loadout");
    const Json* flat = Dict::find(loadout, "flat_tiers");
    if (flat == nullptr || !flat->is_object()) return 0;
    const std::int64_t tier = Dict::get_int(*flat, "base_module", 0);
    // Module tiers fall into three steps: 5 and up gives 10, 1 to 4 gives 5, and 0 or below gives
    // 0.
    if (tier >= 5) return 10;
    return tier > 0 ? 5 : 0;
}

std::int64_t SnapshotContentHash::payload_max_key_count(const Json& snapshot, std::string_view key) {
    std::int64_t most = 0;
    for (const Json& record : Dict::get_array(snapshot, key)) {
        // Entries that are not objects are passed over, so records with 12, 15 and 9 keys give 15
        // whatever else the list holds.
        if (record.is_object()) most = std::max(most, static_cast<std::int64_t>(record.size()));
    }
    return most;
}

bool SnapshotContentHash::compact_visual_payload_clean(const Json& snapshot) {
    for (const Json& player : Dict::get_array(snapshot, "players")) {
        if (!player.is_object()) continue;
        for (const char* key : {"race_palette", "race_modifiers", "visual_upgrades", "visual_loadout"}) {
            // Finding the key is enough to fail, whatever its value is.
            if (Dict::has(player, key)) return false;
        }
    }
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        // A base has a second condition: it must carry base_style_tier, since without a loadout
        // base_style_hash_tier has nothing else to read and would return 0.
        if (base.is_object() && (Dict::has(base, "visual_loadout") || !Dict::has(base, "base_style_tier"))) return false;
    }
    for (const Json& barricade : Dict::get_array(snapshot, "barricades")) {
        if (barricade.is_object() && Dict::has(barricade, "visual_loadout")) return false;
    }
    return true;
}

}  // namespace qv
