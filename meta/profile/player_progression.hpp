#pragma once
// The device-local player profile: command XP and level, currencies, rested
// orders, daily and weekly missions, the season journey, the Velkane road and
// the reward journal that is also the upload queue.
//
// The level curve and the season constants are static: the competitive
// service, the economy simulator and the application object read them without
// a profile.
//
// Every credit goes through `_apply_reward` under a stable reward id; the
// applied-reward index built from the journal is the only thing that decides
// whether an id was already paid. Operations answer result dictionaries and
// never throw. Mission records and journal entries are kept as the
// dictionaries they are stored as: loaded entries stay exactly as written.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"

namespace qv {

class PlayerProgression {
public:
    static constexpr int SCHEMA_VERSION = 6;
    static constexpr std::int64_t SECONDS_PER_DAY = 86400;
    static constexpr std::string_view SEASON_ID = "season_zero_foundry_uprising";
    static constexpr std::string_view SEASON_DISPLAY_NAME = "Rarariz Uruvuvad";
    static constexpr std::array<std::string_view, 7> CLOUD_SYNC_REASONS = {
        "offline_match_completed", "daily_supply_free",      "daily_mission_claim", "daily_mission_reroll",
        "weekly_mission_claim",    "velkane_road_claim", "season_journey_claim",
    };

    static constexpr int MAX_COMMAND_LEVEL = 1000;
    static constexpr int WIN_COMMAND_XP = 30;
    static constexpr int LOSS_COMMAND_XP = 20;
    static constexpr int WIN_COINS = 12;
    static constexpr int LOSS_COINS = 8;
    static constexpr int MAX_RESTED_ORDERS = 3;
    static constexpr int RESTED_WIN_BONUS_XP = 20;
    static constexpr int RESTED_WIN_BONUS_COINS = 25;
    static constexpr int MATCH_SEASON_XP = 30;
    static constexpr int FIRST_BATTLE_SEASON_XP = 20;
    static constexpr int SEASON_LEVEL_COUNT = 30;
    static constexpr int SEASON_XP_PER_LEVEL = 125;
    static constexpr int SEASON_WEEK_COUNT = 4;
    static constexpr int DAYS_PER_SEASON_WEEK = 7;

    static constexpr int DAILY_MISSION_REROLLS = 1;
    static constexpr std::array<int, 2> PAID_MISSION_REROLL_COSTS = {50, 100};
    static constexpr int WEEKLY_MISSION_COINS = 50;
    static constexpr int WEEKLY_MISSION_SEASON_XP = 200;

    struct SupplyChoice {
        std::string_view id;
        std::string_view label;
        int coins;
        int diamonds;
        int cosmetic_trial_matches;
    };
    static constexpr std::array<SupplyChoice, 3> DAILY_SUPPLY_CHOICES = {{
        {"coins", "80 Coins", 80, 0, 0},
        {"diamonds", "5 Diamonds", 0, 5, 0},
        {"cosmetic_trial", "Cosmetic Trial", 0, 0, 1},
    }};

    struct MissionTemplate {
        std::string_view id;
        std::string_view title;
        std::string_view description;
        std::string_view event;
        int target;
        int coins;
        int season_xp;
        std::string_view race_id;  // empty: the record has no "race_id"
    };
    static constexpr std::array<MissionTemplate, 7> DAILY_MISSION_TEMPLATES = {{
        {"finish_two", "Ready for Anything", "Complete 2 battles", "match_complete", 2, 30, 60, ""},
        {"finish_three", "Long Watch", "Complete 3 battles", "match_complete", 3, 45, 80, ""},
        {"win_one", "Take the Field", "Win 1 battle", "match_win", 1, 35, 70, ""},
        {"field_human", "Human Muster", "Complete a battle as Human", "race_match", 1, 25, 50, "human"},
        {"field_dwarf", "Dwarf Muster", "Complete a battle as Dwarf", "race_match", 1, 25, 50, "dwarf"},
        {"field_elf", "Elf Muster", "Complete a battle as Elf", "race_match", 1, 25, 50, "elf"},
        {"field_orc", "Orc Muster", "Complete a battle as Orc", "race_match", 1, 25, 50, "orc"},
    }};

    struct RoadReward {
        int level;
        int coins;
        std::string_view title;
    };
    static constexpr std::array<RoadReward, 5> VELKANE_ROAD_REWARDS = {{
        {2, 50, "First Promotion"},
        {3, 75, "Field Supplies"},
        {5, 150, "Veteran Cache"},
        {8, 250, "Commander's Reserve"},
        {10, 500, "Velkane Standard"},
    }};

    // The day index of a unix time: whole days since the epoch.
    static std::int64_t day_index(std::int64_t unix_seconds);
    // Total command XP at which a level is reached (a level below 1 counts as 1).
    static std::int64_t total_xp_for_level(std::int64_t level);
    // XP between a level and the next.
    static std::int64_t xp_to_next_level(std::int64_t level);
    // The highest level from 1 to 1000 whose total the XP reaches.
    static int level_for_total_xp(std::int64_t total_xp);

    // --- Document, credits and the upload queue ---

    // A new guest profile; an empty path is never written.
    explicit PlayerProgression(std::string storage_path = {}, const Clock& clock = SystemClock::instance());
    // The profile stored at the path (or its ".tmp" candidate), else a new
    // one; either way bound to the path and written when it must be.
    static PlayerProgression load_or_create(const std::string& path, const Clock& clock = SystemClock::instance());
    // "season_" and 1 to 40 lower-case letters, digits or "_".
    static bool valid_season_id(std::string_view candidate);
    // The day index of a unix time; the system clock when it is negative.
    static std::int64_t _day_index(std::int64_t unix_seconds = -1);

    bool save();
    // A deep copy of the 27-key document.
    Json export_data() const;

    // The single credit path: never takes anything away and does not save.
    Json _apply_reward(const std::string& reward_id, std::int64_t command_xp_delta, std::int64_t coin_delta,
                       const std::string& reason, const Json& metadata, std::int64_t season_xp_delta = 0,
                       std::int64_t diamond_delta = 0, const std::vector<std::string>& entitlement_ids = {},
                       std::int64_t cosmetic_trial_delta = 0);
    // `_apply_reward`, then `save`, with "saved" added.
    Json grant_reward(const std::string& reward_id, std::int64_t command_xp_delta, std::int64_t coin_delta,
                      const std::string& reason, const Json& metadata = Json::object(),
                      std::int64_t season_xp_delta = 0, std::int64_t diamond_delta = 0,
                      const std::vector<std::string>& entitlement_ids = {}, std::int64_t cosmetic_trial_delta = 0);
    bool has_reward(const std::string& reward_id) const;
    // The oldest unacknowledged uploadable credits, at most `limit` (1 to 32).
    Json pending_cloud_transactions(std::int64_t limit = 32) const;
    // Marks the ids (a list; each element as text) as received by the authority.
    bool acknowledge_cloud_transactions(const Json& transaction_ids);
    // Adopts the authority's totals when nothing is waiting to go up.
    Json merge_authoritative_cloud(const Json& projection);
    Json adopt_signed_season(const std::string& season_id, std::int64_t season_start_unix = -1);
    std::string season_display_name() const;

    const std::string& profile_id() const { return _profile_id; }
    std::int64_t command_xp() const { return _command_xp; }
    std::int64_t coins() const { return _coins; }
    std::int64_t diamonds() const { return _diamonds; }
    const std::set<std::string>& entitlements() const { return _entitlements; }
    const std::string& active_match_id() const { return _active_match_id; }
    const Json& active_match_metadata() const { return _active_match_metadata; }
    const std::string& last_load_error() const { return _last_load_error; }
    // Where a refused profile document was kept ("" when none was moved).
    const std::string& last_kept_path() const { return _last_kept_path; }
    // True when no stored profile was read this run (none, or refused).
    bool started_fresh() const { return _started_fresh; }
    // A fresh profile takes the id the device's other documents still carry,
    // so that they stay its own; false (and nothing changes) when the profile
    // was read from its file or the id is blank.
    bool continue_identity(const std::string& profile_id);
    const std::string& storage_path() const { return _storage_path; }
    const std::string& season_id() const { return _season_id; }
    const Json& reward_journal() const { return _reward_journal; }

    // --- Levels, season clock, coins, rested orders and the open match ---

    int command_level() const;
    // The week 0 to 3 of the season at a unix time.
    int season_week_index(std::int64_t unix_seconds = -1);
    // 0 to 30.
    int season_level() const;
    // The one coin spend; does not save.
    Json _apply_coin_spend(const std::string& transaction_id, std::int64_t amount, const std::string& reason,
                           const Json& metadata);
    // Adds one order for each day away (at most 3); true when it changed anything.
    bool refresh_rested_orders(bool persist = true, std::int64_t unix_seconds = -1);
    std::string begin_match(const Json& metadata = Json::object());
    std::string ensure_active_match(const Json& metadata = Json::object());
    Json complete_active_match(bool human_won, const Json& metadata = Json::object());

    // --- Daily supply, daily and weekly missions ---

    bool refresh_daily_content(bool persist = true, std::int64_t unix_seconds = -1);
    Json daily_supply_state(std::int64_t unix_seconds = -1);
    Json claim_daily_supply(const std::string& choice_id, std::int64_t unix_seconds = -1);
    Json daily_mission_entries(std::int64_t unix_seconds = -1);
    std::int64_t paid_mission_reroll_cost() const;
    Json reroll_daily_mission(std::int64_t slot_index, std::int64_t unix_seconds = -1, bool use_coins = false);
    Json claim_daily_mission(const std::string& mission_id);
    Json weekly_mission_entries(std::int64_t unix_seconds = -1);
    Json claim_weekly_mission(const std::string& mission_id);

    // --- Season journey and Velkane road ---

    Json season_journey_entries() const;
    Json claim_season_reward(std::int64_t level, const std::string& choice_id = {});
    // What a level of the journey pays; 25 coins for a level outside the table.
    static Json season_reward_definition(std::int64_t level);
    // "150 Coins", "Faction cosmetic choice", "Title Foundry Uprising", ...
    static std::string season_reward_label(const Json& definition);
    Json velkane_road_entries() const;
    Json claim_velkane_road_reward(std::int64_t level);

    // --- Profile view ---

    // The one flat view of the profile that the screens see (37 keys).
    Json snapshot();

private:
    // The prefix, "_" and 32 lower-case hex digits of secure random bytes;
    // the only id maker with a fallback when the source gives none (other
    // callers of core's ids answer an error instead).
    static std::string _new_id(std::string_view prefix);
    std::int64_t _now() const;
    std::int64_t _time_or_now(std::int64_t unix_seconds) const;
    std::int64_t _today() const;
    // Refuses (with its error) or takes the whole document.
    std::string _read_document(const Json& doc);
    void _reset_season(std::int64_t start_day);
    void _index_entry(const Json& entry);
    Json _journal_entry(const std::string& reward_id, const std::string& reason, std::int64_t command_xp_delta,
                        std::int64_t coin_delta, std::int64_t diamond_delta, std::int64_t season_xp_delta,
                        std::int64_t cosmetic_trial_delta, const Json& entitlements_granted,
                        const Json& metadata, const std::string& season_id) const;
    void _apply_cloud_claim_state(const std::string& claim_key);
    bool _acknowledged(const std::string& id) const { return _acknowledged_set.count(id) > 0; }

    Json _generate_weekly_missions() const;
    Json _generate_daily_missions(std::int64_t day) const;
    Json _daily_record(const MissionTemplate& mission, std::int64_t day, int slot, std::string_view generation) const;
    void _ensure_weekly_count();
    Json _record_daily_progress(bool won, const Json& match_metadata);
    Json _record_weekly_progress(bool won, const Json& match_metadata, std::int64_t today);
    std::int64_t _claimable_daily_count() const;
    std::int64_t _claimable_season_count() const;

    const Clock* _clock;
    std::string _storage_path;
    std::string _last_load_error;
    std::string _last_kept_path;
    bool _started_fresh = false;
    int _loaded_schema = SCHEMA_VERSION;

    std::string _profile_id;
    std::int64_t _created_at_unix = 0;
    std::int64_t _command_xp = 0;
    std::int64_t _coins = 0;
    std::int64_t _diamonds = 0;
    std::int64_t _matches_completed = 0;
    std::int64_t _wins = 0;
    std::int64_t _rested_orders = 1;
    std::int64_t _last_rested_day_index = 0;
    std::string _season_id;
    std::int64_t _season_xp = 0;
    std::int64_t _season_start_day_index = 0;
    Json _season_weekly_missions = Json::array();
    std::set<std::string> _season_claimed_levels;
    std::set<std::string> _entitlements;
    std::int64_t _cosmetic_trial_matches = 0;
    std::int64_t _daily_content_day_index = 0;
    bool _daily_supply_free_claimed = false;
    std::int64_t _daily_mission_rerolls_remaining = DAILY_MISSION_REROLLS;
    std::int64_t _daily_mission_paid_rerolls_used = 0;
    Json _daily_missions = Json::array();
    std::int64_t _last_first_battle_day_index = -1;
    std::string _active_match_id;
    Json _active_match_metadata = Json::object();
    Json _reward_journal = Json::array();
    // Position in the journal of each applied reward id (trimmed).
    std::map<std::string, std::size_t> _applied_rewards;
    std::vector<std::string> _acknowledged_ids;
    std::set<std::string> _acknowledged_set;
};

}  // namespace qv
