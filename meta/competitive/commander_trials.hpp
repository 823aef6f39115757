#pragma once
// Commander trials: daily one-against-one duels against a bot on a sealed,
// seeded setup. A packet names the day, the rules and content versions, the
// whole match configuration, the opponent, the allowed factions and the reward
// budget, sealed by a keyed digest; a receipt is the claim of one played trial
// (the player's accepted commands with their ticks, digests, result, duel score
// and claimed rewards), which an authority accepts only after re-simulating the
// packet's match and finding the same end. An instance is the device's ledger
// of one profile: cached packets and every receipt with its judgement.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "sim/match_config.hpp"

namespace qv {

class LocalMatchHost;
class MatchState;

class CommanderTrials {
public:
    // ---- packets ----
    static constexpr std::int64_t PACKET_SCHEMA = 1;
    static constexpr std::string_view RULESET_VERSION = "2026.07.1";
    static constexpr std::string_view CONTENT_VERSION = "season_zero_foundry_v1";
    static constexpr std::string_view SCORING_VERSION = "duel_v1";
    static constexpr std::int64_t PACKET_LENGTH_DAYS = 7;
    static constexpr std::int64_t PENDING_LP_WIN = 8;
    static constexpr std::int64_t SEED_MODULUS = 2000000000;

    // The setting that carries the trial-packet signing key, and the key as
    // shipped. Every signer and checker reads `packet_signing_key()`.
    static constexpr const char* PACKET_KEY_ENV = "QUORV_VELKANE_TRIAL_PACKET_KEY";
    static constexpr std::string_view DEFAULT_PACKET_KEY = "foundry_trial_key";
    static std::string packet_signing_key();

    // Seven packets for the profile from `start_day_index` (today when negative).
    static Json local_seven_day_pack(std::string_view account_profile_id, std::int64_t start_day_index = -1);
    static Json packet_is_valid(const Json& packet);
    static Json packet_is_active(const Json& packet, std::int64_t day_index = -1);
    // The configuration to play with the faction in slot 0, or none.
    static std::optional<MatchConfig> config_for_packet(const Json& packet, std::string_view player_faction);

    static Json _normalized_packet(const Json& packet);
    static std::string _packet_signature(const Json& packet);
    static std::string _hash_value(const Json& value);
    static std::string _sha256_text(std::string_view text);

    // ---- receipts ----
    static constexpr std::int64_t RECEIPT_SCHEMA = 1;
    static constexpr std::int64_t MAX_COMMANDS_PER_TICK = 16;
    static constexpr std::int64_t MAX_REPLAY_TICKS = 72000;

    // A receipt of the host's finished trial, or {"error": code}. Call it once
    // the host has published its last tick (after `match_ended` or `shutdown`).
    static Json build_receipt(const Json& packet, const LocalMatchHost* host, std::string_view account_profile_id,
                              const Clock& clock = SystemClock::instance());
    static Json score_duel_state(const MatchState* state, std::int64_t human_player_id = 0);
    static Json verify_receipt(const Json& receipt, const Json& packet);
    // The re-simulation; on completion the answer's "state" is held in
    // `final_state` when one is given (a state does not fit a dictionary).
    static Json replay_packet(const Json& packet, const Json& command_stream, std::int64_t duration_ticks,
                              std::shared_ptr<MatchState>* final_state = nullptr);
    static std::string state_hash(const MatchState& state);

    static std::string _pre_hero_state_hash(const MatchState& state);
    static Json _validate_command_stream(const Json& stream, std::int64_t duration_ticks);
    static std::string _hash_command_stream(const Json& stream);
    static Json _normalized_command_stream(const Json& stream);
    static Json _normalized_command_data(const Json& command);

    // ---- the ledger ----
    static constexpr std::int64_t LEDGER_SCHEMA = 1;
    static constexpr std::size_t MAX_CACHED_PACKETS = 28;

    std::string storage_path;
    std::string profile_id;
    std::string last_error;
    // Why the stored ledger was refused at load ("" when it was not) and where
    // it was kept ("" when nothing was moved).
    std::string last_load_error;
    std::string last_kept_path;

    CommanderTrials(std::string path, std::string account_profile_id, const Clock& clock = SystemClock::instance());
    // The profile id of the readable ledger at `path`, or "".
    static std::string stored_profile_id(const std::string& path);
    static std::unique_ptr<CommanderTrials> load_or_create(const std::string& path,
                                                           const std::string& account_profile_id,
                                                           const Clock& clock = SystemClock::instance());

    const std::vector<Json>& receipts() const { return _receipts; }
    const std::vector<Json>& cached_packets() const { return _cached_packets; }

    Json cache_packets(const Json& packets);
    Json packet_for_challenge(std::string_view challenge_id) const;
    Json append_receipt(const Json& receipt);
    Json apply_acknowledgement(const Json& acknowledgement);
    Json reconcile_receipt(std::string_view receipt_id, const Json& packet);
    Json replay_receipt(std::string_view receipt_id) const;
    Json best_receipt() const;
    Json snapshot() const;
    std::int64_t pending_lp_total() const;
    std::int64_t verified_lp_total() const;
    bool save();

private:
    bool _load();
    Json* _find_receipt(std::string_view receipt_id);
    const Json* _find_receipt(std::string_view receipt_id) const;

    const Clock& _clock;
    // Receipts in arrival order; the index maps a trimmed id to its position.
    std::vector<Json> _receipts;
    std::map<std::string, std::size_t> _receipt_index;
    std::vector<Json> _cached_packets;
};

}  // namespace qv
