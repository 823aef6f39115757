#pragma once
// Which authored body a unit wears, loading and attaching it as the root's
// direct child `Body`, the one-time turn that points its toes along the
// root's -z, its scale, and (on Android-class devices) a pool of at most two
// detached, prepared bodies that a unit entering the shown set can take over
// without loading a file. There is no placeholder body: a body that cannot
// be loaded or approved leaves the unit without one, logged.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class UnitBodyContract;
class UnitModelLoader;

class UnitBodyPool {
public:
    static constexpr double NORMAL_PEON_MODEL_SCALE = 1.55;
    static constexpr double SUPER_HEIGHT_PEON_RATIO = 1.5;
    static constexpr double HERO_HEIGHT_PEON_RATIO = 1.28;
    static constexpr std::size_t MOBILE_ANDROID_BODY_POOL_MAX = 2;
    static constexpr double UNIT_FORWARD_ALIGNMENT_MIN_DOT = 0.985;
    static constexpr std::string_view HERO_VISUAL_CONTRACT = "launch_hero_rig24_crest_v1";
    static constexpr std::string_view VISUAL_FORWARD_CONTRACT = "skeleton_derived_engine_minus_z_v1";
    static constexpr std::string_view MISSING_BODY_MARK = "approved_peon_body_not_exported";

    UnitBodyPool(UnitContext& ctx, UnitBodyContract& contract, UnitModelLoader& loader)
        : _ctx(ctx), _contract(contract), _loader(loader) {}

    bool can_pool_unit_bodies() const;
    // "%s:%s:%s:%s:%s:team%d": race, loadout key, super, hero, normalised hero id (heroes only), team.
    static std::string pool_key(std::string_view race_id, const Json& loadout, bool is_super, bool is_hero = false,
                                std::string_view hero_id = {}, std::int64_t team_id = -1);
    // The race's recruit body when it exists, else "".
    std::string peon_glb_path(std::string_view race_id) const;
    static bool is_pooled_unit_body_identity(const engine::Node3D* body, std::string_view key);

    engine::Node3D* take_pooled_unit_body(std::string_view race_id, const Json& loadout, bool is_super, bool is_hero,
                                          std::string_view hero_id, std::int64_t team_id);
    bool store_pooled_unit_body(engine::Node3D* root, engine::Node3D* body);
    void clear_pool();
    std::size_t pool_total() const { return _total; }
    std::size_t bucket_size(std::string_view key) const;

    engine::Node3D* attach_unit_body(engine::Node3D* root, std::string_view race_id, const Json& loadout, bool is_super,
                                     std::int64_t owner_id);
    // The body's authored facing from its foot and toe bones, in body space; zero when unknown.
    static glm::vec3 authored_body_forward_axis(engine::Node3D* body);
    void apply_authored_body_forward_correction(engine::Node3D* body, std::string_view path) const;
    engine::Node3D* ensure_unit_full_body(engine::Node3D* root);
    void discard_mobile_unit_full_body(engine::Node3D* root, engine::Node3D* known_body = nullptr);
    static void reset_root_refs(engine::Node3D* root);

    // Finishing of a freshly ensured body (gear, accents, references).
    std::function<void(engine::Node3D*, const std::string&, const Json&)> finish_visual;
    // The approved body of a root.
    std::function<engine::Node3D*(engine::Node3D*)> body_of;
    // Ends a root's attack flash and gear pulse before its body goes.
    std::function<void(engine::Node3D*)> clear_low_priority_effects;

private:
    UnitContext& _ctx;
    UnitBodyContract& _contract;
    UnitModelLoader& _loader;
    std::map<std::string, std::vector<engine::NodeHandle>, std::less<>> _pool;
    std::size_t _total = 0;
};

}  // namespace qv
