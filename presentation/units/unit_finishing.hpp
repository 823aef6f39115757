#pragma once
// Finishing of a unit visual once its body hangs under the root: the body's
// rest transform, its authored gear (through the gear seam) and team accents,
// applied once per prepared key; the root's runtime references cached as
// metas so per-frame code never searches the subtree; the approved-body
// lookup; and the helper visuals under each root (contact shadow, selection
// ring, team marker).
#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Material;
class Mesh;
class Node3D;
}  // namespace engine
struct UnitContext;
class UnitBodyContract;
class UnitGearRuntime;

class UnitFinishing {
public:
    static constexpr float TEAM_RING_INNER_RADIUS = 0.58f;
    static constexpr float TEAM_RING_OUTER_RADIUS = 0.76f;
    static constexpr int TEAM_RING_SEGMENTS = 20;
    static constexpr int TEAM_RING_TUBE_SEGMENTS = 6;
    static constexpr float TEAM_RING_HEIGHT = 0.028f;
    static constexpr bool MOBILE_UNIT_TEAM_MARKERS_ENABLED = false;
    static constexpr std::string_view GEAR_FAILURE_REASON = "exact authored gear replacement failed";

    UnitFinishing(UnitContext& ctx, UnitBodyContract& contract, UnitGearRuntime& gear);
    ~UnitFinishing();

    // The gear runtime every later finishing calls.
    void set_gear_runtime(UnitGearRuntime& gear) { _gear = &gear; }
    UnitGearRuntime& gear_runtime() const { return *_gear; }

    void finish_unit_visual(engine::Node3D* root, std::string_view race_id, const Json& loadout);
    void cache_unit_runtime_refs(engine::Node3D* root);
    engine::Node3D* unit_body_node(engine::Node3D* root);
    void ensure_unit_helper_visuals(engine::Node3D* root, bool include_selection_ring = true);
    void discard_mobile_unit_helper_visuals(engine::Node3D* root);
    void discard_mobile_unit_selection_ring(engine::Node3D* root);
    static engine::Node3D* unit_selection_ring(const engine::Node3D* root);
    static engine::Node3D* unit_team_marker(const engine::Node3D* root);
    static double helper_ratio(const engine::Node3D* root);

private:
    void _detach_and_free(engine::Node3D* node) const;
    UnitContext& _ctx;
    UnitBodyContract& _contract;
    UnitGearRuntime* _gear;
    // Shared by every unit so that rings and markers draw as instances.
    std::shared_ptr<engine::Mesh> _ring_mesh;
    std::shared_ptr<engine::Mesh> _marker_mesh;
    std::shared_ptr<engine::Mesh> _shadow_mesh;
    std::shared_ptr<engine::Material> _ring_material;
    std::shared_ptr<engine::Material> _marker_material;
    std::shared_ptr<engine::Material> _shadow_material;
    std::shared_ptr<engine::Material> _super_shadow_material;
};

}  // namespace qv
