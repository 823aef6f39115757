#pragma once
// The seam for an optional platform accelerator of the tick's spatial
// questions (near-point candidates, visibility, home threats, route blockers).
// The engine's own rules define every answer: an index must give exactly the
// same units in the same order, so that a match replays identically with and
// without one. The engine looks the class up by name when it first needs it;
// this build ships none, so the lookup answers "absent" until a program or a
// test registers a maker under the name.
//
// Unit indices are positions in the unit list; per-unit arrays cover that
// list in order; team ids are per player. Answers go into caller-owned
// buffers (cleared first by the index), which the engine reuses every tick.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qv {

class NativeSpatialIndex {
public:
    // The name the engine asks the registry for.
    static constexpr std::string_view CLASS_NAME = "DoravEzereroSpatialIndex";

    using Ints = std::span<const std::int32_t>;
    using Flags = std::span<const std::uint8_t>;

    virtual ~NativeSpatialIndex() = default;

    // Once per tick with the units' positions and alive flags (1/0); false
    // when the index could not take them (the engine then drops it for the tick).
    virtual bool rebuild(Ints x, Ints y, Flags alive, std::int64_t cell_mu) = 0;
    // Near-point candidates; the hostile form may leave out units not hostile to `owner`.
    virtual void query_radius_indices(std::int64_t x, std::int64_t y, std::int64_t radius,
                                      std::vector<std::int32_t>& out) = 0;
    virtual void query_hostile_radius_indices(std::int64_t x, std::int64_t y, std::int64_t radius,
                                              std::int64_t owner, Ints owners, Ints teams,
                                              std::vector<std::int32_t>& out) = 0;
    // One byte per target, non-zero when a unit source lies within `unit_radius`
    // or a structure source within `structure_radius` (boundary included).
    virtual void visibility_mask(Ints target_x, Ints target_y, Ints unit_source_x, Ints unit_source_y,
                                 std::int64_t unit_radius, Ints structure_source_x, Ints structure_source_y,
                                 std::int64_t structure_radius, std::vector<std::uint8_t>& out) = 0;
    // Flat (player, unit index) pairs, each player's units ascending: the live
    // units hostile to an active player within `radius` of its garage.
    virtual void home_defense_threat_pairs(Ints garage_x, Ints garage_y, Flags active, Ints teams, Ints unit_x,
                                           Ints unit_y, Ints owners, Flags alive, std::int64_t radius,
                                           std::vector<std::int32_t>& out) = 0;
    // The route-barricade record that the explicit-target and segment steps
    // of a route query pick for the segment, or -1.
    virtual std::int64_t route_blocker_index(std::int64_t from_x, std::int64_t from_y, std::int64_t to_x,
                                             std::int64_t to_y, std::int64_t guard_radius,
                                             std::int64_t intercept_radius, Ints barricade_x, Ints barricade_y,
                                             Ints ids, std::int64_t explicit_count) = 0;

    // Optional candidate-pair queries of target acquisition: (unit index,
    // record index or -1) for every live unit hostile to `owner` within
    // `radius`, the record as `route_blocker_index` would give it. A class
    // that lacks them answers false to the `offers_` question.
    virtual bool offers_route_candidate_pairs() const { return false; }
    virtual void query_hostile_route_candidate_pairs(std::int64_t x, std::int64_t y, std::int64_t radius,
                                                     std::int64_t owner, Ints owners, Ints teams,
                                                     std::int64_t guard_radius, std::int64_t intercept_radius,
                                                     Ints barricade_x, Ints barricade_y, Ints ids,
                                                     std::int64_t explicit_count, std::vector<std::int32_t>& out) {
        (void)x, (void)y, (void)radius, (void)owner, (void)owners, (void)teams, (void)guard_radius,
            (void)intercept_radius, (void)barricade_x, (void)barricade_y, (void)ids, (void)explicit_count;
        out.clear();
    }
    // The same for each requester at its rebuilt position: [R, offsets o0..oR, pairs].
    virtual bool offers_route_candidate_pairs_batch() const { return false; }
    virtual void query_hostile_route_candidate_pairs_batch(std::int64_t owner, Ints requesters, Ints owners,
                                                           Ints teams, std::int64_t radius,
                                                           std::int64_t guard_radius,
                                                           std::int64_t intercept_radius, Ints barricade_x,
                                                           Ints barricade_y, Ints ids, std::int64_t explicit_count,
                                                           std::vector<std::int32_t>& out) {
        (void)owner, (void)requesters, (void)owners, (void)teams, (void)radius, (void)guard_radius,
            (void)intercept_radius, (void)barricade_x, (void)barricade_y, (void)ids, (void)explicit_count;
        out.clear();
    }
};

// Makers of native index classes by name. Registration is meant for program
// start (or a test's set-up); lookups may come from any engine's thread.
class NativeSpatialIndexRegistry {
public:
    using Maker = std::function<std::unique_ptr<NativeSpatialIndex>()>;

    // Adds or replaces the maker of a class; an empty maker removes it.
    static void register_class(std::string_view class_name, Maker maker);
    static void unregister_class(std::string_view class_name);
    // The class's maker, or an empty one when the class is absent.
    static Maker find(std::string_view class_name);
};

}  // namespace qv
