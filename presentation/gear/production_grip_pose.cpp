/*
 * Bends chosen bones into a grip while a weapon or shield is held. apply_to finds or creates the
 * modifier on a skeleton and stores race and held slots; rebuild then resolves the race's JSON
 * poses to bone indices and rotations. process_modification combines these with the bones' rest
 * rotations and writes the result as the pose. Pose data is cached for all instances, so after
 * load_poses_from an existing modifier needs a rebuild to show the new poses.
 */
#include "presentation/gear/production_grip_pose.hpp"

#include <fstream>
#include <optional>
#include <sstream>

#include "core/data_path.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {

namespace {

std::optional<Json>& poses_cache() {
    static std::optional<Json> cache;
    return cache;
}

// A failed read gives an empty object, which poses_for caches like a good one, so the file is not
// tried again until load_poses_from is called.
Json read_poses(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json::object();
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<Json> parsed = JsonText::parse(text.str());
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// Only a boolean true counts as held; a 1 or a "true" string does not.
bool is_held(const Json& held, const char* slot) {
    const auto it = held.is_object() ? held.find(slot) : held.end();
    return held.is_object() && it != held.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Json ProductionGripPose::poses_for(std::string_view race) {
    auto& cache = poses_cache();
    if (!cache) cache = read_poses(DataPath::resolve(POSES_PATH));
    const auto it = cache->find(std::string(race));
    return it != cache->end() && it->is_object() ? *it : Json::object();
}

void ProductionGripPose::load_poses_from(const std::string& path) { poses_cache() = read_poses(path); }

ProductionGripPose* ProductionGripPose::apply_to(engine::Skeleton3D* skeleton, std::string_view race,
                                                 const Json& held) {
    if (skeleton == nullptr) return nullptr;
    auto* modifier = dynamic_cast<ProductionGripPose*>(skeleton->get_child_by_name(NODE_NAME));
    if (modifier == nullptr) {
        // A tree is needed only to create the modifier; one already on the skeleton is updated
        // without it.
        if (skeleton->tree() == nullptr) return nullptr;
        modifier = skeleton->tree()->create<ProductionGripPose>();
        skeleton->add_child(modifier);
    }
    modifier->_race = std::string(race);
    modifier->_held = held.is_object() ? held : Json::object();
    modifier->rebuild();
    return modifier;
}

void ProductionGripPose::rebuild() {
    _rotations.clear();
    // These values match no real bone count, which forces the next process_modification to
    // recompute _posed from the new rotations.
    _posed_skeleton = 0;
    _posed_bone_count = -1;
    engine::Skeleton3D* s = skeleton();
    if (s != nullptr) {
        const Json poses = poses_for(_race);
        // Shield after weapon, so a bone both list takes the shield's turn.
        for (const char* slot : {"weapon", "shield"}) {
            if (!is_held(_held, slot) || !poses.contains(slot) || !poses[slot].is_object()) continue;
            for (const auto& [bone_name, value] : poses[slot].items()) {
                const int bone = s->find_bone(bone_name);
                if (bone < 0 || !value.is_array() || value.size() != 4) continue;
                bool numbers = true;
                for (const Json& c : value) numbers = numbers && c.is_number();
                if (!numbers) continue;
                // The file stores x, y, z, w while the glm constructor takes w first, so [0, 0, 0,
                // 1] is no rotation.
                _rotations[bone] = glm::quat(value[3].get<float>(), value[0].get<float>(), value[1].get<float>(),
                                             value[2].get<float>());
            }
        }
    }
    // With no usable rotation, such as empty hands or unknown bones, the modifier is switched off
    // and the pose is left alone.
    set_active(!_rotations.empty());
}

void ProductionGripPose::process_modification(engine::Skeleton3D& skeleton, double /*delta*/) {
    if (_posed_skeleton != skeleton.instance_id() || _posed_bone_count != skeleton.bone_count()) {
        _posed.clear();
        // The grip is applied on top of the rest rotation, in the bone's own frame. The products
        // are kept until the skeleton or its bone count changes, so a rest edited in place needs a
        // rebuild to take effect.
        for (const auto& [bone, q] : _rotations) _posed.emplace_back(bone, skeleton.bone_rest(bone).rotation() * q);
        _posed_skeleton = skeleton.instance_id();
        _posed_bone_count = skeleton.bone_count();
    }
    for (const auto& [bone, rotation] : _posed) skeleton.set_bone_pose_rotation(bone, rotation);
}

}  // namespace qv
