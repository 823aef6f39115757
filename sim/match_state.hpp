#pragma once
// The complete, restorable state of one match: configuration, tick counter,
// generator, id counters, result, the record lists and the event log.
//
// The engine works on the typed records directly; `to_dict` is the one stored
// and hashed form, and `from_dict` the only way back. A restored state is
// checked against the invariants every phase of the engine relies on (record
// i belongs to player i, owners in range, ids unique, lists bounded), so no
// later lookup can index out of range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/barricade_state.hpp"
#include "sim/event_log_text.hpp"
#include "sim/hashed_record_texts.hpp"
#include "sim/base_state.hpp"
#include "sim/match_config.hpp"
#include "sim/player_state.hpp"
#include "sim/sim_rng.hpp"
#include "sim/spruckery_state.hpp"
#include "sim/trader_state.hpp"
#include "sim/unit_state.hpp"
#include "sim/upgrades.hpp"

namespace qv {

class MatchState {
public:
    static constexpr std::int64_t SCHEMA_VERSION = 8;
    static constexpr std::int64_t CONSOLIDATED_UPGRADE_SCHEMA_VERSION = 6;
    static constexpr std::int64_t MOBILE_CAP_SCHEMA_VERSION = 7;
    // The oldest stored form: a dictionary without a "schema" key.
    static constexpr std::int64_t FIRST_SCHEMA_VERSION = 1;

    // ---- older stored forms (restore only) ----
    // Below schema 6 two shield tracks ("shield", "shield_ranged") and four
    // damage tracks existed; each folds into one present track.
    static constexpr std::int64_t LEGACY_SHIELD_MAX_TIER = 20;
    static constexpr std::int64_t LEGACY_SHIELD_LUMBER_START = 20;
    static constexpr std::int64_t LEGACY_SHIELD_LUMBER_STEP = 20;
    static constexpr std::array<std::int64_t, 5> LEGACY_SHIELD_REPLACEMENT_LUMBER_COSTS = {25, 60, 105, 160, 225};
    static constexpr std::int64_t LEGACY_DAMAGE_REPLACEMENT_WEAPON_MAX_TIER = 10;
    static constexpr std::int64_t LEGACY_DAMAGE_REPLACEMENT_WEAPON_LUMBER_START = 15;
    static constexpr std::int64_t LEGACY_DAMAGE_REPLACEMENT_WEAPON_LUMBER_STEP = 15;
    static constexpr std::array<std::string_view, 4> LEGACY_DAMAGE_UPGRADE_IDS = {"weapon", "weapon_ranged", "bow",
                                                                                  "arrows"};
    static constexpr std::array<std::string_view, 3> RETIRED_DAMAGE_UPGRADE_IDS = {"weapon_ranged", "bow", "arrows"};
    static constexpr std::array<std::string_view, 9> LEGACY_HERO_FREE_UPGRADE_ROTATION_V5 = {
        "weapon", "armor", "helm", "shield", "wings", "weapon_ranged", "shield_ranged", "spawn_rate", "food_cap"};
    // Schema 6 allowed higher tiers at other prices; schema 7 cut these ids
    // to the catalog maxima. Caps in the order of the ids.
    static constexpr std::array<std::string_view, 13> MOBILE_COMPRESSED_UPGRADE_IDS = {
        "weapon",    "helm",    "armor",      "wings",    "poison",       "evasion",     "stun",
        "pulverize", "reflect", "spawn_rate", "food_cap", "wall_fortify", "tower_guard"};
    static constexpr std::array<std::int64_t, 13> SCHEMA6_ACTIVE_UPGRADE_CAPS = {40, 25, 1000, 8, 5,    5, 5,
                                                                                  5,  5,  12,   1000, 8, 6};
    // Hit-point maxima of schema 6 (the race and archetype flats live with the step).
    static constexpr std::int64_t SCHEMA6_UNIT_BASE_HP = 50;
    static constexpr std::int64_t SCHEMA6_HERO_BASE_HP = 260;
    static constexpr std::int64_t SCHEMA6_SUPER_BASE_HP = 600;
    static constexpr std::int64_t SCHEMA6_HP_PER_ARMOR_TIER = 5;
    static constexpr std::int64_t SCHEMA6_TOWER_BASE_HP = 250;
    static constexpr std::int64_t SCHEMA6_TOWER_HP_PER_FORTIFY_TIER = 75;

    // Bounds a stored state must keep. Far above anything a match reaches
    // (a dozen players field a few hundred units), low enough that a hostile
    // dictionary cannot make a later phase allocate or overflow.
    static constexpr std::int64_t MAX_PLAYERS = MatchConfig::MAX_STORED_PLAYERS;
    static constexpr std::size_t MAX_UNITS = 4096;
    // Every player holds at most one barricade per gate slot and one tower per tower slot.
    static constexpr std::size_t MAX_STRUCTURES_PER_PLAYER =
        static_cast<std::size_t>(Balance::BARRICADE_SLOTS + Balance::TOWER_SLOTS);
    static constexpr std::size_t MAX_TRADERS = 16;
    // Stored integers must survive a pass through JSON text as a 64-bit real.
    static constexpr std::int64_t MAX_STORED_INTEGER = (std::int64_t{1} << 53) - 1;
    // Counters that grow during play (the tick, the id counters, resources)
    // end the match once one reaches this: half the stored range, 14 million
    // years of ticks, and the other half is far more than one tick can add.
    // A running state at the limit has no headroom left and is not restored.
    static constexpr std::int64_t COUNTER_LIMIT = std::int64_t{1} << 52;
    // Positions stay small enough that squared distances of any two never overflow.
    static constexpr std::int64_t MAX_ABS_POSITION_MU = std::int64_t{1} << 29;
    // Gates of a plot and spokes of a plot detour.
    static constexpr std::int64_t PLOT_GATE_COUNT = 4;
    static constexpr std::int64_t PLOT_DETOUR_SPOKE_COUNT = 8;

    MatchConfig config;
    std::int64_t tick = 0;
    std::vector<PlayerState> players;
    std::vector<BaseState> bases;
    std::vector<SpruckeryState> spruckeries;
    std::vector<TraderState> traders;
    std::vector<UnitState> units;
    std::vector<BarricadeState> barricades;
    SimRng rng{1};
    std::int64_t next_unit_id = 1;
    std::int64_t next_barricade_id = 1;
    bool over = false;
    std::int64_t winner = -1;
    std::int64_t winner_team = -1;
    std::vector<std::string> events;

    // ---- queries (never change the state; ids out of range answer none, 0, false or -1) ----
    const PlayerState* get_player(std::int64_t player_id) const {
        return _in_range(player_id, players.size()) ? &players[static_cast<std::size_t>(player_id)] : nullptr;
    }
    PlayerState* get_player(std::int64_t player_id) {
        return _in_range(player_id, players.size()) ? &players[static_cast<std::size_t>(player_id)] : nullptr;
    }
    const BaseState* get_base(std::int64_t player_id) const {
        return _in_range(player_id, bases.size()) ? &bases[static_cast<std::size_t>(player_id)] : nullptr;
    }
    BaseState* get_base(std::int64_t player_id) {
        return _in_range(player_id, bases.size()) ? &bases[static_cast<std::size_t>(player_id)] : nullptr;
    }
    const SpruckeryState* get_spruckery(std::int64_t player_id) const {
        return _in_range(player_id, spruckeries.size()) ? &spruckeries[static_cast<std::size_t>(player_id)]
                                                         : nullptr;
    }
    SpruckeryState* get_spruckery(std::int64_t player_id) {
        return _in_range(player_id, spruckeries.size()) ? &spruckeries[static_cast<std::size_t>(player_id)]
                                                         : nullptr;
    }

    // Live units of the owner that are neither hero nor super.
    std::int64_t food_used(std::int64_t player_id) const;
    // Whether a record of that kind, owner and slot exists, whatever its hp.
    bool barricade_slot_taken(std::int64_t player_id, std::int64_t slot) const;
    bool tower_slot_taken(std::int64_t player_id, std::int64_t slot) const;
    // Lowest untaken slot, -1 when all are taken.
    std::int64_t free_barricade_slot(std::int64_t player_id) const;
    std::int64_t free_tower_slot(std::int64_t player_id) const;
    // Barricades (not towers) of the owner, whatever their hp.
    std::int64_t barricade_count(std::int64_t player_id) const;
    bool base_protected(std::int64_t player_id) const { return barricade_count(player_id) >= Balance::BARRICADE_SLOTS; }

    // The configured team, or the id itself outside the team list.
    std::int64_t team_for_player(std::int64_t player_id) const {
        const auto& teams = config.team_assignments;
        return _in_range(player_id, teams.size()) ? static_cast<std::int64_t>(teams[static_cast<std::size_t>(player_id)])
                                                  : player_id;
    }
    bool same_team(std::int64_t a, std::int64_t b) const {
        return a >= 0 && b >= 0 && team_for_player(a) == team_for_player(b);
    }
    bool is_hostile(std::int64_t a, std::int64_t b) const {
        return a >= 0 && b >= 0 && team_for_player(a) != team_for_player(b);
    }
    // Distinct teams of the players still alive, ascending.
    std::vector<std::int64_t> alive_team_ids() const;

    // ---- event log ----
    // Appends "t<tick> <text>". The log is append-only: entries already
    // written never change (the state hash keeps their text).
    void log_event(std::string_view text);

    // ---- stored form ----
    // The schema 8 dictionary (16 keys).
    Json to_dict() const;
    // A restored state, or nullopt when the dictionary cannot be restored:
    // a required key missing or of the wrong kind, a record that cannot be
    // read, a schema outside 1 .. 8, or a broken invariant. States of schemas
    // 1 to 7 are converted to today's upgrades, prices and hit points on the
    // way in. When `error` is given it receives the first reason as an error id.
    static std::optional<MatchState> from_dict(const Json& dict, std::string* error = nullptr);
    // SHA-256 of the plain (sorted-key) JSON text of `to_dict`. Written
    // without the dictionary's log: the log's text is kept as it grows, so
    // the cost does not grow with the match's age beyond the digest pass.
    std::string state_hash() const;
    // The text `state_hash` digests, all but its event list, appended to
    // `out`; answers the offset in `out` where the list goes (after
    // `"events":`). The list is "[" + the log's entries as JSON strings
    // joined by "," + "]". The one place the hashed order is kept.
    // `config_text`, when given, is the plain text of `config.to_dict()`
    // written earlier: a caller hashing many states of one match writes it once.
    // `kept`, when given, holds the structure records' texts of the last
    // state written with it and takes this state's (the same text either way).
    std::size_t write_hashed_text(std::string& out, std::string_view config_text = {},
                                  HashedRecordTexts* kept = nullptr) const;
    // The log's kept list text, which may cover fewer entries than `events`.
    const EventLogText& event_log_text() const { return _event_text; }

    // Whether a growing counter has reached COUNTER_LIMIT.
    bool counters_at_limit() const;
    // Ends a running match without a winner when a counter has reached its
    // limit, logging "match_over winner=-1 reason=counter_limit"; whether it did.
    bool end_at_counter_limit();

    // Error ids of every broken invariant; empty for a sound state.
    std::vector<std::string> invariant_errors() const;

private:
    static bool _in_range(std::int64_t index, std::size_t size) {
        return index >= 0 && static_cast<std::uint64_t>(index) < size;
    }
    // The stored form's fields in ascending key order, into a dictionary or
    // as plain text; `put_events(out)` writes "events" at its place.
    template <class Fields, class PutConfig, class PutEvents>
    void _write_fields(Fields& out, PutConfig put_config, PutEvents put_events) const;

    // Bit s set when the owner has a record of the kind in slot s (0..3).
    unsigned _slot_mask(std::int64_t player_id, std::string_view kind) const;

    static std::optional<MatchState> _restore(const Json& dict, std::string& error);
    // Whether the saved schema is one this build knows how to restore.
    static bool _schema_restorable(std::int64_t saved_schema);

    // ---- restore steps of older schemas and of every schema, called by the
    // restore at their fixed points; see match_state_migrations.cpp ----
    void _migrate_legacy_shield_progression();
    void _migrate_legacy_damage_progression();
    void _migrate_mobile_upgrade_caps_from_schema6();
    void _migrate_legacy_hero_upgrade_cursors();
    void _normalize_active_upgrade_tiers();
    void _backfill_spruckeries_from_bases();
    void _backfill_trader();
    void _backfill_legacy_poison_ownership();
    void _normalize_live_hp_after_mobile_cap_migration();
    void _clamp_live_hp_to_current_maxima();

    // What the event log shows a player paid for a set of upgrade ids.
    struct EventProvenance {
        bool complete = false;
        UpgradeCost paid_investment;
    };
    // One id a provenance reader looks at: the tier the log must account for,
    // the highest tier the log may show, and the old price of each tier.
    struct ProvenanceTrack {
        std::string_view upgrade_id;
        std::int64_t expected_tier = 0;
        std::int64_t cap = 0;
        UpgradeCost (*cost)(std::string_view upgrade_id, std::int64_t tier) = nullptr;
    };
    EventProvenance _legacy_shield_event_provenance(std::int64_t player_id, std::int64_t shield_tier,
                                                    std::int64_t shield_ranged_tier, std::int64_t nominal);
    EventProvenance _legacy_damage_event_provenance(std::int64_t player_id,
                                                    std::span<const std::int64_t, 4> clamped_tiers,
                                                    std::int64_t nominal);
    EventProvenance _schema6_upgrade_event_provenance(std::int64_t player_id, std::string_view upgrade_id,
                                                      std::int64_t schema6_tier, UpgradeCost nominal);
    EventProvenance _read_event_provenance(std::int64_t player_id, std::span<const ProvenanceTrack> tracks,
                                           UpgradeCost nominal);
    static bool _event_tier_sequence_complete(std::span<const ProvenanceTrack> tracks,
                                              std::span<const std::int64_t> last_tiers);
    // The value of " <name>=" up to the next space or the end; empty when absent.
    static std::string_view _event_string_field(std::string_view event, std::string_view name);
    // The same read as a signed decimal integer; -1 when it is not one.
    static std::int64_t _event_int_field(std::string_view event, std::string_view name);
    // Indices of the events that may be upgrade purchases or hero grants of
    // the player, found once per restore so the readers need not scan the whole log.
    const std::vector<std::size_t>& _upgrade_event_indices(std::int64_t player_id);

    // Old and new prices (gold and lumber; costs are of tier t + 1 from t).
    static std::int64_t _legacy_shield_lumber_investment(std::int64_t tier);
    static std::int64_t _legacy_damage_max_tier(std::string_view upgrade_id);
    static std::int64_t _legacy_damage_lumber_cost(std::string_view upgrade_id, std::int64_t tier);
    static std::int64_t _legacy_damage_lumber_investment(std::string_view upgrade_id, std::int64_t tier);
    static UpgradeCost _schema6_upgrade_cost(std::string_view upgrade_id, std::int64_t tier);
    static UpgradeCost _schema7_upgrade_cost(std::string_view upgrade_id, std::int64_t tier);
    static UpgradeCost _schema6_upgrade_investment(std::string_view upgrade_id, std::int64_t tier);
    static UpgradeCost _schema7_replacement_investment(std::string_view upgrade_id, std::int64_t tier);
    static std::int64_t _mobile_tier_from_schema6(std::string_view upgrade_id, std::int64_t schema6_tier);
    // What comes back of `paid` once the replacement has been paid, first
    // from the value that came free and then from what was paid.
    static std::int64_t _replacement_refund(std::int64_t nominal, std::int64_t replacement, std::int64_t paid);
    static void _add_resource(std::int64_t& held, std::int64_t amount);

    // Hit-point maxima before and after the mobile caps.
    std::int64_t _schema6_source_unit_max_hp(const UnitState& unit, std::int64_t armor_tier) const;
    static std::int64_t _schema6_source_tower_max_hp(std::int64_t wall_fortify_tier);
    std::int64_t _present_unit_max_hp(const UnitState& unit, const PlayerState& owner) const;
    static std::int64_t _ratio_preserved_hp(std::int64_t hp, std::int64_t old_max, std::int64_t new_max);

    // A player's schema-6 "armor" and "wall_fortify" tiers as they were before
    // the mobile-cap conversion; filled by it, read and emptied by the hp rescale.
    struct Schema6SourceTiers {
        std::int64_t armor = 0;
        std::int64_t wall_fortify = 0;
    };
    // Scratch of one restore, empty outside it.
    struct RestoreScratch {
        std::map<std::int64_t, Schema6SourceTiers> schema6_source_tiers;
        std::map<std::int64_t, std::vector<std::size_t>> upgrade_events_by_player;
        bool upgrade_events_indexed = false;
    };
    RestoreScratch _restore_scratch;
    // The JSON text of `events`, kept by `log_event` and the restore.
    EventLogText _event_text;

    friend struct MatchStateMigrationsTestAccess;
};

}  // namespace qv
