/*
 * Builds, checks and converts effect records, and holds the built-in set of them. The built-in
 * list is made through create, while to_dict and from_dict carry the same ten keys, so what one
 * writes the other reads back. Neither create nor from_dict rejects a value: a bad one stays in
 * the record until validate is called on it. The functions share no mutable state and can be
 * called in any order.
 */
#include "sim/content/effect_definition.hpp"

#include <utility>

#include "core/dict.hpp"
#include "sim/balance.hpp"

namespace qv {

// The texts and tags are taken by value and moved into the record, so a caller that passes
// temporaries pays for no extra copy. The three integers stand side by side with the same type, in
// the order amount, chance, duration: a swapped pair compiles, and shows up only if validate finds
// a value out of range.
EffectDefinition EffectDefinition::create(std::string id, std::string display_name, std::string kind,
                                          std::string target, std::string stat, std::int64_t amount_per_tier,
                                          std::int64_t chance_pct_per_tier, std::int64_t duration_ticks,
                                          std::vector<std::string> tags) {
    EffectDefinition e;
    e.id = std::move(id);
    e.display_name = std::move(display_name);
    e.kind = std::move(kind);
    e.target = std::move(target);
    e.stat = std::move(stat);
    e.amount_per_tier = amount_per_tier;
    e.chance_pct_per_tier = chance_pct_per_tier;
    e.duration_ticks = duration_ticks;
    e.tags = std::move(tags);
    return e;
}

// Runs all checks instead of stopping at the first, so one record can report several errors, in
// the order of the checks. A default-constructed record gives three (id, display name and stat),
// because its kind and target start with a value. amount_per_tier and tags are not checked, so a
// negative amount passes.
std::vector<std::string> EffectDefinition::validate() const {
    std::vector<std::string> errors;
    if (id.empty()) errors.emplace_back("effect_id_required");
    if (display_name.empty()) errors.emplace_back("effect_display_name_required");
    if (kind.empty()) errors.emplace_back("effect_kind_required");
    if (target.empty()) errors.emplace_back("effect_target_required");
    if (stat.empty()) errors.emplace_back("effect_stat_required");
    if (max_stacks < 1) errors.emplace_back("effect_max_stacks_invalid");
    // Both ends are allowed: 0 and 100 pass, -1 and 101 do not. The built-in records depend on 0
    // being valid, since each of them passes 0 here, the proc and status kinds included.
    if (chance_pct_per_tier < 0 || chance_pct_per_tier > 100) errors.emplace_back("effect_chance_invalid");
    if (duration_ticks < 0) errors.emplace_back("effect_duration_invalid");
    return errors;
}

// The keys must stay the same as those from_dict reads. A key renamed here alone would raise no
// error on reading; the field would just fall back to its default.
Json EffectDefinition::to_dict() const {
    Json d = Json::object();
    d["id"] = id;
    d["display_name"] = display_name;
    d["kind"] = kind;
    d["target"] = target;
    d["stat"] = stat;
    d["amount_per_tier"] = amount_per_tier;
    d["chance_pct_per_tier"] = chance_pct_per_tier;
    d["duration_ticks"] = duration_ticks;
    d["max_stacks"] = max_stacks;
    d["tags"] = Json(tags);
    return d;
}

// A dict without kind, target or max_stacks still passes those checks in validate, because their
// defaults are valid. One without id, display_name or stat loads with an empty text, which
// validate then reports.
EffectDefinition EffectDefinition::from_dict(const Json& dict) {
    // The fallbacks come from a default-constructed record, so a default changed in the struct
    // applies here too, with no second list to keep in step.
    const EffectDefinition defaults;
    EffectDefinition e;
    e.id = Dict::get_string(dict, "id", defaults.id);
    e.display_name = Dict::get_string(dict, "display_name", defaults.display_name);
    e.kind = Dict::get_string(dict, "kind", defaults.kind);
    e.target = Dict::get_string(dict, "target", defaults.target);
    e.stat = Dict::get_string(dict, "stat", defaults.stat);
    e.amount_per_tier = Dict::get_int(dict, "amount_per_tier", defaults.amount_per_tier);
    e.chance_pct_per_tier = Dict::get_int(dict, "chance_pct_per_tier", defaults.chance_pct_per_tier);
    e.duration_ticks = Dict::get_int(dict, "duration_ticks", defaults.duration_ticks);
    // create has no parameter for this field, so reading a dict is how a record here gets a value
    // other than 1. A 0 or a negative number is kept as read and left for validate.
    e.max_stacks = Dict::get_int(dict, "max_stacks", defaults.max_stacks);
    e.tags = Dict::get_string_list(dict, "tags");
    return e;
}

// The position in the list is the registration order, and the id is the key: a repeated id would
// replace the earlier record in the catalog's table and take over its position. Stats may repeat;
// treant_detonate_kill_gold and goblin_greed_kill_gold both name resource_gold. The list is built
// anew on each call.
std::vector<EffectDefinition> EffectDefinition::built_in_effects() {
    // The constants are string_view and create takes std::string, a conversion C++ does not make
    // implicitly. These named strings make it once, and each create call copies the ones it is
    // given.
    const std::string stat_delta{KIND_STAT_DELTA};
    const std::string proc_chance{KIND_PROC_CHANCE};
    const std::string status{KIND_STATUS};
    const std::string economy{KIND_ECONOMY};
    const std::string cap_delta{KIND_CAP_DELTA};
    const std::string self_units{TARGET_SELF_UNITS};
    const std::string enemy_unit{TARGET_ENEMY_UNIT};
    const std::string self_player{TARGET_SELF_PLAYER};
    const std::string structure{TARGET_STRUCTURE};

    // Upgrade amounts that live in per-tier tables are quoted as 0: the table
    // named by `stat` carries them.
    return {
        create("weapon_damage", "Blade Drill Damage", stat_delta, self_units, "damage_table", 0, 0, 0,
               {"upgrade", "equipment"}),
        create("helm_armor", "Headguard Armor", stat_delta, self_units, "armor_table", 0, 0, 0,
               {"upgrade", "equipment"}),
        create("peon_life", "Conditioning", stat_delta, self_units, "max_hp", Balance::UNIT_HP_PER_ARMOR_TIER, 0, 0,
               {"upgrade", "equipment"}),
        create("shield_armor", "Shieldcraft Block", proc_chance, self_units, "shield_block_table", 0, 0, 0,
               {"upgrade", "equipment", "direct_hit", "block"}),
        create("wings_speed", "Mobility Rig Speed", stat_delta, self_units, "speed_mu", 0, 0, 0,
               {"upgrade", "equipment"}),
        create("wings_attack_speed", "Mobility Rig Attack Speed", stat_delta, self_units, "attack_cooldown_table", 0,
               0, 0, {"upgrade", "equipment"}),
        create("crit_chance", "Critical Chance", proc_chance, enemy_unit, "critical_hit", 0, 0, 0,
               {"upgrade", "passive", "combat_proc"}),
        create("stun_chance", "Impact Chance", status, enemy_unit, "stun", 0, 0, 0,
               {"upgrade", "passive", "combat_proc"}),
        create("poison_chance", "Poison Chance", status, enemy_unit, "poison_table", 0, 0,
               Balance::POISON_DURATION_TICKS, {"upgrade", "passive", "combat_proc", "damage_over_time", "slow"}),
        create("evasion_chance", "Evasion Chance", proc_chance, self_units, "evasion", 0, 0, 0,
               {"upgrade", "passive", "defense_proc"}),
        create("reflect_damage", "Return Plating Counter", proc_chance, self_units, "direct_counter_table", 0, 0, 0,
               {"upgrade", "passive", "defense_proc", "direct_hit", "counter"}),
        create("pulverize_chance", "Blast Drill Chance", proc_chance, enemy_unit, "pulverize", 0, 0, 0,
               {"upgrade", "passive", "combat_proc", "area_damage"}),
        create("spawn_rate", "Recruit Wave", economy, self_player, "spawn_count", Balance::SPAWN_COUNT_PER_TIER, 0, 0,
               {"upgrade", "economy"}),
        create("food_cap", "Quarters", cap_delta, self_player, "food_cap", Balance::FOOD_CAP_PER_TIER, 0, 0,
               {"upgrade", "economy"}),
        create("wall_fortification", "Barricade Bracing", stat_delta, structure, "barricade_max_hp",
               Balance::BARRICADE_HP_PER_FORTIFY_TIER, 0, 0, {"upgrade", "structure", "defense"}),
        create("tower_guard_damage", "Tower Sentry Damage", stat_delta, structure, "barricade_tower_damage",
               Balance::BARRICADE_TOWER_DAMAGE_PER_TIER, 0, 0, {"upgrade", "structure", "defense", "tower"}),
        create("super_unit_profile", "Super Unit Profile", stat_delta, self_units, "super_profile", 1, 0, 0,
               {"leader", "activated"}),
        create("treant_detonate_kill_gold", "Verdant Bloom Kill Gold", economy, self_player, "resource_gold",
               Balance::RACE_TREANT_DETONATE_KILL_GOLD, 0, 0, {"race", "verdant", "on_kill"}),
        create("treant_detonate_kill_lumber", "Verdant Bloom Kill Lumber", economy, self_player, "resource_lumber",
               Balance::RACE_TREANT_DETONATE_KILL_LUMBER, 0, 0, {"race", "verdant", "on_kill"}),
        create("goblin_greed_kill_gold", "Geargrin Salvage Kill Gold", economy, self_player, "resource_gold",
               Balance::RACE_GOBLIN_GREED_KILL_GOLD, 0, 0, {"race", "geargrin", "on_kill"}),
        create("goblin_greed_kill_lumber", "Geargrin Salvage Kill Lumber", economy, self_player, "resource_lumber",
               Balance::RACE_GOBLIN_GREED_KILL_LUMBER, 0, 0, {"race", "geargrin", "on_kill"}),
        create("bandit_pickpocket_hit_gold", "Freeblade Toll Hit Gold", economy, enemy_unit, "steal_gold",
               Balance::RACE_BANDIT_PICKPOCKET_HIT_GOLD, 0, 0, {"race", "freeblade", "on_hit", "steal"}),
        create("bandit_pickpocket_hit_lumber", "Freeblade Toll Hit Lumber", economy, enemy_unit, "steal_lumber",
               Balance::RACE_BANDIT_PICKPOCKET_HIT_LUMBER, 0, 0, {"race", "freeblade", "on_hit", "steal"}),
    };
}

}  // namespace qv
