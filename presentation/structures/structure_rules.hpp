#pragma once
// Rules every structure visual shares: the damage state from hit points, the
// authored model path by faction folder and state, the faction colour of the
// structure pulses, the side of a wall slot and its turns, the style tier of
// an upgrade tier, the tower's height and the height normalisation of
// authored landmarks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/math/aabb.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class StructureRules {
public:
    static constexpr std::string_view STRUCTURE_ASSET_ROOT = "assets/map_creator/kvx_2026_concept_v1/";
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
    // The faction folders that hold structure models ("devil" borrows the orc folder).
    static constexpr std::array<std::string_view, 4> STRUCTURE_FOLDERS = {"human", "dwarf", "elf", "orc"};
    static constexpr std::array<std::string_view, 3> STRUCTURE_ASSET_IDS = {"kvx_garage", "low_barricade",
                                                                            "defense_tower"};
    static constexpr std::array<std::string_view, 3> DAMAGE_STATES = {"healthy", "damaged", "critical"};
    static constexpr std::array<std::string_view, 4> BARRICADE_SIDE = {"north", "east", "south", "west"};
    static constexpr double NORMAL_PEON_HEIGHT_WORLD = 2.44;
    static constexpr double DEFENSIVE_TOWER_MIN_HEIGHT_PEON_RATIO = 1.5;
    static constexpr double DEFENSIVE_TOWER_MAX_HEIGHT_PEON_RATIO = 1.8;
    static constexpr std::string_view UNKNOWN_FACTION_MESSAGE =
        "Unknown production faction; refusing Ironclad substitution: ";
    static constexpr std::string_view DAMAGE_VARIANT_CONTRACT = "authored_blender_health_states_v1";
    static constexpr std::string_view KUBREL_RENDER_CONTRACT = "kvx_concept_matched_blender_v1";

    // "critical" at a hit point ratio of at most 0.25, "damaged" at most 0.6,
    // else "healthy"; negative hit points count as 0, a maximum below 1 as 1.
    static std::string structure_damage_state(double hp, double max_hp);
    // The race's structure folder, or "" for a race that is not a launch faction.
    static std::string structure_faction_folder(std::string_view race_id);
    // "" for a race that is not a launch faction.
    static std::string kvx_kubrel_glb_path(std::string_view race_id, std::string_view asset_id,
                                           std::string_view damage_state = "healthy");
    // Dwarf, elf, orc and devil have their own colour; everyone else wears
    // the team colour passed in.
    static glm::vec3 faction_primary_color(std::string_view race_id, const glm::vec3& team_color);

    static std::string side_for_slot(std::int64_t slot);
    static double structure_side_rotation_y(std::string_view side);
    static double barricade_side_rotation_y(std::string_view side);
    static int style_tier(std::int64_t gameplay_tier);
    static double defensive_tower_target_ratio(int tower_style_tier);

    // Meshes at or below the node, depth first.
    static std::size_t all_mesh_instance_count(const engine::Node3D* node);
    // The union of the boxes of every shown mesh below the node, in the
    // node's own frame (its own transform left out); empty when none.
    static engine::Aabb node_local_visual_aabb(const engine::Node3D* node);
    // Scales the node uniformly to the target height and rests its lowest
    // point on the parent's origin plane.
    static void normalize_landmark_height(engine::Node3D* node, double target_height);
};

}  // namespace qv
