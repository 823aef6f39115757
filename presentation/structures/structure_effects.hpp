#pragma once
// The once-a-frame pass over everything that moves on the structures: the
// garage machinery, the garage upgrade pulse, the hit and destroy rings and
// the tower shots; then the wall and tower visuals whose destroy ring ended
// are freed. On a phone in mobile performance mode a garage that is neither
// near the view nor busy with an effect gets its machinery moved only on a
// shared tick every 0.5 s, and its effect updates are skipped while idle.
#include <cstdint>
#include <functional>
#include <string_view>

#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}
class DefenseVisuals;
class GarageVisuals;
class TowerShots;

class StructureEffects {
public:
    static constexpr double MOBILE_DECOR_ANIMATION_UPDATE_INTERVAL = 0.5;
    static constexpr double BASE_GLB_VISIBLE_RADIUS_MU = 12000.0;
    static constexpr double BASE_UPGRADE_PULSE_LIFE = 0.9;

    StructureEffects(WorldContext& context, GarageVisuals& garages, DefenseVisuals& defenses, TowerShots& shots)
        : _ctx(context), _garages(garages), _defenses(defenses), _shots(shots) {}

    // The near radius of a garage in mu; BASE_GLB_VISIBLE_RADIUS_MU when unset.
    std::function<double()> base_glb_visible_radius_mu;
    // True while feedback is held back under start-up pressure on a phone.
    std::function<bool()> defers_startup_feedback;

    void update_structure_effects(double delta);
    bool mobile_distant_decor_animation_tick(double delta);
    bool should_update_mobile_decor_animation(engine::Node3D* root, bool tick_fired, std::string_view visibility_meta,
                                              std::string_view distance_meta, double near_radius_mu);
    bool should_skip_mobile_inert_decor_effects(engine::Node3D* root, bool animated_this_pass);
    void prune_finished_barricade_destroy_visuals();

    // The ring that marks a garage whose visual was just replaced.
    void spawn_base_upgrade_pulse(engine::Node3D* root, int tier = 0);
    void update_base_upgrade_pulses(engine::Node3D* root, double delta);

    // Any effect of the root is running.
    static bool structure_visual_busy(const engine::Node3D* root);

    double mobile_decor_animation_elapsed() const { return _mobile_decor_animation_elapsed; }
    std::int64_t mobile_decor_animation_update_count() const { return _mobile_decor_animation_update_count; }
    std::int64_t mobile_decor_animation_skip_count() const { return _mobile_decor_animation_skip_count; }
    std::int64_t mobile_base_upgrade_pulse_update_count() const { return _mobile_base_upgrade_pulse_update_count; }
    std::int64_t mobile_inert_decor_effect_skip_count() const { return _mobile_inert_decor_effect_skip_count; }

private:
    double _now() const { return _ctx.visual_time ? _ctx.visual_time() : 0.0; }

    WorldContext& _ctx;
    GarageVisuals& _garages;
    DefenseVisuals& _defenses;
    TowerShots& _shots;
    double _mobile_decor_animation_elapsed = 0.0;
    std::int64_t _mobile_decor_animation_update_count = 0;
    std::int64_t _mobile_decor_animation_skip_count = 0;
    std::int64_t _mobile_base_upgrade_pulse_update_count = 0;
    std::int64_t _mobile_inert_decor_effect_skip_count = 0;
};

}  // namespace qv
