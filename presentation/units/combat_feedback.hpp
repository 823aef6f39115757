#pragma once
// The short effects that show on a unit what the simulation did to it: the
// shield-block flash, one flash per passive proc (crit, evasion, stun,
// poison, pulverize, reflect), the poison and stun status markers, the meshes
// of the attack swing flash and the ring that marks a unit whose gear
// changed. Every effect is built in code from emissive meshes, hangs under
// the unit root with a handle and an active flag in the root's metas, and is
// aged once a frame from its "life" and "max_life" metas.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Mesh;
class Node3D;
class SceneTree;
}  // namespace engine
struct UnitContext;

// One step of an effect that is still running.
struct AgedEffect {
    engine::Node3D* node = nullptr;
    double fade = 1.0;      // life / max life, 0..1
    double progress = 0.0;  // 1 - fade
};

class CombatFeedback {
public:
    static constexpr double SHIELD_BLOCK_FLASH_LIFE = 0.34;
    static constexpr double PASSIVE_PROC_FLASH_LIFE = 0.38;
    static constexpr double GEAR_UPGRADE_PULSE_LIFE = 0.72;
    // Flashes and markers age by at most this much a frame, so a long frame
    // never swallows their course.
    static constexpr double CAPPED_STEP = 0.05;
    static constexpr std::array<std::string_view, 6> PASSIVE_PROC_IDS = {"crit", "evasion", "stun",
                                                                         "poison", "pulverize", "reflect"};
    // The root flag of each proc flash, in the order of PASSIVE_PROC_IDS.
    static constexpr std::array<std::string_view, 6> PASSIVE_PROC_FLAG_METAS = {
        "crit_proc_flash_active",   "evasion_proc_flash_active",   "stun_proc_flash_active",
        "poison_proc_flash_active", "pulverize_proc_flash_active", "reflect_proc_flash_active"};
    static constexpr std::array<std::string_view, 6> PASSIVE_PROC_SEQUENCE_FIELDS = {
        "crit_proc_seq", "evasion_proc_seq", "stun_proc_seq", "poison_proc_seq", "pulverize_proc_seq", "reflect_proc_seq"};
    static constexpr std::array<std::string_view, 6> PASSIVE_PROC_FLASH_NODE_NAMES = {
        "CritProcFlash", "EvasionProcFlash", "StunProcFlash", "PoisonProcFlash", "PulverizeProcFlash", "ReflectProcFlash"};
    static const std::array<glm::vec4, 6> PASSIVE_PROC_COLORS;
    static constexpr std::string_view POISON_STATUS_MARKER_NAME = "PoisonStatusMarker";
    static constexpr std::string_view STUN_STATUS_MARKER_NAME = "StunStatusMarker";

    explicit CombatFeedback(const UnitContext& ctx) : _ctx(ctx) {}

    // The index of a proc id in PASSIVE_PROC_IDS; none for any other id.
    static std::optional<std::size_t> proc_index(std::string_view proc_id);
    static glm::vec3 passive_proc_flash_position(std::string_view proc_id, double height_ratio);
    // The unit root's "unit_height_peon_ratio" (1.0 when absent).
    static double unit_height_ratio(const engine::Node3D* root);

    void spawn_shield_block_flash(engine::Node3D* root);
    void update_shield_block_flashes(engine::Node3D* root, double delta);
    void clear_shield_block_flash(engine::Node3D* root);

    void spawn_passive_proc_flash(engine::Node3D* root, std::string_view proc_id);
    void add_passive_proc_flash_geometry(engine::Node3D* flash, std::string_view proc_id, const glm::vec4& color);
    void update_passive_proc_flashes(engine::Node3D* root, double delta);
    void clear_passive_proc_flash(engine::Node3D* root, std::string_view proc_id);
    void clear_all_passive_proc_flashes(engine::Node3D* root);

    void sync_unit_status_markers(engine::Node3D* root, const Json& unit);
    void set_unit_status_marker(engine::Node3D* root, std::string_view status_id, bool active);
    void add_unit_status_marker_geometry(engine::Node3D* marker, std::string_view status_id);
    void update_unit_status_markers(engine::Node3D* root, double delta);
    void clear_unit_status_marker(engine::Node3D* root, std::string_view status_id) {
        set_unit_status_marker(root, status_id, false);
    }
    void clear_all_unit_status_markers(engine::Node3D* root);

    // The meshes under an "AttackFlash" node.
    void add_attack_flash_segments(engine::Node3D* flash);
    void spawn_upgrade_pulse(engine::Node3D* root);
    void update_upgrade_pulses(engine::Node3D* root, double delta);
    void clear_upgrade_pulse(engine::Node3D* root);

    // True while a status marker or any proc flash is active on the root.
    static bool has_active_passive_feedback(const engine::Node3D* root);
    // Sets the alpha of every standard material below (and on) a node.
    static void set_attack_flash_alpha(engine::Node3D* node, float alpha);

    // The shared ageing of a timed effect: the node through its handle (else
    // a direct child of that name, stored back), its life lowered by `step`;
    // at the end of its life the node is freed and the flag cleared. None
    // when the effect is gone or has just ended.
    static std::optional<AgedEffect> age_effect(engine::SceneTree& tree, engine::Node3D* root, std::string_view handle_key,
                                                std::string_view flag_key, std::string_view node_name, double step);
    // Frees the running effect of a kind (through its handle, else by name)
    // and clears its handle and flag.
    static void free_effect(engine::SceneTree& tree, engine::Node3D* root, std::string_view handle_key,
                            std::string_view flag_key, std::string_view node_name);
    // A mesh child with its own emissive material.
    static engine::Node3D* add_effect_mesh(engine::Node3D* parent, const std::string& name,
                                           std::shared_ptr<engine::Mesh> mesh, const glm::vec4& color, float energy,
                                           const glm::vec3& position = glm::vec3(0.0f),
                                           const glm::vec3& rotation_deg = glm::vec3(0.0f));

private:
    const UnitContext& _ctx;
};

}  // namespace qv
