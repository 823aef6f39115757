/*
 * Holds the engine's optional native spatial index to the answers of its built-in rules. A
 * brute-force index is registered under the class name the engine looks up, and matches with and
 * without it are stepped side by side and compared by state hash, or single hooks are compared on
 * one tick's state. A shared tally, held by the test and by each index made for it, shows whether
 * the index was really used. An engine looks the class up at its first route query, so the order
 * of registering, creating an engine and first asking decides which rules that engine follows.
 */
#include "sim/native_spatial_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {

// Static forwards to SimMatch's underscore members, so that a test can run single steps of a tick.
// The bool results tell whether the index answered, and the tests read the out spans only after a
// true.
struct BlockersTestAccess {
    // The picture and positions of a tick, as the tick takes them.
    static void prepare(SimMatch& match) {
        // Runs after a step or on a fresh engine, and before rebuild() or any hook is asked, since
        // a step moves and kills units and leaves an older picture stale.
        match._refresh_tick_unit_stat_cache();
        match._rebuild_unit_index();
        match._prepare_tick_unit_positions();
    }
    // False when the index refuses its own rebuild; from then on the hooks answer false for that
    // tick too.
    static bool rebuild(SimMatch& match) { return match._native_rebuild_tick_positions(); }
    static bool near(const SimMatch& match, std::int64_t x, std::int64_t y, std::int64_t r, std::int64_t owner,
                     std::span<const std::uint32_t>& out) {
        return match._native_units_near_point(x, y, r, owner, out);
    }
    static bool visibility(const SimMatch& match, std::int64_t pid, std::span<const std::uint32_t> members,
                           std::span<const std::uint8_t>& seen) {
        return match._native_visibility_mask(pid, members, seen);
    }
    static bool threats(const SimMatch& match, std::span<const std::int32_t>& pairs) {
        return match._native_home_defense_threat_pairs(pairs);
    }
    static bool candidates(SimMatch& match, const UnitState& u, std::span<const std::int32_t>& pairs) {
        return match._native_route_candidate_pairs(u, pairs);
    }
    // The explicit-target and segment steps of a route query, without the index.
    static const BarricadeState* barricade_steps(SimMatch& match, const UnitState& u, std::int64_t x, std::int64_t y) {
        // The explicit target wins outright and the segment is tried only when it names nothing,
        // the same precedence _route_blocker keeps between its two passes.
        if (const BarricadeState* at = match._explicit_target_blocking_barricade(u.owner_id, x, y)) return at;
        return match._blocking_barricade_for_segment(u.owner_id, u.x, u.y, x, y);
    }
};

namespace {

using Ints = NativeSpatialIndex::Ints;
using Flags = NativeSpatialIndex::Flags;

// What the indices of a run were asked and answered.
struct Tally {
    // Read through the shared pointer at each call, so a test can still change it after the class
    // is registered.
    bool offers_batch = true;
    std::int64_t batches = 0;
    // Counts constructor runs, so it also tells how often engines called the maker.
    std::int64_t made = 0;
    // Counts direct route queries only; the pair queries call _route_blocker without passing the
    // counter.
    std::int64_t route_queries = 0;
    std::int64_t route_blockers = 0;  // answers naming a record
};

// Unchecked 64-bit arithmetic. A sum of two such squares, as used for distances below, fits as
// long as each difference stays within 2147483647 either way.
std::int64_t sq(std::int64_t v) { return v * v; }

// A reference index written from the rules' text alone, by brute force, with
// its own exact arithmetic: what any native index must answer.
class BruteForceIndex : public NativeSpatialIndex {
public:
    // The count goes through the member, because the parameter is already moved from when the body
    // runs.
    explicit BruteForceIndex(std::shared_ptr<Tally> tally) : _tally(std::move(tally)) { ++_tally->made; }

    // Takes copies, so later queries do not depend on the caller's buffers staying alive or
    // unchanged. Owners and teams are not kept; each query that needs them brings its own, in the
    // same unit order.
    bool rebuild(Ints x, Ints y, Flags alive, std::int64_t cell_mu) override {
        _cell = cell_mu;
        _x.assign(x.begin(), x.end());
        _y.assign(y.begin(), y.end());
        _alive.assign(alive.begin(), alive.end());
        return true;
    }
    // The grid's answer: the live units of the cells the square around the
    // point touches, cell rows ascending, cells ascending, list order within.
    void query_radius_indices(std::int64_t x, std::int64_t y, std::int64_t radius,
                              std::vector<std::int32_t>& out) override {
        // Selection is by cell and not by distance, so units beyond the radius can be in the
        // answer. With flooring cells of 1000, a point at 500 and radius 600 spans -100 to 1100,
        // cells -1 to 1, and a unit at 1900 is returned although it is 1400 away.
        const auto cell = [this](std::int64_t v) { return UnitSpatialGrid::cell_of(v, _cell); };
        std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::int32_t>> found;
        for (std::size_t i = 0; i < _x.size(); ++i) {
            const std::int64_t cx = cell(_x[i]);
            const std::int64_t cy = cell(_y[i]);
            if (_alive[i] != 0 && cx >= cell(x - radius) && cx <= cell(x + radius) && cy >= cell(y - radius) &&
                cy <= cell(y + radius)) {
                // The key puts the row before the column, so that comparing pairs gives rows
                // ascending and then cells ascending within a row.
                found.push_back({{cy, cx}, static_cast<std::int32_t>(i)});
            }
        }
        // Must be stable: units were collected in list order, and those sharing a cell have equal
        // keys. The hook test compares whole lists, so a changed order within a cell would fail
        // it.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out.clear();
        for (const auto& f : found) out.push_back(f.second);
    }
    // Owner and teams are ignored here, so units of the asker's own team are in the answer as
    // well. The pair queries further down do test hostility.
    void query_hostile_radius_indices(std::int64_t x, std::int64_t y, std::int64_t radius, std::int64_t /*owner*/,
                                      Ints /*owners*/, Ints /*teams*/, std::vector<std::int32_t>& out) override {
        query_radius_indices(x, y, radius, out);
    }
    void visibility_mask(Ints target_x, Ints target_y, Ints unit_x, Ints unit_y, std::int64_t unit_radius,
                         Ints structure_x, Ints structure_y, std::int64_t structure_radius,
                         std::vector<std::uint8_t>& out) override {
        // Starts each target as unseen; with no observers it stays 0. The edge counts as seen:
        // with radius 5 and a unit at (0,0), a target at (3,4) gives 9 + 16 = 25 <= 25 and is
        // seen, while (4,4) gives 32 and is not.
        out.assign(target_x.size(), 0);
        for (std::size_t t = 0; t < target_x.size(); ++t) {
            // The loop ends at the first hit. Without the out[t] == 0 condition a later unit out
            // of range would overwrite the 1 with 0.
            for (std::size_t s = 0; s < unit_x.size() && out[t] == 0; ++s) {
                out[t] = sq(unit_x[s] - target_x[t]) + sq(unit_y[s] - target_y[t]) <= sq(unit_radius) ? 1 : 0;
            }
            // Reached with work to do only for targets no unit has seen, and stops at the first
            // hit for the same reason.
            for (std::size_t s = 0; s < structure_x.size() && out[t] == 0; ++s) {
                out[t] = sq(structure_x[s] - target_x[t]) + sq(structure_y[s] - target_y[t]) <= sq(structure_radius)
                             ? 1
                             : 0;
            }
        }
    }
    // Writes flat pairs of garage index and unit index, garages ascending and units ascending
    // within each. The index p addresses garages, active flags and teams alike, so those three
    // lists must run in the same player order.
    void home_defense_threat_pairs(Ints garage_x, Ints garage_y, Flags active, Ints teams, Ints unit_x, Ints unit_y,
                                   Ints owners, Flags alive, std::int64_t radius,
                                   std::vector<std::int32_t>& out) override {
        out.clear();
        for (std::size_t p = 0; p < garage_x.size(); ++p) {
            if (active[p] == 0) continue;
            for (std::size_t i = 0; i < unit_x.size(); ++i) {
                const std::int32_t owner = owners[i];
                // An owner below zero or beyond the team list is hostile to nobody. The range
                // checks stand before the lookup, because they keep it from reading outside the
                // list.
                const bool hostile = owner >= 0 && static_cast<std::size_t>(owner) < teams.size() &&
                                     teams[static_cast<std::size_t>(owner)] != teams[p];
                if (alive[i] != 0 && hostile &&
                    sq(unit_x[i] - garage_x[p]) + sq(unit_y[i] - garage_y[p]) <= sq(radius)) {
                    out.push_back(static_cast<std::int32_t>(p));
                    out.push_back(static_cast<std::int32_t>(i));
                }
            }
        }
    }

    // The explicit part: nearest the target within the guard radius, the
    // lower id on a tie. Else the visible part: the first along the segment
    // within the intercept radius, the nearer the start on a tie, then the earlier.
    std::int64_t route_blocker_index(std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty,
                                     std::int64_t guard_radius, std::int64_t intercept_radius, Ints bx, Ints by,
                                     Ints ids, std::int64_t explicit_count) override {
        ++_tally->route_queries;
        const std::int64_t answer = _route_blocker(fx, fy, tx, ty, guard_radius, intercept_radius, bx, by, ids,
                                                   static_cast<std::size_t>(explicit_count));
        // An answer of -1 means no barricade is in the way and is not counted, so the tally shows
        // how often the index really changed a route.
        if (answer >= 0) ++_tally->route_blockers;
        return answer;
    }

    bool offers_route_candidate_pairs() const override { return true; }
    // With false the engine has to ask unit by unit, and the hook test expects the batch count to
    // stay at zero.
    bool offers_route_candidate_pairs_batch() const override { return _tally->offers_batch; }
    void query_hostile_route_candidate_pairs(std::int64_t x, std::int64_t y, std::int64_t radius, std::int64_t owner,
                                             Ints owners, Ints teams, std::int64_t guard, std::int64_t intercept,
                                             Ints bx, Ints by, Ints ids, std::int64_t explicit_count,
                                             std::vector<std::int32_t>& out) override {
        // The helper only appends, so the previous answer has to be dropped here.
        out.clear();
        _append_pairs(x, y, radius, owner, owners, teams, guard, intercept, bx, by, ids, explicit_count, out);
    }
    // Answers for many units in one flat list: the number of requesters n, then n + 1 offsets,
    // then the pairs. Offsets count integers, not pairs, from the start of the pair part. If the
    // first requester has the pair (7,-1) and the second has (3,0) and (9,-1), the list is 2, 0,
    // 2, 6, 7, -1, 3, 0, 9, -1.
    void query_hostile_route_candidate_pairs_batch(std::int64_t owner, Ints requesters, Ints owners, Ints teams,
                                                   std::int64_t radius, std::int64_t guard, std::int64_t intercept,
                                                   Ints bx, Ints by, Ints ids, std::int64_t explicit_count,
                                                   std::vector<std::int32_t>& out) override {
        ++_tally->batches;
        std::vector<std::int32_t> pairs;
        std::vector<std::int32_t> offsets{0};
        for (const std::int32_t r : requesters) {
            // Requesters are positions in the unit list of the last rebuild, and their coordinates
            // come from there. The index is not range-checked, so rebuild must have run with the
            // same list.
            const auto k = static_cast<std::size_t>(r);
            _append_pairs(_x[k], _y[k], radius, owner, owners, teams, guard, intercept, bx, by, ids, explicit_count,
                          pairs);
            offsets.push_back(static_cast<std::int32_t>(pairs.size()));
        }
        out.assign(1, static_cast<std::int32_t>(requesters.size()));
        out.insert(out.end(), offsets.begin(), offsets.end());
        out.insert(out.end(), pairs.begin(), pairs.end());
    }

private:
    // Appends a pair for each live hostile unit within the radius, in unit order: the unit's index
    // and the index of the barricade blocking the way to it, or -1. The owner must be a valid
    // position in teams, as it is used unchecked, whereas the other units' owners are checked.
    void _append_pairs(std::int64_t x, std::int64_t y, std::int64_t radius, std::int64_t owner, Ints owners,
                       Ints teams, std::int64_t guard, std::int64_t intercept, Ints bx, Ints by, Ints ids,
                       std::int64_t explicit_count, std::vector<std::int32_t>& out) const {
        for (std::size_t i = 0; i < _x.size(); ++i) {
            const std::int32_t other = owners[i];
            const bool hostile = other >= 0 && static_cast<std::size_t>(other) < teams.size() &&
                                 teams[static_cast<std::size_t>(other)] != teams[static_cast<std::size_t>(owner)];
            // True distance with the edge included, not the cell test of query_radius_indices. A
            // requester never meets itself here, since its own team is not hostile.
            if (_alive[i] == 0 || !hostile || sq(_x[i] - x) + sq(_y[i] - y) > sq(radius)) continue;
            out.push_back(static_cast<std::int32_t>(i));
            out.push_back(static_cast<std::int32_t>(_route_blocker(x, y, _x[i], _y[i], guard, intercept, bx, by, ids,
                                                                   static_cast<std::size_t>(explicit_count))));
        }
    }

    // The barricade lists hold explicit_count explicit entries first and the visible ones after
    // them. The result is a position in these lists, not a barricade id, and -1 if nothing blocks.
    static std::int64_t _route_blocker(std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty,
                                       std::int64_t guard, std::int64_t intercept, Ints bx, Ints by, Ints ids,
                                       std::size_t explicit_count) {
        std::int64_t best = -1;
        std::int64_t best_d2 = 0;
        // The second bound keeps the loop inside the lists if the count is larger than they are;
        // the visible pass then has nothing to go through.
        for (std::size_t k = 0; k < explicit_count && k < ids.size(); ++k) {
            const std::int64_t d2 = sq(bx[k] - tx) + sq(by[k] - ty);
            // With guard radius 10 and the target at (0,0), entries at (6,8) with id 4 and (0,10)
            // with id 2 both have a squared distance of 100. The second replaces the first because
            // its id is lower.
            if (d2 <= sq(guard) &&
                (best < 0 || d2 < best_d2 || (d2 == best_d2 && ids[k] < ids[static_cast<std::size_t>(best)]))) {
                best = static_cast<std::int64_t>(k);
                best_d2 = d2;
            }
        }
        // An explicit hit ends the search, even if a visible barricade lies earlier on the way.
        if (best >= 0) return best;

        const std::int64_t rx = tx - fx;
        const std::int64_t ry = ty - fy;
        const std::int64_t len2 = rx * rx + ry * ry;
        // Start and target coincide, so there is no direction to project onto.
        if (len2 <= 0) return -1;
        std::int64_t best_projection = 0;
        std::int64_t best_start_d2 = 0;
        for (std::size_t k = explicit_count; k < ids.size(); ++k) {
            const std::int64_t px = bx[k] - fx;
            const std::int64_t py = by[k] - fy;
            // The position along the segment scaled by len2: 0 is level with the start and len2
            // level with the target. Leaving it undivided keeps all comparisons exact in integers.
            const std::int64_t projection = px * rx + py * ry;
            // Drops barricades level with or behind the start and those past the target; one
            // exactly level with the target stays in.
            if (projection <= 0 || projection > len2) continue;
            // Off the way by more than the radius: floor(cross^2 / len2) > r^2, i.e. cross^2 >= (r^2 + 1) * len2.
            const std::int64_t cross = px * ry - py * rx;
            // From (0,0) to (10,0) with intercept radius 2, len2 is 100 and the limit (4 + 1) *
            // 100 = 500. A barricade at (5,2) has cross -20, and 400 < 500 keeps it; one at (5,3)
            // has 900 and is off. Level with the target, the distance to the line is the distance
            // to the target itself, so it is compared directly. The wide products are needed
            // because the square of cross can outgrow 64 bits.
            const bool off = projection == len2
                                 ? sq(bx[k] - tx) + sq(by[k] - ty) > sq(intercept)
                                 : FixedMath::compare_wide(FixedMath::mul_wide(cross, cross),
                                                           FixedMath::mul_wide(sq(intercept) + 1, len2)) >= 0;
            if (off) continue;
            const std::int64_t start_d2 = px * px + py * py;
            // On the same segment, (5,1) and (5,-2) both project to 50, and the first wins with 26
            // against 29 from the start. The strict comparisons leave a full tie, such as (5,1)
            // and (5,-1), with the entry listed first.
            if (best < 0 || projection < best_projection ||
                (projection == best_projection && start_d2 < best_start_d2)) {
                best = static_cast<std::int64_t>(k);
                best_projection = projection;
                best_start_d2 = start_d2;
            }
        }
        return best;
    }

    std::shared_ptr<Tally> _tally;
    // Holds until the first rebuild; before that the unit lists are empty and the radius queries
    // find nothing.
    std::int64_t _cell = UnitSpatialGrid::DEFAULT_CELL_MU;
    std::vector<std::int64_t> _x;
    std::vector<std::int64_t> _y;
    std::vector<std::uint8_t> _alive;
};

// An index that never sees a barricade: a wrong one, to show the runs tell it apart.
class BlindIndex final : public BruteForceIndex {
public:
    using BruteForceIndex::BruteForceIndex;
    // Only the direct query is blinded. The pair queries are inherited and still name barricades,
    // and the route counters stay at zero.
    std::int64_t route_blocker_index(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                     std::int64_t, Ints, Ints, Ints, std::int64_t) override {
        return -1;
    }
};

// Registers Index under the engine's class name for the length of a scope. Instances share that
// one name and each destructor unregisters it, so two must not be alive together.
template <class Index>
class ScopedClass {
public:
    ScopedClass() : tally(std::make_shared<Tally>()) {
        // The maker captures this local copy and not the object, so the tally stays valid for
        // indices and makers that outlive the scope.
        std::shared_ptr<Tally> shared = tally;
        NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME,
                                                   [shared]() { return std::make_unique<Index>(shared); });
    }
    ~ScopedClass() { NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME); }
    // A copy would unregister the class a second time, possibly while the original still relies on
    // it.
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

    std::shared_ptr<Tally> tally;
};

// Sets the switch for the engines made while it lives.
class ScopedDisableSwitch {
public:
    // The environment belongs to the whole process, so the switch must live just long enough to
    // cover the creation of the engine meant to see it. The last argument replaces a value that is
    // already set.
    ScopedDisableSwitch() { setenv(SimMatch::DISABLE_NATIVE_SPATIAL_ENV, "1", 1); }
    ~ScopedDisableSwitch() { unsetenv(SimMatch::DISABLE_NATIVE_SPATIAL_ENV); }
    ScopedDisableSwitch(const ScopedDisableSwitch&) = delete;
    ScopedDisableSwitch& operator=(const ScopedDisableSwitch&) = delete;
};

using test::all_bots;

// The engine asks for the class on its first route query; asking at once
// fixes which registry contents each engine sees.
std::int64_t first_ask(MatchRunner& runner) { return runner.match()._native_route_blocker_index(0, 0, 0, 1000, 0); }

bool native_active(const MatchRunner& runner) {
    return runner.match().performance_report()["native_spatial_index_active"].get<bool>();
}

// Writes out both full states. It is streamed into an assertion, which evaluates it only on
// failure, so passing ticks do not pay for it.
std::string diff_report(const MatchState& a, const MatchState& b) {
    return "\nwith:    " + JsonText::plain(a.to_dict()) + "\nwithout: " + JsonText::plain(b.to_dict());
}

TEST(NativeSpatialIndexTest, TheLookupAnswersAbsentUntilAClassIsRegistered) {
    // Relies on the other tests having unregistered their classes, as the registry is shared by
    // the whole process.
    EXPECT_FALSE(NativeSpatialIndexRegistry::find(NativeSpatialIndex::CLASS_NAME));
    {
        ScopedClass<BruteForceIndex> registered;
        const NativeSpatialIndexRegistry::Maker maker = NativeSpatialIndexRegistry::find(NativeSpatialIndex::CLASS_NAME);
        ASSERT_TRUE(maker);
        EXPECT_NE(maker(), nullptr);
        EXPECT_EQ(registered.tally->made, 1);
        EXPECT_FALSE(NativeSpatialIndexRegistry::find("SomeOtherIndex"));
    }
    EXPECT_FALSE(NativeSpatialIndexRegistry::find(NativeSpatialIndex::CLASS_NAME));
    // An empty maker is the same as no class: find must not hand it out as something to call.
    NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME, {});
    EXPECT_FALSE(NativeSpatialIndexRegistry::find(NativeSpatialIndex::CLASS_NAME));
}

TEST(NativeSpatialIndexTest, AnEngineThatFoundNoClassKeepsToTheBuiltInRulesWhileItsCopiesLookAgain) {
    // The look-up is made once per engine: a class registered later is not
    // seen by that engine, but a copy or an assigned engine looks again.
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 5));
    // The answer -2 means the engine has no index to ask, as opposed to -1, an index that found no
    // blocker. This first query also settles the matter for this engine before the class is
    // registered.
    ASSERT_EQ(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    ScopedClass<BruteForceIndex> registered;
    // A tick passes to show that an absent class is not looked up again, unlike a maker that
    // failed.
    match->tick();
    EXPECT_EQ(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_FALSE(match->performance_report()["native_spatial_index_active"].get<bool>());
    EXPECT_EQ(registered.tally->made, 0);

    // The copy must not inherit the finding that there is no class; it asks for itself and gets
    // its own instance.
    SimMatch copy(*match);
    EXPECT_NE(copy._native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_EQ(registered.tally->made, 1);
    // This engine is made while the class is registered but has not asked yet. Assigning from one
    // that found nothing must leave it free to look, which brings the count to two.
    std::shared_ptr<SimMatch> assigned = SimMatch::create(MatchConfig::create(2, 5));
    *assigned = *match;
    EXPECT_NE(assigned->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_EQ(registered.tally->made, 2);
}

// Whole fair-contract bot matches tick for tick: with the reference index,
// without any class, and with the class present but switched off by the
// environment. The state hashes agree at every tick.
struct ReplayCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    MatchConfig config;
};

class NativeReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(NativeReplayTest, MatchesReplayIdenticallyWithAndWithoutTheIndex) {
    const MatchConfig& config = GetParam().config;
    MatchRunner without = MatchRunner::create(config);
    // Has to come before the registration below; asked later, this runner would find the class and
    // there would be no built-in run to compare with.
    ASSERT_EQ(first_ask(without), -2);
    ASSERT_FALSE(without.match()._uses_legacy_roster_rng_contract());

    ScopedClass<BruteForceIndex> registered;
    MatchRunner with = MatchRunner::create(config);
    ASSERT_NE(first_ask(with), -2);
    EXPECT_TRUE(native_active(with));
    std::shared_ptr<MatchRunner> switched_off;
    {
        ScopedDisableSwitch off;
        switched_off = std::make_shared<MatchRunner>(MatchRunner::create(config));
    }
    // Asked after the switch is gone and with the class still registered, so -2 shows that the
    // engine took the switch in when it was created.
    ASSERT_EQ(first_ask(*switched_off), -2);
    EXPECT_FALSE(native_active(*switched_off));
    EXPECT_FALSE(native_active(without));
    // Clears what the first question added, so the totals below come from the match alone. The
    // instance count is left as it is.
    registered.tally->route_queries = 0;
    registered.tally->route_blockers = 0;

    while (!with.is_over()) {
        // Each runner must step exactly once per round, or the hashes would belong to different
        // ticks. The macro evaluates its arguments once, so stepping inside it is fine.
        ASSERT_EQ(with.step(), without.step());
        switched_off->step();
        const auto reference = without.match().state.state_hash();
        ASSERT_EQ(with.match().state.state_hash(), reference)
            << "tick " << with.match().state.tick << diff_report(with.match().state, without.match().state);
        ASSERT_EQ(switched_off->match().state.state_hash(), reference) << "tick " << without.match().state.tick;
    }
    EXPECT_EQ(registered.tally->made, 1) << "one instance for the whole match";
    // Without these floors the test could pass on equal hashes from a run that hardly used the
    // index.
    EXPECT_GT(registered.tally->route_queries, 1000);
    EXPECT_GT(registered.tally->route_blockers, 100) << "the index named blockers, so the runs compared them";
}

INSTANTIATE_TEST_SUITE_P(
    FairBotMatches, NativeReplayTest,
    ::testing::Values(ReplayCase{"arena_4", all_bots(MatchConfig::create(4, 77), 1500)},
                      ReplayCase{"arena_12", all_bots(MatchConfig::create(12, 31337), 600)},
                      ReplayCase{"foundry_cross_4", all_bots(MatchConfig::create_for_map("foundry_cross_4", 2024), 1200)}),
    [](const ::testing::TestParamInfo<ReplayCase>& param_info) { return param_info.param.name; });

TEST(NativeSpatialIndexTest, AnIndexThatMissesBarricadesChangesTheMatch) {
    // The check above has teeth: a wrong index parts the runs.
    const MatchConfig config = all_bots(MatchConfig::create(4, 77), 2500);
    MatchRunner without = MatchRunner::create(config);
    // Settles this runner on the built-in rules before the blind class is registered.
    first_ask(without);
    ScopedClass<BlindIndex> registered;
    MatchRunner with = MatchRunner::create(config);
    first_ask(with);
    bool parted = false;
    // Stops at the first difference, as one differing tick is proof enough; the bound ends the
    // loop if the runs never part.
    for (std::int64_t t = 0; t < 2500 && !parted && !with.is_over(); ++t) {
        with.step();
        without.step();
        parted = with.match().state.state_hash() != without.match().state.state_hash();
    }
    EXPECT_TRUE(parted);
}

TEST(NativeSpatialIndexTest, AFailingMakerLeavesTheBuiltInRulesAndIsAskedAgainNextTick) {
    // The maker holds a reference to this local, so the class has to be unregistered before the
    // test returns. The checks are EXPECT and not ASSERT, which would leave early and skip that.
    std::int64_t attempts = 0;
    NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME,
                                               [&attempts]() -> std::unique_ptr<NativeSpatialIndex> {
                                                   ++attempts;
                                                   // The two attempts cover both ways to fail, first an
                                                   // exception and then a null result. Neither may
                                                   // reach the caller or activate the index.
                                                   if (attempts == 1) throw std::runtime_error("no device");
                                                   return nullptr;
                                               });
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 5));
    EXPECT_EQ(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_EQ(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_EQ(attempts, 1) << "not again within the tick";
    match->tick();
    match->_native_route_blocker_index(0, 0, 0, 1000, 0);
    // One further attempt in total for the tick and the query after it, so a null result is not
    // retried within a tick either.
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(match->performance_report()["native_spatial_index_active"].get<bool>());
    NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME);
}

// The hooks for the other per-tick rules, asked on the pictures of a running
// fair match: each answers exactly what the built-in rule answers.
TEST(NativeSpatialIndexTest, HooksAnswerAsTheBuiltInRules) {
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "candidate batches" : "one query per unit");
        ScopedClass<BruteForceIndex> registered;
        // Set before the runner exists, so its engine meets one setting throughout.
        registered.tally->offers_batch = batch;
        MatchRunner runner = MatchRunner::create(all_bots(MatchConfig::create(4, 5150), 900));
        SimMatch& match = runner.match();
        std::int64_t compared_pairs = 0;
        std::int64_t compared_blockers = 0;
        std::int64_t compared_threats = 0;
        while (!runner.is_over()) {
            runner.step();
            // Samples every 75th tick, since the comparisons below are far slower than a step.
            if (match.state.tick % 75 != 0) continue;
            SCOPED_TRACE(match.state.tick);
            BlockersTestAccess::prepare(match);
            ASSERT_TRUE(BlockersTestAccess::rebuild(match));
            const std::vector<UnitState>& units = match.state.units;
            // The same state on an engine kept off the index: the built-in rules' answers.
            const std::shared_ptr<SimMatch> builtin = SimMatch::from_state(MatchState(match.state));
            ASSERT_NE(builtin, nullptr);
            // Must come before the first query, as the class is registered and this engine would
            // otherwise take the index too.
            builtin->native_spatial_index_enabled = false;
            BlockersTestAccess::prepare(*builtin);

            for (const std::int64_t radius : {3000, 8000, 11500}) {
                for (std::size_t i = 0; i < units.size(); i += 3) {
                    std::span<const std::uint32_t> native;
                    ASSERT_TRUE(BlockersTestAccess::near(match, units[i].x, units[i].y, radius, units[i].owner_id,
                                                         native));
                    const UnitSpatialGrid::Candidates grid =
                        builtin->_units_near_point(units[i].x, units[i].y, radius, units[i].owner_id);
                    // Compares the order as well as the members, which is why the reference index
                    // sorts by row, cell and list position.
                    EXPECT_EQ(std::vector<std::uint32_t>(native.begin(), native.end()),
                              std::vector<std::uint32_t>(grid.begin(), grid.end()));
                }
            }

            std::span<const std::int32_t> pairs;
            ASSERT_TRUE(BlockersTestAccess::threats(match, pairs));
            // The flat pairs are split by player. Each player's units keep the order they had in
            // the answer, and that order is compared too.
            std::vector<std::vector<std::uint32_t>> threats(match.state.players.size());
            for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
                threats[static_cast<std::size_t>(pairs[k])].push_back(static_cast<std::uint32_t>(pairs[k + 1]));
            }
            for (std::size_t p = 0; p < threats.size(); ++p) {
                const auto cached = builtin->_cached_home_defense_threats_for_player(static_cast<std::int64_t>(p));
                EXPECT_EQ(threats[p], std::vector<std::uint32_t>(cached.begin(), cached.end())) << "player " << p;
                compared_threats += static_cast<std::int64_t>(threats[p].size());
            }

            for (std::size_t p = 0; p < match.state.players.size(); ++p) {
                const auto pid = static_cast<std::int64_t>(p);
                const auto members = match._cached_enemy_barricades_for_player(pid);
                std::span<const std::uint8_t> seen;
                ASSERT_TRUE(BlockersTestAccess::visibility(match, pid, members, seen));
                ASSERT_EQ(seen.size(), members.size());
                for (std::size_t k = 0; k < members.size(); ++k) {
                    const BarricadeState& s = match.state.barricades[members[k]];
                    // The mask is matched by position: entry k belongs to members[k], which is
                    // itself an index into the state's barricades.
                    EXPECT_EQ(seen[k] != 0, match._point_visible_to_player(pid, s.x, s.y)) << "structure " << s.id;
                }
            }

            for (const UnitState& u : units) {
                if (u.hp <= 0) continue;
                std::span<const std::int32_t> candidates;
                ASSERT_TRUE(BlockersTestAccess::candidates(match, u, candidates));
                ASSERT_EQ(candidates.size() % 2, 0u);
                // Copied because the span views storage the test does not own, and the calls below
                // go to the same engine.
                const std::vector<std::int32_t> copy(candidates.begin(), candidates.end());
                const SimMatch::RouteBarricadeData& data = match._native_route_barricade_data(u.owner_id);
                for (std::size_t k = 0; k < copy.size(); k += 2) {
                    const UnitState& c = units[static_cast<std::size_t>(copy[k])];
                    EXPECT_TRUE(c.hp > 0 && match.state.is_hostile(u.owner_id, c.owner_id));
                    EXPECT_LE(FixedMath::dist_sq(u.x, u.y, c.x, c.y), sq(Balance::UNIT_AGGRO_RANGE_MU));
                    // Asked on the same engine and not on the built-in one: records are compared
                    // by address, and another engine's state has its own.
                    const BarricadeState* expected = BlockersTestAccess::barricade_steps(match, u, c.x, c.y);
                    const BarricadeState* named =
                        copy[k + 1] >= 0 ? match._route_barricade_record(data, static_cast<std::size_t>(copy[k + 1]))
                                         : nullptr;
                    EXPECT_EQ(named, expected) << "unit " << u.id << " candidate " << c.id;
                    ++compared_pairs;
                    compared_blockers += named != nullptr ? 1 : 0;
                }
            }
        }
        // Floors against an empty comparison: the loops above would also pass if no pairs,
        // blockers or threats ever came up.
        EXPECT_GT(compared_pairs, 200);
        EXPECT_GT(compared_blockers, 10);
        EXPECT_GT(compared_threats, 0);
        // The batch hook must be used when offered and left alone when not.
        EXPECT_EQ(registered.tally->batches > 0, batch);
    }
}

// A failed rebuild drops the index for the rest of the tick; the next tick makes a new one.
class RefusingIndex final : public BruteForceIndex {
public:
    using BruteForceIndex::BruteForceIndex;
    // All else is inherited, so a direct route query would still answer, as it reads only its
    // arguments.
    bool rebuild(Ints, Ints, Flags, std::int64_t) override { return false; }
};

TEST(NativeSpatialIndexTest, AFailedRebuildLeavesTheTickToTheBuiltInRules) {
    ScopedClass<RefusingIndex> registered;
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 5));
    BlockersTestAccess::prepare(*match);
    EXPECT_FALSE(BlockersTestAccess::rebuild(*match));
    std::span<const std::uint32_t> near;
    EXPECT_FALSE(BlockersTestAccess::near(*match, 0, 0, 8000, -1, near));
    // The index could answer this query, so -2 shows that the engine let go of it after the
    // refusal and, with one instance made, did not try another in the same tick.
    EXPECT_EQ(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_FALSE(match->performance_report()["native_spatial_index_active"].get<bool>());
    EXPECT_EQ(registered.tally->made, 1);
    match->tick();
    // After the tick a second instance is made, and it answers until it is asked to rebuild.
    EXPECT_NE(match->_native_route_blocker_index(0, 0, 0, 1000, 0), -2);
    EXPECT_EQ(registered.tally->made, 2);
}

}  // namespace
}  // namespace qv
