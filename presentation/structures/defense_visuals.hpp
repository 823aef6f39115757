#pragma once
// The walls and towers at the four sides of every plot: one visual per
// "barricades" record, an authored low barricade or a defense tower scaled to
// a multiple of a peon's height by its tier, rebuilt when faction, kind,
// side, style tiers or damage state change. A hit pulses and sounds; a record
// that stops arriving plays its destroy (a barricade's model goes at once)
// and the visual is freed when the destroy has ended.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"
#include "presentation/structures/structure_authority.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class DefenseVisuals {
public:
    static constexpr std::int64_t BARRICADE_HP = 250;

    explicit DefenseVisuals(WorldContext& context) : _ctx(context), _authority(context) {}

    void sync_barricades(const Json& snapshot);
    // Frees every visual whose destroy has ended; the structure effects loop calls it.
    void free_finished_destroys();

    static std::string asset_key(std::string_view race_id, std::string_view kind, std::string_view side,
                                 int wall_tier, int tower_tier, std::string_view damage_state);
    engine::Node3D* build_barricade_visual(const std::string& race_id, const std::string& side, int wall_tier,
                                           int tower_tier, std::int64_t player_id, const std::string& damage_state);
    void add_compact_barricade_model(engine::Node3D* root, const std::string& race_id, const std::string& side,
                                     int wall_tier, std::int64_t player_id, const std::string& damage_state);
    engine::Node3D* build_tower_visual(const std::string& race_id, const std::string& side, int tower_tier,
                                       std::int64_t player_id, const std::string& damage_state);
    void start_barricade_destroy_feedback(engine::Node3D* root) const;
    static void set_barricade_solid_geometry_visible(engine::Node3D* root, bool visible);

    engine::Node3D* structure_node(std::int64_t id) const;
    std::size_t structure_count() const { return _barricade_nodes.size(); }
    const std::map<std::int64_t, engine::NodeHandle>& barricade_nodes() const { return _barricade_nodes; }
    // Every live wall and tower visual.
    std::vector<engine::Node3D*> structure_roots() const;
    bool has_last_hp(std::int64_t id) const { return _barricade_last_hp.count(id) != 0; }
    StructureAuthority& authority() { return _authority; }
    void clear();
    // Device tests: every wall and tower visual goes at the end of the frame;
    // the table and the last-hp memory are emptied at once.
    void clear_structure_visuals_for_mobile_smoke();

private:
    void _update_barricade_hit_feedback(std::int64_t id, engine::Node3D* root, const Json& record);
    void _root_metas(engine::Node3D* root, const std::string& kind, const std::string& race_id,
                     const std::string& side, int wall_tier, int tower_tier, std::int64_t player_id,
                     const std::string& damage_state) const;
    bool _still_in_latest_snapshot(std::int64_t id) const;
    void _free(std::int64_t id);

    WorldContext& _ctx;
    StructureAuthority _authority;
    std::map<std::int64_t, engine::NodeHandle> _barricade_nodes;
    std::map<std::int64_t, std::int64_t> _barricade_last_hp;
};

}  // namespace qv
