#pragma once
// A descriptive effect record: names, in data, what an upgrade, the super unit
// or a race perk does. The match rules never read it; where it quotes a number
// it quotes the same Balance constant the rules use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct EffectDefinition {
    static constexpr std::string_view KIND_STAT_DELTA = "stat_delta";
    static constexpr std::string_view KIND_PROC_CHANCE = "proc_chance";
    static constexpr std::string_view KIND_STATUS = "status";
    static constexpr std::string_view KIND_ECONOMY = "economy";
    static constexpr std::string_view KIND_CAP_DELTA = "cap_delta";

    static constexpr std::string_view TARGET_SELF_UNITS = "self_units";
    static constexpr std::string_view TARGET_ENEMY_UNIT = "enemy_unit";
    static constexpr std::string_view TARGET_SELF_PLAYER = "self_player";
    static constexpr std::string_view TARGET_STRUCTURE = "structure";

    std::string id;
    std::string display_name;
    std::string kind{KIND_STAT_DELTA};
    std::string target{TARGET_SELF_UNITS};
    std::string stat;
    std::int64_t amount_per_tier = 0;
    std::int64_t chance_pct_per_tier = 0;
    std::int64_t duration_ticks = 0;
    std::int64_t max_stacks = 1;
    std::vector<std::string> tags;

    // `max_stacks` stays 1.
    static EffectDefinition create(std::string id, std::string display_name, std::string kind, std::string target,
                                   std::string stat, std::int64_t amount_per_tier,
                                   std::int64_t chance_pct_per_tier = 0, std::int64_t duration_ticks = 0,
                                   std::vector<std::string> tags = {});

    // Error ids, empty when the record is sound. Kind and target are checked
    // only for emptiness, so content may name kinds the constants do not list.
    std::vector<std::string> validate() const;

    Json to_dict() const;
    // Every key is optional; a missing or mistyped value reads as the field's
    // default, and tags that are not texts are dropped.
    static EffectDefinition from_dict(const Json& dict);

    // The built-in records in registration order; the content registry calls it once.
    static std::vector<EffectDefinition> built_in_effects();
};

}  // namespace qv
