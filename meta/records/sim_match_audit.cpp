#include "meta/records/sim_match_audit.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "core/text_format.hpp"

namespace qv {
namespace {

using Rows = SimMatchAudit::Rows;
using Int = long long;  // the printf width of every detail figure

constexpr std::string_view STALL_PREFIX = "auto:";
constexpr std::string_view JITTER_PREFIX = "motion:";

Json row(const MatchState& state, std::string_view kind, std::int64_t player_id, std::string detail) {
    return {{"tick", state.tick}, {"kind", kind}, {"player_id", player_id}, {"detail", std::move(detail)}};
}

Json unit_row(const MatchState& state, std::string_view kind, const UnitState& unit, std::string detail) {
    Json r = row(state, kind, unit.owner_id, std::move(detail));
    r["unit_id"] = unit.id;
    return r;
}

// x < 0 || y < 0 || x > width || y > height, as two unsigned tests against
// limits taken once for a whole pass: a negative figure is above any size as
// an unsigned one, and a negative size, which leaves every point outside,
// gives limits that every figure reaches.
class MapBounds {
public:
    MapBounds(std::int64_t width, std::int64_t height)
        : _x_limit(width < 0 || height < 0 ? 0 : static_cast<std::uint64_t>(width) + 1),
          _y_limit(width < 0 || height < 0 ? 0 : static_cast<std::uint64_t>(height) + 1) {}
    bool outside(std::int64_t x, std::int64_t y) const {
        return outside_unsigned(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
    }
    bool outside_unsigned(std::uint64_t x, std::uint64_t y) const { return (x >= _x_limit) | (y >= _y_limit); }

private:
    std::uint64_t _x_limit;
    std::uint64_t _y_limit;
};

// owner < 0 || owner >= player_count, without a branch.
bool off_roster(std::int64_t owner, std::int64_t player_count) {
    return static_cast<std::uint64_t>(owner) >= static_cast<std::uint64_t>(player_count);
}

// Whether any structure of a list breaches: the highest owner and position
// as unsigned figures (so that a negative one is above every bound) and the
// or of the health figures answer for the whole list, as a record off the
// roster, out of the map or below zero health makes the highest figure
// reach its bound or the or negative. A few instructions a record, with no
// test until the end.
class StructureFold {
public:
    void add(std::int64_t owner, std::int64_t hp, std::int64_t x, std::int64_t y) {
        _owner_max = std::max(_owner_max, static_cast<std::uint64_t>(owner));
        _x_max = std::max(_x_max, static_cast<std::uint64_t>(x));
        _y_max = std::max(_y_max, static_cast<std::uint64_t>(y));
        _hp_bits |= hp;
    }
    // True for an empty list only when the roster is empty (a pass over
    // nothing then finds nothing).
    bool any_breach(std::int64_t player_count, const MapBounds& bounds) const {
        return (_owner_max >= static_cast<std::uint64_t>(player_count)) | (_hp_bits < 0) |
               bounds.outside_unsigned(_x_max, _y_max);
    }

private:
    std::uint64_t _owner_max = 0;
    std::uint64_t _x_max = 0;
    std::uint64_t _y_max = 0;
    std::int64_t _hp_bits = 0;
};

constexpr std::uint32_t window_mask(std::int64_t count) {
    return count >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << count) - 1u);
}

// Ticks from `since` to `tick`, as the two's complement difference (an entry
// read from a file may hold any figure).
std::int64_t ticks_since(std::int64_t tick, std::int64_t since) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(tick) - static_cast<std::uint64_t>(since));
}

// Set bits of a window, in a few instructions: built for any x86-64, the
// standard count is a library call, and a jittering window takes two.
std::int64_t bit_count(std::uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<std::int64_t>((x * 0x01010101u) >> 24);
}

// The unit id of a tracker key: the key itself, or the number after a
// detector prefix; nullopt for any other key.
std::optional<std::int64_t> key_unit_id(const std::string& key, std::string_view prefix) {
    if (key.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::size_t start = digits[0] == '-' ? 1 : 0;
    if (start == digits.size()) return std::nullopt;
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    }
    return std::stoll(digits);
}

// The ids of the live units from `first` to before `end`, which rose (so none repeats).
[[gnu::noinline, gnu::cold]] void keep_live_ids(const UnitState* first, const UnitState* end,
                                                std::set<std::int64_t>& ids) {
    for (const UnitState* unit = first; unit != end; ++unit) {
        if (unit->alive()) ids.insert(unit->id);
    }
}

// The rows of a live unit's breaches, in check order. Kept out of line: a
// clean state never calls it, and its text building would crowd the loop.
[[gnu::noinline, gnu::cold]] void report_unit_breaches(const MatchState& state, const UnitState& unit, bool repeated,
                                                       std::int64_t width, std::int64_t height, Rows& rows) {
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());
    if (repeated) {
        rows.push_back(unit_row(state, SimMatchAudit::KIND_DUPLICATE_LIVE_UNIT_ID, unit,
                                TextFormat::printf("live unit id %lld occurs more than once", Int(unit.id))));
    }
    if (unit.owner_id < 0 || unit.owner_id >= player_count) {
        rows.push_back(unit_row(state, SimMatchAudit::KIND_UNIT_OWNER_INVALID, unit,
                                TextFormat::printf("owner=%lld outside player roster 0..%lld", Int(unit.owner_id),
                                                   Int(player_count - 1))));
    }
    if (MapBounds(width, height).outside(unit.x, unit.y)) {
        rows.push_back(unit_row(state, SimMatchAudit::KIND_UNIT_OUT_OF_BOUNDS, unit,
                                TextFormat::printf("x=%lld y=%lld outside 0..%lld x 0..%lld", Int(unit.x), Int(unit.y),
                                                   Int(width), Int(height))));
    }
}

// The rows of one structure's breaches, in check order (out of line, as above).
[[gnu::noinline, gnu::cold]] void report_structure_breaches(const MatchState& state, const char* group, std::int64_t id,
                                                            std::int64_t owner, std::int64_t hp, std::int64_t x,
                                                            std::int64_t y, std::int64_t width, std::int64_t height,
                                                            Rows& rows) {
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());
    if (owner < 0 || owner >= player_count) {
        rows.push_back(row(state, SimMatchAudit::KIND_STRUCTURE_OWNER_INVALID, owner,
                           TextFormat::printf("%s=%lld owner=%lld outside roster", group, Int(id), Int(owner))));
    }
    if (hp < 0) {
        rows.push_back(row(state, SimMatchAudit::KIND_NEGATIVE_STRUCTURE_HP, owner,
                           TextFormat::printf("%s=%lld hp=%lld", group, Int(id), Int(hp))));
    }
    if (MapBounds(width, height).outside(x, y)) {
        rows.push_back(row(state, SimMatchAudit::KIND_STRUCTURE_OUT_OF_BOUNDS, owner,
                           TextFormat::printf("%s=%lld x=%lld y=%lld outside map", group, Int(id), Int(x), Int(y))));
    }
}

// The movement detectors' rows, out of line as the breach rows above.
[[gnu::noinline, gnu::cold]] void report_stuck(const UnitState& unit, std::int64_t tick, std::int64_t since,
                                               Rows& rows) {
    rows.push_back({{"tick", tick},
                    {"kind", SimMatchAudit::KIND_UNIT_STUCK},
                    {"unit_id", unit.id},
                    {"player_id", unit.owner_id},
                    {"detail", TextFormat::printf("held x=%lld y=%lld since tick %lld with order to %lld,%lld",
                                                  Int(unit.x), Int(unit.y), Int(since), Int(unit.order_x),
                                                  Int(unit.order_y))}});
}

[[gnu::noinline, gnu::cold]] void report_stall(const UnitState& unit, std::int64_t tick, std::int64_t since,
                                               Rows& rows) {
    rows.push_back({{"tick", tick},
                    {"kind", SimMatchAudit::KIND_AUTONOMOUS_UNIT_STALLED},
                    {"unit_id", unit.id},
                    {"player_id", unit.owner_id},
                    {"detail", TextFormat::printf("held x=%lld y=%lld since tick %lld target=%lld objective=%lld "
                                                  "gate=%lld",
                                                  Int(unit.x), Int(unit.y), Int(since), Int(unit.target_unit_id),
                                                  Int(unit.auto_objective_player_id), Int(unit.auto_objective_gate))}});
}

[[gnu::noinline, gnu::cold]] void report_jitter(const UnitState& unit, std::int64_t tick, std::int64_t moves,
                                                std::int64_t stops, std::int64_t transitions, Rows& rows) {
    rows.push_back(
        {{"tick", tick},
         {"kind", SimMatchAudit::KIND_UNIT_MOVEMENT_JITTER},
         {"unit_id", unit.id},
         {"player_id", unit.owner_id},
         {"detail", TextFormat::printf("window=%lld moves=%lld stops=%lld transitions=%lld at=%lld,%lld "
                                       "order=%lld,%lld nav=%lld/%lld/%lld",
                                       Int(SimMatchAudit::MOVEMENT_JITTER_WINDOW_TICKS), Int(moves), Int(stops),
                                       Int(transitions), Int(unit.x), Int(unit.y), Int(unit.order_x),
                                       Int(unit.order_y), Int(unit.nav_detour_plot), Int(unit.nav_detour_spoke),
                                       Int(unit.nav_detour_direction))}});
}

[[gnu::noinline, gnu::cold]] void report_negative_resources(const MatchState& state, const PlayerState& player,
                                                            Rows& rows) {
    if (player.gold < 0 || player.lumber < 0) {
        rows.push_back(row(state, SimMatchAudit::KIND_NEGATIVE_RESOURCES, player.id,
                           TextFormat::printf("gold=%lld lumber=%lld", Int(player.gold), Int(player.lumber))));
    }
}

// The winner of a match that is over, checked against the roster and its team.
[[gnu::noinline, gnu::cold]] void audit_winner(const MatchState& state, Rows& rows) {
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());
    const bool roster_ok = state.winner < player_count;
    if (!roster_ok || state.team_for_player(state.winner) != state.winner_team) {
        rows.push_back(row(state, SimMatchAudit::KIND_MATCH_WINNER_INVALID, state.winner,
                           TextFormat::printf("winner=%lld team=%lld is inconsistent with %lld players",
                                              Int(state.winner), Int(state.winner_team), Int(player_count))));
    }
}

}  // namespace

// A position in the tracker's slots that moves forward with the unit ids
// asked for: units stand in id order nearly always, so each look-up is a step
// or two from the last one instead of a search, and the slots stepped over are
// the ones no unit met. Once the ids stop rising, each look-up searches.
struct SimMatchAudit::TrackerWalk {
    using Slot = Tracker::Slot;

    // It goes by pointers into the slots (a slot count would cost a division
    // at every step). Nothing of it leaves the call's registers: the work out
    // of line takes the slots alone.
    explicit TrackerWalk(Tracker& t) : slots(t._slots), _next(slots.data()), _end(slots.data() + slots.size()) {}
    // A walk that goes on from where another stopped rising (`unmet` and
    // `emptied` as that one found), taking ids in any order.
    TrackerWalk(Tracker& t, bool unmet, bool was_emptied) : TrackerWalk(t) {
        _next = _end;
        _unmet = unmet;
        emptied = was_emptied;
    }

    // The slot of `id`, or null. `RISING`: the ids asked for have risen so far.
    template <bool RISING>
    Slot* find(std::int64_t id) {
        if constexpr (RISING) {
            // Every slot behind is below an earlier id, so below this one.
            while (_next != _end && _next->id < id) _pass();
            if (_next == _end || _next->id != id) return nullptr;
            return _next++;
        } else {
            Slot* const at = _lower_bound(id);
            if (at == _end || at->id != id) return nullptr;
            at->flags &= ~Slot::UNMET;
            return at;
        }
    }
    // A slot holding nothing for `id`, which find has just answered null for.
    template <bool RISING>
    Slot& add(std::int64_t id) {
        const std::ptrdiff_t index = (RISING ? _next : _lower_bound(id)) - slots.data();
        Slot* const added = _insert(slots, index, id);
        _end = slots.data() + slots.size();
        // Once the ids stopped rising, every slot counts as stepped over.
        _next = RISING ? added + 1 : _end;
        return *added;
    }
    // The ids asked for from now on may go back: each slot not met so far is
    // marked until a look-up meets it. Answers whether any slot is marked, for
    // the walk that goes on.
    bool stop_rising() {
        while (_next != _end) _pass();
        return _unmet;
    }
    // Entries never outlive their unit by more than the tick it left the field
    // in: a slot no live unit met this call goes (entries of negative ids,
    // which no unit of the simulation has, stay as they were), and so does
    // one left holding nothing. Only a call that met either passes over the
    // slots, and the marks of this call go with the pass.
    void drop_unmet() {
        while (_next != _end) _pass();
        if (_unmet || emptied) _drop(slots);
    }

    std::vector<Slot>& slots;
    bool emptied = false;  // a slot met this call was left holding nothing

private:
    void _pass() {
        _next->flags |= Slot::UNMET;
        _unmet = true;
        ++_next;
    }
    Slot* _lower_bound(std::int64_t id) {
        return std::lower_bound(slots.data(), _end, id, [](const Slot& slot, std::int64_t v) { return slot.id < v; });
    }
    // Out of line: a unit is new on one tick of the many it lives.
    [[gnu::noinline]] static Slot* _insert(std::vector<Slot>& slots, std::ptrdiff_t index, std::int64_t id) {
        Slot fresh;
        fresh.id = id;
        slots.insert(slots.begin() + index, fresh);
        return slots.data() + index;
    }
    [[gnu::noinline]] static void _drop(std::vector<Slot>& slots) {
        Slot* kept = slots.data();
        for (Slot& slot : slots) {
            const bool unmet = (slot.flags & Slot::UNMET) != 0;
            slot.flags &= ~Slot::UNMET;
            if ((slot.flags & Slot::HOLDS) == 0 || (slot.id >= 0 && unmet)) continue;
            if (kept != &slot) *kept = slot;
            ++kept;
        }
        slots.resize(static_cast<std::size_t>(kept - slots.data()));
    }

    bool _unmet = false;
    Slot* _next;  // the first slot not yet stepped over, while the ids rise
    Slot* _end;
};

void SimMatchAudit::_audit_structures(const MatchState& state, std::int64_t width, std::int64_t height, Rows& rows) {
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());
    const MapBounds bounds(width, height);
    const auto check = [&](const char* g, std::int64_t id, std::int64_t owner, std::int64_t hp, std::int64_t x,
                           std::int64_t y) {
        const bool off = off_roster(owner, player_count);
        const bool out = bounds.outside(x, y);
        if (off | (hp < 0) | out) {
            report_structure_breaches(state, g, id, owner, hp, x, y, width, height, rows);
        }
    };
    // Each list is folded first; only one that may breach goes through the
    // checks record by record, which report in order.
    StructureFold bases;
    for (const BaseState& base : state.bases) bases.add(base.player_id, base.hp, base.x, base.y);
    if (bases.any_breach(player_count, bounds)) {
        for (const BaseState& base : state.bases) {
            check("base", base.player_id, base.player_id, base.hp, base.x, base.y);
        }
    }
    StructureFold spruckeries;
    for (const SpruckeryState& spruckery : state.spruckeries) {
        spruckeries.add(spruckery.player_id, spruckery.hp, spruckery.x, spruckery.y);
    }
    if (spruckeries.any_breach(player_count, bounds)) {
        for (const SpruckeryState& spruckery : state.spruckeries) {
            check("spruckery", spruckery.player_id, spruckery.player_id, spruckery.hp, spruckery.x, spruckery.y);
        }
    }
    // One pass answers for the usual list, clean with rising ids (which
    // cannot repeat); any other goes through the checks in order below, and
    // only one whose ids do not rise pays for a sorted copy.
    // The pass goes by pointer: the records' size is no power of two, and a
    // count would cost a division per step.
    // Two records a step; each id is compared with the one before it, which
    // the step before has just read.
    bool repeated_ids = false;
    StructureFold barricades;
    const BarricadeState* b = state.barricades.data();
    const BarricadeState* const end = b + state.barricades.size();
    if (b != end) {
        barricades.add(b->player_id, b->hp, b->x, b->y);
        ++b;
    }
    const BarricadeState* const pairs_end = b + ((end - b) & ~std::ptrdiff_t{1});
    for (; b != pairs_end; b += 2) {
        repeated_ids |= (b[-1].id >= b[0].id) | (b[0].id >= b[1].id);
        barricades.add(b[0].player_id, b[0].hp, b[0].x, b[0].y);
        barricades.add(b[1].player_id, b[1].hp, b[1].x, b[1].y);
    }
    if (b != end) {
        repeated_ids |= b[-1].id >= b[0].id;
        barricades.add(b->player_id, b->hp, b->x, b->y);
    }
    if (!repeated_ids && !barricades.any_breach(player_count, bounds)) return;
    if (repeated_ids) {
        std::vector<std::int64_t> ids;
        ids.reserve(state.barricades.size());
        for (const BarricadeState& barricade : state.barricades) ids.push_back(barricade.id);
        std::sort(ids.begin(), ids.end());
        repeated_ids = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
    }
    std::set<std::int64_t> seen;
    for (const BarricadeState& barricade : state.barricades) {
        if (repeated_ids && !seen.insert(barricade.id).second) {
            rows.push_back(row(state, KIND_DUPLICATE_BARRICADE_ID, barricade.player_id,
                               TextFormat::printf("barricade id %lld occurs more than once", Int(barricade.id))));
        }
        check("barricade", barricade.id, barricade.player_id, barricade.hp, barricade.x, barricade.y);
    }
}

bool SimMatchAudit::_order_reached(const UnitState& unit) {
    // |dx| and |dy| within the tolerance, each as one unsigned test of the
    // difference shifted by the tolerance (positions are far from the
    // integer limits).
    const std::uint64_t dx = static_cast<std::uint64_t>(unit.x) - static_cast<std::uint64_t>(unit.order_x);
    const std::uint64_t dy = static_cast<std::uint64_t>(unit.y) - static_cast<std::uint64_t>(unit.order_y);
    constexpr std::uint64_t TOLERANCE = STUCK_ORDER_TOLERANCE_MU;
    return (dx + TOLERANCE <= 2 * TOLERANCE) & (dy + TOLERANCE <= 2 * TOLERANCE);
}

template <bool RISING>
[[gnu::always_inline]] inline void SimMatchAudit::_watch_unit(const UnitState& unit, std::int64_t tick,
                                                              TrackerWalk& walk, Rows& rows) {
    using Slot = Tracker::Slot;
    // What each detector watches; a detector that does not watch the unit
    // forgets it. The unit's slot is looked up once for all three.
    // A unit under a move order is watched only for it (stuck, and jitter
    // on a plain move); one without is watched only as an army unit let go
    // by its wave (stall, and jitter while it has no target). The order's
    // fields, lines further into the record, are read only in the first case.
    const bool active = unit.stun_ticks <= 0;
    const bool no_target = unit.target_unit_id < 0;
    if (!unit.has_move_order) {
        if (!unit.is_super & !unit.is_hero & unit.attack_wave_released & active) {
            // The usual army unit: its slot keeps the stall entry at least.
            // The flags stay in a register until all three are done.
            Slot* slot = walk.find<RISING>(unit.id);
            if (slot == nullptr) [[unlikely]] {
                slot = &walk.add<RISING>(unit.id);
            }
            std::uint32_t flags = _detect_stall(unit, tick, *slot, slot->flags & ~Slot::HAS_STUCK, rows);
            flags = no_target ? _detect_jitter(unit, tick, *slot, flags, rows) : flags & ~Slot::HAS_JITTER;
            slot->flags = flags;
            return;
        }
        if (Slot* slot = walk.find<RISING>(unit.id)) {
            slot->flags = 0;
            walk.emptied = true;
        }
        return;
    }
    const bool stuck = (active & no_target) && !_order_reached(unit);
    const bool jitter = stuck && unit.order_kind == UnitState::ORDER_KIND_MOVE;
    Slot* slot = walk.find<RISING>(unit.id);
    if (slot == nullptr) {
        if (!stuck) return;
        slot = &walk.add<RISING>(unit.id);
    }
    std::uint32_t flags = slot->flags & ~Slot::HAS_STALL;
    flags = stuck ? _detect_stuck(unit, tick, *slot, flags, rows) : flags & ~Slot::HAS_STUCK;
    flags = jitter ? _detect_jitter(unit, tick, *slot, flags, rows) : flags & ~Slot::HAS_JITTER;
    slot->flags = flags;
    // The entries left: a watching detector keeps its own, but a hit may
    // have started the jitter window afresh.
    walk.emptied |= (flags & Slot::HOLDS) == 0;
}

inline std::uint32_t SimMatchAudit::_detect_stuck(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                                   std::uint32_t flags, Rows& rows) {
    using Slot = Tracker::Slot;
    if ((flags & Slot::HAS_STUCK) == 0 || slot.stuck_x != unit.x || slot.stuck_y != unit.y) {
        slot.stuck_x = unit.x;
        slot.stuck_y = unit.y;
        slot.stuck_since = tick;
        return (flags & ~Slot::STUCK_REPORTED) | Slot::HAS_STUCK;
    }
    if ((flags & Slot::STUCK_REPORTED) != 0 || ticks_since(tick, slot.stuck_since) < STUCK_TICKS) return flags;
    report_stuck(unit, tick, slot.stuck_since, rows);
    return flags | Slot::STUCK_REPORTED;
}

inline std::uint32_t SimMatchAudit::_detect_stall(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                                   std::uint32_t flags, Rows& rows) {
    using Slot = Tracker::Slot;
    // Whether the unit held still varies from one unit to the next, which a
    // branch would mispredict at a cost above the few stores it saves: the
    // entry is written either way (a unit that held writes what it holds),
    // and the fresh start is taken in by masks.
    const std::uint64_t differs = (static_cast<std::uint64_t>(slot.stall_x) ^ static_cast<std::uint64_t>(unit.x)) |
                                  (static_cast<std::uint64_t>(slot.stall_y) ^ static_cast<std::uint64_t>(unit.y)) |
                                  (static_cast<std::uint64_t>(slot.stall_attack_anim_seq) ^
                                   static_cast<std::uint64_t>(unit.attack_anim_seq)) |
                                  ((flags & Slot::HAS_STALL) ^ Slot::HAS_STALL);
    const std::uint64_t fresh = 0 - static_cast<std::uint64_t>(differs != 0);  // all ones for a fresh start
    const std::int64_t since = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(slot.stall_since) ^
        ((static_cast<std::uint64_t>(slot.stall_since) ^ static_cast<std::uint64_t>(tick)) & fresh));
    slot.stall_x = unit.x;
    slot.stall_y = unit.y;
    slot.stall_attack_anim_seq = unit.attack_anim_seq;
    slot.stall_since = since;
    const std::uint32_t started = (flags & ~Slot::STALL_REPORTED) | Slot::HAS_STALL;
    const std::uint32_t kept = flags ^ ((flags ^ started) & static_cast<std::uint32_t>(fresh));
    // A fresh entry is 0 ticks old, so only a held one can be due.
    if ((kept & Slot::STALL_REPORTED) == 0 && ticks_since(tick, since) >= AUTONOMOUS_STALL_TICKS) [[unlikely]] {
        report_stall(unit, tick, since, rows);
        return kept | Slot::STALL_REPORTED;
    }
    return kept;
}

inline std::uint32_t SimMatchAudit::_detect_jitter(const UnitState& unit, std::int64_t tick, Tracker::Slot& slot,
                                                    std::uint32_t flags, Rows& rows) {
    using Slot = Tracker::Slot;
    constexpr std::uint32_t FULL = window_mask(MOVEMENT_JITTER_WINDOW_TICKS);
    if ((flags & Slot::HAS_JITTER) == 0) {
        slot.jitter_x = unit.x;
        slot.jitter_y = unit.y;
        slot.jitter_attack_anim_seq = unit.attack_anim_seq;
        slot.samples = 0;
        slot.sample_count = 0;
        return (flags & ~Slot::JITTER_REPORTED) | Slot::HAS_JITTER;
    }
    if (slot.jitter_attack_anim_seq != unit.attack_anim_seq) {
        return flags & ~Slot::HAS_JITTER;  // a hit starts the window afresh
    }
    const bool moved = (slot.jitter_x != unit.x) | (slot.jitter_y != unit.y);
    const std::uint32_t samples = ((slot.samples << 1) | static_cast<std::uint32_t>(moved)) & FULL;
    const std::int64_t sample_count = std::min<std::int64_t>(slot.sample_count + 1, MOVEMENT_JITTER_WINDOW_TICKS);
    slot.samples = samples;
    slot.sample_count = sample_count;
    slot.jitter_x = unit.x;
    slot.jitter_y = unit.y;
    // The window's verdict is worked out whole rather than through early
    // returns, whose outcome changes from unit to unit. A window all moves
    // or all stops has too few stops or moves to jitter.
    const bool full = sample_count >= MOVEMENT_JITTER_WINDOW_TICKS;
    const bool reported = (flags & Slot::JITTER_REPORTED) != 0;
    const std::int64_t moves = bit_count(samples);
    const std::int64_t stops = MOVEMENT_JITTER_WINDOW_TICKS - moves;
    const std::int64_t transitions =
        bit_count((samples ^ (samples >> 1)) & window_mask(MOVEMENT_JITTER_WINDOW_TICKS - 1));
    const bool jitters = (stops >= MOVEMENT_JITTER_MIN_STOPS) & (moves >= MOVEMENT_JITTER_MIN_MOVES) &
                         (transitions >= MOVEMENT_JITTER_MIN_TRANSITIONS);
    if (full & !reported & jitters) [[unlikely]] {
        report_jitter(unit, tick, moves, stops, transitions, rows);
        return flags | Slot::JITTER_REPORTED;
    }
    // A full window of steady movement (no stop in it) re-arms it.
    const std::uint32_t rearmed = static_cast<std::uint32_t>(full & reported & (samples == FULL));
    return flags & ~(rearmed * Slot::JITTER_REPORTED);
}

std::int64_t SimMatchAudit::_watch_units_in_any_order(const MatchState& state, const UnitState* from,
                                                      std::int64_t width, std::int64_t height, Tracker& tracker,
                                                      bool unmet, bool emptied, Rows& rows) {
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());
    const MapBounds bounds(width, height);
    const std::int64_t tick = state.tick;
    const UnitState* const last = state.units.data() + state.units.size();
    TrackerWalk walk(tracker, unmet, emptied);
    std::set<std::int64_t> seen_ids;
    keep_live_ids(state.units.data(), from, seen_ids);
    std::int64_t live = 0;
    for (const UnitState* at = from; at != last; ++at) {
        const UnitState& unit = *at;
        if (!unit.alive()) continue;
        ++live;
        const bool repeated = !seen_ids.insert(unit.id).second;
        const bool off = off_roster(unit.owner_id, player_count);
        const bool out = bounds.outside(unit.x, unit.y);
        if (repeated | off | out) {
            report_unit_breaches(state, unit, repeated, width, height, rows);
        }
        _watch_unit<false>(unit, tick, walk, rows);
    }
    walk.drop_unmet();
    return live;
}

Json SimMatchAudit::audit_tick(const MatchState* state, std::int64_t map_width_mu, std::int64_t map_height_mu,
                               Tracker& tracker) {
    Json rows = Json::array();
    append_tick_rows(state, map_width_mu, map_height_mu, tracker, rows.get_ref<Rows&>());
    return rows;
}

std::size_t SimMatchAudit::append_tick_rows(const MatchState* state_ptr, std::int64_t map_width_mu,
                                            std::int64_t map_height_mu, Tracker& tracker, Rows& rows,
                                            std::int64_t* live_units) {
    if (state_ptr == nullptr) {
        if (live_units != nullptr) *live_units = 0;
        return 0;
    }
    const std::size_t rows_before = rows.size();
    const MatchState& state = *state_ptr;
    const std::int64_t player_count = static_cast<std::int64_t>(state.players.size());

    // Ids are nearly always unique and rising, which the walk finds out as
    // it goes: while they rise no unit repeats an earlier one, and from the
    // first that does not rise on, each live id is kept to report its
    // later occurrences.
    // The first live id is taken as rising from below any id; an id at the
    // very bottom of the range only sends the pass to its general way.
    std::int64_t last_id = std::numeric_limits<std::int64_t>::min();
    const MapBounds bounds(map_width_mu, map_height_mu);
    // Read once: the slots' stores might otherwise be taken to change it.
    const std::int64_t tick = state.tick;
    TrackerWalk walk(tracker);
    // By pointer, as the walk: the records' size is no power of two.
    const UnitState* const first = state.units.data();
    const UnitState* const last = first + state.units.size();
    const UnitState* at = first;
    std::int64_t live = 0;
    for (; at != last; ++at) {
        const UnitState& unit = *at;
        if (!unit.alive()) continue;
        if (unit.id <= last_id) break;
        last_id = unit.id;
        ++live;
        const bool off = off_roster(unit.owner_id, player_count);
        const bool out = bounds.outside(unit.x, unit.y);
        if (off | out) {
            report_unit_breaches(state, unit, false, map_width_mu, map_height_mu, rows);
        }
        _watch_unit<true>(unit, tick, walk, rows);
    }
    // The walk is handed on by its findings alone, so that it never leaves
    // this call's registers.
    if (at != last) {
        const bool unmet = walk.stop_rising();
        live += _watch_units_in_any_order(state, at, map_width_mu, map_height_mu, tracker, unmet, walk.emptied, rows);
    } else {
        walk.drop_unmet();
    }
    if (live_units != nullptr) *live_units = live;

    for (const PlayerState& player : state.players) {
        if ((player.gold | player.lumber) < 0) report_negative_resources(state, player, rows);
    }

    _audit_structures(state, map_width_mu, map_height_mu, rows);

    if (state.over && state.winner >= 0) audit_winner(state, rows);
    return rows.size() - rows_before;
}

SimMatchAudit::Tracker::Slot& SimMatchAudit::Tracker::_slot(std::int64_t unit_id) {
    const auto at = std::lower_bound(_slots.begin(), _slots.end(), unit_id,
                                     [](const Slot& slot, std::int64_t id) { return slot.id < id; });
    if (at != _slots.end() && at->id == unit_id) return *at;
    Slot fresh;
    fresh.id = unit_id;
    return *_slots.insert(at, fresh);
}

void SimMatchAudit::Tracker::set_stuck(std::int64_t unit_id, const StuckEntry& entry) {
    Slot& slot = _slot(unit_id);
    slot.flags = (slot.flags & ~Slot::STUCK_REPORTED) | Slot::HAS_STUCK | (entry.reported ? Slot::STUCK_REPORTED : 0u);
    slot.stuck_x = entry.x;
    slot.stuck_y = entry.y;
    slot.stuck_since = entry.since;
}

void SimMatchAudit::Tracker::set_stall(std::int64_t unit_id, const StallEntry& entry) {
    Slot& slot = _slot(unit_id);
    slot.flags = (slot.flags & ~Slot::STALL_REPORTED) | Slot::HAS_STALL | (entry.reported ? Slot::STALL_REPORTED : 0u);
    slot.stall_x = entry.x;
    slot.stall_y = entry.y;
    slot.stall_attack_anim_seq = entry.attack_anim_seq;
    slot.stall_since = entry.since;
}

void SimMatchAudit::Tracker::set_jitter(std::int64_t unit_id, const JitterEntry& entry) {
    Slot& slot = _slot(unit_id);
    slot.flags =
        (slot.flags & ~Slot::JITTER_REPORTED) | Slot::HAS_JITTER | (entry.reported ? Slot::JITTER_REPORTED : 0u);
    slot.jitter_x = entry.x;
    slot.jitter_y = entry.y;
    slot.jitter_attack_anim_seq = entry.attack_anim_seq;
    slot.samples = entry.samples;
    slot.sample_count = entry.sample_count;
}

Json SimMatchAudit::Tracker::to_dict() const {
    Json out = Json::object();
    for (const Slot& slot : _slots) {
        const std::int64_t id = slot.id;
        if ((slot.flags & Slot::HAS_STUCK) != 0) {
            out[std::to_string(id)] = {{"x", slot.stuck_x},
                                       {"y", slot.stuck_y},
                                       {"since", slot.stuck_since},
                                       {"reported", (slot.flags & Slot::STUCK_REPORTED) != 0}};
        }
        if ((slot.flags & Slot::HAS_STALL) != 0) {
            out[std::string(STALL_PREFIX) + std::to_string(id)] = {
                {"x", slot.stall_x},
                {"y", slot.stall_y},
                {"attack_anim_seq", slot.stall_attack_anim_seq},
                {"since", slot.stall_since},
                {"reported", (slot.flags & Slot::STALL_REPORTED) != 0}};
        }
        if ((slot.flags & Slot::HAS_JITTER) != 0) {
            Json samples = Json::array();
            for (std::int64_t i = slot.sample_count - 1; i >= 0; --i) {  // oldest first
                samples.push_back((slot.samples >> i) & 1u);
            }
            out[std::string(JITTER_PREFIX) + std::to_string(id)] = {
                {"x", slot.jitter_x},
                {"y", slot.jitter_y},
                {"attack_anim_seq", slot.jitter_attack_anim_seq},
                {"samples", samples},
                {"reported", (slot.flags & Slot::JITTER_REPORTED) != 0}};
        }
    }
    return out;
}

SimMatchAudit::Tracker SimMatchAudit::Tracker::from_dict(const Json& dict) {
    Tracker t;
    if (!dict.is_object()) return t;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        const Json& e = it.value();
        if (!e.is_object()) continue;
        const std::int64_t x = Dict::get_int(e, "x", 0);
        const std::int64_t y = Dict::get_int(e, "y", 0);
        const bool reported = Dict::get_bool(e, "reported", false);
        if (const auto id = key_unit_id(it.key(), JITTER_PREFIX)) {
            JitterEntry j{x, y, Dict::get_int(e, "attack_anim_seq", 0), 0, 0, reported};
            for (const Json& s : Dict::get_array(e, "samples")) {
                j.samples = ((j.samples << 1) | (Dict::to_int64(s).value_or(0) != 0 ? 1u : 0u)) &
                            window_mask(MOVEMENT_JITTER_WINDOW_TICKS);
                j.sample_count = std::min<std::int64_t>(j.sample_count + 1, MOVEMENT_JITTER_WINDOW_TICKS);
            }
            t.set_jitter(*id, j);
        } else if (const auto sid = key_unit_id(it.key(), STALL_PREFIX)) {
            t.set_stall(*sid, StallEntry{x, y, Dict::get_int(e, "attack_anim_seq", 0), Dict::get_int(e, "since", 0),
                                         reported});
        } else if (const auto uid = key_unit_id(it.key(), "")) {
            t.set_stuck(*uid, StuckEntry{x, y, Dict::get_int(e, "since", 0), reported});
        }
    }
    return t;
}

}  // namespace qv
