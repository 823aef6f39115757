#pragma once
// A node under a skeleton that the frame runs after the animation players and
// before the bone attachments, so it may overwrite the animated bone poses
// (grip poses, look-at, foot placement). Inactive modifiers are skipped.
#include <string>

#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv::engine {

class SkeletonModifier3D : public Node3D {
public:
    explicit SkeletonModifier3D(std::string name = "SkeletonModifier3D");

    bool active() const { return _active; }
    void set_active(bool active) { _active = active; }
    // The parent skeleton, or null.
    Skeleton3D* skeleton() const;
    // Runs the modification now when active and under a skeleton.
    void run_modification(double delta);

protected:
    virtual void process_modification(Skeleton3D& skeleton, double delta) = 0;
    void on_internal_update(double delta) override { run_modification(delta); }

private:
    bool _active = true;
};

}  // namespace qv::engine
