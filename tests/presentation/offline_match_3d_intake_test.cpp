// The scene's snapshot intake with the fog of war, the HUD layer and the
// selection: what the battlefield, the HUD and the picks are given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "engine/app/log.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/shell/client_fog.hpp"
#include "presentation/shell/hud_feed.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "presentation/structures/garage_visuals.hpp"
#include "presentation/units/unit_finishing.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield.hpp"
#include "ui/hud/hud.hpp"
#include "net/hosts/match_host.hpp"

namespace qv {
namespace {

// A host that publishes whatever snapshot the test gives it: as its own
// dictionary, or (`share`) as a shared document it never writes again, as
// the local host does.
class ScriptedHost final : public MatchHost {
public:
    Json snapshot = Json::object();
    bool share = false;
    std::shared_ptr<const Json> published;
    const Json& get_latest_snapshot() override { return share && published != nullptr ? *published : snapshot; }
    std::shared_ptr<const Json> shared_latest_snapshot() override { return share ? published : nullptr; }
    void advance(double) override {}
    void publish() {
        published = std::make_shared<const Json>(snapshot);
        snapshot_updated.emit(share ? *published : snapshot);
    }
};

class HostHub final : public AppHub {
public:
    std::shared_ptr<MatchHost> host;
    std::shared_ptr<MatchHost> take_pending_host() override { return std::exchange(host, nullptr); }
};

// Player 0 (home at 36000, 34000) against player 1, whose garage stands far
// away; one enemy unit is in sight, one is not.
Json duel_snapshot() {
    return *JsonText::parse(R"({"tick": 20, "players": [
        {"id": 0, "team_id": 0, "race_id": "human", "alive": true, "gold": 100},
        {"id": 1, "team_id": 1, "race_id": "orc", "alive": true}],
      "bases": [{"player_id": 0, "x": 36000, "y": 34000, "hp": 4200, "max_hp": 4200},
                {"player_id": 1, "x": 84000, "y": 34000, "hp": 900, "max_hp": 4200}],
      "units": [{"id": 1, "owner_id": 0, "x": 40000, "y": 34000, "hp": 50, "race_id": "human"},
                {"id": 2, "owner_id": 0, "x": 40400, "y": 34000, "hp": 50, "race_id": "human"},
                {"id": 3, "owner_id": 0, "x": 40200, "y": 34500, "hp": 600, "race_id": "human", "is_super": true},
                {"id": 10, "owner_id": 1, "x": 44000, "y": 34000, "hp": 50, "race_id": "orc"},
                {"id": 11, "owner_id": 1, "x": 84000, "y": 36000, "hp": 50, "race_id": "orc"}],
      "barricades": [], "spruckeries": [], "traders": []})");
}

struct Match {
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    HostHub hub;
    ManualClock clock{5000};
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    OfflineMatch3D* scene = nullptr;

    explicit Match(std::int64_t human = 0, bool mobile = false) {
        platform.set_args({});
        platform.remove_feature_tag("android");
        for (const char* env : {"KVX_FORCE_MOBILE_PERFORMANCE", "KVX_FORCE_MOBILE_SMOKE_LOG",
                                "KVX_FORCE_MOBILE_PLAYABLE_REPORT", "KVX_FORCE_MOBILE_WEB_CLIENT"}) {
            platform.set_env_override(env, std::nullopt);
        }
        if (mobile) platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", std::string("1"));
        tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE),
                            [](engine::SceneTree& t) { return t.create<engine::Node3D>("Menu"); });
        host->snapshot = duel_snapshot();
        host->human_player_id = human;
        hub.host = host;
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.clock = &clock;
        services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
        services.resource_exists = [](const std::string&) { return true; };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
    }
    glm::vec2 screen_of(double x, double y) const {
        return scene->camera_rig().camera()->unproject_position(scene->world_pos(x, y), glm::vec2(1280.0f, 720.0f));
    }
};

std::vector<std::int64_t> ids_of(const Json& list, const char* key) {
    std::vector<std::int64_t> out;
    for (const Json& r : list) out.push_back(r.value(key, -1));
    return out;
}

TEST(OfflineMatch3DIntake, EverySnapshotIsKeptWholeAndFilteredForTheWorldAndTheHud) {
    Match m;
    OfflineMatch3D& scene = *m.scene;
    ASSERT_NE(scene.host(), nullptr);
    EXPECT_EQ(scene.latest_snapshot(), m.host->snapshot);

    const Json& render = scene.render_snapshot();
    EXPECT_EQ(ids_of(render["bases"], "player_id"), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(ids_of(render["units"], "id"), (std::vector<std::int64_t>{1, 2, 3, 10}));
    const Json& hud_copy = scene.hud_snapshot();
    ASSERT_EQ(hud_copy["bases"].size(), 2u);
    EXPECT_EQ(hud_copy["bases"][1]["fog_hidden"], true);
    EXPECT_EQ(hud_copy["bases"][1]["hp"], 4200);

    // The world shows only what the render copy holds.
    const auto& garages = scene.battlefield()->garages().base_nodes();
    EXPECT_EQ(garages.count(0), 1u);
    EXPECT_EQ(garages.count(1), 0u);
    EXPECT_NE(scene.units()->unit_node(10), nullptr);
    EXPECT_EQ(scene.units()->unit_node(11), nullptr);

    // The HUD sits on its layer and was given the HUD copy.
    ASSERT_NE(scene.hud(), nullptr);
    EXPECT_EQ(scene.hud_layer()->name(), "HUDLayer");
    EXPECT_TRUE(scene.hud()->built());
    EXPECT_EQ(scene.hud()->map_size_mu(), scene.map_frame().map_size_mu);
    EXPECT_EQ(scene.hud()->last_snapshot(), hud_copy);
    EXPECT_FALSE(scene.hud_feed()->mobile_performance_mode());

    // A frame feeds the camera view; the next snapshot is filtered afresh.
    m.tree.process_frame(1.0 / 60.0);
    m.host->snapshot["units"][4]["x"] = 45000;
    m.host->publish();
    EXPECT_EQ(ids_of(scene.render_snapshot()["units"], "id"), (std::vector<std::int64_t>{1, 2, 3, 10, 11}));
    EXPECT_NE(scene.units()->unit_node(11), nullptr);
}

TEST(OfflineMatch3DIntake, TapsPickOnlyWhatThePlayerSeesAndTheSelectionFollowsSnapshots) {
    Match m;
    OfflineMatch3D& scene = *m.scene;
    const ScreenPicker& picker = scene.picker();
    EXPECT_EQ(picker.own_unit_at_screen(m.screen_of(40000, 34000)), 1);
    EXPECT_EQ(picker.enemy_unit_at_screen(m.screen_of(44000, 34000))["id"], 10);
    EXPECT_EQ(picker.enemy_unit_at_screen(m.screen_of(84000, 36000)), Json::object());
    EXPECT_EQ(picker.enemy_structure_at_screen(m.screen_of(84000, 34000)), Json::object());

    scene.selection().select_all_owned_units();
    EXPECT_EQ(scene.selected_unit_ids(), (std::vector<std::uint32_t>{1, 2}));
    const auto ring_shown = [&](std::int64_t id) {
        engine::Node3D* ring = UnitFinishing::unit_selection_ring(scene.units()->unit_node(id));
        return ring != nullptr && ring->visible();
    };
    EXPECT_TRUE(ring_shown(1));
    EXPECT_TRUE(ring_shown(2));
    EXPECT_FALSE(ring_shown(3));

    // A newcomer joins, the fallen leave; the HUD hears of it.
    m.host->snapshot["units"][1]["hp"] = 0;
    m.host->snapshot["units"].push_back(Json{{"id", 12}, {"owner_id", 0}, {"x", 40600}, {"y", 34000}, {"hp", 50},
                                             {"race_id", "human"}});
    m.host->publish();
    EXPECT_EQ(scene.selected_unit_ids(), (std::vector<std::uint32_t>{1, 12}));
    EXPECT_TRUE(ring_shown(12));

    // The local player falls: a ghost spectator, who sees everything and commands nothing.
    m.host->snapshot["players"][0]["alive"] = false;
    m.host->publish();
    EXPECT_TRUE(scene.selected_unit_ids().empty());
    EXPECT_FALSE(Dict::has(scene.render_snapshot(), "_fog_enabled"));
    EXPECT_EQ(picker.own_unit_at_screen(m.screen_of(40000, 34000)), -1);
    EXPECT_FALSE(ring_shown(1));
}

TEST(OfflineMatch3DIntake, OnPhonesTheHudIsFedThroughTheThrottle) {
    Match m(0, true);
    OfflineMatch3D& scene = *m.scene;
    ASSERT_TRUE(scene.mobile_performance_mode());
    HudFeed& feed = *scene.hud_feed();
    EXPECT_EQ(feed._mobile_hud_snapshot_update_count, 1);  // the first snapshot
    // Unchanged within 250 ms of the scene's clock: withheld; a gold change: sent.
    m.clock.advance_ms(100);
    m.host->publish();
    EXPECT_EQ(feed._mobile_hud_snapshot_skip_count, 1);
    m.host->snapshot["players"][0]["gold"] = 140;
    m.host->publish();
    EXPECT_EQ(feed._mobile_hud_snapshot_update_count, 2);
    EXPECT_EQ(scene.hud()->last_snapshot()["players"][0]["gold"], 140);
    // The first camera frame goes; a still camera sends no more.
    m.tree.process_frame(1.0 / 60.0);
    m.tree.process_frame(1.0 / 60.0);
    EXPECT_EQ(feed._mobile_hud_camera_view_update_count, 1);
    EXPECT_GE(feed._mobile_hud_camera_view_skip_count, 1);
}

TEST(OfflineMatch3DIntake, AViewerWhoIsNoPlayerSeesNoOwnedThingAndIsWarnedOnce) {
    std::vector<std::string> warnings;
    const engine::Log::Sink old = engine::Log::set_sink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::warning) warnings.emplace_back(text);
    });
    {
        Match m(7);
        m.host->publish();
        const Json& render = m.scene->render_snapshot();
        EXPECT_TRUE(render["units"].empty());
        EXPECT_TRUE(render["bases"].empty());
        EXPECT_EQ(m.scene->hud_snapshot()["bases"].size(), 2u);
        EXPECT_EQ(m.scene->units()->unit_node(1), nullptr);
    }
    engine::Log::set_sink(old);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("viewer 7 is not a player"), std::string::npos);
}

// The scene keeps its last snapshot and both fog copies from one snapshot to
// the next and writes each new one over them; the HUD keeps the copy it was
// handed. Through a run of snapshots (units moving, dying and arriving, the
// enemy garage coming into sight, the viewer falling), on desktop and with
// the phone's throttle: the kept documents equal fresh ones, and what the HUD
// holds is never written after it was handed over.
// How the host hands its snapshots over: copied each time, shared each time,
// or shared and copied by turns.
enum class Handover { COPIED, SHARED, ALTERNATING };

TEST(OfflineMatch3DIntake, KeptCopiesEqualFreshOnesAndTheHudsCopyIsNeverWritten) {
    for (Handover handover : {Handover::COPIED, Handover::SHARED, Handover::ALTERNATING})
    for (bool mobile : {false, true}) {
        Match m(0, mobile);
        OfflineMatch3D& scene = *m.scene;
        // Every shared document the scene was handed, with a copy from then.
        std::vector<std::pair<std::shared_ptr<const Json>, Json>> handed;
        std::vector<std::function<void(Json&)>> edits = {
            [](Json& s) { s["units"][0]["x"] = 40100; },
            [](Json& s) { s["units"][4]["x"] = 45000; },
            [](Json& s) { s["units"][1]["hp"] = 0; },
            [](Json& s) { s["units"].erase(1); },
            [](Json& s) {
                s["units"].push_back(Json{{"id", 12}, {"owner_id", 0}, {"x", 83000}, {"y", 34000}, {"hp", 50}});
            },
            [](Json& s) { s["players"][0]["gold"] = 170; },
            [](Json& s) { s["tick"] = 99; },
            [](Json& s) {
                s["barricades"].push_back(Json{{"id", 70}, {"player_id", 1}, {"x", 44500}, {"y", 34000}, {"hp", 300},
                                               {"kind", "wall"}, {"loadout", {{"slots", {"a", "b"}}}}});
                s["barricades"].push_back(Json{{"id", 71}, {"player_id", 1}, {"x", 84500}, {"y", 34000}, {"hp", 300},
                                               {"kind", "tower"}});
            },
            [](Json& s) { s["barricades"][0]["hp"] = 0; },
            [](Json& s) { s["barricades"].erase(0); },
            [](Json& s) { s["players"][0]["alive"] = false; },
            [](Json& s) { s["players"][0]["alive"] = true; },
            [](Json& s) { s["units"][0]["x"] = 40200; },
        };
        for (std::size_t i = 0; i < edits.size(); ++i) {
            const Json& held = scene.hud()->last_snapshot();
            const Json held_before = held;
            m.clock.advance_ms(100);
            edits[i](m.host->snapshot);
            m.host->share = handover == Handover::SHARED || (handover == Handover::ALTERNATING && i % 2 == 0);
            m.host->publish();
            if (m.host->share) handed.emplace_back(m.host->published, *m.host->published);
            m.tree.process_frame(1.0 / 60.0);
            const std::string step = "handover " + std::to_string(static_cast<int>(handover)) +
                                     (mobile ? " mobile step " : " desktop step ") + std::to_string(i);
            EXPECT_TRUE(JsonAssign::identical(scene.latest_snapshot(), m.host->snapshot)) << step;
            // A shared document is kept as it is, not copied.
            EXPECT_EQ(&scene.latest_snapshot() == m.host->published.get(), m.host->share) << step;
            EXPECT_TRUE(JsonAssign::identical(scene.render_snapshot(),
                                              ClientFog::filtered_snapshot(m.host->snapshot, 0, false)))
                << step;
            EXPECT_TRUE(JsonAssign::identical(scene.hud_snapshot(), ClientFog::filtered_snapshot(m.host->snapshot, 0, true)))
                << step;
            if (&scene.hud()->last_snapshot() == &held) {
                // Withheld by the throttle: the HUD still holds the old copy, unchanged.
                EXPECT_TRUE(mobile) << step;
                EXPECT_TRUE(JsonAssign::identical(held, held_before)) << step;
            } else {
                EXPECT_TRUE(JsonAssign::identical(scene.hud()->last_snapshot(), scene.hud_snapshot())) << step;
            }
        }
        for (std::size_t k = 0; k < handed.size(); ++k) {
            EXPECT_TRUE(JsonAssign::identical(*handed[k].first, handed[k].second)) << "handed document " << k;
        }
    }
}

// A scene handed shared documents shows what a scene handed copies shows:
// the same unit roots in the same places with the same metadata, frame
// after frame, as snapshots arrive, units come and fall and walls break.
TEST(OfflineMatch3DIntake, ASceneKeepingSharedSnapshotsShowsWhatACopyingSceneShows) {
    for (bool mobile : {false, true}) {
        Match copying(0, mobile);
        Match sharing(0, mobile);
        sharing.host->share = true;
        std::vector<std::function<void(Json&)>> edits = {
            [](Json& s) { s["units"][0]["x"] = 41000; s["units"][0]["vx"] = 30; },
            [](Json& s) {
                s["units"].push_back(Json{{"id", 12}, {"owner_id", 1}, {"x", 44200}, {"y", 34100}, {"hp", 50},
                                          {"race_id", "orc"}, {"target_id", 1}});
                s["barricades"].push_back(Json{{"id", 70}, {"player_id", 1}, {"x", 44500}, {"y", 34000}, {"hp", 300},
                                               {"kind", "wall"}});
            },
            [](Json& s) { s["units"][3]["hp"] = 0; s["barricades"][0]["hp"] = 120; },
            [](Json& s) { s["units"].erase(3); s["barricades"].erase(0); },
            [](Json& s) { s["units"][1]["x"] = 44000; s["tick"] = 40; },
        };
        const auto roots_of = [](OfflineMatch3D& scene) {
            Json out = Json::object();
            for (engine::Node3D* root : scene.units()->unit_roots()) {
                const glm::vec3 p = root->position();
                out[std::to_string(root->meta_int("snapshot_unit_id", -1))] =
                    Json{{"x", p.x}, {"y", p.y}, {"z", p.z}, {"asset_key", std::string(root->meta_text("asset_key", ""))},
                         {"tick", root->meta_int("motion_snapshot_tick", -1)}, {"visible", root->visible()}};
            }
            return out;
        };
        for (std::size_t i = 0; i < edits.size(); ++i) {
            for (Match* m : {&copying, &sharing}) {
                m->clock.advance_ms(100);
                edits[i](m->host->snapshot);
                m->host->publish();
            }
            for (int frame = 0; frame < 4; ++frame) {
                copying.tree.process_frame(1.0 / 60.0);
                sharing.tree.process_frame(1.0 / 60.0);
                const std::string step = (mobile ? "mobile step " : "desktop step ") + std::to_string(i) + " frame " +
                                         std::to_string(frame);
                EXPECT_TRUE(JsonAssign::identical(roots_of(*copying.scene), roots_of(*sharing.scene))) << step;
                EXPECT_TRUE(JsonAssign::identical(copying.scene->render_snapshot(), sharing.scene->render_snapshot()))
                    << step;
            }
        }
    }
}

}  // namespace
}  // namespace qv
