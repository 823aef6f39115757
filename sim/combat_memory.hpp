#pragma once
// What the combat rules of one engine hold within a tick: the hits of the
// fair contract queued during the unit pass, the race hooks of each player
// (looked up once per race id), and the debug record of the last structure
// attack of each unit. None of it is stored or changes a later result.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/race_config.hpp"

namespace qv {

// One hit of the fair contract queued during the tick and applied after the
// unit pass. Records are named by list position plus id (a position whose
// record no longer carries the id is looked up by id), never by pointer, so
// the entry survives any growth of the lists.
struct DeferredCombatAction {
    enum class Kind : std::uint8_t { UNIT, STRUCTURE, TOWER, OTHER };
    static constexpr std::uint32_t NO_INDEX = 0xFFFFFFFFu;

    Kind kind = Kind::OTHER;
    // UNIT, STRUCTURE: the attacking unit; TOWER: the tower record.
    std::uint32_t source_index = NO_INDEX;
    std::int64_t source_id = -1;
    // UNIT, TOWER: the target unit. STRUCTURE: a barricade record, or the
    // garage of player `target_id` when `target_is_garage`.
    std::uint32_t target_index = NO_INDEX;
    std::int64_t target_id = -1;
    bool target_is_garage = false;
    std::int64_t damage = 0;
};

struct CombatMemory {
    // The hits queued this tick, in order; the buffer is reused every tick.
    std::vector<DeferredCombatAction> deferred_actions;
    // Debug records of the last structure attack, under the unit id as text.
    Json debug_last_action_by_unit = Json::object();
    // Race hooks by player, keyed by the race id they were looked up for, so a
    // landed hit does not search the registry.
    struct RaceMemo {
        std::string race_id;
        const std::vector<RaceConfig::ResourceHook>* hooks = nullptr;
    };
    mutable std::vector<RaceMemo> race_memo;
};

}  // namespace qv
