#pragma once
// The grip of a unit that holds a weapon (right hand) or a shield (left): a
// skeleton modifier that, after each frame's animation, turns the bones the
// grip pose file lists for the race and the held slots from their rest
// rotation by fixed quaternions. The file is read once a run.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "core/json_text.hpp"
#include "engine/anim/skeleton_modifier3d.hpp"

namespace qv {

class ProductionGripPose : public engine::SkeletonModifier3D {
public:
    static constexpr const char* NODE_NAME = "ProductionGripPose";
    static constexpr const char* POSES_PATH = "data/production_grip_poses.json";

    ProductionGripPose() : engine::SkeletonModifier3D(NODE_NAME) {}

    // The race's object of the grip pose file, {} when it has none.
    static Json poses_for(std::string_view race);
    // Replaces this run's grip poses by the file at `path` (tests and tools).
    static void load_poses_from(const std::string& path);
    // Finds or creates the skeleton's one modifier, gives it the race and a
    // copy of the held slots ({"weapon": bool, "shield": bool}) and rebuilds it.
    static ProductionGripPose* apply_to(engine::Skeleton3D* skeleton, std::string_view race, const Json& held);

    void rebuild();
    const std::string& race() const { return _race; }
    const Json& held_slots() const { return _held; }
    const std::map<int, glm::quat>& bone_rotations() const { return _rotations; }

protected:
    void process_modification(engine::Skeleton3D& skeleton, double delta) override;

private:
    std::string _race;
    Json _held = Json::object();
    std::map<int, glm::quat> _rotations;
    // Each bone's rest turned by its grip, worked out once for a skeleton:
    // bones are only ever added, and a bone's rest never changes.
    std::vector<std::pair<int, glm::quat>> _posed;
    std::uint64_t _posed_skeleton = 0;
    int _posed_bone_count = -1;
};

}  // namespace qv
