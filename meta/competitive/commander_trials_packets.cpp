// Commander-trial packets: the local seven-day pack, the seal, validity and
// activity, and the configuration a packet yields for play.
#include <cstdlib>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/string_hash.hpp"
#include "core/text_format.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/profile/player_progression.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {

namespace {

// The race of the bot by the packet's offset in its pack.
constexpr std::string_view BOT_RACES[3] = {"orc", "dwarf", "elf"};

// The packet methods below take no clock, so a negative day argument is resolved through the
// system clock.
std::int64_t today() { return PlayerProgression::day_index(SystemClock::instance().unix_seconds()); }

Json refusal(std::string_view reason) { return {{"valid", false}, {"reason", std::string(reason)}}; }

// Turns elements that are not strings into their JSON text, so the signed list holds strings
// alone. A missing list and a value that is not an array both become an empty list.
Json text_list(const Json* list) {
    Json out = Json::array();
    if (list == nullptr || !list->is_array()) return out;
    for (const Json& element : *list) out.push_back(element.is_string() ? element : Json(JsonText::plain(element)));
    return out;
}

}  // namespace

// A variable that is unset and one that is set but empty both fall back to the built-in key. The
// key is part of the signed text, so after a change of key the packets signed before fail
// packet_is_valid.
std::string CommanderTrials::packet_signing_key() {
    const char* configured = std::getenv(PACKET_KEY_ENV);
    return configured != nullptr && *configured != '\0' ? std::string(configured) : std::string(DEFAULT_PACKET_KEY);
}

std::string CommanderTrials::_hash_value(const Json& value) { return Digest::plain_digest(value); }

std::string CommanderTrials::_sha256_text(std::string_view text) { return Digest::sha256_hex(text); }

// Builds and signs one packet per day from the given day, or from today when it is negative. The
// seed comes from profile, day and content version, and the reward nonce from profile and day, so
// building a day again repeats both values.
Json CommanderTrials::local_seven_day_pack(std::string_view account_profile_id, std::int64_t start_day_index) {
    const std::int64_t start = start_day_index < 0 ? today() : start_day_index;
    const std::string profile(account_profile_id);
    Json pack = Json::array();
    Json factions = Json::array();
    for (std::string_view id : ContentCatalog::FREE_RACE_IDS) factions.push_back(std::string(id));
    for (std::int64_t offset = 0; offset < PACKET_LENGTH_DAYS; ++offset) {
        const std::int64_t day = start + offset;
        const std::string seed_text =
            profile + ":" + std::to_string(day) + ":" + std::string(CONTENT_VERSION);
        // Adding 1 moves a remainder of 0 to seed 1, so the seed is not 0.
        const std::int64_t seed = static_cast<std::int64_t>(StringHash::hash(seed_text) % SEED_MODULUS) + 1;
        MatchConfig config = MatchConfig::create(2, seed, 0);
        // The three races repeat through the pack: offset 4 gives 4 % 3 = 1, the dwarf, and offset
        // 3 is back at the orc.
        const std::string bot_race(BOT_RACES[offset % 3]);
        // Slot 0 is the player and slot 1 the bot, on opposing teams. The human race is a starting
        // value that config_for_packet replaces with the chosen faction.
        config.race_assignments = {"human", bot_race};
        config.team_assignments = {0, 1};
        config.bot_slots = {1};
        Json packet = {
            {"schema", PACKET_SCHEMA},
            {"challenge_id", "foundry_daily_duel:" + std::to_string(day)},
            {"active_day_index", day},
            {"expires_day_index", day + 1},
            {"ruleset_version", std::string(RULESET_VERSION)},
            {"content_version", std::string(CONTENT_VERSION)},
            {"content_hash", _sha256_text(CONTENT_VERSION)},
            {"map_id", config.map_id},
            {"spawn_assignment", 0},
            {"simulation_seed", seed},
            {"opponent_snapshot_id", "normal_bot_" + bot_race},
            {"opponent_policy_ids", Json::array({"normal_v1"})},
            {"allowed_player_factions", factions},
            {"scoring_version", std::string(SCORING_VERSION)},
            {"reward_budget", {{"pending_lp_win", PENDING_LP_WIN}}},
            {"reward_nonce", _sha256_text(profile + ":" + std::to_string(day) + ":reward")},
            {"config", config.to_dict()},
            {"signature_kind", "local_mock"},
        };
        // Signed after the other members are in place, because the signature covers them. A new
        // member has to be added above this line.
        packet["server_signature"] = _packet_signature(packet);
        pack.push_back(std::move(packet));
    }
    return pack;
}

// Brings a packet to one form before it is hashed. Values that cannot be converted stay as they
// are and still count in the hash. Signing and checking both pass through here, so a change to
// these steps also changes the signature expected of packets already stored.
Json CommanderTrials::_normalized_packet(const Json& packet) {
    Json out = packet.is_object() ? packet : Json::object();
    for (const char* key : {"schema", "active_day_index", "expires_day_index", "spawn_assignment", "simulation_seed"}) {
        if (const Json* v = Dict::find(out, key)) {
            if (const std::optional<std::int64_t> n = Dict::to_int64(*v)) out[key] = *n;
        }
    }
    if (const Json* config = Dict::find(out, "config"); config != nullptr && config->is_object()) {
        if (const std::optional<MatchConfig> read = MatchConfig::try_from_dict(*config)) {
            const bool had_heroes = config->contains("hero_assignments");
            Json written = read->to_dict();
            // The round trip through MatchConfig can write hero_assignments where the packet had
            // none. Taking it out again keeps the signed text of such a packet unchanged.
            if (!had_heroes) written.erase("hero_assignments");
            out["config"] = std::move(written);
        }
    }
    const Json* budget = Dict::find(out, "reward_budget");
    // A missing budget and one without pending_lp_win hash alike, as 0 LP. A budget of another
    // type is left as it stands.
    if (budget == nullptr || budget->is_object()) {
        Json copy = budget ? *budget : Json::object();
        const Json* win = Dict::find(copy, "pending_lp_win");
        copy["pending_lp_win"] = win ? Dict::to_int64(*win).value_or(0) : 0;
        out["reward_budget"] = std::move(copy);
    }
    out["opponent_policy_ids"] = text_list(Dict::find(out, "opponent_policy_ids"));
    out["allowed_player_factions"] = text_list(Dict::find(out, "allowed_player_factions"));
    return out;
}

// The signature cannot cover itself, so it is removed before hashing. That lets the same method
// produce a signature and recompute it for a check.
std::string CommanderTrials::_packet_signature(const Json& packet) {
    Json normalized = _normalized_packet(packet);
    normalized.erase("server_signature");
    return _sha256_text(JsonText::plain(Json{{"local_mock_key", packet_signing_key()}, {"packet", normalized}}));
}

// The first check that fails gives the reason. Ruleset and content are compared before the
// signature, so a packet from another ruleset reports that mismatch. The day plays no part here;
// packet_is_active adds it.
Json CommanderTrials::packet_is_valid(const Json& packet) {
    if (!packet.is_object()) return refusal("unsupported_packet_schema");
    const Json* schema = Dict::find(packet, "schema");
    if ((schema ? Dict::to_int64(*schema).value_or(0) : 0) != PACKET_SCHEMA) return refusal("unsupported_packet_schema");
    if (Dict::get_string(packet, "ruleset_version") != RULESET_VERSION) return refusal("ruleset_version_mismatch");
    if (Dict::get_string(packet, "content_hash") != _sha256_text(CONTENT_VERSION)) return refusal("content_hash_mismatch");
    if (!Digest::constant_time_equal(Dict::get_string(packet, "server_signature"), _packet_signature(packet))) {
        return refusal("packet_signature_invalid");
    }
    const Json* config = Dict::find(packet, "config");
    if (config == nullptr || !config->is_object()) return refusal("missing_match_config");
    const std::optional<MatchConfig> read = MatchConfig::try_from_dict(*config);
    if (!read) {
        // A configuration without a member the reader requires cannot be played.
        Json answer = refusal("invalid_match_config");
        answer["details"] = Json::array({"match_config_unreadable"});
        return answer;
    }
    const std::vector<std::string> errors = read->validate_content();
    if (!errors.empty()) {
        Json answer = refusal("invalid_match_config");
        answer["details"] = errors;
        return answer;
    }
    return {{"valid", true}, {"reason", ""}};
}

Json CommanderTrials::packet_is_active(const Json& packet, std::int64_t day_index) {
    Json validity = packet_is_valid(packet);
    if (!validity["valid"].get<bool>()) return validity;
    const std::int64_t day = day_index < 0 ? today() : day_index;
    // The window includes its first day and excludes its last. With active day 100 and expiry day
    // 101, day 99 is too early, day 100 is active and day 101 has expired. A missing expiry reads
    // as -1, so such a packet counts as expired.
    if (day < Dict::get_int(packet, "active_day_index", -1)) return refusal("challenge_not_active_yet");
    if (day >= Dict::get_int(packet, "expires_day_index", -1)) return refusal("challenge_expired");
    return {{"valid", true}, {"reason", ""}};
}

// Gives the configuration to play, or nullopt when the packet is invalid, the faction is not on
// its list or the races do not match the player count. The active day is not looked at, so a
// caller who cares must ask packet_is_active.
std::optional<MatchConfig> CommanderTrials::config_for_packet(const Json& packet, std::string_view player_faction) {
    if (!packet_is_valid(packet)["valid"].get<bool>()) return std::nullopt;
    bool allowed = false;
    for (const Json& faction : Dict::get_array(packet, "allowed_player_factions")) {
        allowed = allowed || (faction.is_string() && faction.get_ref<const std::string&>() == player_faction);
    }
    if (!allowed) return std::nullopt;
    std::optional<MatchConfig> config = MatchConfig::try_from_dict(packet["config"]);
    if (!config || static_cast<std::int64_t>(config->race_assignments.size()) != config->player_count) {
        return std::nullopt;
    }
    // Changes the configuration read from the packet, not the packet, whose signature still fits.
    config->race_assignments[0] = std::string(player_faction);
    return config;
}

}  // namespace qv
