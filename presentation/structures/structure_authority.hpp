#pragma once
// The structure model authority: every wall or tower visual holds exactly one
// authored model instance, tagged as a production asset; a visual that lost
// its instance gets one reload, and anything else raises the required-asset
// failure. Also keeps each structure root's cached runtime references.
#include <string_view>
#include <vector>

#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class StructureAuthority {
public:
    static constexpr std::string_view AUTHORITY_CONTRACT = "single_kvx_2026_concept_blender_glb_v1";
    static constexpr std::string_view DESTROY_PHASE_CONTRACT = "destroy_pulse_only_no_solid_glb_v1";

    explicit StructureAuthority(WorldContext& context) : _ctx(context) {}

    static int structure_expected_glb_node_count(const engine::Node3D* root);
    std::vector<engine::Node3D*> structure_glb_nodes(engine::Node3D* root) const;
    std::vector<engine::Node3D*> structure_anim_nodes(engine::Node3D* root) const;
    void cache_structure_runtime_refs(engine::Node3D* root) const;
    std::vector<engine::Node3D*> ensure_structure_glb_nodes(engine::Node3D* root);
    void enforce_authoritative_structure_visual(engine::Node3D* root);

    // Binds the tower's turret; false (with the failure raised) when the model lacks it.
    bool bind_tower_turret_assembly(engine::Node3D* root, engine::Node3D* model) const;
    // Starts a structure's destroy ring through the effects hook; without one
    // the destroy ends at once, with its sound, as the ring's end would.
    static void spawn_structure_destroy_pulse(const WorldContext& context, engine::Node3D* root,
                                              std::string_view kind);
    // The end of a destroy: a garage ("base") stays hidden, a wall or tower may be freed.
    static void finish_structure_destroy(engine::Node3D* root, std::string_view kind);

private:
    WorldContext& _ctx;
};

// Node lists kept in metas, as instance ids.
Json node_id_list(const std::vector<engine::Node3D*>& nodes);
// The listed nodes while every one is still live and attached; false otherwise.
bool live_node_list(const engine::Node3D* holder, std::string_view key, std::vector<engine::Node3D*>* out);

}  // namespace qv
