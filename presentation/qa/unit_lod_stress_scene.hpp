#pragma once
// The records of the unit level-of-detail stress scene that device runs
// inject into the match scene: 96 units of the five launch factions around
// the camera focus (ten supers, five locked in an attack, five taking a hit),
// the first five bases in tier-10 loadouts and then destroyed, and 16
// barricades near the far corner of which five are damaged, five removed and
// five fire a tower arrow. Plain builders over snapshot dictionaries: every
// change is made on copies, and the scene decides what to sync and when.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {

class UnitLodStressScene {
public:
    static constexpr int MOBILE_SMOKE_UNIT_LOD_STRESS_UNITS = 96;
    static constexpr std::int64_t MOBILE_SMOKE_UNIT_LOD_STRESS_ID_BASE = 5000;
    static constexpr int MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES = 16;
    static constexpr std::int64_t MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_ID_BASE = 6000;
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
    static constexpr int F = static_cast<int>(LAUNCH_FACTIONS.size());
    static constexpr std::int64_t BASE_HP = 4200;
    static constexpr double UNIT_EDGE_MARGIN_MU = 500.0;
    static constexpr double BARRICADE_EDGE_MARGIN_MU = 1500.0;
    static constexpr std::int64_t REACTION_HP_LOSS = 38;
    static constexpr std::int64_t PRIMED_HP_LOSS = 150;
    // The primed towers' arrow: in flight for this many ticks of as many.
    static constexpr std::int64_t PRIMED_ARROW_TICKS = 4;

    // The 96 unit records around `focus_mu`, in index order.
    static Json stress_units(const glm::dvec2& focus_mu, const glm::dvec2& map_size_mu);
    static Json unit_record(int index, const glm::dvec2& focus_mu, const glm::dvec2& map_size_mu);

    static Json base_upgrade_loadout();
    // Copies of the first five bases of `snapshot`, alive, at hp 1 or more, in the loadout.
    static Json stress_bases(const Json& snapshot);

    // Barricade j's position: barricade 0 beside the focus, the others on two
    // rings around the map corner farthest from it.
    static glm::dvec2 structure_stress_position(const glm::dvec2& focus_mu, const glm::dvec2& map_size_mu, int index);
    static Json stress_barricades(const glm::dvec2& focus_mu, const glm::dvec2& map_size_mu);

    // A copy of `snapshot` whose first five bases are destroyed with their smoke flags.
    static Json base_combat_snapshot(const Json& snapshot);
    // A copy of `snapshot` whose combat-reaction units lost 38 hp (never below 1).
    static Json unit_combat_reaction_snapshot(const Json& snapshot);
    // The primed barricade list: records 0-4 become towers shooting at a
    // stress unit, records 5-9 lose 150 hp, records 10-14 are removed; none
    // with fewer than 15 records.
    static std::optional<Json> primed_barricades(const Json& barricades);

    // A copy of `snapshot` whose player records count the army its units
    // hold ("live_units", "live_army_units", "food_used"), so every HUD
    // figure counts the stress scene's army and not the paused match's.
    static Json army_counted_snapshot(const Json& snapshot);

    // Whether the HUD can be shown `snapshot` for `player_id`: the HUD reads
    // the player's entries of "players" and "bases" without a fallback.
    static bool hud_can_show(const Json& snapshot, std::int64_t player_id);
};

}  // namespace qv
