#pragma once
// The on-device competitive authority: guest accounts and their identity
// links, the wallet and entitlement ledgers, ranked season profiles and
// results, seasons with recaps and badges, rivals, rival challenges and
// leaderboards. It stands in for the online authority while that is out of
// reach and serves the balance tooling headless (an empty path keeps it in
// memory). Its whole state is one stored document, rewritten after each change.
//
// Records live as dictionaries (they are the stored form, and tools write
// profiles straight into `season_profiles`); the rating and season rules work
// on the typed `SeasonProfile`, and every field is read back through the
// checked readers, so a damaged document never crashes a reader.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "meta/competitive/record_map.hpp"
#include "meta/competitive/season_profile.hpp"
#include "meta/profile/player_progression.hpp"
#include "net/hosts/competitive_backend.hpp"

namespace qv {

class CompetitiveBackendMock final : public CompetitiveBackend {
public:
    // ---- store ----
    static constexpr std::int64_t SCHEMA_VERSION = 6;
    static constexpr std::int64_t OLDEST_SCHEMA = 1;
    static constexpr std::string_view FILE_NAME = "competitive_backend_mock.json";

    // ---- accounts ----
    static constexpr std::size_t DISPLAY_NAME_CHARS = 24;
    static constexpr std::size_t REGION_CHARS = 8;
    static constexpr std::size_t ACCOUNT_ID_RANDOM_BYTES = 12;
    static constexpr std::string_view WALLET_POLICY = "authoritative_target_plus_unique_verified_transactions";

    // ---- ranked rating ----
    static constexpr double DEFAULT_MMR = SeasonProfile::DEFAULT_MMR;
    static constexpr double DEFAULT_UNCERTAINTY = SeasonProfile::DEFAULT_UNCERTAINTY;
    static constexpr double MAX_UNCERTAINTY = 350.0;
    static constexpr double MIN_UNCERTAINTY = 60.0;
    static constexpr double UNCERTAINTY_DECAY = 0.9;
    static constexpr double INACTIVITY_UNCERTAINTY_PER_WEEK = 35.0;
    static constexpr std::int64_t PLACEMENT_MATCH_COUNT = 5;
    static constexpr std::int64_t INACTIVITY_GRACE_DAYS = 14;
    static constexpr double PROVISIONAL_K = 64.0;
    static constexpr double SETTLED_K = 32.0;
    static constexpr std::int64_t MAX_STRENGTH_ADJUSTMENT = 6;
    static constexpr double STRENGTH_ADJUSTMENT_SCALE = -12.0;
    static constexpr double RETURN_BOOST_FACTOR = 0.35;
    static constexpr std::int64_t MIN_RETURN_BOOST = 2;
    static constexpr std::int64_t MAX_RETURN_BOOST = 8;
    static constexpr std::string_view SEASON_ID = PlayerProgression::SEASON_ID;
    static constexpr std::string_view DUEL_MODE_ID = "ranked_duel_v1";
    static constexpr std::string_view DUEL_RATING_POOL = "duel_s0";

    struct Division {
        std::string_view id;
        std::int64_t min_lp;
    };
    static constexpr std::array<Division, 8> DIVISION_THRESHOLDS = {{{"recruit", 0},
                                                                     {"iron", 300},
                                                                     {"bronze", 700},
                                                                     {"silver", 1100},
                                                                     {"gold", 1600},
                                                                     {"diamond", 2150},
                                                                     {"champion", 2750},
                                                                     {"legend", 3400}}};

    // ---- seasons ----
    static constexpr std::int64_t SEASON_RECAP_SCHEMA = 1;
    static constexpr std::int64_t RETURN_BOOST_MATCHES = 5;
    static constexpr std::size_t SOFT_RESET_ANCHOR_ROW = 2;  // bronze
    static constexpr double SOFT_RESET_FACTOR = 0.55;
    static constexpr double MMR_RESET_KEEP = 0.85;
    static constexpr double UNCERTAINTY_RESET_FACTOR = 1.35;
    static constexpr double RESET_UNCERTAINTY_MIN = 120.0;
    static constexpr std::size_t VOID_REASON_CHARS = 160;

    // ---- rivals ----
    static constexpr std::int64_t MAX_FOLLOWED_RIVALS = 10;
    static constexpr double RIVAL_MMR_WINDOW = 400.0;
    static constexpr std::array<std::string_view, 4> RIVAL_REACTIONS = {"good_fight", "rematch", "nice_defense",
                                                                        "that_was_close"};
    static constexpr std::size_t MAX_STORED_REACTIONS = 100;
    static constexpr std::size_t REACTION_INBOX_ROWS = 20;
    static constexpr std::size_t RIVAL_CARD_ROWS = 20;
    static constexpr std::size_t RIVAL_TREND_ROWS = 5;
    static constexpr std::size_t PUBLIC_COSMETIC_ROWS = 3;
    static constexpr std::size_t RIVAL_REF_RANDOM_BYTES = 10;

    // ---- challenges ----
    static constexpr std::int64_t MAX_OPEN_RIVAL_CHALLENGES = 3;
    static constexpr std::int64_t CHALLENGE_LIFETIME_SECONDS = 3 * PlayerProgression::SECONDS_PER_DAY;
    static constexpr std::string_view RIVAL_CHALLENGE_MODE_ID = "rival_duel_v1";
    static constexpr std::int64_t CHALLENGE_WIN_SCORE = 1000000;
    static constexpr std::int64_t CHALLENGE_SEED_MODULUS = 2000000000;
    static constexpr std::size_t CHALLENGE_INBOX_ROWS = 20;

    // ---- boards ----
    static constexpr std::size_t BOARD_ROWS = 100;
    static constexpr std::size_t NEAR_ME_ROWS = 5;
    static constexpr std::size_t NEAR_ME_ROWS_ABOVE = 2;

    // ---- commander-trial receipts ----
    static constexpr std::int64_t TRIAL_CREDITS_PER_WEEK = 3;
    static constexpr std::string_view TRIAL_CREDIT_TOP_DIVISION = "gold";

    explicit CompetitiveBackendMock(std::string path = "", const Clock& clock = SystemClock::instance());
    // The service of the document at `path` (or of "<path>.tmp" when only
    // that is left); a refused document is moved aside and an empty one saved
    // in its place, and one that cannot be moved aside stays untouched while
    // the service runs in memory.
    static CompetitiveBackendMock load_or_create(const std::string& path, const Clock& clock = SystemClock::instance());

    // True when the whole document was written and put in place.
    bool save();
    // The whole stored form, exactly the twenty keys.
    Json document() const;
    const std::string& last_error() const { return _last_error; }
    // Why the stored document was last refused ("" when it was not) and where
    // it was kept ("" when nothing was moved).
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }
    std::int64_t ranked_result_sequence() const { return _ranked_result_sequence; }

    // ---- accounts and ledgers ----
    Json create_guest(const std::string& device_install_id, const std::string& requested_account_id = "");
    Json account_link_preview(const std::string& account_id, const std::string& provider,
                              const std::string& provider_subject) const;
    Json link_account(const std::string& account_id, const std::string& provider, const std::string& provider_subject);
    Json sync_permanent_profile(const std::string& account_id, const Json& profile_snapshot);
    Json update_public_profile(const std::string& account_id, const std::string& display_name,
                               const std::string& faction_id, const std::string& region = "",
                               bool region_opt_in = false);
    Json account_data_export(const std::string& account_id);
    Json delete_account(const std::string& account_id, const std::string& request_id, std::int64_t unix_time = -1);
    Json grant_currency(const std::string& transaction_id, const std::string& account_id,
                        const std::string& currency, std::int64_t delta, const std::string& reason,
                        const std::string& source_receipt_id = "");
    std::int64_t wallet_balance(const std::string& account_id, const std::string& currency) const;
    Json grant_entitlement(const std::string& transaction_id, const std::string& account_id,
                           const std::string& item_id, const std::string& source);
    std::vector<std::string> entitlement_ids(const std::string& account_id) const;
    // A copy of the mode's row, {} for an unknown id.
    static Json mode_definition(const std::string& mode_id);

    // ---- ranked rating ----
    const Json& accounts() const override { return _accounts; }
    Json season_profile(const std::string& account_id, const std::string& mode_id) override;
    Json record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                 const std::vector<std::string>& placements) override;
    Json record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                 const std::vector<std::string>& placements, std::int64_t completed_at_unix,
                                 const Json& participant_metadata = Json::object());
    static std::string division_for_lp(std::int64_t lp);
    // Position in DIVISION_THRESHOLDS; 0 for an id not in it.
    static std::size_t division_index(std::string_view division_id);

    // ---- seasons ----
    Json rollover_season(const std::string& new_season_id, const std::string& action_id,
                         std::int64_t server_unix_time = -1);
    static std::int64_t soft_reset_lp(std::int64_t old_lp);
    Json season_recap_history(const std::string& account_id) const;
    Json equip_season_badge(const std::string& account_id, const std::string& badge_id);
    Json void_latest_ranked_match(const std::string& match_id, const std::string& action_id,
                                  const std::string& reason) override;

    // ---- rivals ----
    Json rival_snapshot(const std::string& account_id, const std::string& mode_id = std::string(DUEL_MODE_ID));
    Json blocked_rival_snapshot(const std::string& account_id,
                                const std::string& mode_id = std::string(DUEL_MODE_ID));
    Json set_rival_state(const std::string& account_id, const std::string& rival_ref, const std::string& field,
                         bool enabled);
    Json send_rival_reaction(const std::string& account_id, const std::string& rival_ref,
                             const std::string& reaction_id, const std::string& request_id);
    Json rival_reaction_inbox(const std::string& account_id) const;

    // ---- rival challenges ----
    Json create_rival_challenge(const std::string& account_id, const std::string& rival_ref,
                                const std::string& request_id, std::int64_t server_unix_time = -1);
    Json begin_rival_challenge(const std::string& account_id, const std::string& challenge_id,
                               std::int64_t server_unix_time = -1);
    Json complete_rival_challenge(const std::string& account_id, const std::string& challenge_id, bool won,
                                  std::int64_t duration_ticks, std::int64_t server_unix_time = -1,
                                  const Json& replay_artifact = Json::object());
    Json share_rival_replay(const std::string& account_id, const std::string& challenge_id);
    Json shared_rival_replay(const std::string& account_id, const std::string& challenge_id) const;
    Json rival_challenge_inbox(const std::string& account_id) const;

    // ---- leaderboards ----
    Json leaderboard(const std::string& mode_id, const std::string& view = "global",
                     const std::string& requester_account_id = "", const std::string& faction_id = "");
    static Json _account_result_export(const std::string& record_id, const Json& result,
                                       const std::string& account_id);

    // ---- commander-trial receipts ----
    // Judges each receipt object of the batch once, against the batch's packet
    // of its trial; one acknowledgement per receipt object, in batch order.
    // A receipt of another account or without its packet is answered but not
    // recorded, so that it can still be judged for its owner later.
    Json ingest_trial_receipts(const std::string& account_id, const Json& receipts, const Json& packets);
    // The replay check of a receipt against its packet: {"accepted", "reason"}.
    using TrialReceiptVerifier = Json (*)(const Json& receipt, const Json& packet);
    // Empty: CommanderTrials::verify_receipt, which replays the trial; tools
    // that judge synthetic receipts put a stand-in of the same answer here.
    TrialReceiptVerifier trial_receipt_verifier = nullptr;

    // Fields the application object and the balance tooling read (and the
    // rank distribution simulator writes profiles into) directly.
    std::string storage_path;
    std::string active_season_id;
    Json season_archive = Json::object();
    // Profile key ("season:pool:account") to season profile, in creation order.
    RecordMap season_profiles;

private:
    // ---- store ----
    bool _load();
    bool _load_from(const std::string& path);
    void _reset();
    void _rebuild_wallet_index();
    void _rebuild_entitlement_index();
    void _merge_account_into(const std::string& source_id, const std::string& target_id);
    std::vector<std::string> _merged_entitlement_ids(const std::string& source_id,
                                                     const std::string& target_id) const;
    static bool _value_contains_account(const Json& value, const std::string& account_id);
    void _delete_social_account(const std::string& account_id);
    void _merge_social_account(const std::string& source_id, const std::string& target_id);
    void _rehome_wallet_transactions(const std::string& source_id, const std::string& target_id);
    std::int64_t _now() const { return _clock->unix_seconds(); }
    bool _is_account(const std::string& account_id) const;
    const Json* _account(const std::string& account_id) const;
    bool _owns(const std::string& account_id, const std::string& item_id) const;
    void _remove_account(const std::string& account_id);

    // ---- rating ----
    std::string _profile_key(const std::string& rating_pool, const std::string& account_id) const;
    Json _new_profile(const std::string& account_id, const std::string& mode_id, const std::string& rating_pool,
                      std::int64_t created_at_unix) const;
    Json& _profile_ref(const std::string& account_id, const std::string& mode_id, const std::string& rating_pool,
                       std::int64_t created_at_unix);
    static SeasonProfile _after_inactivity(const Json& profile, std::int64_t result_time);
    static Json _public_result(const Json& result);
    std::int64_t _encounter_count(const std::string& a, const std::string& b) const;

    // ---- seasons ----
    Json _season_recaps_for(const std::string& season_id, std::int64_t closed_at,
                            const std::vector<RecordMap::Entry>& profiles) const;

    // ---- rivals ----
    void _update_rivals_from_verified_result(const std::vector<std::string>& placements, const std::string& mode_id,
                                             std::int64_t result_time);
    void _ensure_rival_relationship(const std::string& owner_id, const std::string& target_id,
                                    std::int64_t encounter_time);
    Json _rival_card(const std::string& owner_id, const std::string& target_id, const std::string& mode_id,
                     const Json& relationship);
    std::string _resolve_rival_ref(const std::string& owner_id, const std::string& ref) const;
    std::string _relationship_ref(const std::string& owner_id, const std::string& target_id) const;
    bool _relationship_flag(const std::string& owner_id, const std::string& target_id,
                            const std::string& flag) const;
    bool _rival_pair_blocked(const std::string& first_id, const std::string& second_id) const;
    static std::string _pair_key(const std::string& a, const std::string& b);

    // ---- challenges ----
    bool _rival_replay_matches_challenge(const std::string& account_id, const Json& challenge,
                                         const Json& artifact) const;
    static bool _challenge_is_open(const Json& challenge);
    static bool _challenge_has_participant(const Json& challenge, const std::string& account_id);
    static bool _challenge_is_pair(const Json& challenge, const std::string& first_id, const std::string& second_id);
    static std::string _challenge_opponent(const Json& challenge, const std::string& account_id);
    Json _public_rival_challenge(const std::string& account_id, const Json& challenge) const;
    void _cancel_pair_challenges(const std::string& first_id, const std::string& second_id,
                                 const std::string& reason);
    std::string _account_faction(const std::string& account_id) const;

    // ---- commander-trial receipts ----
    // The account's accepted trial record for the trial, {} when none.
    Json _trial_result_for_challenge(const std::string& account_id, const std::string& challenge_id) const;
    // League Points credited to the duel profile for a verified receipt, 0
    // when the division, the week's cap or a zero claim keeps them back.
    std::int64_t _credit_trial_receipt(const std::string& account_id, const Json& receipt, const Json& packet);

    // ---- boards ----
    static bool _leaderboard_before(const Json& a, const Json& b);

    const Clock* _clock;
    Json _accounts = Json::object();
    // Account ids in the order they were added (after a load, the stored key
    // order); boards walk accounts in it.
    std::vector<std::string> _account_order;
    Json _season_rollovers = Json::object();
    Json _season_recaps = Json::object();
    Json _device_guest_index = Json::object();
    Json _provider_link_index = Json::object();
    Json _wallet_ledger = Json::array();
    Json _entitlement_ledger = Json::array();
    RecordMap _match_results;
    Json _encounter_counts = Json::object();
    Json _admin_actions = Json::object();
    Json _rival_relationships = Json::object();
    Json _rival_challenges = Json::object();
    Json _rival_challenge_requests = Json::object();
    Json _rival_reactions = Json::array();
    Json _deletion_receipts = Json::object();
    std::int64_t _ranked_result_sequence = 0;
    std::string _last_error;
    std::string _last_load_error;
    std::string _last_kept_path;
    // Ledger row by transaction id (the later row of two with one id); kept
    // by every writer, rebuilt at load and after a deletion.
    std::unordered_map<std::string, std::size_t> _wallet_index;
    std::unordered_map<std::string, std::size_t> _entitlement_index;
};

}  // namespace qv
