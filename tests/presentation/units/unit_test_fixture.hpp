#pragma once
// A scene tree with a `Units` root and the unit presentation over it, map
// units mapped flat (0.002 world units each), players on their own teams.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/art.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv::testing_units {

struct UnitFixture {
    engine::SceneTree tree;
    UnitContext ctx;
    BattlefieldWorld world;
    engine::Node3D* units = nullptr;
    std::unique_ptr<UnitSync> sync;
    Json snapshot = Json::object();

    explicit UnitFixture(bool mobile = false, bool android_budget = false) {
        units = tree.create<engine::Node3D>("Units");
        tree.root()->add_child(units);
        ctx.tree = &tree;
        ctx.units_root = units;
        ctx.world = &world;
        ctx.latest_snapshot = [this]() -> const Json& { return snapshot; };
        ctx.mobile_performance_mode = mobile;
        ctx.mobile_android_runtime_budget = android_budget;
        ctx.world_pos = [](double x, double y) { return glm::vec3(static_cast<float>(x * 0.002), 0.0f, static_cast<float>(y * 0.002)); };
        ctx.team_id_for_player = [](std::int64_t id) { return id; };
        ctx.race_for_player = [](std::int64_t) { return std::string("human"); };
        ctx.player_team_color = [](std::int64_t id) { return Art::team_color(static_cast<int>(id)); };
        sync = std::make_unique<UnitSync>(ctx);
    }
    // Syncs a snapshot the way the scene does: stored first, then synced.
    void feed(const Json& snap) {
        snapshot = snap;
        sync->sync_units(snapshot);
    }
};

// Collects log lines while alive.
struct LogCapture {
    std::vector<std::string> lines;
    engine::Log::Sink old;
    LogCapture() {
        old = engine::Log::set_sink([this](engine::LogLevel, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() { engine::Log::set_sink(old); }
    int count_containing(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The tier of each authored gear piece hanging from the slot's socket on the body's skeleton.
inline std::vector<std::int64_t> socket_tiers(engine::Node3D* body, const std::string& slot) {
    std::vector<std::int64_t> out;
    engine::Skeleton3D* skeleton = KvxAuthoredGearRuntime::find_skeleton(body);
    engine::Node3D* socket = skeleton != nullptr ? skeleton->get_child_by_name("KvxGearSocket__" + slot) : nullptr;
    if (socket == nullptr) return out;
    for (const engine::Node3D* c : socket->children()) {
        if (c->has_meta("kvx_gear_replacement_contract_slot")) out.push_back(c->meta_int("style_tier", -1));
    }
    return out;
}

inline Json unit_record(std::int64_t id, const std::string& race, std::int64_t owner, double x, double y) {
    return Json{{"id", id}, {"race_id", race}, {"owner_id", owner}, {"hp", 100}, {"x", x}, {"y", y}};
}

}  // namespace qv::testing_units
