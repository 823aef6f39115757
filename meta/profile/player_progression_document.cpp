// The stored document, its loading and saving, the credit path, the upload
// queue with its acknowledgements, the merge of the authority's totals and the
// season the profile follows.
#include <filesystem>
#include <system_error>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/saturating.hpp"
#include "core/secure_random.hpp"
#include "core/text_format.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {
namespace {

// Turns the profile into one JSON document and back, and keeps its balances in step with a reward
// journal. A load starts from the constructor's defaults, passes through _read_document and ends
// with the day refreshes; a save writes export_data through AtomicFile. Credits go through
// _apply_reward, which appends to _reward_journal and indexes the id in _applied_rewards, so a
// repeated id pays nothing. The upload queue is read from that same journal, acknowledged ids drop
// out of it, and merge_authoritative_cloud replaces the balances once the queue is empty.
constexpr std::string_view SEASON_PREFIX = "season_";

std::int64_t at_least_zero(std::int64_t value) { return value < 0 ? 0 : value; }

// A list element taken as text: texts as they are, whole numbers in decimal.
std::string element_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // An integer that to_int64 cannot give falls through to the empty text, which the callers
        // drop as no id.
        if (const auto n = Dict::to_int64(value)) return std::to_string(*n);
    }
    return {};
}

// A piece of a claim key read as a decimal number; anything else is no number,
// and the key is then ignored.
std::optional<std::int64_t> decimal_piece(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Both tests are needed: ec catches overflow and text without digits, ptr catches a tail. "12"
    // gives 12, "12x" stops at the x and is refused, and "-3" is read as -3, so the callers check
    // the range themselves.
    if (result.ec != std::errc() || result.ptr != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// Empty pieces are kept, so the piece count tells the form of a key: "a:b" and "a:" both give two,
// and an empty key gives one empty piece. The views point into key and hold only while its text
// lives.
std::vector<std::string_view> split_colons(std::string_view key) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = key.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(key.substr(start));
            return pieces;
        }
        pieces.push_back(key.substr(start, colon - start));
        start = colon + 1;
    }
}

// The test is on the stored kind, not the value, so a fraction such as 2.0 fails as well.
bool is_integer_value(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// A set is stored as an object with true under each key, and map_keys reads it back.
Json key_map(const std::set<std::string>& keys) {
    Json map = Json::object();
    for (const std::string& key : keys) map[key] = true;
    return map;
}

// Only the names count: a key stored with false is still taken as held. Anything but an object
// gives an empty set.
std::set<std::string> map_keys(const Json& map) {
    std::set<std::string> keys;
    if (!map.is_object()) return keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.insert(it.key());
    return keys;
}

}  // namespace

// Builds a complete new profile in memory without touching the disk. load_or_create starts from it
// and lets a document replace the values, so a usable profile remains when no document is
// accepted.
PlayerProgression::PlayerProgression(std::string storage_path, const Clock& clock)
    : _clock(&clock), _storage_path(std::move(storage_path)) {
    // The id first: the daily missions are seeded from it.
    _profile_id = _new_id("guest");
    const std::int64_t today = _today();
    _created_at_unix = _now();
    _last_rested_day_index = today;
    _season_id = std::string(SEASON_ID);
    _season_start_day_index = today;
    _season_weekly_missions = _generate_weekly_missions();
    _daily_content_day_index = today;
    _daily_missions = _generate_daily_missions(today);
}

std::int64_t PlayerProgression::_now() const { return _clock->unix_seconds(); }

// A negative time stands for now on the profile's own clock; 0 is taken as a real time.
std::int64_t PlayerProgression::_time_or_now(std::int64_t unix_seconds) const {
    return unix_seconds < 0 ? _now() : unix_seconds;
}

std::int64_t PlayerProgression::_today() const { return day_index(_now()); }

// Static, so there is no profile clock to ask: a negative time falls back to the system clock
// here, not to the clock given at construction.
std::int64_t PlayerProgression::_day_index(std::int64_t unix_seconds) {
    return day_index(unix_seconds < 0 ? SystemClock::instance().unix_seconds() : unix_seconds);
}

std::string PlayerProgression::_new_id(std::string_view prefix) {
    if (std::optional<std::string> id = SecureRandom::id(prefix)) return *id;
    // No secure bytes: still unique enough on this device to key a match.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The product is unsigned and wraps, and its low 32 bits are kept. It is computed first
    // because random_device may throw, and the id still needs a last part then.
    std::uint32_t extra = static_cast<std::uint32_t>(micros * 2654435761ULL);
    try {
        std::random_device device;
        extra = static_cast<std::uint32_t>(device());
    } catch (...) {
        // The mixed clock value stands in.
    }
    return std::string(prefix) + "_" + std::to_string(micros) + "_" + std::to_string(extra);
}

// Checks an id without repairing it: the callers trim and lower-case first, and outer spaces or
// capitals are refused here. After the seven-character prefix come 1 to 40 characters of a-z, 0-9
// and underscore, so a valid id is 8 to 47 long.
bool PlayerProgression::valid_season_id(std::string_view candidate) {
    if (PlainText::lower_ascii(PlainText::trimmed(candidate)) != candidate) return false;
    if (candidate.size() < SEASON_PREFIX.size() + 1 || candidate.size() > SEASON_PREFIX.size() + 40) return false;
    if (candidate.substr(0, SEASON_PREFIX.size()) != SEASON_PREFIX) return false;
    for (const char c : candidate.substr(SEASON_PREFIX.size())) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The built-in season has a fixed name. For another one the prefix is cut and the rest put in
// title case, so season_frost_tide is titled from frost_tide.
std::string PlayerProgression::season_display_name() const {
    if (_season_id == SEASON_ID) return std::string(SEASON_DISPLAY_NAME);
    std::string_view rest = _season_id;
    if (rest.substr(0, SEASON_PREFIX.size()) == SEASON_PREFIX) rest.remove_prefix(SEASON_PREFIX.size());
    return TextFormat::title_case(rest);
}

// Puts the profile on the built-in season from start_day. XP and claimed levels are cleared with
// it because claims are kept as level numbers without a season: one left over would read as
// claimed in the new season.
void PlayerProgression::_reset_season(std::int64_t start_day) {
    _season_id = std::string(SEASON_ID);
    _season_xp = 0;
    _season_start_day_index = start_day;
    _season_weekly_missions = _generate_weekly_missions();
    _season_claimed_levels.clear();
}

// The keys must match those _read_document asks for; one renamed on a single side would load as
// its default. The load error, the kept path and _started_fresh describe the current run and are
// left out.
Json PlayerProgression::export_data() const {
    Json doc = Json::object();
    doc["schema"] = SCHEMA_VERSION;
    doc["profile_id"] = _profile_id;
    doc["created_at_unix"] = _created_at_unix;
    doc["command_xp"] = _command_xp;
    doc["coins"] = _coins;
    doc["diamonds"] = _diamonds;
    doc["matches_completed"] = _matches_completed;
    doc["wins"] = _wins;
    doc["rested_orders"] = _rested_orders;
    doc["last_rested_day_index"] = _last_rested_day_index;
    doc["season_id"] = _season_id;
    doc["season_xp"] = _season_xp;
    doc["season_start_day_index"] = _season_start_day_index;
    doc["season_weekly_missions"] = _season_weekly_missions;
    doc["season_claimed_levels"] = key_map(_season_claimed_levels);
    doc["entitlements"] = key_map(_entitlements);
    doc["cosmetic_trial_matches"] = _cosmetic_trial_matches;
    doc["daily_content_day_index"] = _daily_content_day_index;
    doc["daily_supply_free_claimed"] = _daily_supply_free_claimed;
    doc["daily_mission_rerolls_remaining"] = _daily_mission_rerolls_remaining;
    doc["daily_mission_paid_rerolls_used"] = _daily_mission_paid_rerolls_used;
    doc["daily_missions"] = _daily_missions;
    doc["last_first_battle_day_index"] = _last_first_battle_day_index;
    doc["active_match_id"] = _active_match_id;
    doc["active_match_metadata"] = _active_match_metadata;
    doc["reward_journal"] = _reward_journal;
    // Written from the list and not the set, so the ids keep the order in which they were
    // acknowledged.
    Json acknowledged = Json::array();
    for (const std::string& id : _acknowledged_ids) acknowledged.push_back(id);
    doc["cloud_acknowledged_reward_ids"] = std::move(acknowledged);
    return doc;
}

// Lets a profile created in this run take over a known id. One loaded from a document is refused,
// as are an empty id and the id already held. Rebuilding the missions sets their progress and
// claims back to the start.
bool PlayerProgression::continue_identity(const std::string& profile_id) {
    const std::string id = PlainText::trimmed(profile_id);
    if (!_started_fresh || id.empty() || id == _profile_id) return false;
    _profile_id = id;
    // The missions are seeded from the id.
    _season_weekly_missions = _generate_weekly_missions();
    _daily_missions = _generate_daily_missions(_daily_content_day_index);
    save();
    return true;
}

// Returns an empty text on success and an error code otherwise. Only the schema and the profile id
// can refuse a document; other fields fall back to a default, are clamped, or are rebuilt when a
// mission list has the wrong length. Moving on to a new day is left to load_or_create.
std::string PlayerProgression::_read_document(const Json& doc) {
    // Both checks come before any change, so a refused document leaves the
    // profile as it was.
    const std::int64_t schema = Dict::get_int(doc, "schema", 0);
    // A document without a schema reads as 0 and is refused. So is one newer than this code, since
    // export_data writes only the fields it knows and the next save would drop the rest.
    if (schema < 1 || schema > SCHEMA_VERSION) return "unsupported_schema";
    const std::string profile_id = PlainText::trimmed(Dict::get_string(doc, "profile_id"));
    if (profile_id.empty()) return "missing_profile_id";

    const std::int64_t now = _now();
    const std::int64_t today = day_index(now);
    _loaded_schema = static_cast<int>(schema);
    _profile_id = profile_id;
    _created_at_unix = Dict::get_int(doc, "created_at_unix", now);
    _command_xp = at_least_zero(Dict::get_int(doc, "command_xp", 0));
    _coins = at_least_zero(Dict::get_int(doc, "coins", 0));
    _diamonds = at_least_zero(Dict::get_int(doc, "diamonds", 0));
    _matches_completed = at_least_zero(Dict::get_int(doc, "matches_completed", 0));
    // Needs _matches_completed from the line above: with 10 matches, stored wins of 12 become 10
    // and -1 becomes 0.
    _wins = std::clamp<std::int64_t>(Dict::get_int(doc, "wins", 0), 0, _matches_completed);
    _rested_orders = Dict::get_int_clamped(doc, "rested_orders", 1, 0, MAX_RESTED_ORDERS);
    _last_rested_day_index = Dict::get_int(doc, "last_rested_day_index", today);
    _season_id = PlainText::lower_ascii(PlainText::trimmed(Dict::get_string(doc, "season_id", SEASON_ID)));
    _season_xp = at_least_zero(Dict::get_int(doc, "season_xp", 0));
    _season_start_day_index = Dict::get_int(doc, "season_start_day_index", today);
    _season_weekly_missions = Json::array();
    for (const Json& mission : Dict::get_array(doc, "season_weekly_missions")) {
        if (mission.is_object()) _season_weekly_missions.push_back(mission);
    }
    // Twelve is three missions for each of four weeks. A list of another length is replaced whole,
    // and its progress starts again.
    if (_season_weekly_missions.size() != 12) _season_weekly_missions = _generate_weekly_missions();
    _season_claimed_levels = map_keys(Dict::get_object(doc, "season_claimed_levels"));
    // Comes after the season's XP, missions and claimed levels are read, because the reset has to
    // overwrite them. Placed earlier, the values of the refused season would come back.
    if (!valid_season_id(_season_id)) _reset_season(today);
    _entitlements = map_keys(Dict::get_object(doc, "entitlements"));
    _cosmetic_trial_matches = at_least_zero(Dict::get_int(doc, "cosmetic_trial_matches", 0));
    _daily_content_day_index = Dict::get_int(doc, "daily_content_day_index", today);
    _daily_supply_free_claimed = Dict::get_bool(doc, "daily_supply_free_claimed", false);
    _daily_mission_rerolls_remaining =
        Dict::get_int_clamped(doc, "daily_mission_rerolls_remaining", DAILY_MISSION_REROLLS, 0, DAILY_MISSION_REROLLS);
    _daily_mission_paid_rerolls_used = Dict::get_int_clamped(doc, "daily_mission_paid_rerolls_used", 0, 0, 2);
    _daily_missions = Json::array();
    for (const Json& mission : Dict::get_array(doc, "daily_missions")) {
        if (mission.is_object()) _daily_missions.push_back(mission);
    }
    // Built for the stored day and not for today, so that the index and the missions agree; the
    // refresh in load_or_create then moves both on if the day has passed.
    if (_daily_missions.size() != 3) _daily_missions = _generate_daily_missions(_daily_content_day_index);
    _last_first_battle_day_index = Dict::get_int(doc, "last_first_battle_day_index", -1);
    _active_match_id = Dict::get_string(doc, "active_match_id");
    _active_match_metadata = Dict::get_object(doc, "active_match_metadata");
    if (!_active_match_metadata.is_object()) _active_match_metadata = Json::object();

    _reward_journal = Json::array();
    // The index holds positions in _reward_journal, so both are emptied together and refilled
    // through _index_entry.
    _applied_rewards.clear();
    for (const Json& entry : Dict::get_array(doc, "reward_journal")) {
        if (!entry.is_object()) continue;
        const std::string id = PlainText::trimmed(Dict::get_string(entry, "reward_id"));
        // The first entry of an id is the one that was paid.
        if (id.empty() || _applied_rewards.count(id) > 0) continue;
        _index_entry(entry);
    }
    _acknowledged_ids.clear();
    _acknowledged_set.clear();
    for (const Json& element : Dict::get_array(doc, "cloud_acknowledged_reward_ids")) {
        const std::string id = PlainText::trimmed(element_text(element));
        // insert tells whether the id is new, which keeps the list free of repeats and equal in
        // content to the set.
        if (!id.empty() && _acknowledged_set.insert(id).second) _acknowledged_ids.push_back(id);
    }
    return {};
}

// Tries the path first, then the .tmp beside it, and takes the first document that is accepted. If
// neither is, the new profile is saved at once and _started_fresh is set, which is what permits
// continue_identity. An empty path gives a profile that lives in memory, as save() refuses to
// write it.
PlayerProgression PlayerProgression::load_or_create(const std::string& path, const Clock& clock) {
    PlayerProgression profile(path, clock);
    if (path.empty()) {
        profile._last_load_error = "missing_storage_path";
        return profile;
    }
    struct Refused {
        std::string path;
        std::string error;
    };
    std::vector<Refused> refused;
    bool loaded = false;
    bool from_tmp = false;
    for (const std::string& candidate : {path, path + ".tmp"}) {
        if (!AtomicFile::exists(candidate)) continue;
        const std::optional<std::string> text = AtomicFile::read_text(candidate);
        if (!text) continue;
        const std::optional<Json> doc = JsonText::parse(*text);
        // Stands when the text is no JSON or no object. Otherwise the answer of _read_document
        // replaces it, and an empty one means accepted.
        std::string error = "missing_or_corrupt_profile";
        if (doc && doc->is_object()) error = profile._read_document(*doc);
        if (error.empty()) {
            loaded = true;
            from_tmp = candidate != path;
            break;
        }
        refused.push_back({candidate, error});
    }
    // A refused document would be overwritten by the next save: keep it aside
    // so that no progress is lost for good.
    for (const Refused& r : refused) {
        const std::string aside = AtomicFile::keep_refused("player profile", r.path, r.error, clock.unix_seconds());
        // The main file is tried first, so its copy is the one reported when both files were put
        // aside.
        if (!aside.empty() && profile._last_kept_path.empty()) profile._last_kept_path = aside;
    }
    if (!loaded) {
        profile._started_fresh = true;
        // A single refused file gives its own reason. With none refused, or two whose reasons may
        // differ, the general code is used.
        profile._last_load_error =
            refused.size() == 1 ? refused.front().error : std::string("missing_or_corrupt_profile");
        profile.save();
        return profile;
    }
    profile._last_load_error.clear();
    // Saved in its place, the left-over file has served.
    if (from_tmp && profile.save()) {
        std::error_code ec;
        // The error_code form does not throw, so a left-over that cannot be deleted does not fail
        // the load.
        std::filesystem::remove(path + ".tmp", ec);
    }
    // The two results go into variables so that both refreshes run; joined directly by ||, the
    // second would be skipped when the first returns true. Passing false leaves the writing to the
    // one save below.
    const bool rested_changed = profile.refresh_rested_orders(false);
    const bool daily_changed = profile.refresh_daily_content(false);
    if (profile._loaded_schema < SCHEMA_VERSION || rested_changed || daily_changed) profile.save();
    return profile;
}

// False means the document was not stored, either for lack of a path or because AtomicFile did not
// finish. The profile in memory is the same before and after.
bool PlayerProgression::save() {
    if (_storage_path.empty()) return false;
    switch (AtomicFile::write_text_checked(_storage_path, JsonText::canonical(export_data()))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            std::fprintf(stderr, "Cannot open progression profile for writing: %s.tmp\n", _storage_path.c_str());
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            std::fprintf(stderr, "Cannot finalize progression profile: %s\n", _storage_path.c_str());
            return false;
    }
    return false;
}

// The position is taken before the push, so the first entry gets 0. Entries must not be removed or
// reordered, or the positions in _applied_rewards would name other rewards.
void PlayerProgression::_index_entry(const Json& entry) {
    _applied_rewards[PlainText::trimmed(Dict::get_string(entry, "reward_id"))] = _reward_journal.size();
    _reward_journal.push_back(entry);
}

// The index is keyed by trimmed ids and the argument is looked up as given, so an id with outer
// spaces is not found.
bool PlayerProgression::has_reward(const std::string& reward_id) const {
    return _applied_rewards.count(reward_id) > 0;
}

// The _after fields are read from the members at the moment of the call, so a credit has to change
// the balances first.
Json PlayerProgression::_journal_entry(const std::string& reward_id, const std::string& reason,
                                       std::int64_t command_xp_delta, std::int64_t coin_delta,
                                       std::int64_t diamond_delta, std::int64_t season_xp_delta,
                                       std::int64_t cosmetic_trial_delta, const Json& entitlements_granted,
                                       const Json& metadata, const std::string& season_id) const {
    Json entry = Json::object();
    entry["reward_id"] = reward_id;
    entry["reason"] = reason;
    entry["created_at_unix"] = _now();
    entry["season_id"] = season_id;
    entry["command_xp_delta"] = command_xp_delta;
    entry["coin_delta"] = coin_delta;
    entry["diamond_delta"] = diamond_delta;
    entry["season_xp_delta"] = season_xp_delta;
    entry["cosmetic_trial_delta"] = cosmetic_trial_delta;
    entry["entitlements_granted"] = entitlements_granted;
    entry["command_xp_after"] = _command_xp;
    entry["coins_after"] = _coins;
    entry["diamonds_after"] = _diamonds;
    entry["season_xp_after"] = _season_xp;
    entry["metadata"] = metadata.is_object() ? metadata : Json::object();
    return entry;
}

// Changes the profile in memory and leaves the saving to the caller, so that a claim can set its
// own flag and reach the disk in the same save. A missing or repeated id changes nothing.
Json PlayerProgression::_apply_reward(const std::string& reward_id_in, std::int64_t command_xp_delta,
                                      std::int64_t coin_delta, const std::string& reason, const Json& metadata,
                                      std::int64_t season_xp_delta, std::int64_t diamond_delta,
                                      const std::vector<std::string>& entitlement_ids,
                                      std::int64_t cosmetic_trial_delta) {
    const std::string reward_id = PlainText::trimmed(reward_id_in);
    if (reward_id.empty()) {
        return {{"applied", false},
                {"error", "missing_reward_id"},
                {"command_xp_total", _command_xp},
                {"coins_total", _coins}};
    }
    // A repeat reports the gains recorded the first time beside the present totals, with applied
    // false, so the caller can show what the reward was worth without paying it again.
    const auto known = _applied_rewards.find(reward_id);
    if (known != _applied_rewards.end()) {
        const Json& earlier = _reward_journal[known->second];
        const int level = command_level();
        return {{"applied", false},
                {"duplicate", true},
                {"reward_id", reward_id},
                {"command_xp_gained", Dict::get_int(earlier, "command_xp_delta", 0)},
                {"coins_gained", Dict::get_int(earlier, "coin_delta", 0)},
                {"diamonds_gained", Dict::get_int(earlier, "diamond_delta", 0)},
                {"season_xp_gained", Dict::get_int(earlier, "season_xp_delta", 0)},
                {"cosmetic_trial_matches_gained", Dict::get_int(earlier, "cosmetic_trial_delta", 0)},
                {"command_xp_total", _command_xp},
                {"coins_total", _coins},
                {"diamonds_total", _diamonds},
                {"season_xp_total", _season_xp},
                {"level_before", level},
                {"level_after", level},
                {"level_up", false}};
    }
    // Negative deltas count as 0, so this path cannot lower a balance; spending goes through
    // _apply_coin_spend.
    const std::int64_t xp = at_least_zero(command_xp_delta);
    const std::int64_t coins = at_least_zero(coin_delta);
    const std::int64_t diamonds = at_least_zero(diamond_delta);
    const std::int64_t season_xp = at_least_zero(season_xp_delta);
    const std::int64_t trials = at_least_zero(cosmetic_trial_delta);
    const int level_before = command_level();
    const int season_level_before = season_level();
    // Totals read from a file or the authority can sit at any size; they stop
    // at the top of the range instead of wrapping.
    _command_xp = Saturating::add(_command_xp, xp);
    _coins = Saturating::add(_coins, coins);
    _diamonds = Saturating::add(_diamonds, diamonds);
    _season_xp = Saturating::add(_season_xp, season_xp);
    _cosmetic_trial_matches = Saturating::add(_cosmetic_trial_matches, trials);
    Json granted = Json::array();
    for (const std::string& raw : entitlement_ids) {
        const std::string id = PlainText::trimmed(raw);
        if (id.empty()) continue;
        // insert reports whether the id is new, so granted lists what this reward really added and
        // leaves out an entitlement already held.
        if (_entitlements.insert(id).second) granted.push_back(id);
    }
    const int level_after = command_level();
    const int season_level_after = season_level();
    // Journaled after the totals have moved, because the entry records the balances reached. With
    // 100 coins and a credit of 50, coin_delta is 50 and coins_after is 150.
    _index_entry(_journal_entry(reward_id, reason, xp, coins, diamonds, season_xp, trials, granted, metadata,
                                _season_id));
    return {{"applied", true},
            {"duplicate", false},
            {"reward_id", reward_id},
            {"command_xp_gained", xp},
            {"coins_gained", coins},
            {"diamonds_gained", diamonds},
            {"season_xp_gained", season_xp},
            {"cosmetic_trial_matches_gained", trials},
            {"entitlements_granted", granted},
            {"command_xp_total", _command_xp},
            {"coins_total", _coins},
            {"diamonds_total", _diamonds},
            {"season_xp_total", _season_xp},
            {"level_before", level_before},
            {"level_after", level_after},
            {"level_up", level_after > level_before},
            {"season_level_before", season_level_before},
            {"season_level_after", season_level_after},
            {"season_level_up", season_level_after > season_level_before}};
}

// Saves even after a refused or repeated credit. saved speaks of the disk and applied of the
// credit, so a caller has to read both.
Json PlayerProgression::grant_reward(const std::string& reward_id, std::int64_t command_xp_delta,
                                     std::int64_t coin_delta, const std::string& reason, const Json& metadata,
                                     std::int64_t season_xp_delta, std::int64_t diamond_delta,
                                     const std::vector<std::string>& entitlement_ids,
                                     std::int64_t cosmetic_trial_delta) {
    Json result = _apply_reward(reward_id, command_xp_delta, coin_delta, reason, metadata, season_xp_delta,
                                diamond_delta, entitlement_ids, cosmetic_trial_delta);
    result["saved"] = save();
    return result;
}

// Walks the journal from its start, so the items come in the order they were credited. The limit
// is held between 1 and 32: 0 gives at most one item, 100 at most 32. Nothing is marked as sent,
// and an item comes back on later calls until its id is acknowledged.
Json PlayerProgression::pending_cloud_transactions(std::int64_t limit) const {
    const std::size_t cap = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, 32));
    Json items = Json::array();
    for (const Json& entry : _reward_journal) {
        if (items.size() >= cap) break;
        const std::string id = PlainText::trimmed(Dict::get_string(entry, "reward_id"));
        const std::string reason = PlainText::trimmed(Dict::get_string(entry, "reason"));
        if (id.empty() || _acknowledged(id)) continue;
        // An entry with a reason outside the list does not enter the queue, so it cannot hold up a
        // merge either.
        if (std::find(CLOUD_SYNC_REASONS.begin(), CLOUD_SYNC_REASONS.end(), reason) == CLOUD_SYNC_REASONS.end()) {
            continue;
        }
        const Json& metadata = Dict::get_object(entry, "metadata");
        // The journal stores no match or win count, so both are derived from the reason and the
        // won flag: a won match gives 1 and 1, a lost one 1 and 0, another reason 0 and 0.
        const bool match = reason == "offline_match_completed";
        std::vector<std::string> granted;
        for (const std::string& raw : Dict::get_string_list(entry, "entitlements_granted")) {
            std::string e = PlainText::trimmed(raw);
            if (!e.empty()) granted.push_back(std::move(e));
        }
        // Sorted first because unique removes only equal neighbours. The fixed order also gives
        // the same list for the same entry at each upload.
        std::sort(granted.begin(), granted.end());
        granted.erase(std::unique(granted.begin(), granted.end()), granted.end());
        items.push_back({{"tx_id", id},
                         {"reason", reason},
                         {"created_at_unix", at_least_zero(Dict::get_int(entry, "created_at_unix", 0))},
                         {"command_xp_delta", Dict::get_int(entry, "command_xp_delta", 0)},
                         {"coin_delta", Dict::get_int(entry, "coin_delta", 0)},
                         {"diamond_delta", Dict::get_int(entry, "diamond_delta", 0)},
                         {"season_xp_delta", Dict::get_int(entry, "season_xp_delta", 0)},
                         {"cosmetic_trial_delta", Dict::get_int(entry, "cosmetic_trial_delta", 0)},
                         {"season_id", Dict::get_string(entry, "season_id", _season_id)},
                         {"match_delta", match ? 1 : 0},
                         {"win_delta", match && Dict::get_bool(metadata, "won", false) ? 1 : 0},
                         {"entitlement_ids", granted}});
    }
    return items;
}

// Ids the journal does not hold are recorded too. True means nothing is left to store: without a
// new id no write is made, and with one the result is that of the save.
bool PlayerProgression::acknowledge_cloud_transactions(const Json& transaction_ids) {
    bool added = false;
    if (transaction_ids.is_array()) {
        for (const Json& element : transaction_ids) {
            const std::string id = PlainText::trimmed(element_text(element));
            if (id.empty() || !_acknowledged_set.insert(id).second) continue;
            _acknowledged_ids.push_back(id);
            added = true;
        }
    }
    return added ? save() : true;
}

// Takes the authority's totals in place of the local ones. The checks return before any change;
// then the transactions are mirrored, the totals replaced and the entitlements added, with one
// save at the end.
Json PlayerProgression::merge_authoritative_cloud(const Json& projection) {
    const auto refuse = [](const char* error) { return Json{{"merged", false}, {"error", error}}; };
    // The totals are overwritten below, so a credit still waiting for upload would vanish from the
    // balance. One pending item is enough to refuse.
    if (!pending_cloud_transactions(32).empty()) return refuse("local_progression_upload_pending");
    // A projection that is no map reads schema 0; the profile's season is never empty.
    if (Dict::get_int(projection, "schema", 0) != 1 || Dict::get_string(projection, "season_id") != _season_id) {
        return refuse("cloud_progression_schema_invalid");
    }
    static constexpr std::array<std::string_view, 7> TOTALS = {
        "command_xp", "coins", "diamonds", "season_xp", "matches_completed", "wins", "cosmetic_trial_matches",
    };
    std::map<std::string_view, std::int64_t> totals;
    // The totals are collected in a map first, so a missing, negative or non-integer one late in
    // the list leaves the profile untouched.
    for (const std::string_view key : TOTALS) {
        const Json* value = Dict::find(projection, key);
        const std::optional<std::int64_t> n =
            value && is_integer_value(*value) ? Dict::to_int64(*value) : std::optional<std::int64_t>();
        if (!n || *n < 0) return refuse("cloud_progression_totals_invalid");
        totals[key] = *n;
    }
    if (totals["wins"] > totals["matches_completed"]) return refuse("cloud_progression_wins_invalid");
    const Json* transactions = Dict::find(projection, "transactions");
    const Json* entitlement_ids = Dict::find(projection, "entitlement_ids");
    if ((transactions && !transactions->is_array()) || (entitlement_ids && !entitlement_ids->is_array())) {
        return refuse("cloud_progression_projection_invalid");
    }
    const Json no_items = Json::array();
    const Json& txs = transactions ? *transactions : no_items;
    // A separate pass before the one that applies them, so that a bad last transaction cannot
    // leave the earlier ones half merged.
    for (const Json& tx : txs) {
        if (!tx.is_object() || PlainText::trimmed(Dict::get_string(tx, "tx_id")).empty() ||
            PlainText::trimmed(Dict::get_string(tx, "claim_key")).empty() ||
            PlainText::trimmed(Dict::get_string(tx, "reason")).empty()) {
            return refuse("cloud_progression_transaction_invalid");
        }
    }

    std::int64_t mirrored = 0;
    for (const Json& tx : txs) {
        const std::string id = PlainText::trimmed(Dict::get_string(tx, "tx_id"));
        const std::string claim_key = PlainText::trimmed(Dict::get_string(tx, "claim_key"));
        const std::string reason = PlainText::trimmed(Dict::get_string(tx, "reason"));
        if (_acknowledged_set.insert(id).second) _acknowledged_ids.push_back(id);
        // Runs for ids already in the journal as well. Repeating a key changes nothing further: it
        // sets a flag, raises a count to a maximum or inserts into a set.
        _apply_cloud_claim_state(claim_key);
        if (_applied_rewards.count(id) > 0) continue;
        // The deltas are 0 because the balances are taken whole from the totals below. The entry
        // puts the id into _applied_rewards, so a later credit with it pays nothing, and a second
        // copy in the same projection is skipped.
        Json entry = _journal_entry(id, "cloud_sync_mirror", 0, 0, 0, 0, 0, Json::array(),
                                    {{"claim_key", claim_key}, {"source_reason", reason}},
                                    Dict::get_string(tx, "season_id", _season_id));
        // The members still hold the old balances here, so these four fields are set from the new
        // totals.
        entry["command_xp_after"] = totals["command_xp"];
        entry["coins_after"] = totals["coins"];
        entry["diamonds_after"] = totals["diamonds"];
        entry["season_xp_after"] = totals["season_xp"];
        _index_entry(entry);
        ++mirrored;
    }
    _command_xp = totals["command_xp"];
    _coins = totals["coins"];
    _diamonds = totals["diamonds"];
    _season_xp = totals["season_xp"];
    _matches_completed = totals["matches_completed"];
    _wins = totals["wins"];
    _cosmetic_trial_matches = totals["cosmetic_trial_matches"];
    // Entitlements are added and not taken away: one held locally but absent from the projection
    // stays.
    for (const std::string& raw : Dict::string_list(entitlement_ids ? *entitlement_ids : no_items)) {
        const std::string id = PlainText::trimmed(raw);
        if (!id.empty()) _entitlements.insert(id);
    }
    const bool saved = save();
    return {{"merged", saved},
            {"error", saved ? "" : "cloud_progression_save_failed"},
            {"mirrored_transactions", mirrored},
            {"pending_transactions", pending_cloud_transactions(32).size()}};
}

// Marks what a claim key names as claimed in the local state. A key for another day, another
// season or of an unknown form changes nothing, so old transactions can come by again.
void PlayerProgression::_apply_cloud_claim_state(const std::string& claim_key) {
    const std::vector<std::string_view> pieces = split_colons(claim_key);
    const auto starts_with = [&](const std::string& prefix) { return claim_key.rfind(prefix, 0) == 0; };
    if (starts_with("daily_supply:") && pieces.size() == 2) {
        // A piece that is no number gives an empty optional, which equals no day. With content day
        // 20000, daily_supply:20000 marks the supply and daily_supply:19999 is passed over.
        if (decimal_piece(pieces[1]) == _daily_content_day_index) _daily_supply_free_claimed = true;
        return;
    }
    if (starts_with("daily_mission:") && pieces.size() == 3) {
        const std::optional<std::int64_t> slot = decimal_piece(pieces[2]);
        if (decimal_piece(pieces[1]) == _daily_content_day_index && slot && *slot >= 0 &&
            *slot < static_cast<std::int64_t>(_daily_missions.size())) {
            _daily_missions[static_cast<std::size_t>(*slot)]["claimed"] = true;
        }
        return;
    }
    if (starts_with("daily_mission_reroll:") && pieces.size() == 4) {
        const std::optional<std::int64_t> number = decimal_piece(pieces[3]);
        // The number in the key counts from 0 and the field counts rerolls used, so paid:0 gives 1
        // and paid:1 gives 2. Taking the maximum keeps a higher local count.
        if (decimal_piece(pieces[1]) == _daily_content_day_index && pieces[2] == "paid" && number && *number >= 0) {
            // Two is every paid reroll of the day; more counts as two.
            _daily_mission_paid_rerolls_used = std::max(_daily_mission_paid_rerolls_used, std::min<std::int64_t>(*number, 1) + 1);
        }
        return;
    }
    // With the season id in the prefix, a claim of another season does not match. Mission ids hold
    // colons themselves, as in week:0:win, so the rest is taken whole and not by pieces.
    const std::string weekly_prefix = "weekly_mission:" + _season_id + ":";
    if (starts_with(weekly_prefix)) {
        const std::string mission_id = claim_key.substr(weekly_prefix.size());
        for (Json& mission : _season_weekly_missions) {
            if (Dict::get_string(mission, "id") == mission_id) {
                mission["claimed"] = true;
                break;
            }
        }
        return;
    }
    const std::string season_prefix = "season:" + _season_id + ":level:";
    if (starts_with(season_prefix)) {
        const std::optional<std::int64_t> level = decimal_piece(std::string_view(claim_key).substr(season_prefix.size()));
        // Stored from the parsed number, so 07 and 7 mark the same level.
        if (level && *level >= 1 && *level <= SEASON_LEVEL_COUNT) _season_claimed_levels.insert(std::to_string(*level));
    }
}

// The season already followed is answered at once, with no save and no loss of XP, so the call can
// be repeated. A new one clears the season's XP, claims and missions, while coins, diamonds and
// command XP stay.
Json PlayerProgression::adopt_signed_season(const std::string& season_id_in, std::int64_t season_start_unix) {
    const std::string season_id = PlainText::lower_ascii(PlainText::trimmed(season_id_in));
    if (!valid_season_id(season_id)) return {{"applied", false}, {"error", "season_id_invalid"}};
    if (season_id == _season_id) return {{"applied", true}, {"duplicate", true}, {"season_id", season_id}};
    // A start of 0 or below counts as not given. The day derived from it is the one the season's
    // weeks are counted from.
    const std::int64_t start = season_start_unix > 0 ? season_start_unix : _now();
    _season_id = season_id;
    _season_xp = 0;
    _season_start_day_index = day_index(start);
    _season_claimed_levels.clear();
    _season_weekly_missions = _generate_weekly_missions();
    const bool saved = save();
    return {{"applied", saved}, {"error", saved ? "" : "season_transition_save_failed"}, {"season_id", season_id}};
}

}  // namespace qv
