/*
 * Creates, checks and converts ability records, and lists the built-in ones. The built-in entries
 * all go through create, which stores what it is given, while validate is a separate step that
 * returns error ids and changes nothing. to_dict and from_dict use the same nine keys, so a new
 * field has to be added to both.
 */
#include "sim/content/ability_definition.hpp"

#include <algorithm>
#include <utility>

#include "core/dict.hpp"
#include "sim/balance.hpp"

namespace qv {

// The arguments are taken by value and moved on, so temporaries are not copied again. Nothing is
// refused here: an empty id or a negative cooldown is stored and shows up only in validate.
AbilityDefinition AbilityDefinition::create(std::string id, std::string display_name, std::string kind,
                                            std::string trigger, std::vector<std::string> effect_ids,
                                            std::int64_t cooldown_ticks, Json resource_cost,
                                            std::vector<std::string> tags) {
    AbilityDefinition a;
    a.id = std::move(id);
    a.display_name = std::move(display_name);
    a.kind = std::move(kind);
    a.trigger = std::move(trigger);
    a.effect_ids = std::move(effect_ids);
    a.cooldown_ticks = cooldown_ticks;
    // The kind is tested before the move, so a moved-from value is never inspected. A number, a
    // list or null becomes {}.
    a.resource_cost = resource_cost.is_object() ? std::move(resource_cost) : Json::object();
    a.tags = std::move(tags);
    return a;
}

// Every check runs, so one call reports all problems in a fixed order. A default-constructed
// record gives ability_id_required, ability_display_name_required and ability_effect_required; its
// kind, trigger and cooldown pass because their initialisers are valid.
std::vector<std::string> AbilityDefinition::validate(const std::vector<std::string>& known_effect_ids) const {
    std::vector<std::string> errors;
    if (id.empty()) errors.emplace_back("ability_id_required");
    if (display_name.empty()) errors.emplace_back("ability_display_name_required");
    // Kind and trigger only have to be non-empty; their texts are not compared with the KIND_ and
    // TRIGGER_ constants.
    if (kind.empty()) errors.emplace_back("ability_kind_required");
    if (trigger.empty()) errors.emplace_back("ability_trigger_required");
    if (cooldown_ticks < 0) errors.emplace_back("ability_cooldown_invalid");
    if (effect_ids.empty()) errors.emplace_back("ability_effect_required");
    if (!known_effect_ids.empty()) {
        for (const auto& effect_id : effect_ids) {
            if (std::find(known_effect_ids.begin(), known_effect_ids.end(), effect_id) == known_effect_ids.end()) {
                // Each unknown entry adds its own error, so an unknown id listed twice is reported
                // twice.
                errors.push_back("unknown_effect:" + effect_id);
            }
        }
    }
    return errors;
}

Json AbilityDefinition::to_dict() const {
    Json d = Json::object();
    d["id"] = id;
    d["display_name"] = display_name;
    d["kind"] = kind;
    d["trigger"] = trigger;
    d["cooldown_ticks"] = cooldown_ticks;
    d["effect_ids"] = Json(effect_ids);
    d["resource_cost"] = resource_cost;
    d["ui_icon"] = ui_icon;
    d["tags"] = Json(tags);
    return d;
}

AbilityDefinition AbilityDefinition::from_dict(const Json& dict) {
    // The fallbacks come from a default-constructed record, so they follow the member
    // initialisers: a missing kind reads as "passive" and a missing trigger as "always". Changing
    // an initialiser also changes how incomplete dictionaries are read.
    const AbilityDefinition defaults;
    AbilityDefinition a;
    a.id = Dict::get_string(dict, "id", defaults.id);
    a.display_name = Dict::get_string(dict, "display_name", defaults.display_name);
    a.kind = Dict::get_string(dict, "kind", defaults.kind);
    a.trigger = Dict::get_string(dict, "trigger", defaults.trigger);
    a.cooldown_ticks = Dict::get_int(dict, "cooldown_ticks", defaults.cooldown_ticks);
    // The lists and the cost need no fallback from defaults, since their default is empty. The
    // finished record is not validated here.
    a.effect_ids = Dict::get_string_list(dict, "effect_ids");
    a.resource_cost = Dict::get_object(dict, "resource_cost");
    a.ui_icon = Dict::get_string(dict, "ui_icon", defaults.ui_icon);
    a.tags = Dict::get_string_list(dict, "tags");
    return a;
}

std::vector<AbilityDefinition> AbilityDefinition::built_in_abilities() {
    // create takes std::string, and a string_view does not convert to it implicitly, so the
    // constants are turned into strings once and copied into each entry.
    const std::string passive{KIND_PASSIVE};
    const std::string triggered{KIND_TRIGGERED};
    const std::string activated{KIND_ACTIVATED};
    const std::string always{TRIGGER_ALWAYS};
    const std::string on_attack{TRIGGER_ON_ATTACK};
    const std::string on_hit_taken{TRIGGER_ON_HIT_TAKEN};
    const std::string on_hit{TRIGGER_ON_HIT};
    const std::string on_kill{TRIGGER_ON_KILL};
    const std::string manual{TRIGGER_MANUAL};
    const Json no_cost = Json::object();

    // The ids here must be unique, or the registry notes a duplicate, and each effect id must
    // exist in the effect table, or validate_all reports unknown_effect. The hit and kill perks
    // name one gold and one lumber effect each. summon_super_unit takes its cooldown from Balance
    // and so follows a change there; the other entries write 0.
    return {
        create("weapon_mastery", "Blade Drill", passive, always, {"weapon_damage"}, 0, no_cost,
               {"upgrade", "equipment"}),
        create("helm_mastery", "Headguard Training", passive, always, {"helm_armor"}, 0, no_cost,
               {"upgrade", "equipment"}),
        create("peon_life_training", "Conditioning Training", passive, always, {"peon_life"}, 0, no_cost,
               {"upgrade", "equipment"}),
        create("shield_mastery", "Shieldcraft", triggered, on_hit_taken, {"shield_armor"}, 0, no_cost,
               {"upgrade", "equipment", "direct_hit", "block"}),
        create("wings_mastery", "Mobility Rig Mastery", passive, always, {"wings_speed", "wings_attack_speed"}, 0,
               no_cost, {"upgrade", "equipment"}),
        create("critical_training", "Focus Strike Training", triggered, on_attack, {"crit_chance"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("stun_training", "Impact Training", triggered, on_attack, {"stun_chance"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("poison_training", "Poison Training", triggered, on_attack, {"poison_chance"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("pulverize_training", "Blast Drill Training", triggered, on_attack, {"pulverize_chance"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("evasion_training", "Evasion Training", triggered, on_hit_taken, {"evasion_chance"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("reflect_training", "Reflect Training", triggered, on_hit_taken, {"reflect_damage"}, 0, no_cost,
               {"upgrade", "passive"}),
        create("mobilize_reserves", "Mobilize Reserves", passive, always, {"spawn_rate", "food_cap"}, 0, no_cost,
               {"upgrade", "economy"}),
        create("field_fortification", "Field Fortification", passive, always,
               {"wall_fortification", "tower_guard_damage"}, 0, no_cost, {"upgrade", "structure", "defense"}),
        create("summon_super_unit", "Summon Super Unit", activated, manual, {"super_unit_profile"},
               Balance::SUPER_RESPAWN_COOLDOWN_TICKS, no_cost, {"leader", "activated"}),
        create("treant_detonate_kill", "Verdant Bloom Kill", triggered, on_kill,
               {"treant_detonate_kill_gold", "treant_detonate_kill_lumber"}, 0, no_cost,
               {"race", "verdant", "resource"}),
        create("goblin_greed_kill", "Geargrin Salvage Kill", triggered, on_kill,
               {"goblin_greed_kill_gold", "goblin_greed_kill_lumber"}, 0, no_cost, {"race", "geargrin", "resource"}),
        create("bandit_pickpocket_hit", "Freeblade Toll Hit", triggered, on_hit,
               {"bandit_pickpocket_hit_gold", "bandit_pickpocket_hit_lumber"}, 0, no_cost,
               {"race", "freeblade", "resource", "steal"}),
    };
}

}  // namespace qv
