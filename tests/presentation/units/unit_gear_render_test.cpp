// Authored gear in the real match scene on a real local host: players whose
// upgrades were bought play a bot match, and every unit shows, under its
// skeleton's sockets, the pieces its owner's tiers call for. Then armies at
// tiers 0, 5 and 10 are drawn offscreen; with QV_WRITE_SCENE_DOCS=1 the
// picture also replaces the committed one under docs/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "presentation/gear/production_equipment_approval.hpp"
#include "presentation/units/unit_sync.hpp"
#include "sim/visual_loadout.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::socket_tiers;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 450;
constexpr double FRAME = 1.0 / 30.0;
const char* const RACES[] = {"human", "dwarf", "elf", "orc", "devil"};
const int ARMY_TIERS[] = {0, 5, 10};

// Loadout slot (as the snapshot names it) and the gear slot of its socket.
struct Slot {
    const char* loadout;
    const char* socket;
    int visual_max;
};
const Slot SLOTS[] = {{"weapon", "weapon", 10}, {"shield", "shield", 10}, {"helm", "helmet", 10},
                      {"armor", "armor", 10},   {"wings", "wings", 5}};

Json upgrades_at(int t) { return Json{{"weapon", t}, {"shield", t}, {"helm", t}, {"armor", t}, {"wings", t}}; }

// The visual tier a slot shows for a gameplay tier, or -1 for no piece.
int shown_tier(const std::string& race, const Slot& slot, std::int64_t gameplay) {
    const int visual = static_cast<int>(std::min<std::int64_t>(gameplay, slot.visual_max));
    if (!ProductionEquipmentApproval::loads_in_gallery_and_match(slot.socket, race, visual)) return -1;
    if (gameplay == 0 && (std::string(slot.socket) == "armor" || std::string(slot.socket) == "wings")) return -1;
    return visual;
}

// Checks that the unit's body wears what its loadout's tiers call for.
void expect_dressed(engine::Node3D* root, const Json& flat_tiers) {
    engine::Node3D* body = root->get_child_by_name("Body");
    ASSERT_NE(body, nullptr) << root->meta_string("asset_key");
    EXPECT_EQ(body->meta_string("authored_gear_runtime_contract"), "production_peons_v1_live_exact_socket");
    const std::string race = root->meta_string("race_id");
    for (const Slot& slot : SLOTS) {
        const int want = shown_tier(race, slot, Dict::get_int(flat_tiers, slot.loadout, 0));
        EXPECT_EQ(socket_tiers(body, slot.socket),
                  want < 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{want})
            << root->meta_string("asset_key") << " " << slot.socket;
    }
    EXPECT_TRUE(KvxGearReplacementContractCandidate::mount_path_violations(body).empty());
}

// Three armies of ten (two of each race) in rows, tier 10 at the back and 0 in
// front, `back` mu further from the camera than their last places.
Json armies_snapshot(const Json& base, const glm::dvec2& centre, double back) {
    Json snap = base;
    Json units = Json::array();
    std::int64_t id = 950000;
    for (int a = 0; a < 3; ++a) {
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 2; ++k) {
                units.push_back({{"id", id++},
                                 {"race_id", RACES[r]},
                                 {"owner_id", a + 1},
                                 {"team_id", a + 1},
                                 {"hp", 100},
                                 {"x", centre.x + (r * 2 + k - 4.5) * 640.0},
                                 {"y", centre.y + (1 - a) * 1150.0 - back},
                                 {"visual_loadout", *VisualLoadout::for_player(upgrades_at(ARMY_TIERS[a]), RACES[r])}});
            }
        }
    }
    snap["units"] = units;
    return snap;
}

TEST(UnitGearRender, UnitsOfUpgradedOwnersShowTheirGear) {
    testing_scene::OffscreenMatchScene view;
    const auto opened = view.open(WIDTH, HEIGHT);
    if (opened == testing_scene::OffscreenMatchScene::Opened::no_gl) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_EQ(opened, testing_scene::OffscreenMatchScene::Opened::ok) << view.error;
    OfflineMatch3D* scene = view.scene;
    LocalMatchHost* host = view.host;
    ASSERT_NE(host->sim, nullptr);
    UnitSync* units = scene->units();
    ASSERT_NE(units, nullptr);

    // What the owners have bought before the first tick: a mixed set for the
    // local player (the one whose units the fog always shows), tier 5 of every
    // gear upgrade, tier 10, and nothing.
    const Json bought[] = {{{"weapon", 10}, {"shield", 2}, {"helm", 7}, {"armor", 3}, {"wings", 8}},
                           upgrades_at(5), upgrades_at(10), Json::object()};
    auto& players = host->sim->state.players;
    ASSERT_EQ(players.size(), 4u);
    for (std::size_t p = 0; p < players.size(); ++p) {
        for (const auto& [id, tier] : bought[p].items()) players[p].upgrades.set(id, tier.get<std::int64_t>());
    }
    for (int frame = 0; frame < 300; ++frame) view.tree.process_frame(FRAME);

    // Every root against its snapshot unit; answers the units checked per owner.
    auto check_roots = [&](const Json& snapshot) {
        std::map<std::int64_t, Json> by_id;
        for (const Json& u : Dict::get_array(snapshot, "units")) by_id[Dict::get_int(u, "id", -1)] = u;
        std::map<std::int64_t, int> per_owner;
        for (engine::Node3D* root : units->unit_roots()) {
            const auto found = by_id.find(root->meta_int("snapshot_unit_id", -1));
            // A root whose unit is gone is only left while its death plays.
            if (found == by_id.end() && root->meta_bool("death_visual_started", false)) continue;
            EXPECT_NE(found, by_id.end());
            if (found == by_id.end()) continue;
            const Json& loadout = Dict::get_object(found->second, "visual_loadout");
            SCOPED_TRACE(root->meta_string("asset_key"));
            // The root's pool key carries the loadout key.
            std::string part(1, ':');
            part.append(UnitNodeQueries::loadout_key(loadout)).push_back(':');
            EXPECT_NE(root->meta_string("asset_key").find(part), std::string::npos);
            expect_dressed(root, Dict::get_object(loadout, "flat_tiers"));
            ++per_owner[Dict::get_int(found->second, "owner_id", -1)];
        }
        return per_owner;
    };
    // The loadouts are the owners': never below what was bought (bots may buy more).
    for (const Json& u : Dict::get_array(scene->latest_snapshot(), "units")) {
        const Json& flat = Dict::get_object(Dict::get_object(u, "visual_loadout"), "flat_tiers");
        for (const auto& [id, tier] : bought[Dict::get_int(u, "owner_id", 0) % 4].items()) {
            EXPECT_GE(Dict::get_int(flat, id, 0), tier.get<std::int64_t>()) << id;
        }
    }
    // Bodies stand for the fog-filtered copy: the local player's units always,
    // enemies only where they are seen.
    std::map<std::int64_t, int> checked_per_owner = check_roots(scene->render_snapshot());
    EXPECT_GT(checked_per_owner[0], 0) << "no unit of the local player";

    // Armies of tiers 0, 5 and 10 in front of the camera.
    host->paused = true;
    const Json last = scene->latest_snapshot();
    const glm::dvec2 centre = scene->camera_rig().focus() + glm::dvec2(-1300.0, 3400.0);
    scene->camera_rig().set_zoom(0.6);
    scene->camera_rig().apply_camera_zoom_now();
    scene->camera_rig().focus_mu(centre - glm::dvec2(0.0, 1700.0));
    // The bot match's units leave the field first: their deaths play out.
    Json gathering = armies_snapshot(last, centre, 240.0);
    gathering["tick"] = Dict::get_int(last, "tick", 0) + 1;
    scene->on_snapshot(gathering);
    for (int f = 0; f < 70; ++f) view.tree.process_frame(FRAME);
    // They walk a step towards the camera, so they end up facing it.
    Json snap;
    for (int step = 0; step < 4; ++step) {
        snap = armies_snapshot(last, centre, 240.0 - step * 80.0);
        snap["tick"] = Dict::get_int(last, "tick", 0) + step + 2;
        scene->on_snapshot(snap);
        for (int f = 0; f < 3; ++f) view.tree.process_frame(FRAME);
    }
    for (int f = 0; f < 9; ++f) view.tree.process_frame(FRAME);
    ASSERT_EQ(units->unit_roots().size(), 30u);
    EXPECT_EQ(check_roots(snap), (std::map<std::int64_t, int>{{1, 10}, {2, 10}, {3, 10}}));
    view.save_picture("units_gear_tiers_0_5_10.png", view.draw(), "QV_WRITE_SCENE_DOCS");
}

}  // namespace
}  // namespace qv
