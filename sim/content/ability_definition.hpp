#pragma once
// A descriptive ability record: what an upgrade, the super unit or a race perk
// fields, and which effect records it triggers. Races list their abilities;
// the match rules never read these records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct AbilityDefinition {
    static constexpr std::string_view KIND_PASSIVE = "passive";
    static constexpr std::string_view KIND_TRIGGERED = "triggered";
    static constexpr std::string_view KIND_ACTIVATED = "activated";

    static constexpr std::string_view TRIGGER_ALWAYS = "always";
    static constexpr std::string_view TRIGGER_ON_ATTACK = "on_attack";
    static constexpr std::string_view TRIGGER_ON_HIT_TAKEN = "on_hit_taken";
    static constexpr std::string_view TRIGGER_ON_HIT = "on_hit";
    static constexpr std::string_view TRIGGER_ON_KILL = "on_kill";
    static constexpr std::string_view TRIGGER_ON_SPAWN = "on_spawn";
    static constexpr std::string_view TRIGGER_MANUAL = "manual";

    std::string id;
    std::string display_name;
    std::string kind{KIND_PASSIVE};
    std::string trigger{TRIGGER_ALWAYS};
    std::int64_t cooldown_ticks = 0;
    std::vector<std::string> effect_ids;
    Json resource_cost = Json::object();
    std::string ui_icon;
    std::vector<std::string> tags;

    // `ui_icon` stays empty; a resource cost that is not a dictionary reads as empty.
    static AbilityDefinition create(std::string id, std::string display_name, std::string kind, std::string trigger,
                                    std::vector<std::string> effect_ids, std::int64_t cooldown_ticks = 0,
                                    Json resource_cost = Json::object(), std::vector<std::string> tags = {});

    // Error ids, empty when the record is sound. Effect ids are checked against
    // `known_effect_ids` only when that list is not empty.
    std::vector<std::string> validate(const std::vector<std::string>& known_effect_ids = {}) const;

    Json to_dict() const;
    // Every key is optional; a missing or mistyped value reads as the field's
    // default, and list entries that are not texts are dropped.
    static AbilityDefinition from_dict(const Json& dict);

    // The built-in records in registration order; the content registry calls it once.
    static std::vector<AbilityDefinition> built_in_abilities();
};

}  // namespace qv
