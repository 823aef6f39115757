#pragma once
// The complete, restorable state of one match: configuration, tick counter,
// generator, id counters, result, the record lists and the event log.
//
// The engine works on the typed records directly; `to_dict` is the one stored
// and hashed form, and `from_dict` the only way back. A restored state is
// checked against the invariants every phase of the engine relies on (record
// i belongs to player i, owners in range, ids unique, lists bounded), so no
// later lookup can index out of range.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/barricade_state.hpp"
#include "sim/base_state.hpp"
#include "sim/match_config.hpp"
#include "sim/player_state.hpp"
#include "sim/sim_rng.hpp"
#include "sim/spruckery_state.hpp"
#include "sim/trader_state.hpp"
#include "sim/unit_state.hpp"

namespace qv {

class MatchState {
public:
    static constexpr std::int64_t SCHEMA_VERSION = 8;
    static constexpr std::int64_t CONSOLIDATED_UPGRADE_SCHEMA_VERSION = 6;
    static constexpr std::int64_t MOBILE_CAP_SCHEMA_VERSION = 7;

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
    // Appends "t<tick> <text>".
    void log_event(std::string_view text);

    // ---- stored form ----
    // The schema 8 dictionary (16 keys).
    Json to_dict() const;
    // A restored state, or nullopt when the dictionary cannot be restored:
    // a required key missing or of the wrong kind, a record that cannot be
    // read, a schema this build cannot restore, or a broken invariant. When
    // `error` is given it receives the first reason as an error id.
    static std::optional<MatchState> from_dict(const Json& dict, std::string* error = nullptr);
    // SHA-256 of the plain (sorted-key) JSON text of `to_dict`.
    std::string state_hash() const;

    // Error ids of every broken invariant; empty for a sound state.
    std::vector<std::string> invariant_errors() const;

private:
    static bool _in_range(std::int64_t index, std::size_t size) {
        return index >= 0 && static_cast<std::uint64_t>(index) < size;
    }
    // Bit s set when the owner has a record of the kind in slot s (0..3).
    unsigned _slot_mask(std::int64_t player_id, std::string_view kind) const;

    static std::optional<MatchState> _restore(const Json& dict, std::string& error);
    // Whether this build holds every restore step the saved schema needs.
    static bool _schema_restorable(std::int64_t saved_schema);

    // ---- restore steps of older schemas and of every schema, called by the
    // restore at their fixed points; see match_state.cpp ----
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
};

}  // namespace qv
