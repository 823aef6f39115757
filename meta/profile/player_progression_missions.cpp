// The daily supply, the three daily missions with their rerolls, and the
// twelve weekly missions of the season.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/string_hash.hpp"
#include "core/text_format.hpp"
#include "core/saturating.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {
namespace {

// Builds, advances and pays out missions kept as JSON records inside the profile. The records come
// from fixed tables, and the daily picks are drawn by hashing the profile id and the day, so the
// same inputs give the same missions. The _record_ methods raise progress after a match and leave
// the saving to their caller. The claim methods check the progress and the claimed flag, pay
// through _apply_reward, set the flag and then save. Daily state has to pass refresh_daily_content
// before it is shown or claimed, so that a new day replaces the old records first.
constexpr auto ll = TextFormat::lld;

// The three targets of one season week; _generate_weekly_missions turns a row into three missions.
struct WeekPlan {
    const char* name;
    int complete_target;
    int win_target;
    int factions_target;
};
// Indexed by week number, so SEASON_WEEK_COUNT must not exceed the rows here. Four rows of three
// missions give the twelve that the length checks expect.
constexpr std::array<WeekPlan, 4> WEEKS = {{
    {"Learn", 5, 2, 2},
    {"Adapt", 6, 3, 2},
    {"Compete", 7, 3, 3},
    {"Master", 8, 4, 3},
}};

// Gives null for an unknown id. The generators use the result without a test, so the ids they
// pass, finish_two among them, must be in the table.
const PlayerProgression::MissionTemplate* find_template(std::string_view id) {
    for (const auto& t : PlayerProgression::DAILY_MISSION_TEMPLATES) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// The template ids in ascending order, leaving out those given.
std::vector<std::string> template_candidates(const std::vector<std::string>& used) {
    std::vector<std::string> ids;
    for (const auto& t : PlayerProgression::DAILY_MISSION_TEMPLATES) {
        const std::string id(t.id);
        if (std::find(used.begin(), used.end(), id) == used.end()) ids.push_back(id);
    }
    // The hash picks by position, so sorting makes the pick depend on the ids and not on the order
    // of the table.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The count must not be 0, since it is the divisor. The same seed and count give the same
// position, from 0 to count - 1.
std::size_t hash_pick(const std::string& seed, std::size_t count) {
    return static_cast<std::size_t>(StringHash::hash(seed) % static_cast<std::uint32_t>(count));
}

// A missing target counts as 1, and no target is below 1.
std::int64_t mission_target(const Json& mission) { return std::max<std::int64_t>(1, Dict::get_int(mission, "target", 1)); }

// Missing progress counts as 0 and the target is at least 1, so a record without either is not
// complete.
bool mission_complete(const Json& mission) { return Dict::get_int(mission, "progress", 0) >= mission_target(mission); }

// Takes the progress from before the change to tell the match that finished the mission: with
// target 2, going from 1 to 2 gives completed_now true, while staying at 2 gives false.
Json progress_record(const Json& mission, std::int64_t before) {
    const std::int64_t target = mission_target(mission);
    const std::int64_t progress = Dict::get_int(mission, "progress", 0);
    return {{"mission_id", Dict::get_string(mission, "id")},
            {"progress", progress},
            {"target", target},
            {"completed_now", before < target && progress >= target}};
}

}  // namespace

// Depends on the tables alone and not on the profile or the season, so a rebuilt list has the same
// ids with progress at 0. Week 0 asks for 5 battles, 2 wins and 2 factions under week:0:complete,
// week:0:win and week:0:factions.
Json PlayerProgression::_generate_weekly_missions() const {
    Json missions = Json::array();
    for (int week = 0; week < SEASON_WEEK_COUNT; ++week) {
        const WeekPlan& plan = WEEKS[static_cast<std::size_t>(week)];
        const auto mission = [&](const char* kind, const char* title, const std::string& description,
                                 const char* event, int target) {
            Json record = {{"id", TextFormat::printf("week:%d:%s", week, kind)},
                           {"week_index", week},
                           {"title", TextFormat::printf("%s: %s", plan.name, title)},
                           {"description", description},
                           {"event", event},
                           {"target", target},
                           {"progress", 0},
                           {"claimed", false},
                           {"coins", WEEKLY_MISSION_COINS},
                           {"season_xp", WEEKLY_MISSION_SEASON_XP}};
            // This mission counts different races, so it has to remember which ones were seen; the
            // other two kinds need only a number.
            if (std::string_view(event) == "distinct_races") record["race_ids"] = Json::array();
            missions.push_back(std::move(record));
        };
        mission("complete", "Hold the Line", TextFormat::printf("Complete %d battles", plan.complete_target),
                "match_complete", plan.complete_target);
        mission("win", "Break Through", TextFormat::printf("Win %d battles", plan.win_target), "match_win",
                plan.win_target);
        mission("factions", "Know Your Velkanes",
                TextFormat::printf("Complete battles with %d factions", plan.factions_target), "distinct_races",
                plan.factions_target);
    }
    return missions;
}

// The id joins day, slot, generation and template, as in 20000:1:daily:finish_two. The reward id
// of a claim is built from it, so another day or slot is a separate reward. The views are printed
// with a length because they need not end in a zero byte.
Json PlayerProgression::_daily_record(const MissionTemplate& t, std::int64_t day, int slot,
                                      std::string_view generation) const {
    Json record = {{"id", TextFormat::printf("%lld:%d:%.*s:%.*s", ll(day), slot, static_cast<int>(generation.size()),
                                             generation.data(), static_cast<int>(t.id.size()), t.id.data())},
                   {"template_id", t.id},
                   {"slot_index", slot},
                   {"title", t.title},
                   {"description", t.description},
                   {"event", t.event},
                   {"target", t.target},
                   {"coins", t.coins},
                   {"season_xp", t.season_xp},
                   {"progress", 0},
                   {"claimed", false}};
    if (!t.race_id.empty()) record["race_id"] = t.race_id;
    return record;
}

// Slot 0 is fixed and the other two are drawn, so the profile id must be set before this runs. A
// reload on the same day draws the same missions.
Json PlayerProgression::_generate_daily_missions(std::int64_t day) const {
    Json missions = Json::array();
    missions.push_back(_daily_record(*find_template("finish_two"), day, 0, "daily"));
    std::vector<std::string> candidates = template_candidates({"finish_two"});
    for (int slot = 1; slot <= 2; ++slot) {
        const std::string seed = TextFormat::printf("%s:%lld:slot:%d", _profile_id.c_str(), ll(day), slot);
        const std::size_t pick = hash_pick(seed, candidates.size());
        missions.push_back(_daily_record(*find_template(candidates[pick]), day, slot, "daily"));
        // The picked template leaves the pool, so the three slots hold different ones.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return missions;
}

// Returns true when a new day began. Supply, rerolls and missions are then replaced together, and
// a mission that was finished but not claimed goes with the old day. With persist false the caller
// has to save.
bool PlayerProgression::refresh_daily_content(bool persist, std::int64_t unix_seconds) {
    const std::int64_t day = day_index(_time_or_now(unix_seconds));
    if (_daily_content_day_index >= 0) {
        // The same day, or a clock set back: the content stays.
        if (day <= _daily_content_day_index) return false;
    }
    _daily_content_day_index = day;
    _daily_supply_free_claimed = false;
    _daily_mission_rerolls_remaining = DAILY_MISSION_REROLLS;
    _daily_mission_paid_rerolls_used = 0;
    _daily_missions = _generate_daily_missions(day);
    if (persist) save();
    return true;
}

// Reading can change the profile: the first call on a new day replaces the daily content and saves
// it. Amounts of 0 are left out of the rows.
Json PlayerProgression::daily_supply_state(std::int64_t unix_seconds) {
    refresh_daily_content(true, unix_seconds);
    Json choices = Json::array();
    for (const SupplyChoice& c : DAILY_SUPPLY_CHOICES) {
        Json row = {{"id", c.id}, {"label", c.label}};
        if (c.coins > 0) row["coins"] = c.coins;
        if (c.diamonds > 0) row["diamonds"] = c.diamonds;
        if (c.cosmetic_trial_matches > 0) row["cosmetic_trial_matches"] = c.cosmetic_trial_matches;
        choices.push_back(std::move(row));
    }
    return {{"day_index", _daily_content_day_index},
            {"free_available", !_daily_supply_free_claimed},
            {"choices", std::move(choices)}};
}

Json PlayerProgression::claim_daily_supply(const std::string& choice_id, std::int64_t unix_seconds) {
    refresh_daily_content(false, unix_seconds);
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(choice_id));
    const SupplyChoice* choice = nullptr;
    for (const SupplyChoice& c : DAILY_SUPPLY_CHOICES) {
        if (c.id == id) choice = &c;
    }
    // The choice is checked before the claim, so an unknown choice gets its own error even when
    // the supply is already taken.
    if (!choice) return {{"applied", false}, {"error", "unknown_daily_supply_choice"}};
    if (_daily_supply_free_claimed) return {{"applied", false}, {"error", "daily_supply_already_claimed"}};
    // The id names the day and not the choice, so the journal allows one free supply a day
    // whichever choice is made.
    Json result = _apply_reward(TextFormat::printf("daily_supply:%lld:free", ll(_daily_content_day_index)), 0,
                                choice->coins, "daily_supply_free",
                                {{"day_index", _daily_content_day_index}, {"choice_id", id}}, 0, choice->diamonds,
                                {}, choice->cosmetic_trial_matches);
    // The flag follows the credit and precedes the save, so the document on disk holds both or
    // neither.
    if (Dict::get_bool(result, "applied", false)) _daily_supply_free_claimed = true;
    result["saved"] = save();
    result["daily_supply_available"] = !_daily_supply_free_claimed;
    return result;
}

Json PlayerProgression::daily_mission_entries(std::int64_t unix_seconds) {
    refresh_daily_content(true, unix_seconds);
    Json entries = Json::array();
    for (const Json& mission : _daily_missions) {
        Json entry = mission;
        const bool complete = mission_complete(mission);
        entry["complete"] = complete;
        entry["claimable"] = complete && !Dict::get_bool(mission, "claimed", false);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The price of the next paid reroll, looked up by the number already used. 0 means that none is
// left today, which reroll_daily_mission reads as the cap.
std::int64_t PlayerProgression::paid_mission_reroll_cost() const {
    if (_daily_mission_paid_rerolls_used < 0) return PAID_MISSION_REROLL_COSTS[0];
    if (_daily_mission_paid_rerolls_used >= static_cast<std::int64_t>(PAID_MISSION_REROLL_COSTS.size())) return 0;
    return PAID_MISSION_REROLL_COSTS[static_cast<std::size_t>(_daily_mission_paid_rerolls_used)];
}

Json PlayerProgression::reroll_daily_mission(std::int64_t slot_index, std::int64_t unix_seconds, bool use_coins) {
    refresh_daily_content(false, unix_seconds);
    if (slot_index < 0 || slot_index >= static_cast<std::int64_t>(_daily_missions.size()) || slot_index > 2) {
        return {{"applied", false}, {"error", "invalid_mission_slot"}};
    }
    const auto slot = static_cast<std::size_t>(slot_index);
    if (Dict::get_bool(_daily_missions[slot], "claimed", false)) {
        return {{"applied", false}, {"error", "claimed_mission_cannot_reroll"}};
    }
    std::vector<std::string> used;
    // The template being replaced is among those in use, so a reroll gives a different mission
    // from the one it removes.
    for (const Json& mission : _daily_missions) used.push_back(Dict::get_string(mission, "template_id"));
    const std::vector<std::string> candidates = template_candidates(used);
    const auto paid_remaining = [this] { return std::max<std::int64_t>(0, 2 - _daily_mission_paid_rerolls_used); };

    bool paid = false;
    std::int64_t coins_spent = 0;
    // Free rerolls go first, even when use_coins is true.
    if (_daily_mission_rerolls_remaining > 0) {
        --_daily_mission_rerolls_remaining;
    } else {
        const std::int64_t cost = paid_mission_reroll_cost();
        // Without leave to spend, the price is reported and nothing is charged, so the caller can
        // ask the player and call again with use_coins.
        if (!use_coins) {
            return {{"applied", false},
                    {"error", "no_free_mission_rerolls"},
                    {"coin_cost", cost},
                    {"paid_rerolls_remaining", paid_remaining()}};
        }
        if (cost == 0) return {{"applied", false}, {"error", "daily_paid_reroll_cap_reached"}};
        if (_coins < cost) return {{"applied", false}, {"error", "not_enough_coins"}, {"coin_cost", cost}};
        // The index is taken before the counter moves, so the day's first paid reroll is booked
        // under paid:0 and the second under paid:1, the same counting _apply_cloud_claim_state
        // reads.
        const std::int64_t index = _daily_mission_paid_rerolls_used;
        Json spend = _apply_coin_spend(
            TextFormat::printf("daily_mission_reroll:%lld:paid:%lld", ll(_daily_content_day_index), ll(index)), cost,
            "daily_mission_reroll",
            {{"day_index", _daily_content_day_index}, {"slot_index", slot_index}, {"paid_reroll_index", index}});
        // A spend that was not applied is handed back as it is, before the counter or the mission
        // changes.
        if (!Dict::get_bool(spend, "applied", false)) return spend;
        ++_daily_mission_paid_rerolls_used;
        paid = true;
        coins_spent = cost;
    }
    // Three distinct templates in use always leave four; a stored list that
    // holds fewer distinct ones leaves more, never none.
    const std::string seed = TextFormat::printf("%s:%lld:reroll:%lld:%lld:%lld", _profile_id.c_str(),
                                                ll(_daily_content_day_index), ll(slot_index),
                                                ll(_daily_mission_rerolls_remaining),
                                                ll(_daily_mission_paid_rerolls_used));
    const MissionTemplate& pick = *find_template(candidates[hash_pick(seed, candidates.size())]);
    _daily_missions[slot] =
        _daily_record(pick, _daily_content_day_index, static_cast<int>(slot_index), paid ? "paid_reroll" : "reroll");
    const bool saved = save();
    return {{"applied", true},
            {"saved", saved},
            {"paid", paid},
            {"coins_spent", coins_spent},
            {"coins_total", _coins},
            {"slot_index", slot_index},
            {"mission", _daily_missions[slot]},
            {"rerolls_remaining", _daily_mission_rerolls_remaining},
            {"paid_rerolls_remaining", paid_remaining()},
            {"next_coin_cost", paid_mission_reroll_cost()}};
}

// The refresh comes first, so an id from a past day no longer matches and is reported as unknown.
// The pointer stays valid through the credit, because _apply_reward does not touch the mission
// list.
Json PlayerProgression::claim_daily_mission(const std::string& mission_id) {
    refresh_daily_content(false);
    Json* mission = nullptr;
    for (Json& m : _daily_missions) {
        if (Dict::get_string(m, "id") == mission_id) {
            mission = &m;
            break;
        }
    }
    if (!mission) return {{"applied", false}, {"error", "unknown_daily_mission"}};
    if (Dict::get_bool(*mission, "claimed", false)) {
        return {{"applied", false}, {"duplicate", true}, {"error", "mission_already_claimed"}};
    }
    if (!mission_complete(*mission)) return {{"applied", false}, {"error", "mission_incomplete"}};
    Json result = _apply_reward("daily_mission:" + mission_id, 0, Dict::get_int(*mission, "coins", 0),
                                "daily_mission_claim",
                                {{"mission_id", mission_id}, {"template_id", Dict::get_string(*mission, "template_id")}},
                                Dict::get_int(*mission, "season_xp", 0));
    if (Dict::get_bool(result, "applied", false)) (*mission)["claimed"] = true;
    result["saved"] = save();
    return result;
}

// Repairs a list of the wrong length before it is read or advanced; the rebuilt one starts without
// progress.
void PlayerProgression::_ensure_weekly_count() {
    if (_season_weekly_missions.size() != 12) _season_weekly_missions = _generate_weekly_missions();
}

// Missions of later weeks are left out, while those of past weeks stay listed and claimable with
// catch_up set.
Json PlayerProgression::weekly_mission_entries(std::int64_t unix_seconds) {
    _ensure_weekly_count();
    const int week = season_week_index(unix_seconds);
    Json entries = Json::array();
    for (const Json& mission : _season_weekly_missions) {
        const std::int64_t mission_week = Dict::get_int(mission, "week_index", 0);
        if (mission_week > week) continue;
        Json entry = mission;
        const bool complete = mission_complete(mission);
        entry["complete"] = complete;
        entry["claimable"] = complete && !Dict::get_bool(mission, "claimed", false);
        entry["catch_up"] = mission_week < week;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json PlayerProgression::claim_weekly_mission(const std::string& mission_id) {
    // Goes through the listing so that a week not yet open cannot be claimed. That call may also
    // rebuild the list, so the pointer is taken after it.
    bool listed = false;
    for (const Json& entry : weekly_mission_entries()) {
        if (Dict::get_string(entry, "id") == mission_id) listed = true;
    }
    Json* mission = nullptr;
    for (Json& m : _season_weekly_missions) {
        if (listed && Dict::get_string(m, "id") == mission_id) {
            mission = &m;
            break;
        }
    }
    if (!mission) return {{"applied", false}, {"error", "weekly_mission_locked_or_unknown"}};
    if (Dict::get_bool(*mission, "claimed", false)) {
        return {{"applied", false}, {"duplicate", true}, {"error", "weekly_mission_already_claimed"}};
    }
    if (!mission_complete(*mission)) return {{"applied", false}, {"error", "weekly_mission_incomplete"}};
    Json result = _apply_reward(
        "weekly_mission:" + _season_id + ":" + mission_id, 0, Dict::get_int(*mission, "coins", WEEKLY_MISSION_COINS),
        "weekly_mission_claim",
        {{"season_id", _season_id}, {"mission_id", mission_id}, {"week_index", Dict::get_int(*mission, "week_index", 0)}},
        Dict::get_int(*mission, "season_xp", WEEKLY_MISSION_SEASON_XP));
    if (Dict::get_bool(result, "applied", false)) (*mission)["claimed"] = true;
    result["saved"] = save();
    return result;
}

// Raises the unclaimed missions that this match counts for and returns a record of each. A mission
// already at its target is reported again, with completed_now false. The race is lower-cased and
// must equal the stored race_id.
Json PlayerProgression::_record_daily_progress(bool won, const Json& match_metadata) {
    const std::string race = PlainText::lower_ascii(Dict::get_string(match_metadata, "race_id"));
    Json advanced = Json::array();
    for (Json& mission : _daily_missions) {
        if (Dict::get_bool(mission, "claimed", false)) continue;
        const std::string event = Dict::get_string(mission, "event");
        const bool matches = event == "match_complete" || (event == "match_win" && won) ||
                             (event == "race_match" && !race.empty() && race == Dict::get_string(mission, "race_id"));
        if (!matches) continue;
        const std::int64_t before = Dict::get_int(mission, "progress", 0);
        // Capped at the target: with target 2, progress goes 0, 1, 2 and stays at 2.
        mission["progress"] = std::min(mission_target(mission), Saturating::add(before, 1));
        advanced.push_back(progress_record(mission, before));
    }
    return advanced;
}

// Missions of past weeks still advance and those of later weeks wait. Unlike the daily ones, a
// mission whose progress did not change is not reported.
Json PlayerProgression::_record_weekly_progress(bool won, const Json& match_metadata, std::int64_t today) {
    _ensure_weekly_count();
    if (_season_start_day_index < 0) _season_start_day_index = today;
    // Clamped at both ends: a day before the start counts as week 0, and days after the last week
    // stay in the last one.
    const std::int64_t week =
        std::clamp<std::int64_t>((today - _season_start_day_index) / DAYS_PER_SEASON_WEEK, 0, SEASON_WEEK_COUNT - 1);
    const std::string race = PlainText::lower_ascii(Dict::get_string(match_metadata, "race_id"));
    Json advanced = Json::array();
    for (Json& mission : _season_weekly_missions) {
        if (Dict::get_int(mission, "week_index", 0) > week || Dict::get_bool(mission, "claimed", false)) continue;
        const std::string event = Dict::get_string(mission, "event");
        const std::int64_t target = mission_target(mission);
        const std::int64_t before = Dict::get_int(mission, "progress", 0);
        std::int64_t after = before;
        if (event == "match_complete" || (event == "match_win" && won)) {
            // A hand-edited progress may sit at the top of the range.
            after = std::min(target, Saturating::add(before, 1));
        } else if (event == "distinct_races") {
            std::vector<std::string> races = Dict::get_string_list(mission, "race_ids");
            // A race counts once. With target 2 and one race seen, the same race again leaves
            // progress at 1, and a new one brings it to 2.
            if (!race.empty() && std::find(races.begin(), races.end(), race) == races.end()) {
                races.push_back(race);
                mission["race_ids"] = races;
            }
            after = std::min<std::int64_t>(target, static_cast<std::int64_t>(races.size()));
        }
        if (after == before) continue;
        mission["progress"] = after;
        advanced.push_back(progress_record(mission, before));
    }
    return advanced;
}

// Counts the current records without a refresh, so after midnight it still speaks of the old day
// until refresh_daily_content has run.
std::int64_t PlayerProgression::_claimable_daily_count() const {
    std::int64_t count = 0;
    for (const Json& mission : _daily_missions) {
        if (!Dict::get_bool(mission, "claimed", false) && mission_complete(mission)) ++count;
    }
    return count;
}

}  // namespace qv
