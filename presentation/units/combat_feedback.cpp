/*
 * Spawns, animates and removes the short-lived effects and status markers that hang from a unit's
 * root node. The state of an effect lives in metas: the root holds an active flag and a node
 * handle for each effect, and the effect node holds its life, spin and base values. A spawn clears
 * the old effect, builds meshes and sets those metas; the update calls then age the node and pose
 * it from its progress until age_effect frees it. Status markers have no life and stay until their
 * status is switched off. Meshes come from a shared cache, so effects must change materials and
 * transforms, not geometry.
 */
#include "presentation/units/combat_feedback.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "core/dict.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// The effects' shapes are a fixed handful, and every flash, ring and marker
// used to make its own copies: each shape is made once and shared, so a new
// effect builds no geometry and the renderer uploads none. The meshes are
// only ever read once made.
class EffectMeshes {
public:
    using Key = std::array<std::uint32_t, 5>;
    // Returns the mesh stored under key and calls make only when there is none yet. The statics
    // belong to each instantiation, so each Make type has its own lock and map. The lock is held
    // while make runs, so make must not come back into the same get. The map keeps a reference to
    // each mesh, which therefore outlives the effects using it.
    template <typename Make>
    static std::shared_ptr<engine::Mesh> get(const Key& key, Make make) {
        static std::mutex lock;
        static std::map<Key, std::shared_ptr<engine::Mesh>> made;
        const std::lock_guard<std::mutex> hold(lock);
        // operator[] adds a null entry for a new key, which is what the next check looks for.
        std::shared_ptr<engine::Mesh>& mesh = made[key];
        if (mesh == nullptr) mesh = make();
        return mesh;
    }
    // Keys compare the exact bits of a float, without tolerance: two sizes share a mesh only if
    // they are bitwise equal, and 0.0 and -0.0 count as different.
    static std::uint32_t bits(float v) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static std::uint32_t bits(int v) { return static_cast<std::uint32_t>(v); }
};

// The first key number tells the shapes apart: 0 for a box, 1 for a sphere, 2 for a torus. A box
// has only three sizes, so the last place is filled with 0.
std::shared_ptr<engine::Mesh> effect_box(const glm::vec3& size) {
    const EffectMeshes::Key key = {0, EffectMeshes::bits(size.x), EffectMeshes::bits(size.y), EffectMeshes::bits(size.z), 0};
    return EffectMeshes::get(key, [&] { return engine::PrimitiveMesh::box(size); });
}

// Every argument that shapes the mesh has to be in the key, or two different spheres would share
// one entry. The same holds for the torus below.
std::shared_ptr<engine::Mesh> effect_sphere(float radius, float height, int radial_segments, int rings) {
    const EffectMeshes::Key key = {1, EffectMeshes::bits(radius), EffectMeshes::bits(height),
                                   EffectMeshes::bits(radial_segments), EffectMeshes::bits(rings)};
    return EffectMeshes::get(key, [&] { return engine::PrimitiveMesh::sphere(radius, height, radial_segments, rings); });
}

std::shared_ptr<engine::Mesh> effect_torus(float inner_radius, float outer_radius, int rings, int ring_segments) {
    const EffectMeshes::Key key = {2, EffectMeshes::bits(inner_radius), EffectMeshes::bits(outer_radius),
                                   EffectMeshes::bits(rings), EffectMeshes::bits(ring_segments)};
    return EffectMeshes::get(key, [&] { return engine::PrimitiveMesh::torus(inner_radius, outer_radius, rings, ring_segments); });
}

// The root metas of each proc flash, in the order of PASSIVE_PROC_IDS: read
// for every unit every frame, so spelled out rather than put together.
constexpr const std::array<std::string_view, 6>& PROC_FLAGS = CombatFeedback::PASSIVE_PROC_FLAG_METAS;
constexpr std::array<std::string_view, 6> PROC_HANDLES = {
    "crit_proc_flash_node",   "evasion_proc_flash_node",   "stun_proc_flash_node",
    "poison_proc_flash_node", "pulverize_proc_flash_node", "reflect_proc_flash_node"};
// Checks only the two ends of the id list. The tables here are read by the same index, so a change
// to the order of the ids has to be made in all of them.
static_assert(CombatFeedback::PASSIVE_PROC_IDS[0] == "crit" && CombatFeedback::PASSIVE_PROC_IDS[5] == "reflect");

// Returns the number of ids for an unknown proc, an index past the end that the two callers test
// before they read their table.
std::size_t proc_slot(std::string_view proc) {
    for (std::size_t i = 0; i < CombatFeedback::PASSIVE_PROC_IDS.size(); ++i) {
        if (CombatFeedback::PASSIVE_PROC_IDS[i] == proc) return i;
    }
    return CombatFeedback::PASSIVE_PROC_IDS.size();
}
// "" for a proc that is not one of PASSIVE_PROC_IDS.
std::string_view proc_flag(std::string_view proc) {
    const std::size_t i = proc_slot(proc);
    return i < PROC_FLAGS.size() ? PROC_FLAGS[i] : std::string_view{};
}
std::string_view proc_handle(std::string_view proc) {
    const std::size_t i = proc_slot(proc);
    return i < PROC_HANDLES.size() ? PROC_HANDLES[i] : std::string_view{};
}

std::string capitalised(std::string_view id) {
    std::string out(id);
    // The cast matters because toupper is undefined for a negative char. With "crit" the result is
    // "Crit", which gives mesh names such as CritProcRing.
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Per-proc shape of a flash: ring, core and details.
struct ProcShape {
    float ring_inner;
    float ring_outer;
    // Degrees about the x axis.
    float ring_tilt_x_deg;
    float core_radius;
    // How many small meshes are spread evenly around the core; they are left out in mobile
    // performance mode.
    int detail_count;
    // Radius of the circle the details stand on.
    float detail_circle;
};
// Read by the index from proc_index, so the rows must follow the order of PASSIVE_PROC_IDS. The
// reflect core, with radius 0.66, is a bubble about as wide as its ring rather than a small
// centre.
constexpr std::array<ProcShape, 6> PROC_SHAPES = {{
    {0.46f, 0.55f, 90.0f, 0.14f, 4, 0.52f},   // crit
    {0.84f, 0.94f, 0.0f, 0.12f, 3, 0.86f},    // evasion
    {0.42f, 0.5f, 0.0f, 0.12f, 4, 0.48f},     // stun
    {0.4f, 0.48f, 72.0f, 0.11f, 3, 0.46f},    // poison
    {0.62f, 0.72f, 0.0f, 0.1f, 4, 0.68f},     // pulverize
    {0.64f, 0.71f, 90.0f, 0.66f, 3, 0.32f},   // reflect
}};

// The child name and the two root metas of one status marker. All three point at constants, so a
// copy of this struct stays valid.
struct MarkerNames {
    std::string_view node_name;
    const char* flag;
    const char* handle;
};
// An unknown status gives nullopt, which makes set_unit_status_marker do nothing.
// update_unit_status_markers reads the result unchecked because it asks only for the two statuses
// known here.
std::optional<MarkerNames> marker_names(std::string_view status) {
    if (status == "poison") {
        return MarkerNames{CombatFeedback::POISON_STATUS_MARKER_NAME, "poison_status_marker_active",
                           "poison_status_marker_node"};
    }
    if (status == "stun") {
        return MarkerNames{CombatFeedback::STUN_STATUS_MARKER_NAME, "stun_status_marker_active", "stun_status_marker_node"};
    }
    return std::nullopt;
}

void detach_and_free(engine::SceneTree& tree, engine::Node3D* node) {
    // Detached at once so that a new effect of this frame is the only one found.
    if (node->parent() != nullptr) node->parent()->remove_child(node);
    tree.queue_free(node);
}

}  // namespace

// One colour per proc, in id order. The alpha is also the peak of the fade:
// update_passive_proc_flashes multiplies it by the remaining share of life, so crit at half its
// life is drawn at 0.46.
const std::array<glm::vec4, 6> CombatFeedback::PASSIVE_PROC_COLORS = {
    glm::vec4(1.0f, 0.72f, 0.16f, 0.92f), glm::vec4(0.38f, 0.92f, 1.0f, 0.88f), glm::vec4(1.0f, 0.9f, 0.24f, 0.94f),
    glm::vec4(0.62f, 1.0f, 0.16f, 0.94f), glm::vec4(1.0f, 0.39f, 0.12f, 0.92f), glm::vec4(0.82f, 0.42f, 1.0f, 0.92f)};

std::optional<std::size_t> CombatFeedback::proc_index(std::string_view proc_id) {
    for (std::size_t i = 0; i < PASSIVE_PROC_IDS.size(); ++i) {
        if (PASSIVE_PROC_IDS[i] == proc_id) return i;
    }
    return std::nullopt;
}

// A null root or one without the meta counts as one peon tall, so offsets and scales multiplied by
// the ratio stay as written.
double CombatFeedback::unit_height_ratio(const engine::Node3D* root) {
    return root != nullptr ? root->meta_real("unit_height_peon_ratio", 1.0) : 1.0;
}

// Offset from the unit's root. Most offsets grow with the unit so that the flash stays at the same
// part of the body: stun at ratio 1.5 sits at 2.66 * 1.5 = 3.99. Pulverize keeps a fixed 0.08 near
// the ground whatever the height. An unknown proc gets the origin.
glm::vec3 CombatFeedback::passive_proc_flash_position(std::string_view proc_id, double height_ratio) {
    const auto h = static_cast<float>(height_ratio);
    if (proc_id == "crit") return glm::vec3(0.7f, 1.72f, 0.34f) * h;
    if (proc_id == "evasion") return glm::vec3(0.54f, 1.06f, 0.1f) * h;
    if (proc_id == "stun") return {0.0f, 2.66f * h, 0.0f};
    if (proc_id == "poison") return glm::vec3(0.2f, 2.24f, 0.12f) * h;
    if (proc_id == "pulverize") return {0.0f, 0.08f, 0.0f};
    if (proc_id == "reflect") return {0.0f, 0.98f * h, 0.0f};
    return glm::vec3(0.0f);
}

// The parent must be non-null and belong to a tree, since the tree is taken from it to create the
// mesh node. The new node is attached before it is returned, so callers add metas to it but must
// not attach it again.
engine::Node3D* CombatFeedback::add_effect_mesh(engine::Node3D* parent, const std::string& name,
                                                std::shared_ptr<engine::Mesh> mesh, const glm::vec4& color, float energy,
                                                const glm::vec3& position, const glm::vec3& rotation_deg) {
    auto* m = parent->tree()->create<engine::MeshInstance3D>(name);
    m->set_mesh(std::move(mesh));
    m->set_material_override(BattlefieldWorld::emissive_material(color, energy));
    m->set_position(position);
    m->set_rotation_degrees(rotation_deg);
    m->cast_shadow = engine::ShadowCasting::off;
    parent->add_child(m);
    return m;
}

void CombatFeedback::free_effect(engine::SceneTree& tree, engine::Node3D* root, std::string_view handle_key,
                                 std::string_view flag_key, std::string_view node_name) {
    if (root == nullptr) return;
    engine::Node3D* node = UnitNodeQueries::cached_node(tree, root, handle_key);
    // The name is the fallback for a handle that is unset or no longer resolves; an empty name
    // skips it.
    if (node == nullptr && !node_name.empty()) node = root->get_child_by_name(node_name);
    if (node != nullptr) detach_and_free(tree, node);
    // Both metas are reset even when no node was found, so the root never claims an effect that is
    // gone.
    root->set_meta(handle_key, engine::NodeHandle{});
    root->set_meta(flag_key, false);
}

// Takes step off the effect's life and reports how far it has come. Nullopt means there is nothing
// to pose: the root is null, the node is missing, or its life has just run out and it was freed.
// In the last two cases the flag is cleared, so the callers skip this effect from the next frame
// on. With max_life 0.4, life 0.3 and step 0.1, life becomes 0.2, so fade and progress are both
// 0.5.
std::optional<AgedEffect> CombatFeedback::age_effect(engine::SceneTree& tree, engine::Node3D* root,
                                                     std::string_view handle_key, std::string_view flag_key,
                                                     std::string_view node_name, double step) {
    if (root == nullptr) return std::nullopt;
    engine::Node3D* node = UnitNodeQueries::cached_node(tree, root, handle_key);
    if (node == nullptr && !node_name.empty()) {
        node = root->get_child_by_name(node_name);
        // Stores the handle again so that the next frame needs no search by name.
        if (node != nullptr) root->set_meta(handle_key, node->handle());
    }
    if (node == nullptr) {
        root->set_meta(flag_key, false);
        return std::nullopt;
    }
    // A node without the life meta reads as 0 and so expires on the first positive step.
    const double life = node->meta_real("life", 0.0) - step;
    if (life <= 0.0) {
        detach_and_free(tree, node);
        root->set_meta(handle_key, engine::NodeHandle{});
        root->set_meta(flag_key, false);
        return std::nullopt;
    }
    node->set_meta("life", life);
    const double max_life = node->meta_real("max_life", 0.0);
    AgedEffect aged;
    aged.node = node;
    // A missing or zero max_life gives fade 0 instead of a division by zero.
    aged.fade = std::clamp(max_life > 0.0 ? life / max_life : 0.0, 0.0, 1.0);
    aged.progress = 1.0 - aged.fade;
    return aged;
}

// Sets one alpha on the node and everything below it. The value replaces what each mesh had rather
// than scaling it, so a mesh keeps its own starting alpha only until the first call. Nodes without
// a standard material as override are passed over, but their children are still visited.
void CombatFeedback::set_attack_flash_alpha(engine::Node3D* node, float alpha) {
    if (node == nullptr) return;
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) {
        if (auto* m = dynamic_cast<engine::StandardMaterial*>(mesh->material_override().get())) {
            m->albedo_color.a = alpha;
            // Blending is needed for a partial alpha to show, and culling is turned off with it.
            // Neither is switched back when the alpha rises again.
            if (alpha < 0.999f) {
                m->transparency = engine::Transparency::alpha;
                m->cull_mode = engine::CullMode::disabled;
            }
        }
    }
    for (engine::Node3D* c : node->children()) set_attack_flash_alpha(c, alpha);
}

// Reads only the root's flags and looks up no node, so it depends on spawn, clear and age_effect
// keeping them right. It covers status markers and proc flashes; the shield flash and the gear
// pulse have flags of their own that are not asked here.
bool CombatFeedback::has_active_passive_feedback(const engine::Node3D* root) {
    if (root == nullptr) return false;
    if (root->meta_bool("poison_status_marker_active", false) || root->meta_bool("stun_status_marker_active", false)) {
        return true;
    }
    for (std::string_view flag : PROC_FLAGS) {
        if (root->meta_bool(flag, false)) return true;
    }
    return false;
}

// ---- shield-block flash -----------------------------------------------------

void CombatFeedback::spawn_shield_block_flash(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // Removes a flash that is still running, so a second block restarts the effect instead of
    // stacking another.
    clear_shield_block_flash(root);
    auto* flash = _ctx.tree->create<engine::Node3D>("ShieldBlockFlash");
    flash->set_position(glm::vec3(0.0f, 0.86f, 0.0f));
    flash->set_meta("life", SHIELD_BLOCK_FLASH_LIFE);
    flash->set_meta("max_life", SHIELD_BLOCK_FLASH_LIFE);
    flash->set_meta("spin_deg", 0.0);
    root->add_child(flash);
    add_effect_mesh(flash, "ShieldBlockBubble", effect_sphere(0.78f, 1.56f, 12, 6),
                    glm::vec4(0.4f, 0.82f, 1.0f, 0.2f), 0.44f);
    add_effect_mesh(flash, "ShieldBlockRing", effect_torus(0.76f, 0.82f, 12, 6),
                    glm::vec4(0.72f, 0.94f, 1.0f, 0.78f), 0.9f, glm::vec3(0.0f), glm::vec3(90.0f, 0.0f, 0.0f));
    for (int i = 0; i < 4; ++i) {
        // Sparks stand at 0, 90, 180 and 270 degrees on an ellipse 0.76 wide and 0.58 high, each
        // turned with its angle. For i = 1 the angle is 90, the place is (0, 0.58, -0.05) and the
        // roll is 0.
        const double a = 360.0 * i / 4.0;
        const glm::vec3 pos(static_cast<float>(std::cos(a * DEG) * 0.76), static_cast<float>(std::sin(a * DEG) * 0.58),
                            -0.05f);
        add_effect_mesh(flash, "ShieldBlockSpark_" + std::to_string(i),
                        effect_box(glm::vec3(0.035f, 0.035f, 0.28f)), glm::vec4(0.86f, 0.98f, 1.0f, 0.88f),
                        1.1f, pos, glm::vec3(0.0f, 0.0f, static_cast<float>(a - 90.0)));
    }
    root->set_meta("shield_block_flash_node", flash->handle());
    root->set_meta("shield_block_flash_active", true);
    // Comes last because it is handed only the flash node, whose meshes have to be in place by
    // then.
    BattlefieldWorld::apply_mobile_geometry_budget(flash, _ctx.mobile_performance_mode);
}

void CombatFeedback::update_shield_block_flashes(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr || !root->meta_bool("shield_block_flash_active", false)) return;
    // The cap keeps one long frame from using up the whole life before the flash has been seen.
    const auto aged = age_effect(*_ctx.tree, root, "shield_block_flash_node", "shield_block_flash_active",
                                 "ShieldBlockFlash", std::min(delta, CAPPED_STEP));
    if (!aged) return;
    engine::Node3D* flash = aged->node;
    const double spin = flash->meta_real("spin_deg", 0.0) + 210.0 * delta;
    flash->set_meta("spin_deg", spin);
    flash->set_rotation_degrees(glm::vec3(0.0f, static_cast<float>(spin), 0.0f));
    // Grows from 0.86 to 1.20 while the alpha falls from 0.76 to 0; halfway through they are 1.03
    // and 0.38.
    flash->set_scale(glm::vec3(static_cast<float>(0.86 + 0.34 * aged->progress)));
    set_attack_flash_alpha(flash, static_cast<float>(0.76 * aged->fade));
}

void CombatFeedback::clear_shield_block_flash(engine::Node3D* root) {
    if (_ctx.tree == nullptr) return;
    free_effect(*_ctx.tree, root, "shield_block_flash_node", "shield_block_flash_active", "ShieldBlockFlash");
}

// ---- passive-proc flashes ---------------------------------------------------

void CombatFeedback::spawn_passive_proc_flash(engine::Node3D* root, std::string_view proc_id) {
    const std::optional<std::size_t> index = proc_index(proc_id);
    if (root == nullptr || _ctx.tree == nullptr || !index) return;
    clear_passive_proc_flash(root, proc_id);
    const double h = unit_height_ratio(root);
    auto* flash = _ctx.tree->create<engine::Node3D>(std::string(PASSIVE_PROC_FLASH_NODE_NAMES[*index]));
    const glm::vec3 base = passive_proc_flash_position(proc_id, h);
    flash->set_position(base);
    // Base position and height ratio are stored because the update works out each pose from them
    // afresh; adding offsets to the current position would make the flash drift.
    flash->set_meta("base_position", base);
    flash->set_meta("unit_height_ratio", h);
    flash->set_meta("life", PASSIVE_PROC_FLASH_LIFE);
    flash->set_meta("max_life", PASSIVE_PROC_FLASH_LIFE);
    flash->set_meta("spin_deg", 0.0);
    // Pulverize and reflect keep their size on tall units. The update has the same exception, and
    // the two must agree or the flash would jump in size on its first frame.
    if (proc_id != "pulverize" && proc_id != "reflect") flash->set_scale(glm::vec3(static_cast<float>(h)));
    root->add_child(flash);
    add_passive_proc_flash_geometry(flash, proc_id, PASSIVE_PROC_COLORS[*index]);
    root->set_meta(proc_handle(proc_id), flash->handle());
    root->set_meta(proc_flag(proc_id), true);
    BattlefieldWorld::apply_mobile_geometry_budget(flash, _ctx.mobile_performance_mode);
}

// Builds the ring, the core and, outside mobile mode, the details. The colour is shared by all of
// them except for the alpha of the core.
void CombatFeedback::add_passive_proc_flash_geometry(engine::Node3D* flash, std::string_view proc_id,
                                                     const glm::vec4& color) {
    const std::optional<std::size_t> index = proc_index(proc_id);
    if (flash == nullptr || !index) return;
    const ProcShape& shape = PROC_SHAPES[*index];
    const bool mobile = _ctx.mobile_performance_mode;
    const std::string prefix = capitalised(proc_id);
    add_effect_mesh(flash, prefix + "ProcRing",
                    effect_torus(shape.ring_inner, shape.ring_outer, mobile ? 10 : 14, mobile ? 5 : 7), color,
                    0.95f, glm::vec3(0.0f), glm::vec3(shape.ring_tilt_x_deg, 0.0f, 0.0f));
    glm::vec4 core_color = color;
    // The large reflect bubble would hide the unit at the 0.82 the small cores use.
    core_color.a = proc_id == "reflect" ? 0.28f : 0.82f;
    add_effect_mesh(flash, prefix + "ProcCore",
                    effect_sphere(shape.core_radius, shape.core_radius * 2.0f, mobile ? 8 : 12, mobile ? 4 : 6),
                    core_color, 1.1f);
    if (mobile) return;
    for (int i = 0; i < shape.detail_count; ++i) {
        // Spreads the details evenly: three of them stand at 0, 120 and 240 degrees.
        const double a = 360.0 * i / shape.detail_count;
        float y = 0.06f;
        if (proc_id == "stun") y = 0.02f;
        // Each poison detail stands a little higher than the last: 0.08, 0.115, 0.15.
        if (proc_id == "poison") y = 0.08f + 0.035f * static_cast<float>(i);
        const glm::vec3 pos(static_cast<float>(std::cos(a * DEG) * shape.detail_circle), y,
                            static_cast<float>(std::sin(a * DEG) * shape.detail_circle));
        std::shared_ptr<engine::Mesh> mesh;
        if (proc_id == "poison") {
            mesh = effect_sphere(0.075f, 0.15f, 8, 4);
        } else if (proc_id == "stun") {
            mesh = effect_sphere(0.07f, 0.14f, 8, 4);
        } else if (proc_id == "crit") {
            mesh = effect_box(glm::vec3(0.055f, 0.055f, 0.42f));
        } else {
            // Shared by evasion, pulverize and reflect.
            mesh = effect_box(glm::vec3(0.035f, 0.035f, 0.22f));
        }
        // The yaw equals the angle on the circle, so the bars turn with their place on it.
        add_effect_mesh(flash, prefix + "ProcDetail_" + std::to_string(i), std::move(mesh), color, 1.15f, pos,
                        glm::vec3(0.0f, static_cast<float>(a), 0.0f));
    }
}

// Every frame each active flash gets its position, rotation and scale set whole, computed from
// progress and the stored base values; only the spin angle is carried over from frame to frame.
void CombatFeedback::update_passive_proc_flashes(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    const double s = std::min(delta, CAPPED_STEP);
    for (std::size_t i = 0; i < PASSIVE_PROC_IDS.size(); ++i) {
        const std::string_view proc = PASSIVE_PROC_IDS[i];
        if (!root->meta_bool(PROC_FLAGS[i], false)) continue;
        const auto aged = age_effect(*_ctx.tree, root, PROC_HANDLES[i], PROC_FLAGS[i], PASSIVE_PROC_FLASH_NODE_NAMES[i], s);
        if (!aged) continue;
        engine::Node3D* flash = aged->node;
        const bool scaled_by_height = proc != "pulverize" && proc != "reflect";
        // The scale set at spawn is overwritten below, so the unit's height has to be multiplied
        // in again here.
        const auto r = static_cast<float>(scaled_by_height ? flash->meta_real("unit_height_ratio", 1.0) : 1.0);
        const double p = aged->progress;
        const glm::vec3 base = flash->meta_vec3("base_position", flash->position());
        double spin = flash->meta_real("spin_deg", 0.0);
        glm::vec3 axis(0.0f);
        glm::vec3 scale(1.0f);
        glm::vec3 position = base;
        if (proc == "crit") {
            // Crit swells steadily from 0.72 to 1.38 times the unit's ratio.
            scale = glm::vec3(r * static_cast<float>(0.72 + 0.66 * p));
            spin += 260.0 * s;
            axis = {0.0f, 0.0f, 1.0f};
        } else if (proc == "evasion") {
            const auto wide = static_cast<float>(1.0 + 0.55 * p);
            scale = glm::vec3(wide, 0.86f, wide) * r;
            // The sine is 0 at both ends of the life, so evasion sways out to 0.28 at half time
            // and comes back, while its rise goes on to 0.12.
            position = base + glm::vec3(static_cast<float>(std::sin(PI * p) * 0.28), static_cast<float>(0.12 * p), 0.0f) * r;
        } else if (proc == "stun") {
            // Swells from 0.86 to 1.06 at half time and shrinks back.
            scale = glm::vec3(r * static_cast<float>(0.86 + 0.2 * std::sin(PI * p)));
            spin += 340.0 * s;
            axis = {0.0f, 1.0f, 0.0f};
        } else if (proc == "poison") {
            scale = glm::vec3(r * static_cast<float>(0.68 + 0.48 * p));
            position = base + glm::vec3(0.0f, static_cast<float>(0.34 * p), 0.0f) * r;
        } else if (proc == "pulverize") {
            // Pulverize spreads the most, from 0.48 to 1.80.
            scale = glm::vec3(static_cast<float>(0.48 + 1.32 * p));
            spin += 120.0 * s;
            axis = {0.0f, 1.0f, 0.0f};
        } else {
            // Takes any proc not named above, which is reflect. It turns against the others.
            scale = glm::vec3(static_cast<float>(0.78 + 0.48 * std::sin(PI * p)));
            spin -= 240.0 * s;
            axis = {0.0f, 1.0f, 0.0f};
        }
        flash->set_meta("spin_deg", spin);
        flash->set_position(position);
        // Evasion and poison leave the axis at zero, which keeps their rotation at zero.
        flash->set_rotation_degrees(axis * static_cast<float>(spin));
        flash->set_scale(scale);
        set_attack_flash_alpha(flash, static_cast<float>(PASSIVE_PROC_COLORS[i].a * aged->fade));
    }
}

void CombatFeedback::clear_passive_proc_flash(engine::Node3D* root, std::string_view proc_id) {
    const std::optional<std::size_t> index = proc_index(proc_id);
    if (_ctx.tree == nullptr || !index) return;
    free_effect(*_ctx.tree, root, proc_handle(proc_id), proc_flag(proc_id), PASSIVE_PROC_FLASH_NODE_NAMES[*index]);
}

// One call per known proc, so procs without a flash just have their metas reset.
void CombatFeedback::clear_all_passive_proc_flashes(engine::Node3D* root) {
    for (std::string_view proc : PASSIVE_PROC_IDS) clear_passive_proc_flash(root, proc);
}

// ---- status markers ---------------------------------------------------------

void CombatFeedback::sync_unit_status_markers(engine::Node3D* root, const Json& unit) {
    set_unit_status_marker(root, "poison", Dict::get_bool(unit, "poisoned", false));
    set_unit_status_marker(root, "stun", Dict::get_bool(unit, "stunned", false));
}

// Can be called again and again with the same state: an existing marker is kept with its phase and
// spin, so the animation runs on, and a new one is built only when neither the handle nor the name
// finds it.
void CombatFeedback::set_unit_status_marker(engine::Node3D* root, std::string_view status_id, bool active) {
    const std::optional<MarkerNames> names = marker_names(status_id);
    if (root == nullptr || _ctx.tree == nullptr || !names) return;
    engine::Node3D* marker = UnitNodeQueries::cached_node(*_ctx.tree, root, names->handle);
    if (marker == nullptr) marker = root->get_child_by_name(names->node_name);
    if (!active) {
        if (marker != nullptr) detach_and_free(*_ctx.tree, marker);
        // Written even when there was no marker, so flag and handle end up the same either way.
        root->set_meta(names->flag, false);
        root->set_meta(names->handle, engine::NodeHandle{});
        return;
    }
    if (marker == nullptr) {
        const double h = unit_height_ratio(root);
        // Height above the root, scaled by the unit: poison at ratio 1.5 sits at 2.28 * 1.5 =
        // 3.42. The stun marker sits higher, so both can show at once.
        const double base_y = (status_id == "poison" ? 2.28 : 2.76) * h;
        marker = _ctx.tree->create<engine::Node3D>(std::string(names->node_name));
        marker->set_position(glm::vec3(0.0f, static_cast<float>(base_y), 0.0f));
        marker->set_scale(glm::vec3(static_cast<float>(h)));
        // The update bobs around this value instead of around the current position, which would
        // wander.
        marker->set_meta("base_y", base_y);
        marker->set_meta("phase", 0.0);
        marker->set_meta("spin_deg", 0.0);
        add_unit_status_marker_geometry(marker, status_id);
        root->add_child(marker);
        BattlefieldWorld::apply_mobile_geometry_budget(marker, _ctx.mobile_performance_mode);
    }
    root->set_meta(names->flag, true);
    // Refreshes the handle for a marker that was found by name.
    root->set_meta(names->handle, marker->handle());
}

// Anything other than "poison" is drawn as stun; set_unit_status_marker has already turned away
// unknown ids.
void CombatFeedback::add_unit_status_marker_geometry(engine::Node3D* marker, std::string_view status_id) {
    if (marker == nullptr || marker->tree() == nullptr) return;
    const bool poison = status_id == "poison";
    const bool mobile = _ctx.mobile_performance_mode;
    const glm::vec4 color = poison ? glm::vec4(0.62f, 1.0f, 0.16f, 0.94f) : glm::vec4(1.0f, 0.9f, 0.24f, 0.9f);
    add_effect_mesh(marker, poison ? "PoisonOrbit" : "StunHalo",
                    effect_torus(poison ? 0.42f : 0.4f, poison ? 0.5f : 0.49f, mobile ? 10 : 14,
                                                 mobile ? 5 : 7),
                    color, 0.72f, glm::vec3(0.0f), glm::vec3(poison ? 18.0f : 0.0f, 0.0f, 0.0f));
    // In mobile mode stun keeps only its halo, while poison goes on with two motes instead of
    // three.
    if (!poison && mobile) return;
    const int motes = mobile ? 2 : 3;
    const float radius = poison ? 0.075f : 0.06f;
    for (int i = 0; i < motes; ++i) {
        const double a = 360.0 * i / motes;
        // Poison motes start at 0.04, 0.20 and 0.36, one above the other; stun motes share one
        // height.
        const float y = poison ? 0.04f + 0.16f * static_cast<float>(i) : 0.04f;
        engine::Node3D* mote = add_effect_mesh(
            marker, std::string(poison ? "PoisonMote_" : "StunMote_") + std::to_string(i),
            effect_sphere(radius, radius * 2.0f, 8, 4),
            poison ? glm::vec4(0.9f, 1.0f, 0.36f, 0.98f) : color, poison ? 1.18f : 0.88f,
            glm::vec3(static_cast<float>(std::cos(a * DEG) * 0.48), y, static_cast<float>(std::sin(a * DEG) * 0.48)));
        // The update adds the rise to this start height and uses the index to put the motes out of
        // step.
        mote->set_meta("rise_base_y", static_cast<double>(y));
        mote->set_meta("rise_index", static_cast<std::int64_t>(i));
    }
}

// Animates the markers but never ends them. A flagged marker whose node has gone is skipped; the
// next set_unit_status_marker call for an active status builds it again.
void CombatFeedback::update_unit_status_markers(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    const double s = std::min(delta, CAPPED_STEP);
    for (const std::string_view status : {std::string_view("poison"), std::string_view("stun")}) {
        const MarkerNames names = *marker_names(status);
        if (!root->meta_bool(names.flag, false)) continue;
        engine::Node3D* marker = UnitNodeQueries::cached_node(*_ctx.tree, root, names.handle);
        if (marker == nullptr) continue;
        const bool poison = status == "poison";
        const double phase = marker->meta_real("phase", 0.0) + s;
        marker->set_meta("phase", phase);
        // Bobs 0.035 up and down, about every 1.5 seconds for poison and every 1.2 for stun.
        const double y = marker->meta_real("base_y", 0.0) + std::sin(phase * (poison ? 4.2 : 5.4)) * 0.035;
        glm::vec3 pos = marker->position();
        pos.y = static_cast<float>(y);
        marker->set_position(pos);
        const double spin = marker->meta_real("spin_deg", 0.0) + (poison ? 120.0 : -210.0) * s;
        marker->set_meta("spin_deg", spin);
        marker->set_rotation_degrees(glm::vec3(0.0f, static_cast<float>(spin), 0.0f));
        // Only poison motes move by themselves; stun motes are carried round by the marker's spin.
        if (!poison) continue;
        for (engine::Node3D* mote : marker->children()) {
            // The ring is a child of the marker too and must not rise.
            if (mote->name().rfind("PoisonMote_", 0) != 0) continue;
            const double index = static_cast<double>(mote->meta_int("rise_index", 0));
            // Each mote climbs 0.48 and starts again, which takes about 1.4 seconds at 0.34 per
            // second. The index shifts each one by 0.19: at phase 1.0, mote 1 has 0.34 + 0.19 =
            // 0.53, which wraps to 0.05.
            double rise = std::fmod(phase * 0.34 + index * 0.19, 0.48);
            // fmod keeps the sign of its first argument, so a negative phase is brought back into
            // the range here.
            if (rise < 0.0) rise += 0.48;
            glm::vec3 p = mote->position();
            p.y = static_cast<float>(mote->meta_real("rise_base_y", 0.0) + rise);
            mote->set_position(p);
            // The size swings between 0.66 and 0.98, with each mote one radian ahead of the one
            // before.
            mote->set_scale(glm::vec3(static_cast<float>(0.82 + 0.16 * std::sin(phase * 6.0 + index))));
        }
    }
}

void CombatFeedback::clear_all_unit_status_markers(engine::Node3D* root) {
    clear_unit_status_marker(root, "poison");
    clear_unit_status_marker(root, "stun");
}

// ---- attack swing flash and gear pulse ---------------------------------------

void CombatFeedback::add_attack_flash_segments(engine::Node3D* flash) {
    if (flash == nullptr || flash->tree() == nullptr) return;
    // One thin box stands in for the seven meshes built otherwise.
    if (_ctx.mobile_performance_mode) {
        add_effect_mesh(flash, "AttackFlashMobileCore", effect_box(glm::vec3(0.025f, 0.018f, 0.26f)),
                        glm::vec4(1.0f, 0.86f, 0.4f, 0.38f), 0.35f, glm::vec3(0.0f, 0.02f, 0.13f),
                        glm::vec3(0.0f, 0.0f, -16.0f));
        return;
    }
    for (int i = 0; i < 5; ++i) {
        // Runs from 0 to 1 over the five segments and lays them along an arc. The middle one, t =
        // 0.5, has x = 0, the furthest z of 0.11, no yaw and a roll of -6 degrees. The boxes also
        // lengthen, from 0.105 to 0.19.
        const float t = static_cast<float>(i) / 4.0f;
        add_effect_mesh(flash, "AttackFlashSegment_" + std::to_string(i),
                        effect_box(glm::vec3(0.026f, 0.014f, 0.105f + 0.085f * t)),
                        glm::vec4(1.0f, 0.78f, 0.28f, 0.34f), 0.42f,
                        glm::vec3((t - 0.5f) * 0.23f, 0.008f + 0.006f * t,
                                  0.015f + 0.095f * static_cast<float>(std::sin(PI * t))),
                        glm::vec3(0.0f, -8.0f + 16.0f * t, -44.0f + 76.0f * t));
    }
    add_effect_mesh(flash, "AttackFlashHotCore", effect_box(glm::vec3(0.022f, 0.018f, 0.31f)),
                    glm::vec4(1.0f, 0.94f, 0.68f, 0.42f), 0.62f, glm::vec3(0.0f, 0.022f, 0.135f),
                    glm::vec3(0.0f, 0.0f, -14.0f));
    add_effect_mesh(flash, "AttackFlashImpact", effect_sphere(0.055f, 0.1f, 12, 6),
                    glm::vec4(1.0f, 0.88f, 0.42f, 0.36f), 0.5f, glm::vec3(0.0f, 0.026f, 0.26f));
}

// The pulse is a single mesh that serves as its own effect node, so it carries the life metas
// itself. add_effect_mesh already attaches it to root, which therefore has to belong to a tree.
void CombatFeedback::spawn_upgrade_pulse(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    clear_upgrade_pulse(root);
    engine::Node3D* pulse = add_effect_mesh(root, "GearUpgradePulse", effect_torus(1.08f, 1.16f, 32, 6),
                                            glm::vec4(0.72f, 0.88f, 1.0f, 0.48f), 0.25f, glm::vec3(0.0f, 0.1f, 0.0f));
    pulse->set_meta("life", GEAR_UPGRADE_PULSE_LIFE);
    pulse->set_meta("max_life", GEAR_UPGRADE_PULSE_LIFE);
    pulse->set_meta("spin_deg", 0.0);
    root->set_meta("gear_upgrade_pulse_node", pulse->handle());
    root->set_meta("gear_upgrade_pulse_active", true);
    BattlefieldWorld::apply_mobile_geometry_budget(pulse, _ctx.mobile_performance_mode);
}

void CombatFeedback::update_upgrade_pulses(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr || !root->meta_bool("gear_upgrade_pulse_active", false)) return;
    // Ages by the full delta, without the CAPPED_STEP limit the other timed effects use.
    const auto aged =
        age_effect(*_ctx.tree, root, "gear_upgrade_pulse_node", "gear_upgrade_pulse_active", "GearUpgradePulse", delta);
    if (!aged) return;
    const double spin = aged->node->meta_real("spin_deg", 0.0) + 150.0 * delta;
    aged->node->set_meta("spin_deg", spin);
    aged->node->set_rotation_degrees(glm::vec3(0.0f, static_cast<float>(spin), 0.0f));
    // The ring widens to 1.85 times its size, so its outer radius goes from 1.16 to about 2.15.
    // Its alpha is left alone: the pulse ends by being freed, not by fading.
    aged->node->set_scale(glm::vec3(static_cast<float>(1.0 + 0.85 * aged->progress)));
}

// Also the first step of a new pulse, so a unit has at most one. A null root is dealt with in
// free_effect.
void CombatFeedback::clear_upgrade_pulse(engine::Node3D* root) {
    if (_ctx.tree == nullptr) return;
    free_effect(*_ctx.tree, root, "gear_upgrade_pulse_node", "gear_upgrade_pulse_active", "GearUpgradePulse");
}

}  // namespace qv
