// The match runtime's assignment, configuration and client snapshots.
#include "server/authoritative_match_runtime.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/string_hash.hpp"
#include "core/text_format.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/player_state.hpp"
#include "sim/snapshot.hpp"

namespace qv {
namespace {

// The same bound serves player slots and base slots: twelve positions, 0 through 11, which is what
// a six-against-six clan war fills completely.
constexpr std::int64_t MAX_BASE_SLOT = 11;
// Used as hash % SEED_MODULUS + 1, which maps a non-negative hash into 1 through 2147483646, so
// the seed is positive, never zero, and fits a signed 32-bit integer.
constexpr std::int64_t SEED_MODULUS = 2147483646;

// A JSON number that is a whole number, as an integer.
std::optional<std::int64_t> whole_number(const Json& value) {
    // The value passes through a real first so that 3.0 is accepted as 3 while 2.5, infinity and
    // NaN give nullopt. Callers must still test the result, since the final conversion returns an
    // optional of its own.
    const std::optional<double> real = Dict::to_real(value);
    if (!real || !std::isfinite(*real) || *real != std::trunc(*real)) return std::nullopt;
    return Dict::to_int64(value);
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Checks one entry on its own and gives nullopt at the first bad field, which `configure` reports
// as "player_invalid". Rules that span several players (distinct slots, distinct accounts, no
// gaps) are left to `configure`.
std::optional<AuthoritativeMatchRuntime::PlayerRecord> read_player(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    AuthoritativeMatchRuntime::PlayerRecord record;
    const Json* slot = Dict::find(entry, "player_slot");
    const std::optional<std::int64_t> slot_value = slot != nullptr ? Dict::to_int64(*slot) : std::nullopt;
    // The bound is that of the largest match, not of this one: slot 5 passes here even for a duel
    // and is refused later by the gap check in `configure`.
    if (!slot_value || *slot_value < 0 || *slot_value > MAX_BASE_SLOT) return std::nullopt;
    record.player_slot = *slot_value;
    // A missing "is_bot" means whatever the record defaults to; a present one must be a real
    // boolean, so 1 or "true" rejects the player instead of being converted.
    if (const Json* bot = Dict::find(entry, "is_bot")) {
        if (!bot->is_boolean()) return std::nullopt;
        record.is_bot = bot->get<bool>();
    }
    // Only a human needs an account, because it becomes the key of the connection record. An
    // "account_id" given for a bot is not read.
    if (!record.is_bot) {
        record.account_id = PlainText::trimmed(Dict::get_string(entry, "account_id"));
        // The length is counted in characters after trimming, so an id made only of blanks counts
        // zero and is refused.
        const std::size_t chars = PlainText::char_count(record.account_id);
        if (chars < 1 || chars > AuthoritativeMatchRuntime::MAX_ACCOUNT_ID_CHARS) return std::nullopt;
    }
    // Ids are trimmed and lowered before the catalog lookup, and the record keeps that normalised
    // form, which is what the match configuration later receives.
    record.faction_id = PlainText::lower_ascii(PlainText::trimmed(Dict::get_string(entry, "faction_id")));
    record.hero_id = PlainText::lower_ascii(PlainText::trimmed(Dict::get_string(entry, "hero_id")));
    if (!contains(ContentCatalog::ranked_race_ids(), record.faction_id) ||
        !contains(HeroCatalog::selectable_ids(), record.hero_id)) {
        return std::nullopt;
    }
    return record;
}

// One team id per slot, exactly two distinct ids, each used `team_size` times.
std::optional<std::vector<std::int32_t>> read_clan_teams(const Json* list, std::int64_t team_size) {
    if (list == nullptr || !list->is_array() || std::int64_t(list->size()) != 2 * team_size) return std::nullopt;
    std::vector<std::int32_t> teams;
    std::map<std::int64_t, std::int64_t> uses;
    for (const Json& value : *list) {
        const std::optional<std::int64_t> team = whole_number(value);
        // The range is checked before the narrowing cast below, so a large id cannot wrap into
        // another team's number.
        if (!team || *team < 0 || *team > INT32_MAX) return std::nullopt;
        teams.push_back(static_cast<std::int32_t>(*team));
        ++uses[*team];
    }
    // The ids need not be 0 and 1. For a team size of 2, [4, 4, 9, 9] passes; [4, 4, 4, 9] has two
    // ids but uses one three times and fails in the loop below; [1, 2, 3, 3] fails here.
    if (uses.size() != 2) return std::nullopt;
    for (const auto& [team, count] : uses) {
        if (count != team_size) return std::nullopt;
    }
    return teams;
}

// The given base slots, or an empty list (reported by the content check)
// when the list is unusable.
std::vector<std::int32_t> read_base_slots(const Json& list, std::int64_t player_count) {
    // Unlike the other readers this one signals failure with an empty list, so the caller can hand
    // the result straight to the configuration. One bad or repeated slot discards the whole list:
    // [0, 0] gives {}, not {0}.
    if (!list.is_array() || std::int64_t(list.size()) != player_count) return {};
    std::vector<std::int32_t> slots;
    for (const Json& value : list) {
        const std::optional<std::int64_t> slot = whole_number(value);
        if (!slot || *slot < 0 || *slot > MAX_BASE_SLOT ||
            std::find(slots.begin(), slots.end(), *slot) != slots.end()) {
            return {};
        }
        slots.push_back(static_cast<std::int32_t>(*slot));
    }
    return slots;
}

// The separator goes only between parts: "a" and "b" with "," give "a,b", and an empty list gives
// an empty text.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

Json AuthoritativeMatchRuntime::PlayerRecord::to_dict() const {
    return {{"player_slot", player_slot},
            {"account_id", account_id},
            {"faction_id", faction_id},
            {"hero_id", hero_id},
            {"is_bot", is_bot}};
}

Json AuthoritativeMatchRuntime::ConnectionRecord::to_dict() const {
    return {{"player_slot", player_slot},
            {"state", state},
            {"last_seen_tick", last_seen_tick},
            {"disconnected_at_tick", disconnected_at_tick},
            {"last_client_sequence", last_client_sequence}};
}

AuthoritativeMatchRuntime::AuthoritativeMatchRuntime(const Clock& clock) : _clock(clock) {}

// Each team size takes the lowest slots and the highest ones, leaving the gap in the middle: size
// 2 uses 0, 1, 10 and 11, size 5 leaves out 5 and 6, size 6 uses all twelve. Any other size gives
// an empty list, which `configure` treats as an unusable map variant.
std::vector<std::int32_t> AuthoritativeMatchRuntime::clan_war_base_slots(std::int64_t team_size) {
    switch (team_size) {
        case 2: return {0, 1, 10, 11};
        case 3: return {0, 1, 2, 9, 10, 11};
        case 4: return {0, 1, 2, 3, 8, 9, 10, 11};
        case 5: return {0, 1, 2, 3, 4, 7, 8, 9, 10, 11};
        case 6: return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        default: return {};
    }
}

// Sorts a mode id into its kind. `team_size` is written on every path: the clan war's own size
// when one matches, otherwise 1, also for an unknown mode, whose kind is NONE.
AuthoritativeMatchRuntime::ModeKind AuthoritativeMatchRuntime::_mode_kind(std::string_view mode,
                                                                          std::int64_t& team_size) {
    team_size = 1;
    if (mode == RANKED_DUEL_MODE_ID || mode == CASUAL_DUEL_MODE_ID) return ModeKind::DUEL;
    if (mode == FFA_MODE_ID || mode == BOT_LEAGUE_MODE_ID) return ModeKind::FREE_FOR_ALL;
    for (const ClanWarMode& clan : CLAN_WAR_TEAM_SIZES) {
        if (mode == clan.mode_id) {
            team_size = clan.team_size;
            return ModeKind::CLAN_WAR;
        }
    }
    return ModeKind::NONE;
}

AuthoritativeMatchRuntime::ModeKind AuthoritativeMatchRuntime::_kind() const { return _mode_kind_value; }

// Reads 0 while no match is configured, so callers need no check of their own.
std::int64_t AuthoritativeMatchRuntime::server_tick() const { return sim ? sim->state.tick : 0; }

// Swapping with an empty list hands over the queued events in order and leaves the queue empty, so
// each event is delivered once.
std::vector<Json> AuthoritativeMatchRuntime::take_events() {
    std::vector<Json> out;
    out.swap(_events);
    return out;
}

// The account id is the key here and is not repeated inside the record's own dictionary.
Json AuthoritativeMatchRuntime::connections_dict() const {
    Json out = Json::object();
    for (const auto& [account, record] : connections) out[account] = record.to_dict();
    return out;
}

// Brings the match state back to unconfigured. `configure` fills `players` and `connections` while
// it is still validating, so a new per-match member that is not reset here would survive a
// rejected assignment. The queued events are not touched: `take_events` can still hand them out
// afterwards.
void AuthoritativeMatchRuntime::_reset() {
    match_id.clear();
    mode_id.clear();
    map_variant_id.clear();
    region_id = std::string(REGION_ID);
    status = std::string(STATUS_UNCONFIGURED);
    sim.reset();
    _runner.reset();
    players.clear();
    connections.clear();
    consumed_ticket_nonces.clear();
    command_acks.clear();
    _ack_order.clear();
    command_rate.clear();
    command_stream = Json::array();
    interventions = Json::array();
    tick_hashes = Json::array();
    _tick_hash_batch.clear();
    _tick_hash_ticks.clear();
    result = Json::object();
    replay = Json::object();
    resolution_tick = HARD_RESOLUTION_TICK;
    _snapshots.clear();
    _snapshot_order.clear();
    // -1 lies below every tick, so the first request for a snapshot finds nothing current and
    // captures one.
    _latest_snapshot_tick = -1;
    _latest_snapshot_served = false;
    _latest_wire_hash.clear();
    _surrender_votes.clear();
    _mode_kind_value = ModeKind::NONE;
    _team_size = 1;
    _rate_tick = -1;
    _stream_bytes = 0;
    _stream_byte_budget = 0;
    _stream_tick = -1;
    _stream_tick_count = 0;
}

// Drops whatever the rejected assignment had already filled in. Since the status is unconfigured
// again, `configure` may be called once more on the same object.
Json AuthoritativeMatchRuntime::_configure_failure(std::string_view error) {
    _reset();
    return {{"configured", false}, {"error", error}};
}

// Validates in stages (ids and mode, map variant, players, teams, content) and sets the match's
// identity and simulation only after the last check. The first failing check decides the error
// code. After success the status is no longer unconfigured, so a runtime takes one assignment
// only.
Json AuthoritativeMatchRuntime::configure(const Json& assignment) {
    // This returns directly and not through `_configure_failure`, because the reset there would
    // wipe the match that is already configured.
    if (status != STATUS_UNCONFIGURED) return {{"configured", false}, {"error", "runtime_already_configured"}};
    _reset();
    const std::string id = PlainText::trimmed(Dict::get_string(assignment, "match_id"));
    const std::string mode = PlainText::trimmed(Dict::get_string(assignment, "mode_id"));
    const std::string region = PlainText::trimmed(Dict::get_string(assignment, "region_id"));
    const std::string variant = PlainText::trimmed(Dict::get_string(assignment, "map_variant_id"));
    const Json* raw_players = Dict::find(assignment, "players");

    if (id.empty() || PlainText::char_count(id) > MAX_MATCH_ID_CHARS) return _configure_failure("match_id_invalid");
    std::int64_t team_size = 1;
    const ModeKind kind = _mode_kind(mode, team_size);
    if (kind == ModeKind::NONE) return _configure_failure("mode_id_invalid");
    // The mode alone fixes the number of players: 2 for a duel, and for a clan war twice the team
    // size, so size 3 expects 6 entries.
    const std::int64_t expected =
        kind == ModeKind::FREE_FOR_ALL ? FFA_PLAYER_COUNT : (kind == ModeKind::DUEL ? 2 : 2 * team_size);
    if (region != REGION_ID) return _configure_failure("region_id_invalid");

    // Stays empty unless the variant fits the kind of mode; the emptiness check after these
    // branches is what rejects a wrong variant.
    std::vector<std::int32_t> default_base_slots;
    if (kind == ModeKind::DUEL) {
        for (const DuelVariant& duel : DUEL_BASE_SLOTS) {
            if (variant == duel.map_variant_id) default_base_slots.assign(duel.base_slots.begin(), duel.base_slots.end());
        }
    } else if (kind == ModeKind::FREE_FOR_ALL) {
        if (variant == FFA_MAP_VARIANT) {
            for (std::int32_t s = 0; s < FFA_PLAYER_COUNT; ++s) default_base_slots.push_back(s);
        }
    } else if (variant == CLAN_WAR_MAP_VARIANT ||
               variant == TextFormat::printf("kvx_arena_12:clan_war_%lldv%lld", static_cast<long long>(team_size),
                                             static_cast<long long>(team_size))) {
        // Two names are accepted, the general one and one that spells out the size. The size comes
        // from the mode, so with a team size of 3 the second name is "kvx_arena_12:clan_war_3v3".
        default_base_slots = clan_war_base_slots(team_size);
    }
    if (default_base_slots.empty()) return _configure_failure("map_variant_invalid");
    if (raw_players == nullptr || !raw_players->is_array() || std::int64_t(raw_players->size()) != expected) {
        return _configure_failure("players_invalid");
    }

    std::set<std::int64_t> seen_slots;
    std::int64_t humans = 0;
    for (const Json& entry : *raw_players) {
        const std::optional<PlayerRecord> record = read_player(entry);
        if (!record) return _configure_failure("player_invalid");
        // `insert` reports whether the slot was new, so testing and recording are one step.
        if (!seen_slots.insert(record->player_slot).second) return _configure_failure("duplicate_player_slot");
        players.push_back(*record);
        // Bots get no connection record, and `_serve` answers only accounts that have one, so no
        // snapshot is ever projected for a bot.
        if (record->is_bot) continue;
        ++humans;
        // Without this check a second entry for the same account would overwrite the first one's
        // slot in the map.
        if (connections.count(record->account_id) != 0) return _configure_failure("duplicate_account");
        ConnectionRecord connection;
        connection.player_slot = record->player_slot;
        connections[record->account_id] = connection;
    }
    // The list holds exactly `expected` entries with distinct slots, so finding each of 0 through
    // expected - 1 proves there are no others. A duel with slots 0 and 5 fails here because 1 is
    // absent.
    for (std::int64_t s = 0; s < expected; ++s) {
        if (seen_slots.count(s) == 0) return _configure_failure("player_slots_invalid");
    }
    std::vector<std::int32_t> teams;
    if (kind == ModeKind::CLAN_WAR) {
        const std::optional<std::vector<std::int32_t>> clan_teams =
            read_clan_teams(Dict::find(assignment, "team_assignments"), team_size);
        if (!clan_teams) return _configure_failure("team_assignments_invalid");
        // A clan war takes no bots: every one of its slots must belong to a human.
        if (humans < expected) return _configure_failure("human_player_count_invalid");
        teams = *clan_teams;
    } else if (kind == ModeKind::DUEL) {
        // Outside clan wars each player is a team of their own, numbered like the slot.
        teams = {0, 1};
    } else {
        for (std::int32_t s = 0; s < FFA_PLAYER_COUNT; ++s) teams.push_back(s);
    }
    const bool bot_league = mode == BOT_LEAGUE_MODE_ID;
    // A bot league must have no humans, a ranked duel exactly two, and the remaining modes at
    // least one. A casual duel of one human and one bot therefore passes.
    if ((humans == 0 && !bot_league) || (mode == RANKED_DUEL_MODE_ID && humans != 2) || (bot_league && humans > 0)) {
        return _configure_failure("human_player_count_invalid");
    }
    // The configuration's race and hero lists are filled in this order and carry no slot number.
    // As the slots run from 0 without gaps, sorting makes an entry's index equal to its player
    // slot, whatever order the assignment used.
    std::sort(players.begin(), players.end(),
              [](const PlayerRecord& a, const PlayerRecord& b) { return a.player_slot < b.player_slot; });

    // The seed depends on the trimmed match id alone, so the same id always starts from the same
    // seed. A hash of 0 gives 1 and a hash of 2147483645 gives 2147483646.
    const std::int64_t seed = static_cast<std::int64_t>(StringHash::hash(id)) % SEED_MODULUS + 1;
    MatchConfig config = MatchConfig::create(expected, seed, MatchConfig::DIFFICULTY_NORMAL);
    config.ruleset_id = std::string(ContentCatalog::RULESET_FAST_MOBILE);

    std::int64_t resolution = HARD_RESOLUTION_TICK;
    if (bot_league) {
        // Only a bot league reads this key; in other modes it is ignored and the match runs to the
        // hard limit.
        if (const Json* override_value = Dict::find(assignment, "max_ticks_override")) {
            const std::optional<std::int64_t> ticks = whole_number(*override_value);
            // The override can shorten a match but not lengthen it, and at least one tick must
            // remain.
            if (!ticks || *ticks < 1 || *ticks > HARD_RESOLUTION_TICK) {
                return _configure_failure("max_ticks_override_invalid");
            }
            resolution = *ticks;
        }
    }
    config.max_ticks = resolution;
    config.team_assignments = teams;
    const Json* raw_base_slots = Dict::find(assignment, "base_slot_assignments");
    // A given list replaces the variant's default slots entirely. An unusable one arrives as an
    // empty list and does not fall back to the defaults.
    config.base_slot_assignments =
        raw_base_slots == nullptr ? default_base_slots : read_base_slots(*raw_base_slots, expected);
    // Emptied first so that the loop below leaves exactly one race and one hero for each player,
    // whatever `create` put there.
    config.race_assignments.clear();
    config.hero_assignments.clear();
    config.bot_slots.clear();
    for (const PlayerRecord& player : players) {
        config.race_assignments.push_back(player.faction_id);
        config.hero_assignments.push_back(player.hero_id);
        if (player.is_bot) config.bot_slots.push_back(static_cast<std::int32_t>(player.player_slot));
    }
    // Must come before the members below are set and the simulation is created. All the errors are
    // reported together, as in "content_invalid:a,b".
    if (const std::vector<std::string> errors = config.validate_content(); !errors.empty()) {
        return _configure_failure("content_invalid:" + join(errors, ","));
    }

    // From here on the assignment is accepted and no check returns a failure any more.
    match_id = id;
    mode_id = mode;
    region_id = region;
    map_variant_id = variant;
    resolution_tick = resolution;
    _mode_kind_value = kind;
    _team_size = team_size;
    sim = SimMatch::create(config);
    // Applies to every player of the new state, humans and bots alike.
    for (PlayerState& player : sim->state.players) {
        player.army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    }
    // Bots think at the normal difficulty; the runtime declares the
    // time-limit winner itself, as a recorded intervention.
    _runner.emplace(sim, MatchConfig::DIFFICULTY_NORMAL, MatchRunner::TimeLimit::CALLER_DECIDES);
    // What remains of the replay's maximum size once the space for its fixed parts is set aside.
    // The ids are passed as members, so they must already be assigned at this point.
    _stream_byte_budget = MatchReplayArtifact::MAX_SERIALIZED_BYTES -
                          MatchReplayArtifact::reserved_bytes(config.to_dict(), match_id, mode_id, map_variant_id);
    // A bot league has nobody to wait for and is active at once; other matches begin in the
    // waiting status.
    status = std::string(bot_league ? STATUS_ACTIVE : STATUS_WAITING);
    // Gives the players a snapshot of the starting state before any tick has run. It needs the
    // simulation set above and does nothing for a bot league.
    _capture_snapshot();

    std::int64_t team_count = 0;
    {
        // Counts distinct team ids: 2 for a duel or a clan war, and one per player in a
        // free-for-all.
        std::set<std::int32_t> distinct(teams.begin(), teams.end());
        team_count = static_cast<std::int64_t>(distinct.size());
    }
    return {{"configured", true},
            {"match_id", match_id},
            {"mode_id", mode_id},
            {"human_player_count", humans},
            {"player_count", expected},
            {"team_count", team_count},
            {"team_size", team_size},
            {"service_revision", SERVICE_REVISION}};
}

// With no simulation each slot is answered as its own team.
std::int64_t AuthoritativeMatchRuntime::_team_of_slot(std::int64_t slot) const {
    return sim ? sim->state.team_for_player(slot) : slot;
}

// ---- client snapshots

namespace {

// Where a JSON string literal starting at `at` ends (one past its closing
// quote), or npos.
std::size_t string_end(std::string_view text, std::size_t at) {
    // Jump from quote to quote; a quote ends the string unless an odd run of
    // backslashes (inside the string) stands right before it.
    std::size_t from = at + 1;
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, '"', text.size() - from);
        if (found == nullptr) return std::string_view::npos;
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
        // In "a\\" with its opening quote at 0, the quote at 4 follows two backslashes, an even
        // run, so the string ends and 5 is returned. In "a\" the quote at 3 follows a single one,
        // so it is escaped and the search goes on behind it.
        if (backslashes % 2 == 0) return quote + 1;
        from = quote + 1;
    }
    return std::string_view::npos;
}

}  // namespace

// The spans of the top-level values of a compact object text, in text order.
// False when the text is not such an object, a key is escaped or the keys are
// not in strictly ascending order (as canonical text writes them), and, unless
// `fractions` allows them, when a number has a fraction or an exponent (the
// one place the plain and the canonical texts of a value may differ).
// `nesting` is set to the text's deepest nesting of objects and arrays (the
// outer object counts one) when the split succeeds.
namespace {

// What the splitter makes of a byte outside strings; most bytes (digits,
// letters, ':' and '-') only move it on.
enum SplitClass : std::uint8_t { SPLIT_PLAIN, SPLIT_QUOTE, SPLIT_OPEN, SPLIT_CLOSE, SPLIT_COMMA, SPLIT_POINT, SPLIT_LOWER_E };

// Value-initialisation leaves every byte at 0, which is SPLIT_PLAIN, so that must stay the first
// enumerator. Only the bytes that need attention are listed.
constexpr std::array<std::uint8_t, 256> split_classes() {
    std::array<std::uint8_t, 256> classes{};
    classes['"'] = SPLIT_QUOTE;
    classes['{'] = SPLIT_OPEN;
    classes['['] = SPLIT_OPEN;
    classes['}'] = SPLIT_CLOSE;
    classes[']'] = SPLIT_CLOSE;
    classes[','] = SPLIT_COMMA;
    classes['.'] = SPLIT_POINT;
    // Outside strings JSON has a capital E only in an exponent, so it can share the point's class;
    // the small letter also occurs in true and false and needs a look at the byte before it.
    classes['E'] = SPLIT_POINT;
    classes['e'] = SPLIT_LOWER_E;
    return classes;
}
// Built at compile time. The index must be an unsigned char, as a plain char may be negative for
// bytes above 127.
constexpr std::array<std::uint8_t, 256> SPLIT_CLASSES = split_classes();

}  // namespace

// Records offsets and not views, so the spans stay usable when the text is moved or copied along
// with them. After a false result `spans` and `nesting` may hold part of the work and must not be
// used.
bool AuthoritativeMatchRuntime::StoredSnapshot::split(std::string_view text, std::vector<Span>& spans, bool fractions,
                                                      int& nesting) {
    spans.clear();
    spans.reserve(32);
    nesting = 1;
    const std::size_t n = text.size();
    if (n < 2 || text[0] != '{') return false;
    // The empty object succeeds with no spans, provided nothing follows it.
    if (text[1] == '}') return n == 2;
    std::size_t i = 1;
    while (true) {
        if (i >= n || text[i] != '"') return false;
        const std::size_t key_end = string_end(text, i);
        if (key_end == std::string_view::npos || key_end >= n || text[key_end] != ':') return false;
        // For {"ab":1} the key's quote is at 1 and `key_end` is 5, so the key starts at 2 with
        // size 5 - 1 - 2 = 2; the value starts at 6 with size 1.
        const std::string_view key = text.substr(i + 1, key_end - i - 2);
        // Keys are compared and ordered by their raw bytes, which for an escaped key differ from
        // the key it stands for.
        if (key.find('\\') != std::string_view::npos) return false;
        const std::size_t value_start = key_end + 1;
        std::size_t j = value_start;
        int depth = 0;
        while (j < n) {
            const std::uint8_t kind = SPLIT_CLASSES[static_cast<unsigned char>(text[j])];
            if (kind == SPLIT_PLAIN) {
                ++j;
            } else if (kind == SPLIT_QUOTE) {
                j = string_end(text, j);
                if (j == std::string_view::npos) return false;
            } else if (kind == SPLIT_OPEN) {
                ++depth;
                // `depth` counts inside the value only, and the 1 adds the outer object:
                // {"a":[{}]} reaches depth 2 and so a nesting of 3.
                nesting = std::max(nesting, depth + 1);
                ++j;
            } else if (kind == SPLIT_CLOSE) {
                if (depth == 0) break;
                --depth;
                ++j;
            } else if (kind == SPLIT_COMMA) {
                // A comma inside a nested object or array belongs to the value; only one at depth
                // 0 ends it.
                if (depth == 0) break;
                ++j;
            } else {
                // Outside strings a point or an 'E' is part of a number, and
                // so is an 'e' right after a digit (not the one of true or false).
                const bool in_number = kind == SPLIT_POINT || (text[j - 1] >= '0' && text[j - 1] <= '9');
                // Refusing here is how `of_state` learns that the plain text may differ from the
                // canonical one and has to be written again.
                if (in_number && !fractions) return false;
                ++j;
            }
        }
        // Either the text ran out before the value was closed off, or there was no value at all,
        // as in {"a":}.
        if (j >= n || j == value_start || (text[j] == '}' && depth != 0)) return false;
        // Strict order also rules out duplicate keys. `_diff` depends on it, since it walks two
        // span lists side by side.
        if (!spans.empty() && !(text.substr(spans.back().key_at, spans.back().key_size) < key)) return false;
        spans.push_back({i + 1, key.size(), value_start, j - value_start});
        // The closing brace must be the last byte; trailing text makes the split fail.
        if (text[j] == '}') return j + 1 == n;
        i = j + 1;
    }
}

std::string AuthoritativeMatchRuntime::wire_state_hash(const Json& snapshot) {
    return wire_text_hash(JsonText::canonical(snapshot));
}

std::string AuthoritativeMatchRuntime::wire_text_hash(const std::string& text) {
    // A peer hashes what it parses from the canonical text, and that text
    // reads back to a value that writes the very same text: its digest is the
    // hash, written and hashed once. Only a text the reader would refuse (too
    // deep) or one where the writer replaced malformed UTF-8 (which may merge
    // keys once read) takes the long way through a parse.
    return _text_hash(text, -1);
}

// `nesting` is the depth measured by `split`, or -1 when unknown, in which case the text is
// scanned for it.
std::string AuthoritativeMatchRuntime::_text_hash(const std::string& text, int nesting) {
    constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
    // A nesting measured when the text was split needs no second scan.
    const bool too_deep = nesting >= 0 ? nesting > JsonText::MAX_DEPTH : JsonText::nesting_exceeds(text, JsonText::MAX_DEPTH);
    if (!too_deep && text.find(REPLACEMENT_CHARACTER) == std::string::npos) return Digest::sha256_hex(text);
    const std::optional<Json> wire = JsonText::parse(text);
    // A text the parser refuses is hashed as JSON null, so a digest is returned in every case.
    return Digest::canonical_digest(wire ? *wire : Json());
}

AuthoritativeMatchRuntime::StoredSnapshot AuthoritativeMatchRuntime::StoredSnapshot::of_state(const MatchState& state) {
    // The plain text, written without a dictionary, is the canonical text
    // whenever no number in it has a fraction; otherwise the dictionary is
    // built and written canonically.
    StoredSnapshot stored;
    stored.text = MatchSnapshot::plain_text(state, true);
    // The usual way out. No dictionary is built here; `snapshot` parses one from the text if it is
    // asked for.
    if (split(stored.text, stored.spans, false, stored.nesting)) return stored;
    stored.tree = MatchSnapshot::from_state(state, true);
    stored.text = JsonText::canonical(*stored.tree);
    // Fractions are allowed now because the text is already canonical. The count must match the
    // dictionary's, so that each key is known to have its own span.
    if (split(stored.text, stored.spans, true, stored.nesting) && stored.spans.size() == stored.tree->size()) {
        return stored;
    }
    // Keys too odd to find in the text: each key and value written apart
    // (the dictionary holds its keys in ascending order, each once).
    stored.nesting = -1;
    // The failed split may have left some spans behind, and their offsets refer to `text`, not to
    // `keys` and `values`.
    stored.spans.clear();
    for (auto it = stored.tree->begin(); it != stored.tree->end(); ++it) {
        const std::string value = JsonText::canonical(it.value());
        // The offsets are the sizes before appending. Keys "ab" and "c" with values 1 and [2] give
        // the spans {0, 2, 0, 1} and {2, 1, 1, 3}.
        stored.spans.push_back({stored.keys.size(), it.key().size(), stored.values.size(), value.size()});
        stored.keys += it.key();
        stored.values += value;
    }
    return stored;
}

// A span's offsets refer to `text`, or to `keys` and `values` when these were written apart.
// `values` tells which: any JSON value writes at least one character, whereas a key may be empty.
std::string_view AuthoritativeMatchRuntime::StoredSnapshot::key(const Span& span) const {
    return std::string_view(values.empty() ? text : keys).substr(span.key_at, span.key_size);
}

std::string_view AuthoritativeMatchRuntime::StoredSnapshot::value_text(const Span& span) const {
    return std::string_view(values.empty() ? text : values).substr(span.value_at, span.value_size);
}

// Parses the text on first use and keeps the result, so later calls cost nothing. The reference
// points into this stored snapshot and lasts no longer than it does.
const Json& AuthoritativeMatchRuntime::StoredSnapshot::snapshot() {
    if (!tree) {
        std::optional<Json> read = JsonText::parse(text);
        tree = read ? std::move(*read) : Json::object();
    }
    return *tree;
}

// Stores the current state as the latest snapshot. `finishing` marks the capture of the match's
// end, which may have to go out under a tick number of its own.
void AuthoritativeMatchRuntime::_capture_snapshot(bool finishing) {
    if (!sim || _is_bot_league()) return;
    StoredSnapshot stored = StoredSnapshot::of_state(sim->state);
    std::int64_t key = sim->state.tick;
    if (finishing && key == _latest_snapshot_tick && _latest_snapshot_served) {
        // A peer already holds this tick's snapshot and hash: the end goes out
        // as the next snapshot tick, so one tick never carries two hashes.
        const auto it = _snapshots.find(key);
        // The end changed nothing visible, so the snapshot already served stands.
        if (it != _snapshots.end() && it->second.text == stored.text) return;
        // If tick 900 was already served and the end differs from it, the end is stored as 901,
        // one ahead of the simulation.
        key += 1;
    }
    // A recapture under the same key replaces the snapshot but must not list the tick twice, or
    // pruning would count it twice.
    if (_snapshots.count(key) == 0) _snapshot_order.push_back(key);
    _snapshots[key] = std::move(stored);
    _latest_snapshot_tick = key;
    // The served flag and the cached hash describe the latest snapshot only and must be cleared
    // with it; a hash left over would be sent with a state it does not match.
    _latest_snapshot_served = false;
    _latest_wire_hash.clear();
    // Captures are made only for ticks that are asked for, so the history
    // keeps what falls within the last SNAPSHOT_HISTORY_LIMIT ticks, as when
    // every tick was captured.
    while (!_snapshot_order.empty() && (std::int64_t(_snapshot_order.size()) > SNAPSHOT_HISTORY_LIMIT ||
                                        _snapshot_order.front() <= key - SNAPSHOT_HISTORY_LIMIT)) {
        // Erase from the map first, while the front still names the oldest tick. A peer whose base
        // tick is dropped here gets a full snapshot next time.
        _snapshots.erase(_snapshot_order.front());
        _snapshot_order.erase(_snapshot_order.begin());
    }
}

bool AuthoritativeMatchRuntime::_ensure_latest_snapshot() {
    // Compares with "less than" because a finishing capture may lie one tick ahead of the
    // simulation and must not be replaced. The caller must have checked that `sim` exists.
    if (_latest_snapshot_tick < sim->state.tick || _snapshots.count(_latest_snapshot_tick) == 0) _capture_snapshot();
    // Stays false for a bot league, where nothing is captured.
    return _snapshots.count(_latest_snapshot_tick) != 0;
}

std::map<std::string, std::string> AuthoritativeMatchRuntime::_top_level_texts(const Json& snapshot) {
    std::map<std::string, std::string> texts;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) texts.emplace(it.key(), JsonText::plain(it.value()));
    return texts;
}

// The dictionary form of the comparison, for snapshots without stored spans; `_diff` applies the
// same rule to stored text.
Json AuthoritativeMatchRuntime::_delta(const Json& latest, const std::map<std::string, std::string>& base_texts,
                                       const std::map<std::string, std::string>& latest_texts) {
    Json changed = Json::object();
    Json removed = Json::array();
    // Top-level values compared as plain text; a key the base lacks compares as null.
    for (const auto& [key, text] : latest_texts) {
        const auto before = base_texts.find(key);
        // With base {"a":1,"b":2} and latest {"a":1,"c":null}, nothing is changed and "b" is
        // removed: the new "c" is null, which equals a missing key.
        if (text != (before == base_texts.end() ? std::string_view("null") : std::string_view(before->second))) {
            changed[key] = latest[key];
        }
    }
    for (const auto& [key, text] : base_texts) {
        if (latest_texts.count(key) == 0) removed.push_back(key);
    }
    return {{"changed", std::move(changed)}, {"removed", std::move(removed)}};
}

Json AuthoritativeMatchRuntime::snapshot_delta(const Json& base, const Json& latest) {
    return _delta(latest, _top_level_texts(base), _top_level_texts(latest));
}

// The common part of both projections: brings the latest snapshot up to date, sees to its hash and
// decides between a full snapshot and a delta.
std::optional<AuthoritativeMatchRuntime::Served> AuthoritativeMatchRuntime::_serve(const std::string& account_id,
                                                                                   std::int64_t base_tick) {
    // The account is checked before the capture, so an unknown one causes no work.
    if (!sim || connections.find(account_id) == connections.end() || !_ensure_latest_snapshot()) return std::nullopt;
    Served served;
    served.tick = _latest_snapshot_tick;
    // Points into the history, so the result must be used before the next capture can replace or
    // prune the entry.
    served.latest = &_snapshots[served.tick];
    // From now on a peer may hold this tick's hash, which is why a finishing capture that differs
    // moves to the next tick.
    _latest_snapshot_served = true;
    // Hashed once per snapshot and shared by every account that asks for it.
    if (_latest_wire_hash.empty()) _latest_wire_hash = _text_hash(served.latest->text, served.latest->nesting);
    const auto base = _snapshots.find(base_tick);
    // An unknown, negative or pruned base tick, or one equal to the latest, leaves the result as a
    // full snapshot.
    if (base_tick >= 0 && base_tick != served.tick && base != _snapshots.end()) {
        served.delta = true;
        _diff(*served.latest, base->second, served.changed, served.removed);
    }
    return served;
}

// Appends to `changed` the indexes into latest.spans and to `removed` the keys themselves. Neither
// list is cleared here, so callers pass empty ones.
void AuthoritativeMatchRuntime::_diff(const StoredSnapshot& latest, const StoredSnapshot& base,
                                      std::vector<std::size_t>& changed, std::vector<std::string>& removed) {
    // Top-level values compared as canonical text; a key the base lacks
    // compares as null. Both hold their keys in ascending order: one walk.
    std::size_t b = 0;
    for (std::size_t l = 0; l < latest.spans.size(); ++l) {
        const std::string_view key = latest.key(latest.spans[l]);
        // Base keys that sort before the current latest key can no longer turn up in the latest
        // snapshot, so they are gone. With base a, b and latest a, c, reaching "c" reports "b".
        for (; b < base.spans.size() && base.key(base.spans[b]) < key; ++b) {
            removed.emplace_back(base.key(base.spans[b]));
        }
        const bool in_base = b < base.spans.size() && base.key(base.spans[b]) == key;
        const std::string_view was = in_base ? base.value_text(base.spans[b]) : std::string_view("null");
        if (latest.value_text(latest.spans[l]) != was) changed.push_back(l);
        if (in_base) ++b;
    }
    // What is left of the base sorts after the last key of the latest snapshot, so all of it was
    // removed.
    for (; b < base.spans.size(); ++b) removed.emplace_back(base.key(base.spans[b]));
}

// Runs the stored snapshots' comparison on two bare texts, without touching any match. Either text
// failing the split gives nullopt.
std::optional<Json> AuthoritativeMatchRuntime::wire_delta(const std::string& base_text, const std::string& latest_text) {
    StoredSnapshot base;
    StoredSnapshot latest;
    base.text = base_text;
    latest.text = latest_text;
    if (!StoredSnapshot::split(base.text, base.spans, true, base.nesting) ||
        !StoredSnapshot::split(latest.text, latest.spans, true, latest.nesting)) {
        return std::nullopt;
    }
    std::vector<std::size_t> changed;
    std::vector<std::string> removed;
    _diff(latest, base, changed, removed);
    Json out{{"changed", Json::object()}, {"removed", removed}};
    for (const std::size_t index : changed) {
        // The split finds only where a value ends and does not check its grammar, so parsing can
        // still fail here.
        const std::optional<Json> value = JsonText::parse(latest.value_text(latest.spans[index]));
        if (!value) return std::nullopt;
        out["changed"][std::string(latest.key(latest.spans[index]))] = *value;
    }
    return out;
}

// The dictionary form of a projection. The single error stands for each way `_serve` comes back
// empty: no match, an account without a connection, or no snapshot.
Json AuthoritativeMatchRuntime::snapshot_for(const std::string& account_id, std::int64_t base_tick) {
    const std::optional<Served> served = _serve(account_id, base_tick);
    if (!served) return {{"error", "account_not_assigned"}};
    const Json& latest = served->latest->snapshot();
    Json projection;
    if (served->delta) {
        Json changed = Json::object();
        for (const std::size_t index : served->changed) {
            const std::string key(served->latest->key(served->latest->spans[index]));
            // Indexing a const Json with a key it lacks is not allowed, hence the test first.
            changed[key] = latest.contains(key) ? latest[key] : Json();
        }
        projection = {{"kind", "delta"}, {"base_tick", base_tick}, {"server_tick", served->tick},
                      {"changed", std::move(changed)}, {"removed", served->removed}};
    } else {
        projection = {{"kind", "full"}, {"base_tick", -1}, {"server_tick", served->tick}, {"snapshot", latest}};
    }
    projection["authoritative"] = true;
    projection["match_id"] = match_id;
    // The one field besides the delta's contents that depends on who asks; `_serve` has already
    // made sure that the account is present.
    projection["local_player_slot"] = connections.find(account_id)->second.player_slot;
    projection["status"] = status;
    projection["result"] = result;
    // The hash covers the whole latest snapshot even when a delta is sent, so it describes the
    // state after the delta is applied.
    projection["state_hash"] = _latest_wire_hash;
    return projection;
}

// The text form of `snapshot_for`, assembled from stored spans without parsing or building a
// dictionary. It leaves out the slot, the status and the result, and gives nullopt where the other
// returns an error.
std::optional<AuthoritativeMatchRuntime::WireProjection> AuthoritativeMatchRuntime::wire_projection_for(
    const std::string& account_id, std::int64_t base_tick) {
    const std::optional<Served> served = _serve(account_id, base_tick);
    if (!served) return std::nullopt;
    WireProjection wire;
    wire.server_tick = served->tick;
    wire.state_hash = _latest_wire_hash;
    if (served->delta) {
        wire.kind = "delta";
        wire.base_tick = base_tick;
        wire.changed_text = "{";
        for (const std::size_t index : served->changed) {
            const StoredSnapshot::Span& span = served->latest->spans[index];
            // A size above 1 means that an entry already follows the opening brace, so this one
            // needs a comma.
            if (wire.changed_text.size() > 1) wire.changed_text += ',';
            // Stored keys are unquoted, and those kept apart may need escaping. As the indexes
            // ascend, the keys come out in canonical order.
            JsonText::append_string(wire.changed_text, served->latest->key(span));
            wire.changed_text += ':';
            wire.changed_text += served->latest->value_text(span);
        }
        wire.changed_text += '}';
        wire.removed_text = JsonText::canonical(Json(served->removed));
    } else {
        wire.kind = "full";
        wire.snapshot_text = served->latest->text;
    }
    return wire;
}

}  // namespace qv
