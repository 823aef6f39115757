#pragma once
// Invariant checks over a match state after a tick, each breach reported as
// an anomaly row. Reports only: the audit never changes the state. The memory
// its movement detectors carry from tick to tick lives in a Tracker that the
// caller keeps for one match and hands in on every tick.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/match_state.hpp"

namespace qv {

class SimMatchAudit {
public:
    static constexpr std::int64_t STUCK_TICKS = 100;
    static constexpr std::int64_t AUTONOMOUS_STALL_TICKS = 240;
    static constexpr std::int64_t MOVEMENT_JITTER_WINDOW_TICKS = 30;
    static constexpr std::int64_t MOVEMENT_JITTER_MIN_STOPS = 10;
    static constexpr std::int64_t MOVEMENT_JITTER_MIN_MOVES = 6;
    static constexpr std::int64_t MOVEMENT_JITTER_MIN_TRANSITIONS = 6;
    static constexpr std::int64_t STUCK_ORDER_TOLERANCE_MU = 500;

    static constexpr std::string_view KIND_DUPLICATE_LIVE_UNIT_ID = "duplicate_live_unit_id";
    static constexpr std::string_view KIND_UNIT_OWNER_INVALID = "unit_owner_invalid";
    static constexpr std::string_view KIND_UNIT_OUT_OF_BOUNDS = "unit_out_of_bounds";
    static constexpr std::string_view KIND_UNIT_STUCK = "unit_stuck";
    static constexpr std::string_view KIND_AUTONOMOUS_UNIT_STALLED = "autonomous_unit_stalled";
    static constexpr std::string_view KIND_UNIT_MOVEMENT_JITTER = "unit_movement_jitter";
    static constexpr std::string_view KIND_NEGATIVE_RESOURCES = "negative_resources";
    static constexpr std::string_view KIND_DUPLICATE_BARRICADE_ID = "duplicate_barricade_id";
    static constexpr std::string_view KIND_STRUCTURE_OWNER_INVALID = "structure_owner_invalid";
    static constexpr std::string_view KIND_NEGATIVE_STRUCTURE_HP = "negative_structure_hp";
    static constexpr std::string_view KIND_STRUCTURE_OUT_OF_BOUNDS = "structure_out_of_bounds";
    static constexpr std::string_view KIND_MATCH_WINNER_INVALID = "match_winner_invalid";

    struct StuckEntry {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t since = 0;
        bool reported = false;
    };
    struct StallEntry {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t attack_anim_seq = 0;
        std::int64_t since = 0;
        bool reported = false;
    };
    struct JitterEntry {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t attack_anim_seq = 0;
        // The last `sample_count` samples, newest in bit 0: 1 moved, 0 stood.
        std::uint32_t samples = 0;
        std::int64_t sample_count = 0;
        bool reported = false;
    };

private:
    // Walks the tracker's slots alongside the unit list (defined in the source).
    struct TrackerWalk;

public:
    // The detectors' memory for one match, keyed by unit id. Its dictionary
    // form keys the stuck entries by the unit id, the stall entries by
    // "auto:<id>" and the jitter entries by "motion:<id>".
    class Tracker {
    public:
        bool empty() const { return _slots.empty(); }
        void set_stuck(std::int64_t unit_id, const StuckEntry& entry);
        void set_stall(std::int64_t unit_id, const StallEntry& entry);
        void set_jitter(std::int64_t unit_id, const JitterEntry& entry);
        Json to_dict() const;
        // Entries that cannot be read are left out.
        static Tracker from_dict(const Json& dict);

    private:
        friend class SimMatchAudit;
        friend struct SimMatchAudit::TrackerWalk;
        // The three detectors' entries of one unit id; a slot holds at least
        // one of them between calls. What a usual army unit's call reads and
        // writes lies next to the id: the flags, then the stall entry, which
        // every such unit has, then the jitter entry, which only one without
        // a target steps; the stuck entry, for units under orders, comes last.
        struct Slot {
            static constexpr std::uint32_t HAS_STUCK = 1;
            static constexpr std::uint32_t HAS_STALL = 2;
            static constexpr std::uint32_t HAS_JITTER = 4;
            static constexpr std::uint32_t HOLDS = HAS_STUCK | HAS_STALL | HAS_JITTER;
            static constexpr std::uint32_t STUCK_REPORTED = 8;
            static constexpr std::uint32_t STALL_REPORTED = 16;
            static constexpr std::uint32_t JITTER_REPORTED = 32;
            // Marks, during a call, a slot that no live unit has met yet; never left set between calls.
            static constexpr std::uint32_t UNMET = 64;

            std::int64_t id = 0;
            // Not a byte: a byte's stores may alias anything, which would make
            // the compiler read the unit's fields again after each of them.
            std::uint32_t flags = 0;
            std::uint32_t samples = 0;
            std::int64_t stall_x = 0;
            std::int64_t stall_y = 0;
            std::int64_t stall_attack_anim_seq = 0;
            std::int64_t stall_since = 0;
            std::int64_t jitter_x = 0;
            std::int64_t jitter_y = 0;
            std::int64_t jitter_attack_anim_seq = 0;
            std::int64_t sample_count = 0;
            std::int64_t stuck_x = 0;
            std::int64_t stuck_y = 0;
            std::int64_t stuck_since = 0;
        };
        Slot& _slot(std::int64_t unit_id);

        std::vector<Slot> _slots;  // rising unit ids
    };

    using Rows = Json::array_t;
    // The anomaly rows of this tick, in check order; empty for a missing state.
    static Json audit_tick(const MatchState* state, std::int64_t map_width_mu, std::int64_t map_height_mu,
                           Tracker& tracker);
    // The same rows appended to `rows`, which a caller auditing every tick
    // keeps from tick to tick; answers how many were appended. `live_units`,
    // when given, receives the count of units above 0 hit points, which the
    // unit pass meets anyway.
    static std::size_t append_tick_rows(const MatchState* state, std::int64_t map_width_mu,
                                        std::int64_t map_height_mu, Tracker& tracker, Rows& rows,
                                        std::int64_t* live_units = nullptr);

private:
    static bool _order_reached(const UnitState& unit);
    // Runs the three movement detectors on one live unit, each on the unit's
    // slot while it watches the unit. `RISING`: every live id so far rose.
    template <bool RISING>
    static void _watch_unit(const UnitState& unit, std::int64_t tick, TrackerWalk& walk, Rows& rows);
    // Each detector steps its entry of the slot and answers the slot's flags
    // as they are after it, from `flags` as they were.
    static std::uint32_t _detect_stuck(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                       std::uint32_t flags, Rows& rows);
    static std::uint32_t _detect_stall(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                       std::uint32_t flags, Rows& rows);
    static std::uint32_t _detect_jitter(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                        std::uint32_t flags, Rows& rows);
    // The unit pass from `from`, the first live unit whose id did not rise
    // on, to the end: the way that takes units in any order (out of line,
    // as the simulation's lists always rise). `unmet` and `emptied` say what
    // the pass found so far.
    // Answers the live units it met.
    [[gnu::noinline, gnu::cold]] static std::int64_t _watch_units_in_any_order(const MatchState& state,
                                                                               const UnitState* from, std::int64_t width,
                                                                               std::int64_t height, Tracker& tracker,
                                                                               bool unmet, bool emptied, Rows& rows);
    static void _audit_structures(const MatchState& state, std::int64_t width, std::int64_t height, Rows& rows);
};

}  // namespace qv
