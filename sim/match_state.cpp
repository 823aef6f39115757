#include "sim/match_state.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "core/dict.hpp"
#include "core/dict_fields.hpp"
#include "core/digest.hpp"
#include "sim/event_text.hpp"
#include "core/text_fields.hpp"

namespace qv {

namespace {

// Every number of the stored state outside its configuration (the
// configuration reads and bounds its own keys) must be an integer that a
// 64-bit real holds exactly; a larger one could only come from a damaged or
// hostile dictionary and would let later arithmetic overflow. Walked with an
// explicit stack, so a deeply nested value cannot exhaust the call stack.
bool numbers_within_stored_range(const Json& dict) {
    std::vector<const Json*> pending;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (it.key() != "config") {
            pending.push_back(&it.value());
        }
    }
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value->is_structured()) {
            for (const Json& child : *value) {
                pending.push_back(&child);
            }
        } else if (value->is_number()) {
            const std::optional<std::int64_t> n = Dict::to_int64(*value);
            if (!n || *n > MatchState::MAX_STORED_INTEGER || *n < -MatchState::MAX_STORED_INTEGER) {
                return false;
            }
        }
    }
    return true;
}

// A required integer key: present and a number in the 64-bit range.
bool read_required_int(const Json& dict, std::string_view key, std::int64_t& out, std::string& error) {
    const Json* value = Dict::find(dict, key);
    if (value == nullptr) {
        error = "missing_key:" + std::string(key);
        return false;
    }
    const std::optional<std::int64_t> n = Dict::to_int64(*value);
    if (!n) {
        error = "invalid_value:" + std::string(key);
        return false;
    }
    out = *n;
    return true;
}

bool read_required_bool(const Json& dict, std::string_view key, bool& out, std::string& error) {
    const Json* value = Dict::find(dict, key);
    if (value == nullptr) {
        error = "missing_key:" + std::string(key);
        return false;
    }
    if (!value->is_boolean()) {
        error = "invalid_value:" + std::string(key);
        return false;
    }
    out = value->get<bool>();
    return true;
}

// A list of records: the key must hold an array of at most `max_entries`
// dictionaries, each of which its record type can restore.
template <class Record, class Reader>
bool read_records(const Json& list, std::string_view key, std::size_t max_entries, Reader reader,
                  std::vector<Record>& out, std::string& error) {
    if (!list.is_array()) {
        error = "invalid_value:" + std::string(key);
        return false;
    }
    if (list.size() > max_entries) {
        error = "too_many_records:" + std::string(key);
        return false;
    }
    out.clear();
    out.reserve(list.size());
    std::size_t index = 0;
    for (const Json& entry : list) {
        std::optional<Record> record = reader(entry);
        if (!record) {
            error = "invalid_record:" + std::string(key) + ":" + std::to_string(index);
            return false;
        }
        out.push_back(std::move(*record));
        ++index;
    }
    return true;
}

bool position_in_range(std::int64_t x, std::int64_t y) {
    return x >= -MatchState::MAX_ABS_POSITION_MU && x <= MatchState::MAX_ABS_POSITION_MU &&
           y >= -MatchState::MAX_ABS_POSITION_MU && y <= MatchState::MAX_ABS_POSITION_MU;
}

bool index_or_none(std::int64_t value, std::int64_t count) { return value >= -1 && value < count; }

// Error id for the first id that repeats in `ids` (sorted in place), or "".
std::string first_duplicate(std::vector<std::int64_t>& ids, std::string_view what) {
    std::sort(ids.begin(), ids.end());
    const auto dup = std::adjacent_find(ids.begin(), ids.end());
    if (dup == ids.end()) {
        return {};
    }
    return "duplicate_" + std::string(what) + "_id:" + std::to_string(*dup);
}

template <class Records>
void put_records(DictFields& out, std::string_view key, const Records& records) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(records.size());
    for (const auto& record : records) {
        list.push_back(record.to_dict());
    }
    out.put_value(key, std::move(list));
}

// The plain text writer of a state written with kept structure texts: its
// structure lists go through them, everything else as with TextFields.
class KeptTextFields : public TextFields {
public:
    KeptTextFields(std::string& out, HashedRecordTexts& kept) : TextFields(out), _kept(kept) {}
    HashedRecordTexts& kept() { return _kept; }

private:
    HashedRecordTexts& _kept;
};

template <class Record>
void put_kept_records(KeptTextFields& out, std::string_view key, const std::vector<Record>& records,
                      HashedRecordTexts::List<Record>& kept) {
    kept.write(out.begin_value(key), records);
}
void put_records(KeptTextFields& out, std::string_view key, const std::vector<BarricadeState>& records) {
    put_kept_records(out, key, records, out.kept().barricades);
}
void put_records(KeptTextFields& out, std::string_view key, const std::vector<BaseState>& records) {
    put_kept_records(out, key, records, out.kept().bases);
}
void put_records(KeptTextFields& out, std::string_view key, const std::vector<SpruckeryState>& records) {
    put_kept_records(out, key, records, out.kept().spruckeries);
}

template <class Records>
void put_records(TextFields& out, std::string_view key, const Records& records) {
    std::string& text = out.begin_value(key);
    text += '[';
    bool first = true;
    for (const auto& record : records) {
        if (!first) {
            text += ',';
        }
        first = false;
        TextFields fields(text);
        record.write_fields(fields);
        fields.finish();
    }
    text += ']';
}

}  // namespace

// ---------------------------------------------------------------- queries

std::int64_t MatchState::food_used(std::int64_t player_id) const {
    std::int64_t count = 0;
    for (const UnitState& unit : units) {
        if (unit.owner_id == player_id && unit.hp > 0 && !unit.is_hero && !unit.is_super) {
            ++count;
        }
    }
    return count;
}

unsigned MatchState::_slot_mask(std::int64_t player_id, std::string_view kind) const {
    unsigned mask = 0;
    for (const BarricadeState& structure : barricades) {
        if (structure.player_id == player_id && structure.slot >= 0 && structure.slot < 32 &&
            structure.structure_kind == kind) {
            mask |= 1U << static_cast<unsigned>(structure.slot);
        }
    }
    return mask;
}

bool MatchState::barricade_slot_taken(std::int64_t player_id, std::int64_t slot) const {
    for (const BarricadeState& structure : barricades) {
        if (structure.player_id == player_id && structure.slot == slot && structure.is_barricade()) {
            return true;
        }
    }
    return false;
}

bool MatchState::tower_slot_taken(std::int64_t player_id, std::int64_t slot) const {
    for (const BarricadeState& structure : barricades) {
        if (structure.player_id == player_id && structure.slot == slot && structure.is_tower()) {
            return true;
        }
    }
    return false;
}

std::int64_t MatchState::free_barricade_slot(std::int64_t player_id) const {
    const unsigned taken = _slot_mask(player_id, BarricadeState::STRUCTURE_KIND_BARRICADE);
    for (std::int64_t slot = 0; slot < Balance::BARRICADE_SLOTS; ++slot) {
        if ((taken & (1U << static_cast<unsigned>(slot))) == 0) {
            return slot;
        }
    }
    return -1;
}

std::int64_t MatchState::free_tower_slot(std::int64_t player_id) const {
    const unsigned taken = _slot_mask(player_id, BarricadeState::STRUCTURE_KIND_TOWER);
    for (std::int64_t slot = 0; slot < Balance::TOWER_SLOTS; ++slot) {
        if ((taken & (1U << static_cast<unsigned>(slot))) == 0) {
            return slot;
        }
    }
    return -1;
}

std::int64_t MatchState::barricade_count(std::int64_t player_id) const {
    std::int64_t count = 0;
    for (const BarricadeState& structure : barricades) {
        if (structure.player_id == player_id && structure.is_barricade()) {
            ++count;
        }
    }
    return count;
}

std::vector<std::int64_t> MatchState::alive_team_ids() const {
    std::vector<std::int64_t> teams;
    for (const PlayerState& player : players) {
        if (!player.alive) {
            continue;
        }
        const std::int64_t team = team_for_player(player.id);
        const auto at = std::lower_bound(teams.begin(), teams.end(), team);
        if (at == teams.end() || *at != team) {
            teams.insert(at, team);
        }
    }
    return teams;
}

// ---------------------------------------------------------------- event log

void MatchState::log_event(std::string_view text) {
    // "t<tick> <text>", allocated once at its final length.
    char head[24] = {'t'};
    char* const head_end = std::to_chars(head + 1, head + sizeof head - 1, tick).ptr;
    *head_end = ' ';
    const std::size_t head_size = static_cast<std::size_t>(head_end + 1 - head);
    std::string entry;
    entry.reserve(head_size + text.size());
    entry.append(head, head_size);
    entry.append(text);
    // Grown fourfold, as the log's kept text is (see EventLogText): fewer
    // moves of the whole log into fresh memory. A duel logs a few thousand
    // events, so the first room holds them all; room never written is never
    // touched.
    if (events.size() == events.capacity()) {
        events.reserve(events.capacity() < 1024 ? 4096 : events.capacity() * 4);
    }
    events.push_back(std::move(entry));
    _event_text.sync(events);
}

// ---------------------------------------------------------------- stored form

template <class Fields, class PutConfig, class PutEvents>
void MatchState::_write_fields(Fields& out, PutConfig put_config, PutEvents put_events) const {
    put_records(out, "barricades", barricades);
    put_records(out, "bases", bases);
    put_config(out);
    put_events(out);
    out.put("next_barricade_id", next_barricade_id);
    out.put("next_unit_id", next_unit_id);
    out.put("over", over);
    put_records(out, "players", players);
    out.put("rng_state", rng.state);
    out.put("schema", SCHEMA_VERSION);
    put_records(out, "spruckeries", spruckeries);
    out.put("tick", tick);
    put_records(out, "traders", traders);
    put_records(out, "units", units);
    out.put("winner", winner);
    out.put("winner_team", winner_team);
}

Json MatchState::to_dict() const {
    DictFields out;
    const auto put_config = [this](DictFields& fields) { fields.put_value("config", config.to_dict()); };
    _write_fields(out, put_config, [this](DictFields& fields) {
        Json log = Json::array();
        log.get_ref<Json::array_t&>().reserve(events.size());
        for (const std::string& entry : events) {
            log.push_back(entry);
        }
        fields.put_value("events", std::move(log));
    });
    return out.finish();
}

std::size_t MatchState::write_hashed_text(std::string& out, std::string_view config_text,
                                          HashedRecordTexts* kept) const {
    std::size_t events_at = 0;
    const auto put_config = [this, config_text](TextFields& f) {
        if (config_text.empty()) {
            f.put_value("config", config.to_dict());
        } else {
            f.put_text("config", config_text);
        }
    };
    const auto put_events = [&events_at](TextFields& f) { events_at = f.begin_value("events").size(); };
    const auto write = [&](auto&& fields) {
        _write_fields(fields, put_config, put_events);
        fields.finish();
    };
    if (kept != nullptr) {
        write(KeptTextFields(out, *kept));
    } else {
        write(TextFields(out));
    }
    return events_at;
}

std::string MatchState::state_hash() const {
    // The plain text of `to_dict`, written record by record without the
    // dictionary and fed to the digest in pieces: the log's list goes in
    // from its kept text.
    std::string text;
    text.reserve(64 * 1024);
    const std::size_t events_at = write_hashed_text(text);
    Digest::Sha256 digest;
    digest.update(std::string_view(text).substr(0, events_at));
    _event_text.write_list(events, [&digest](std::string_view piece) { digest.update(piece); });
    digest.update(std::string_view(text).substr(events_at));
    return digest.hex();
}

std::optional<MatchState> MatchState::from_dict(const Json& dict, std::string* error) {
    std::string reason;
    std::optional<MatchState> state;
    try {
        state = _restore(dict, reason);
    } catch (const std::exception&) {
        // Nothing above is expected to throw; a damaged dictionary that finds
        // a way is still only a refused restore.
        state.reset();
        reason = "unreadable_state";
    }
    if (error != nullptr) {
        *error = state ? std::string() : reason;
    }
    return state;
}

bool MatchState::_schema_restorable(std::int64_t saved_schema) {
    // Every schema this engine or its predecessors wrote, 1 (no "schema" key)
    // up to the current one. No build wrote a number below 1, and a newer
    // schema may hold data this build would silently drop, so both are
    // refused rather than restored into the wrong rules.
    return saved_schema >= FIRST_SCHEMA_VERSION && saved_schema <= SCHEMA_VERSION;
}

std::optional<MatchState> MatchState::_restore(const Json& dict, std::string& error) {
    if (!dict.is_object()) {
        error = "state_not_a_dictionary";
        return std::nullopt;
    }

    // 1. The saved schema; a dictionary without one predates the key.
    std::int64_t saved_schema = FIRST_SCHEMA_VERSION;
    if (const Json* schema = Dict::find(dict, "schema")) {
        const std::optional<std::int64_t> n = Dict::to_int64(*schema);
        if (!n) {
            error = "invalid_value:schema";
            return std::nullopt;
        }
        saved_schema = *n;
    }
    if (!_schema_restorable(saved_schema)) {
        error = "unknown_schema:" + std::to_string(saved_schema);
        return std::nullopt;
    }
    if (!numbers_within_stored_range(dict)) {
        error = "integer_out_of_range";
        return std::nullopt;
    }

    MatchState state;

    // 2. The configuration; whether it stored its base slots decides step 9.
    const Json* config = Dict::find(dict, "config");
    if (config == nullptr) {
        error = "missing_key:config";
        return std::nullopt;
    }
    std::optional<MatchConfig> restored_config = MatchConfig::try_from_dict(*config);
    if (!restored_config) {
        error = "invalid_value:config";
        return std::nullopt;
    }
    state.config = std::move(*restored_config);
    const bool config_had_base_slots = Dict::has(*config, "base_slot_assignments");

    // 3. Counters, result and the generator, taken exactly as stored.
    std::int64_t rng_state = 0;
    if (!read_required_int(dict, "tick", state.tick, error) ||
        !read_required_int(dict, "next_unit_id", state.next_unit_id, error) ||
        !read_required_int(dict, "next_barricade_id", state.next_barricade_id, error) ||
        !read_required_int(dict, "rng_state", rng_state, error) || !read_required_bool(dict, "over", state.over, error) ||
        !read_required_int(dict, "winner", state.winner, error)) {
        return std::nullopt;
    }
    // A state outside 1 .. 2^32 - 1 is no state of the generator (0 rolls 0 forever).
    if (!SimRng::is_valid_state(rng_state)) {
        error = "rng_state_out_of_range";
        return std::nullopt;
    }
    state.rng.state = rng_state;

    // 4. The winning team; older states did not store it.
    if (const Json* winner_team = Dict::find(dict, "winner_team")) {
        const std::optional<std::int64_t> n = Dict::to_int64(*winner_team);
        if (!n) {
            error = "invalid_value:winner_team";
            return std::nullopt;
        }
        state.winner_team = *n;
    } else {
        state.winner_team = state.winner >= 0 ? state.team_for_player(state.winner) : -1;
    }

    // 5. The event log, before the players: the migrations read it.
    // Bound: an entry that is not a text is dropped, not refused (the log is
    // only ever appended to, and a reader of it parses texts alone); a value
    // of "events" that is not a list reads as an empty log.
    const Json& events = Dict::get_array(dict, "events");
    if (events.is_array()) {
        state.events.reserve(events.size());
        for (const Json& entry : events) {
            if (entry.is_string()) {
                state.events.push_back(entry.get<std::string>());
            }
        }
    }

    const auto required_list = [&](std::string_view key) -> const Json* {
        const Json* list = Dict::find(dict, key);
        if (list == nullptr) {
            error = "missing_key:" + std::string(key);
        }
        return list;
    };
    // Bound: at most MAX_PLAYERS (16) records of players, garages and upgrade
    // buildings each, read before the invariants compare them with the count.
    const std::size_t max_players = static_cast<std::size_t>(MAX_PLAYERS);

    // 6. Players.
    const Json* players = required_list("players");
    if (players == nullptr ||
        !read_records<PlayerState>(*players, "players", max_players, PlayerState::try_from_dict, state.players, error)) {
        return std::nullopt;
    }

    // 7. Upgrade conversions of older schemas, then the normalisation every schema runs.
    if (saved_schema < CONSOLIDATED_UPGRADE_SCHEMA_VERSION) {
        state._migrate_legacy_shield_progression();
        state._migrate_legacy_damage_progression();
    }
    if (saved_schema < MOBILE_CAP_SCHEMA_VERSION) {
        state._migrate_mobile_upgrade_caps_from_schema6();
    }
    if (saved_schema < CONSOLIDATED_UPGRADE_SCHEMA_VERSION) {
        state._migrate_legacy_hero_upgrade_cursors();
    }
    state._normalize_active_upgrade_tiers();

    // 8. Garages.
    const Json* bases = required_list("bases");
    if (bases == nullptr ||
        !read_records<BaseState>(*bases, "bases", max_players, BaseState::try_from_dict, state.bases, error)) {
        return std::nullopt;
    }

    // 9. Base slots of configurations stored before they existed.
    if (!config_had_base_slots) {
        state.config.infer_base_slot_assignments_from_bases(state.bases);
    }

    // 10. Upgrade buildings, backfilled for states stored before them.
    if (const Json* spruckeries = Dict::find(dict, "spruckeries")) {
        if (!read_records<SpruckeryState>(*spruckeries, "spruckeries", max_players, SpruckeryState::try_from_dict,
                                          state.spruckeries, error)) {
            return std::nullopt;
        }
    } else {
        state._backfill_spruckeries_from_bases();
    }

    // 11. The trader, backfilled likewise. Bound: at most MAX_TRADERS (16) records.
    if (const Json* traders = Dict::find(dict, "traders")) {
        if (!read_records<TraderState>(*traders, "traders", MAX_TRADERS, TraderState::try_from_dict, state.traders,
                                       error)) {
            return std::nullopt;
        }
    } else {
        state._backfill_trader();
    }

    // 12. Units, then the poison ownership every schema checks. Bound: at most
    // MAX_UNITS (4096) records.
    const Json* units = required_list("units");
    if (units == nullptr ||
        !read_records<UnitState>(*units, "units", MAX_UNITS, UnitState::try_from_dict, state.units, error)) {
        return std::nullopt;
    }
    state._backfill_legacy_poison_ownership();

    // 13. Barricades and towers. Bound: at most MAX_STRUCTURES_PER_PLAYER (8)
    // records per stored player here; the invariants then hold the list to 8
    // per player of the configuration.
    const Json* barricades = required_list("barricades");
    if (barricades == nullptr ||
        !read_records<BarricadeState>(*barricades, "barricades", MAX_STRUCTURES_PER_PLAYER * max_players,
                                      BarricadeState::try_from_dict, state.barricades, error)) {
        return std::nullopt;
    }

    // 14. and 15. Hit points, once every player's final tiers are known.
    if (saved_schema < MOBILE_CAP_SCHEMA_VERSION) {
        state._normalize_live_hp_after_mobile_cap_migration();
    }
    state._clamp_live_hp_to_current_maxima();
    state._restore_scratch = RestoreScratch{};

    // A running match whose counters have no room left to grow: the engine
    // would end it at once, and no engine ever stores one (it ends the match
    // in the tick that brings a counter there).
    if (!state.over && state.counters_at_limit()) {
        error = "no_counter_headroom";
        return std::nullopt;
    }

    // Refuse what no phase of the engine could run on safely.
    std::vector<std::string> broken = state.invariant_errors();
    if (!broken.empty()) {
        error = broken.front();
        return std::nullopt;
    }
    state._event_text.sync(state.events);
    return state;
}

// ---------------------------------------------------------------- counters

bool MatchState::counters_at_limit() const {
    if (tick >= COUNTER_LIMIT || next_unit_id >= COUNTER_LIMIT || next_barricade_id >= COUNTER_LIMIT) {
        return true;
    }
    return std::any_of(players.begin(), players.end(), [](const PlayerState& player) {
        return player.gold >= COUNTER_LIMIT || player.lumber >= COUNTER_LIMIT;
    });
}

bool MatchState::end_at_counter_limit() {
    if (over || !counters_at_limit()) {
        return false;
    }
    over = true;
    winner = -1;
    winner_team = -1;
    log_event(EventText("match_over").add("winner", std::int64_t{-1}).add("reason", "counter_limit").text());
    return true;
}

// ---------------------------------------------------------------- invariants

std::vector<std::string> MatchState::invariant_errors() const {
    std::vector<std::string> errors;
    const std::int64_t player_count = config.player_count;
    if (player_count < 0 || player_count > MAX_PLAYERS) {
        errors.push_back("player_count_out_of_range");
        return errors;  // every check below is relative to the count
    }
    const auto count = static_cast<std::size_t>(player_count);
    const auto owner_in_range = [&](std::int64_t owner) { return owner >= 0 && owner < player_count; };

    if (tick < 0 || tick > MAX_STORED_INTEGER) {
        errors.push_back("tick_out_of_range");
    }
    if (next_unit_id < 1 || next_unit_id > MAX_STORED_INTEGER) {
        errors.push_back("next_unit_id_out_of_range");
    }
    if (next_barricade_id < 1 || next_barricade_id > MAX_STORED_INTEGER) {
        errors.push_back("next_barricade_id_out_of_range");
    }
    if (!SimRng::is_valid_state(rng.state)) {
        errors.push_back("rng_state_out_of_range");
    }
    if (winner < -1 || winner >= player_count) {
        errors.push_back("winner_out_of_range");
    } else if (over && winner >= 0 && team_for_player(winner) != winner_team) {
        errors.push_back("winner_team_mismatch");
    }
    if (winner_team < -1) {
        errors.push_back("winner_team_out_of_range");
    }

    // One player, garage and upgrade building per player, at the index of its id.
    if (players.size() != count) {
        errors.push_back("player_count_mismatch");
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (players[i].id != static_cast<std::int64_t>(i)) {
            errors.push_back("player_id_mismatch:" + std::to_string(i));
        }
    }
    if (bases.size() != count) {
        errors.push_back("base_count_mismatch");
    }
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (bases[i].player_id != static_cast<std::int64_t>(i)) {
            errors.push_back("base_owner_mismatch:" + std::to_string(i));
        }
        if (!position_in_range(bases[i].x, bases[i].y)) {
            errors.push_back("base_position_out_of_range:" + std::to_string(i));
        }
    }
    // A stored empty list is a state without upgrade buildings; any other list has one per player.
    if (!spruckeries.empty() && spruckeries.size() != count) {
        errors.push_back("spruckery_count_mismatch");
    }
    for (std::size_t i = 0; i < spruckeries.size(); ++i) {
        if (spruckeries[i].player_id != static_cast<std::int64_t>(i)) {
            errors.push_back("spruckery_owner_mismatch:" + std::to_string(i));
        }
        if (!position_in_range(spruckeries[i].x, spruckeries[i].y)) {
            errors.push_back("spruckery_position_out_of_range:" + std::to_string(i));
        }
    }
    if (traders.size() > MAX_TRADERS) {
        errors.push_back("too_many_traders");
    }
    for (std::size_t i = 0; i < traders.size(); ++i) {
        if (!position_in_range(traders[i].x, traders[i].y)) {
            errors.push_back("trader_position_out_of_range:" + std::to_string(i));
        }
        // The schedule is a tick: it must stay storable like the tick itself.
        if (traders[i].next_reposition_tick < -MAX_STORED_INTEGER ||
            traders[i].next_reposition_tick > MAX_STORED_INTEGER) {
            errors.push_back("trader_tick_out_of_range:" + std::to_string(i));
        }
    }

    // Units: owners in range, ids unique and below the counter, small indices in their tables.
    if (units.size() > MAX_UNITS) {
        errors.push_back("too_many_units");
    }
    std::vector<std::int64_t> ids;
    ids.reserve(units.size());
    for (const UnitState& unit : units) {
        const auto fail = [&](const char* what) { errors.push_back(what + std::to_string(unit.id)); };
        if (!owner_in_range(unit.owner_id)) {
            fail("unit_owner_out_of_range:");
        }
        if (unit.id < 1 || unit.id >= next_unit_id) {
            fail("unit_id_out_of_range:");
        }
        if (!position_in_range(unit.x, unit.y) || !position_in_range(unit.order_x, unit.order_y)) {
            fail("unit_position_out_of_range:");
        }
        if (!index_or_none(unit.auto_objective_gate, PLOT_GATE_COUNT) || !index_or_none(unit.nav_gate, PLOT_GATE_COUNT) ||
            !index_or_none(unit.nav_detour_spoke, PLOT_DETOUR_SPOKE_COUNT)) {
            fail("unit_gate_out_of_range:");
        }
        ids.push_back(unit.id);
    }
    if (std::string dup = first_duplicate(ids, "unit"); !dup.empty()) {
        errors.push_back(std::move(dup));
    }

    // Barricades and towers: one shared id sequence, owners and slots in range.
    if (barricades.size() > MAX_STRUCTURES_PER_PLAYER * count) {
        errors.push_back("too_many_barricades");
    }
    ids.clear();
    for (const BarricadeState& structure : barricades) {
        const auto fail = [&](const char* what) { errors.push_back(what + std::to_string(structure.id)); };
        if (!owner_in_range(structure.player_id)) {
            fail("barricade_owner_out_of_range:");
        }
        if (structure.id < 1 || structure.id >= next_barricade_id) {
            fail("barricade_id_out_of_range:");
        }
        const std::int64_t slots = structure.is_tower() ? Balance::TOWER_SLOTS : Balance::BARRICADE_SLOTS;
        if (structure.slot < 0 || structure.slot >= slots) {
            fail("barricade_slot_out_of_range:");
        }
        if (!position_in_range(structure.x, structure.y)) {
            fail("barricade_position_out_of_range:");
        }
        ids.push_back(structure.id);
    }
    if (std::string dup = first_duplicate(ids, "barricade"); !dup.empty()) {
        errors.push_back(std::move(dup));
    }
    return errors;
}

}  // namespace qv
