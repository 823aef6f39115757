// The two reward tracks: the thirty levels of the season journey and the
// Velkane road of command-level rewards.
#include <algorithm>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {
namespace {

constexpr auto ll = TextFormat::lld;

// Gives a pointer into the class's constant table, not a copy, and null when the road has no
// reward at that exact level. Levels between two road stops are therefore unknown here, not
// rounded down.
const PlayerProgression::RoadReward* find_road_level(std::int64_t level) {
    for (const auto& r : PlayerProgression::VELKANE_ROAD_REWARDS) {
        if (r.level == level) return &r;
    }
    return nullptr;
}

// Level 5 gives "velkane_road:level:5". velkane_road_entries looks up claims under this same text
// that claim_velkane_road_reward grants under, so a changed format would make rewards already
// taken show as unclaimed.
std::string road_reward_id(std::int64_t level) { return TextFormat::printf("velkane_road:level:%lld", ll(level)); }

}  // namespace

// The range is not checked: a level without its own case, even 0 or 31, gets the default 25 coins.
// claim_season_reward must therefore reject levels outside the track before it asks for a
// definition.
Json PlayerProgression::season_reward_definition(std::int64_t level) {
    // For "banner" this lists banner_foundry_human, banner_foundry_dwarf, banner_foundry_elf and
    // banner_foundry_orc. A claim must name one of these ids exactly.
    const auto faction_choices = [](const char* kind) {
        Json choices = Json::array();
        for (const char* race : {"human", "dwarf", "elf", "orc"}) {
            choices.push_back(TextFormat::printf("%s_foundry_%s", kind, race));
        }
        return Json{{"choices", choices}};
    };
    switch (level) {
        case 1: return {{"entitlements", {"profile_icon_foundry"}}};
        case 3: return {{"coins", 150}};
        case 5: return faction_choices("banner");
        case 8: return {{"diamonds", 5}};
        case 10: return {{"entitlements", {"weapon_foundry_bronze"}}};
        case 15: return {{"entitlements", {"profile_frame_animated_forge"}}};
        case 20: return faction_choices("shield");
        case 25: return {{"diamonds", 10}};
        case 30: return {{"entitlements", {"victory_effect_foundry", "title_foundry_uprising"}}};
        default: return {{"coins", 25}};
    }
}

// Parts come in a fixed order: coins, diamonds, faction choice, then entitlements. Level 3 gives
// "150 Coins", and a definition with none of these gives an empty label.
std::string PlayerProgression::season_reward_label(const Json& definition) {
    std::vector<std::string> parts;
    const std::int64_t coins = Dict::get_int(definition, "coins", 0);
    const std::int64_t diamonds = Dict::get_int(definition, "diamonds", 0);
    if (coins > 0) parts.push_back(TextFormat::printf("%lld Coins", ll(coins)));
    if (diamonds > 0) parts.push_back(TextFormat::printf("%lld Diamonds", ll(diamonds)));
    if (!Dict::get_array(definition, "choices").empty()) parts.push_back("Faction cosmetic choice");
    for (const std::string& id : Dict::get_string_list(definition, "entitlements")) {
        parts.push_back(TextFormat::title_case(id));
    }
    std::string label;
    for (const std::string& part : parts) {
        // The separator goes in only once the label has text, so a single part stands alone and
        // two parts get one " + " between them.
        if (!label.empty()) label += " + ";
        label += part;
    }
    return label;
}

// Lists the whole track, locked levels included. The reached level is read once, so all entries
// are judged against the same value.
Json PlayerProgression::season_journey_entries() const {
    Json entries = Json::array();
    const int reached = season_level();
    for (int level = 1; level <= SEASON_LEVEL_COUNT; ++level) {
        // Claimed levels are kept as decimal text, so level 7 is looked up as "7", the same form
        // claim_season_reward inserts.
        const bool claimed = _season_claimed_levels.count(std::to_string(level)) > 0;
        const Json reward = season_reward_definition(level);
        entries.push_back({{"level", level},
                           {"required_xp", level * SEASON_XP_PER_LEVEL},
                           {"unlocked", reached >= level},
                           {"claimed", claimed},
                           {"claimable", reached >= level && !claimed},
                           {"reward", reward},
                           {"reward_label", season_reward_label(reward)}});
    }
    return entries;
}

// Checks run from range to lock to earlier claim to choice, and the first that fails decides the
// error. Nothing in the profile is changed by this function before all of them have passed.
Json PlayerProgression::claim_season_reward(std::int64_t level, const std::string& choice_id) {
    if (level < 1 || level > SEASON_LEVEL_COUNT) return {{"applied", false}, {"error", "unknown_season_level"}};
    if (season_level() < level) {
        return {{"applied", false}, {"error", "season_level_locked"}, {"required_xp", level * SEASON_XP_PER_LEVEL}};
    }
    if (_season_claimed_levels.count(std::to_string(level)) > 0) {
        return {{"applied", false}, {"duplicate", true}, {"error", "season_reward_already_claimed"}};
    }
    const Json definition = season_reward_definition(level);
    std::vector<std::string> entitlements = Dict::get_string_list(definition, "entitlements");
    const Json& choices = Dict::get_array(definition, "choices");
    if (!choices.empty()) {
        // The choice is taken exactly as given: letter case counts.
        const std::vector<std::string> ids = Dict::string_list(choices);
        // An empty or unlisted choice is refused and the valid ids are handed back, so the caller
        // can ask the player again. Levels without choices never look at choice_id, though it
        // still goes into the claim's details.
        if (std::find(ids.begin(), ids.end(), choice_id) == ids.end()) {
            return {{"applied", false}, {"error", "season_reward_choice_required"}, {"choices", choices}};
        }
        entitlements.push_back(choice_id);
    }
    // The reward id carries the season id as well as the level, so level 3 of two seasons with
    // different ids counts as two separate rewards.
    Json result = _apply_reward(TextFormat::printf("season:%s:level:%lld", _season_id.c_str(), ll(level)), 0,
                                Dict::get_int(definition, "coins", 0), "season_journey_claim",
                                {{"season_id", _season_id}, {"level", level}, {"choice_id", choice_id}}, 0,
                                Dict::get_int(definition, "diamonds", 0), entitlements, 0);
    // Only an applied reward marks the level, so a refused one stays claimable. The save follows
    // the mark so that both the credit and the mark are written; if it fails, "saved" is false and
    // the claim stays in memory.
    if (Dict::get_bool(result, "applied", false)) _season_claimed_levels.insert(std::to_string(level));
    result["saved"] = save();
    return result;
}

Json PlayerProgression::velkane_road_entries() const {
    Json entries = Json::array();
    const int level_now = command_level();
    for (const RoadReward& r : VELKANE_ROAD_REWARDS) {
        entries.push_back({{"level", r.level},
                           {"title", r.title},
                           {"coins", r.coins},
                           {"unlocked", level_now >= r.level},
                           {"claimed", has_reward(road_reward_id(r.level))},
                           {"reward_id", road_reward_id(r.level)}});
    }
    return entries;
}

// Claimed state is not tested here. A repeat reaches grant_reward with the same reward id as the
// first claim, so that id must stay stable for each level.
Json PlayerProgression::claim_velkane_road_reward(std::int64_t level) {
    const RoadReward* reward = find_road_level(level);
    if (!reward) return {{"applied", false}, {"error", "unknown_velkane_level"}};
    if (command_level() < level) {
        return {{"applied", false}, {"error", "velkane_level_locked"}, {"required_level", level}};
    }
    return grant_reward(road_reward_id(level), 0, reward->coins, "velkane_road_claim",
                        {{"velkane_level", level}, {"title", reward->title}});
}

// With level 4 reached and "1" and "3" claimed, the count is 2, for levels 2 and 4. Locked levels
// are never visited.
std::int64_t PlayerProgression::_claimable_season_count() const {
    std::int64_t count = 0;
    for (int level = 1; level <= season_level(); ++level) {
        if (_season_claimed_levels.count(std::to_string(level)) == 0) ++count;
    }
    return count;
}

}  // namespace qv
