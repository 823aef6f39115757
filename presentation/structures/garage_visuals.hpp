#pragma once
// Each player's base as its faction's authored Spruck Garage in the damage
// state of its hit points, on a low stone footing with a contact shadow, a
// world health bar with its hit-point text and BARRICADED / EXPOSED label,
// and the crane and drive gear that swing and turn. One visual per player,
// kept in step with the "bases" records of every rendered snapshot and
// rebuilt only when its asset key (faction and damage state) changes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class GarageVisuals {
public:
    static constexpr std::int64_t GARAGE_HP = 4200;
    static constexpr std::string_view BASE_ASSET_RENDER_CONTRACT = "single_concept_matched_kvx_2026_v1";
    static constexpr std::string_view GARAGE_STYLE = "industrial_authored_garage_on_organic_hill_v2";
    static constexpr float HEALTH_FILL_WIDTH = 3.16f;

    explicit GarageVisuals(WorldContext& context) : _ctx(context) {}

    void sync_bases(const Json& snapshot);
    // Spruckeries have no 3D visual: frees any there is.
    void sync_spruckeries(const Json& snapshot);

    static std::string asset_key(std::string_view race_id, std::string_view damage_state);
    engine::Node3D* build_base_visual(const std::string& race_id, std::int64_t player_id,
                                      const std::string& damage_state);
    engine::Node3D* build_spruck_garage_model(const std::string& race_id, std::int64_t player_id,
                                              const std::string& damage_state);
    void bind_garage_machinery(engine::Node3D* model);
    void update_garage_world_health(engine::Node3D* root, const Json& base) const;
    void cache_base_runtime_refs(engine::Node3D* root) const;
    std::vector<engine::Node3D*> base_anim_nodes(engine::Node3D* root) const;
    engine::Node3D* base_castle_node(engine::Node3D* root) const;
    // The crane swings and the drive gear turns from their rest transforms.
    void update_base_animation(engine::Node3D* root, double visual_time) const;

    engine::Node3D* base_node(std::int64_t player_id) const;
    std::size_t base_count() const { return _base_nodes.size(); }
    const std::map<std::int64_t, engine::NodeHandle>& base_nodes() const { return _base_nodes; }
    void clear();

private:
    void _update_base_hit_feedback(std::int64_t player_id, engine::Node3D* root, const Json& base);
    void _update_base_destroy_feedback(engine::Node3D* root, const Json& base) const;
    void _add_garage_stone_footing(engine::Node3D* root) const;
    void _add_garage_world_health_bar(engine::Node3D* root) const;

    WorldContext& _ctx;
    std::map<std::int64_t, engine::NodeHandle> _base_nodes;
    std::map<std::int64_t, std::int64_t> _base_last_hp;
    std::map<std::int64_t, engine::NodeHandle> _spruckery_nodes;
};

}  // namespace qv
