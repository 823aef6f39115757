/*
 * Runs the 3D match scene inside a live scene tree and checks how it starts, steps, refuses to
 * play, saves and leaves. The scene writes the names of its steps into a string vector that the
 * fake host and fake hub also write to, so one list shows how scene steps and outside calls
 * interleave. A test fills in the harness's hub slots, platform arguments and missing assets first
 * and then adds the scene to the tree, because start-up has finished by the time add_child
 * returns. From there it drives time with process_frame and ends by checking the trace, the
 * scene's metadata or the simulation state.
 */
#include "presentation/offline_match_3d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/log.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/transport/production_ranked_match_transport.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "core/dict.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/art.hpp"
#include "presentation/project_settings.hpp"
#include "tests/support/desktop_platform.hpp"

namespace qv {
namespace {

using Trace = std::vector<std::string>;

// A host that publishes a fixed two-player snapshot on every advance and
// notes every call in the shared trace.
class FakeHost final : public MatchHost {
public:
    // Player 1 deliberately has no team_id or race_id, so the start-up test can check the
    // fallbacks: race "human" and a team equal to the player id. The single base belongs to player
    // 0 and gives the camera a known point for its first focus.
    explicit FakeHost(Trace* trace) : _trace(trace) {
        _snapshot = *JsonText::parse(R"({"tick": 3, "players": [{"id": 0, "team_id": 0, "race_id": "orc", "alive": true},
            {"id": 1, "alive": true}], "bases": [{"player_id": 0, "x": 36000, "y": 34000}], "units": []})");
    }
    // Accepts whatever it is given and puts the command type in the trace entry, so a command sent
    // to this host would break an exact trace comparison.
    Json submit_command(const SimCommand& cmd) override {
        _trace->push_back("host.submit:" + cmd.type);
        return Json{{"accepted", true}, {"reason", ""}};
    }
    const Json& get_latest_snapshot() override {
        _trace->push_back("host.get_latest_snapshot");
        return _snapshot;
    }
    // The start-up test expects a 96000 by 68000 map with twelve plateaus when the host reports
    // this map id.
    Json get_match_metadata() override { return Json{{"map_id", "kvx_arena_12"}, {"mode_id", "ranked"}}; }
    // Ignores the elapsed time and emits the same snapshot again, so the tick stays at 3 however
    // many frames run. The trace entry goes in before the emit; the intake steps triggered by the
    // signal therefore come after "host.advance".
    void advance(double) override {
        _trace->push_back("host.advance");
        snapshot_updated.emit(_snapshot);
    }
    // Reports success without writing a file, so a save would show in the trace and nowhere on
    // disk.
    bool save_to_file(const std::string&) override {
        _trace->push_back("host.save");
        return true;
    }

private:
    // Not owned. The vector has to outlive the host, which holds for Harness::trace as long as the
    // host is created after the harness.
    Trace* _trace;
    Json _snapshot;
};

// Hands out what the test placed in its pending fields and traces each take. The slots are emptied
// on the way out, so a second take finds nothing, and a test can see from the field whether it was
// consumed.
class FakeHub final : public AppHub {
public:
    FakeHub(Trace* trace, std::string save_path) : AppHub(std::move(save_path)), _trace(trace) {}
    // An empty object means no replay is waiting, and start-up goes on to ask for a host.
    // ReplayHub further down returns a filled object to exercise the other path.
    Json take_pending_rival_replay() override {
        _trace->push_back("hub.take_pending_rival_replay");
        return Json::object();
    }
    std::shared_ptr<MatchHost> take_pending_host() override {
        _trace->push_back("hub.take_pending_host");
        // The exchange moves the pointer out, so the hub keeps no share in the host once the scene
        // has it.
        return std::exchange(pending_host, nullptr);
    }
    std::optional<MatchConfig> take_pending_config() override {
        _trace->push_back("hub.take_pending_config");
        return std::exchange(pending_config, std::nullopt);
    }
    std::string take_pending_match_control_mode() override {
        _trace->push_back("hub.take_pending_match_control_mode");
        return std::exchange(pending_mode, std::string());
    }
    // Leaves no trace entry, unlike the take methods. Adding one would change the exact step lists
    // the tests compare against.
    std::string army_control_mode() const override { return saved_mode; }
    void cancel_remote_match_reconnect(std::string_view reason) override {
        _trace->push_back("hub.cancel_reconnect:" + std::string(reason));
    }

    // Inputs for the test, to be set before the scene is added to the tree, since they are taken
    // during start-up.
    std::shared_ptr<MatchHost> pending_host;
    std::optional<MatchConfig> pending_config;
    std::string pending_mode;
    std::string saved_mode = "manual";

private:
    Trace* _trace;
};

// Reads the simulation state directly, so the host must already have a match started; a null sim
// would be dereferenced here.
std::size_t army_units(const LocalMatchHost& host) {
    return static_cast<std::size_t>(std::count_if(host.sim->state.units.begin(), host.sim->state.units.end(),
                                                  [](const UnitState& u) { return u.is_army(); }));
}

// Owns what a scene needs to run. The trace is the first member and so is destroyed last, after
// the tree and the hub that may still write to it.
struct Harness {
    Trace trace;
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    // The process id keeps test processes running side by side out of each other's files.
    // Harnesses within one process share the directory and the destructor deletes it, so they must
    // live one after another, as the scoped blocks and loops below arrange.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_scene_test_" + std::to_string(::getpid()));
    FakeHub hub{&trace, (dir / "offline_save.json").string()};
    // Race names whose launch body is to be reported as absent. Fill it before start(), because
    // the check runs during start-up.
    std::vector<std::string> missing_bodies;
    OfflineMatch3D* scene = nullptr;
    bool menu_shown = false;

    Harness() {
        std::filesystem::create_directories(dir);
        test::make_plain_desktop(platform);
        // A bare node stands in for the menu, and the flag records that the tree built it. That is
        // how tests detect a return to the menu.
        tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [this](engine::SceneTree& t) {
            menu_shown = true;
            return t.create<engine::Node3D>("Menu");
        });
    }
    ~Harness() { std::filesystem::remove_all(dir); }

    // Builds the scene with the harness's services and runs its whole start-up before returning.
    OfflineMatch3D* start() {
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
        // Reports every path as present except the launch bodies of the races in missing_bodies.
        // The list is read when the scene asks, so it may change after the harness is built.
        services.resource_exists = [this](const std::string& path) {
            return std::none_of(missing_bodies.begin(), missing_bodies.end(), [&](const std::string& race) {
                return path == OfflineMatch3D::launch_body_path(race);
            });
        };
        // Lets the tree build the match scene by name as well. The services are captured by value
        // because the factory outlives this function's local.
        tree.register_scene(std::string(OfflineMatch3D::SCENE_NAME), [services](engine::SceneTree& t) {
            return t.create<OfflineMatch3D>(services);
        });
        scene = tree.create<OfflineMatch3D>(services);
        // Has to come before add_child: start-up runs while the scene enters the tree, and its
        // first entry, "run_flags", would otherwise be lost.
        scene->set_step_trace(&trace);
        tree.root()->add_child(scene);
        return scene;
    }
    // The trace entries from `first` on, up to and including `last`.
    Trace between(const std::string& first, const std::string& last) const {
        // The search for the last entry begins at the first one, so earlier copies of it are
        // ignored. If either is absent, or they come in the wrong order, the result is empty and
        // the caller's comparison fails.
        auto a = std::find(trace.begin(), trace.end(), first);
        auto b = std::find(a, trace.end(), last);
        return b == trace.end() ? Trace{} : Trace(a, b + 1);
    }
};

// Covers start-up, one ordinary frame and the exit with a host that is not local, comparing the
// complete trace so that a moved, added or dropped step fails.
TEST(OfflineMatch3D, StartUpRunsInItsFixedOrderWithATakenHost) {
    Harness h;
    auto host = std::make_shared<FakeHost>(&h.trace);
    h.hub.pending_host = host;
    h.hub.pending_mode = "full_auto";
    OfflineMatch3D* scene = h.start();
    // Plain names are the scene's own steps; those starting with "hub." or "host." come from the
    // fakes. Because a host was taken, there is no "hub.take_pending_config" entry, and
    // "seed_peons" is missing too.
    const Trace want = {"run_flags",
                        "host_handoff",
                        "hub.take_pending_rival_replay",
                        "hub.take_pending_host",
                        "launch_body_check",
                        "control_mode",
                        "hub.take_pending_match_control_mode",
                        "frame_budget",
                        "map_frame",
                        "world",
                        "camera",
                        "hud",
                        "sound",
                        "signals",
                        "first_snapshot",
                        "host.get_latest_snapshot",
                        "intake_report_cache",
                        "intake_store",
                        "intake_kill_popups",
                        "intake_player_visuals",
                        "intake_fog_copies",
                        "intake_ghost_spectator",
                        "intake_focus_home",
                        "intake_ground_layout",
                        "intake_bases",
                        "intake_spruckeries",
                        "intake_traders",
                        "intake_barricades",
                        "intake_units",
                        "intake_selection",
                        "intake_hud",
                        "intake_smoke_report",
                        "lod_stress"};
    EXPECT_EQ(h.trace, want);
    // A host that is not on the device: no command, no seeding, the arena's frame.
    EXPECT_EQ(scene->host(), host.get());
    EXPECT_EQ(scene->map_frame().map_size_mu, glm::dvec2(96000.0, 68000.0));
    EXPECT_EQ(scene->map_frame().plateau_centers_mu.size(), 12u);
    EXPECT_TRUE(scene->focused_initial());
    // The snapshot has no units to pull the view aside, so the focus is exactly the position of
    // player 0's base.
    EXPECT_EQ(scene->camera_rig().focus(), glm::dvec2(36000.0, 34000.0));
    EXPECT_EQ(scene->race_for_player(0), "orc");
    EXPECT_EQ(scene->race_for_player(1), "human");
    EXPECT_EQ(scene->visuals_for_player(1).team_id, 1);
    // Player 7 is not in the snapshot at all, yet gets usable defaults: race "human" and team 7,
    // the same number as its id.
    EXPECT_EQ(scene->visuals_for_player(7), (PlayerVisuals{"human", 7}));
    EXPECT_EQ(scene->team_color(7), Art::team_color(7));
    EXPECT_EQ(scene->snapshot_player(1)["id"], 1);
    EXPECT_TRUE(scene->snapshot_player(5).empty());

    h.trace.clear();
    // Moves the camera away from the base, so that a second focus on home during the next frame
    // would be noticed below.
    scene->camera_rig().focus_mu(glm::dvec2(1000.0, 1000.0));
    h.tree.process_frame(1.0 / 60.0);
    const Trace frame = {"host_advance", "host.advance", "intake_report_cache"};
    ASSERT_GE(h.trace.size(), 3u);
    // The host emits its snapshot from inside advance, so the intake begins within the same call
    // and directly follows "host.advance".
    EXPECT_EQ(Trace(h.trace.begin(), h.trace.begin() + 3), frame);
    EXPECT_EQ(h.between("intake_smoke_report", "hud_camera_view"),
              (Trace{"intake_smoke_report", "body_realization", "scale_soak_peaks", "camera", "interpolation",
                     "structures", "report_emitters", "hud_camera_view"}));
    EXPECT_EQ(std::count(h.trace.begin(), h.trace.end(), "intake_focus_home"), 0);  // only the first snapshot
    EXPECT_EQ(scene->camera_rig().focus(), glm::dvec2(1000.0, 1000.0));
    // Exactly one frame's time has accumulated, which shows that start-up itself adds nothing to
    // the clock.
    EXPECT_NEAR(scene->visual_time(), 1.0 / 60.0, 1e-12);

    // Leaving the tree: a server-run match cancels its reconnect.
    h.trace.clear();
    h.tree.free_node(scene);
    EXPECT_EQ(h.trace, (Trace{"hub.cancel_reconnect:remote_match_scene_exit"}));
    // The test still holds the host after the scene is gone. A connection left behind would let
    // the next snapshot call into a freed node.
    EXPECT_EQ(host->snapshot_updated.connection_count(), 0u);
}

TEST(OfflineMatch3D, ARemoteHostLeavesItsSessionOnEveryWayOut) {
    // The trace shows the hub's reconnect cancel and every disconnect the
    // transport is asked for, with its reason, in order.
    enum class Way { scene_exit, asset_failure, go_back };
    struct Case {
        const char* way_out;
        Way way;
        Trace want;
    };
    // Each row gives the exact order of the two calls. Leaving through a scene exit cancels the
    // reconnect first, while the other two ways disconnect first and cancel when the scene is
    // freed.
    const Case cases[] = {
        {"scene exit", Way::scene_exit,
         {"hub.cancel_reconnect:remote_match_scene_exit", "transport.disconnect:remote_match_scene_exit"}},
        // These leave first; the exit that follows finds nothing left to disconnect.
        {"required asset missing", Way::asset_failure,
         {"transport.disconnect:required_asset_missing", "hub.cancel_reconnect:remote_match_scene_exit"}},
        {"go-back request", Way::go_back,
         {"transport.disconnect:remote_match_player_exit", "hub.cancel_reconnect:remote_match_scene_exit"}},
    };
    for (const Case& c : cases) {
        Harness h;
        ProductionRankedMatchTransport transport;
        transport.session_state_changed.connect([&h](const Json& state) {
            // Session states without a close reason are skipped, so the trace gets an entry just
            // for disconnects.
            if (state.contains("close_reason")) h.trace.push_back("transport.disconnect:" + state["close_reason"].get<std::string>());
        });
        auto host = std::make_shared<RemoteMatchHost>();
        // The host holds a plain pointer to the transport on the stack. The last check of the loop
        // expects the scene's exit to have cleared it.
        host->transport = &transport;
        host->session_id = "m-remote";
        host->mode_id = "ranked_duel_v1";
        h.hub.pending_host = host;
        OfflineMatch3D* scene = h.start();
        ASSERT_EQ(scene->host(), host.get()) << c.way_out;
        h.trace.clear();
        if (c.way == Way::asset_failure) {
            // Swallows the fatal message this case provokes on purpose. The previous sink is put
            // back at once so that later log output is unaffected.
            auto old = engine::Log::set_sink([](engine::LogLevel, std::string_view) {});
            scene->fatal_base_asset_contract("Authored arena failed to load: arena.glb");
            engine::Log::set_sink(old);
        } else if (c.way == Way::go_back) {
            h.tree.notify(engine::Notification::go_back_request);
        }
        if (c.way != Way::scene_exit) {
            h.tree.process_frame(1.0 / 60.0);  // the menu replaces the scene after the frame
            EXPECT_TRUE(h.menu_shown) << c.way_out;
        }
        // The harness's scene is not the tree's current one: it leaves when freed.
        h.tree.free_node(scene);
        Trace seen;
        // The menu cases run a frame, which fills the trace with ordinary steps. Keeping just the
        // entries with these two prefixes leaves the order of leaving to compare.
        for (const std::string& entry : h.trace) {
            if (entry.rfind("hub.cancel", 0) == 0 || entry.rfind("transport.", 0) == 0) seen.push_back(entry);
        }
        EXPECT_EQ(seen, c.want) << c.way_out;
        EXPECT_EQ(host->transport, nullptr) << c.way_out;
    }
}

// With no host, config or mode waiting, the scene makes its own local match: the human in seat 0,
// three bots, and a seed from 0 up to but not including 1000000.
TEST(OfflineMatch3D, WithNothingPreparedPlaysAFreshFourPlayerMatchAgainstBots) {
    Harness h;
    OfflineMatch3D* scene = h.start();
    LocalMatchHost* local = scene->local_host();
    ASSERT_NE(local, nullptr);
    // Unlike the run with a taken host, this one asks for a pending config after the host take
    // returns null, and seeds peons once the control mode is settled.
    EXPECT_EQ(h.between("host_handoff", "map_frame"),
              (Trace{"host_handoff", "hub.take_pending_rival_replay", "hub.take_pending_host",
                     "hub.take_pending_config", "launch_body_check", "control_mode",
                     "hub.take_pending_match_control_mode", "seed_peons",
                     "frame_budget", "map_frame"}));
    const Json metadata = local->get_match_metadata();
    EXPECT_EQ(metadata["player_count"], 4);
    EXPECT_GE(metadata["rng_seed"].get<std::int64_t>(), 0);
    EXPECT_LT(metadata["rng_seed"].get<std::int64_t>(), 1000000);
    EXPECT_EQ(local->human_player_id, 0);
    EXPECT_EQ(local->bots().size(), 3u);
    ASSERT_NE(local->sim, nullptr);
    EXPECT_GE(army_units(*local), 4u * OfflineMatch3D::STARTING_PEONS);
    // The hub's saved mode, sent once and applied at the next tick.
    for (int i = 0; i < 12; ++i) h.tree.process_frame(1.0 / 60.0);
    EXPECT_GT(local->sim->state.tick, 0);
    EXPECT_EQ(local->sim->state.players[0].army_control_mode, "manual");
    // One command in total also shows that the mode is not sent again on later frames. The
    // assertion guards the index on the next line.
    ASSERT_EQ(local->command_stream.size(), 1u);
    EXPECT_EQ(local->command_stream[0]["command"]["type"], "set_army_control_mode");
    // The first snapshot focused the own garage, pulled towards its peons.
    const Json& snapshot = scene->latest_snapshot();
    ASSERT_FALSE(Dict::get_array(snapshot, "bases").empty());
    EXPECT_TRUE(scene->focused_initial());
}

// Two separate starts: one takes a match already under way, the other a prepared config. Each must
// use what it was given without the extras of a fresh match.
TEST(OfflineMatch3D, ResumedHostGetsTheModeButNoPeonsAndPendingConfigIsUsed) {
    {
        Harness h;
        auto resumed = std::make_shared<LocalMatchHost>();
        resumed->start_match(MatchConfig::create(3, 77));
        h.hub.pending_host = resumed;
        h.hub.pending_mode = "semi_auto";
        // Counted before start(), because seeding would happen in there. An equal count afterwards
        // shows the resumed army was left alone.
        const std::size_t army_before = army_units(*resumed);
        OfflineMatch3D* scene = h.start();
        EXPECT_EQ(scene->host(), resumed.get());
        EXPECT_EQ(army_units(*resumed), army_before);
        EXPECT_EQ(std::count(h.trace.begin(), h.trace.end(), "seed_peons"), 0);
        // The one command is the control mode, which a resumed match still receives although it
        // gets no new peons.
        EXPECT_EQ(resumed->command_stream.size(), 1u);
        EXPECT_EQ(std::count(h.trace.begin(), h.trace.end(), "hub.take_pending_config"), 0);
    }
    {
        Harness h;
        h.hub.pending_config = MatchConfig::create(6, 4242);
        OfflineMatch3D* scene = h.start();
        ASSERT_NE(scene->local_host(), nullptr);
        EXPECT_EQ(scene->local_host()->get_match_metadata()["rng_seed"], 4242);
        EXPECT_EQ(scene->local_host()->get_match_metadata()["player_count"], 6);
        EXPECT_FALSE(h.hub.pending_config.has_value());
    }
}

// The command line flag wins over a prepared two-player config. That config is still taken from
// the hub, so it cannot leak into a later match, but the seed 5 and the two seats are not used.
TEST(OfflineMatch3D, ScaleSoakDiscardsThePendingConfigAndBotsPlayEverySeat) {
    Harness h;
    h.platform.set_args({"--kvx-section9-scale-soak"});
    h.hub.pending_config = MatchConfig::create(2, 5);
    OfflineMatch3D* scene = h.start();
    ASSERT_NE(scene->local_host(), nullptr);
    EXPECT_TRUE(scene->section9_scale_soak_enabled());
    EXPECT_TRUE(scene->mobile_performance_mode());
    EXPECT_FALSE(h.hub.pending_config.has_value());
    const Json metadata = scene->local_host()->get_match_metadata();
    EXPECT_EQ(metadata["player_count"], 12);
    EXPECT_EQ(metadata["rng_seed"], 902912);
    EXPECT_EQ(metadata["map_id"], "kvx_arena_12");
    EXPECT_EQ(metadata["ruleset_id"], "classic_marathon");
    // Twelve bots for twelve players means seat 0 is played by a bot too, whereas the fresh match
    // above has one bot fewer than players.
    EXPECT_EQ(scene->local_host()->bots().size(), 12u);
    const MatchConfig soak = OfflineMatch3D::make_section9_scale_soak_config();
    EXPECT_EQ(soak.bot_slots.size(), 12u);
    EXPECT_EQ(soak.bot_slots.front(), 0);
}

// The launch check looks at the races in the match and not at the whole roster, so a missing dwarf
// body does not matter when nobody plays dwarf.
TEST(OfflineMatch3D, AMissingBodyRefusesOnlyTheMatchesThatFieldItsArmy) {
    struct Case {
        std::vector<std::string> missing;
        std::vector<std::string> races;
        std::string listed;  // empty: the match plays
    };
    const Case cases[] = {
        {{"devil"}, {"human", "devil"}, "assets/factions/devil/units/recruit/unit_body.glb"},
        {{"orc", "elf"},
         {"orc", "human", "elf", "orc"},
         "assets/factions/elf/units/recruit/unit_body.glb, assets/factions/orc/units/recruit/unit_body.glb"},
        {{"dwarf"}, {"human", "elf", "orc"}, ""},
        {{"dwarf", "devil"}, {"orc", "orc"}, ""},
    };
    for (const Case& c : cases) {
        Harness h;
        h.missing_bodies = c.missing;
        // The player count is taken from the race list, so there is one race for each seat.
        MatchConfig config = MatchConfig::create(static_cast<std::int64_t>(c.races.size()), 11);
        config.race_assignments = c.races;
        h.hub.pending_config = config;
        std::vector<std::string> log;
        // Captures the log during start-up alone. The sink refers to the local vector, so the old
        // one must be restored before this loop pass ends.
        auto old = engine::Log::set_sink([&log](engine::LogLevel, std::string_view m) { log.emplace_back(m); });
        OfflineMatch3D* scene = h.start();
        engine::Log::set_sink(old);
        if (c.listed.empty()) {
            EXPECT_FALSE(scene->has_meta("base_asset_contract_fatal")) << scene->meta_string("base_asset_contract_fatal");
            EXPECT_TRUE(scene->is_processing());
            ASSERT_NE(scene->local_host(), nullptr);
            for (int i = 0; i < 6; ++i) h.tree.process_frame(1.0 / 60.0);
            EXPECT_GT(scene->local_host()->sim->state.tick, 0);
            EXPECT_FALSE(h.menu_shown);
            continue;
        }
        const std::string message =
            "Missing required full faction peon body GLBs; refusing to load playable match: " + c.listed;
        // The refusal is logged twice, first as it is and then with the fatal prefix, and nothing
        // else may be logged during start-up.
        EXPECT_EQ(log, (std::vector<std::string>{message, "FATAL base asset contract: " + message}));
        EXPECT_EQ(h.trace.back(), "launch_body_check");  // nothing after the check
        EXPECT_EQ(std::count(h.trace.begin(), h.trace.end(), "control_mode"), 0);
        EXPECT_EQ(scene->meta_string("required_runtime_asset_failure"), "required_unit_body");
        EXPECT_EQ(scene->meta_string("base_asset_contract_fatal"), message);
        EXPECT_EQ(scene->meta_string("base_asset_detail_family"), "required_unit_body");
        const Json listed = std::get<Json>(*scene->meta("missing_required_peon_body_glbs"));
        // The sizes can be compared directly because, in both refused rows, every missing race is
        // also one that takes part.
        EXPECT_EQ(listed.size(), c.missing.size());
        // Processing stops at once, but the tree changes to the menu only after a frame, hence the
        // process_frame call that follows.
        EXPECT_FALSE(scene->is_processing());
        h.tree.process_frame(1.0 / 60.0);  // back to the menu after the frame
        EXPECT_TRUE(h.menu_shown);
    }
    // The family is worked out from the message text alone, and text it does not recognise gives
    // "unknown".
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message("Authored arena failed to load: x"), "arena_load");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message("something else"), "unknown");
}

TEST(OfflineMatch3D, ARivalReplayThatDoesNotStartGoesBackToTheMenu) {
    // Offers a replay that cannot start and counts host requests. The count must stay at zero,
    // because a failed replay ends start-up and does not fall through to an ordinary match.
    class ReplayHub final : public AppHub {
    public:
        Json take_pending_rival_replay() override { return Json{{"replay_id", "broken"}}; }
        std::shared_ptr<MatchHost> take_pending_host() override {
            ++host_takes;
            return nullptr;
        }
        int host_takes = 0;
    };
    Harness h;
    ReplayHub hub;
    std::vector<std::string> log;
    auto old = engine::Log::set_sink([&log](engine::LogLevel, std::string_view m) { log.emplace_back(m); });
    MatchSceneServices services;
    services.platform = &h.platform;
    services.settings = &h.settings;
    services.hub = &hub;
    services.resource_exists = [](const std::string&) { return true; };
    auto* scene = h.tree.create<OfflineMatch3D>(services);
    h.tree.root()->add_child(scene);
    engine::Log::set_sink(old);
    ASSERT_EQ(log.size(), 1u);
    // Compares just the beginning of the line, so the detail after the colon can change without
    // breaking the test.
    EXPECT_EQ(log[0].rfind("Cannot start rival replay: ", 0), 0u) << log[0];
    EXPECT_EQ(scene->host(), nullptr);
    EXPECT_EQ(hub.host_takes, 0);
    h.tree.process_frame(1.0 / 60.0);
    EXPECT_TRUE(h.menu_shown);
}

// The first block pauses a local match and expects a file; the second pauses one with a host that
// is not local and expects none. The first harness removes its directory when its block ends, so a
// leftover file cannot spoil the second check.
TEST(OfflineMatch3D, PausingSavesOnlyAnUnfinishedOfflineMatch) {
    {
        Harness h;
        OfflineMatch3D* scene = h.start();
        h.tree.process_frame(0.2);
        h.tree.notify(engine::Notification::application_paused);
        EXPECT_TRUE(std::filesystem::exists(h.hub.save_path()));
        EXPECT_EQ(scene->host()->is_over(), false);
    }
    {
        Harness h;
        h.hub.pending_host = std::make_shared<FakeHost>(&h.trace);
        h.start();
        h.tree.notify(engine::Notification::application_paused);
        // Checked in the trace as well as on disk, since this host's save would not create a file.
        EXPECT_EQ(std::count(h.trace.begin(), h.trace.end(), "host.save"), 0);
        EXPECT_FALSE(std::filesystem::exists(h.hub.save_path()));
    }
}

TEST(OfflineMatch3D, OnAndroidTheProbeMarksThreeFramesAndTheLoopIsCapped) {
    Harness h;
    h.platform.add_feature_tag("android");
    h.platform.set_args({"kvx_android_e2e_process_phase"});
    h.hub.pending_host = std::make_shared<FakeHost>(&h.trace);
    int capped = 0;
    // Filled in by hand because start() does not supply set_max_fps, the callback through which
    // the scene reports its frame cap.
    MatchSceneServices services;
    services.platform = &h.platform;
    services.settings = &h.settings;
    services.hub = &h.hub;
    services.set_max_fps = [&capped](int fps) { capped = fps; };
    auto* scene = h.tree.create<OfflineMatch3D>(services);
    h.tree.root()->add_child(scene);
    EXPECT_TRUE(scene->mobile_performance_mode());
    EXPECT_EQ(capped, OfflineMatch3D::MOBILE_TARGET_FPS);
    EXPECT_TRUE(scene->meta_bool("mobile_e2e_process_phase_probe_enabled"));
    for (int i = 0; i < 5; ++i) h.tree.process_frame(1.0 / 60.0);
    // Nine phases a frame for three frames, then the probe switches itself off.
    EXPECT_EQ(scene->meta_int("mobile_e2e_process_phase_sequence"), 27);
    EXPECT_EQ(scene->meta_string("mobile_e2e_process_phase"), "hud_end");
    EXPECT_FALSE(scene->mobile_e2e_process_phase_probe_enabled());
    // The default of true matters: a missing key would return it and fail, so this shows that
    // false was really stored.
    EXPECT_FALSE(scene->meta_bool("mobile_e2e_process_phase_probe_enabled", true));
    const Json state = scene->e2e_process_phase_probe_state();
    EXPECT_EQ(state["enabled"], false);
    EXPECT_EQ(state["phase"], "hud_end");
    EXPECT_EQ(state["sequence"], 27);
    EXPECT_EQ(state["frame"], scene->meta_int("mobile_e2e_process_phase_frame", -2));
    EXPECT_FALSE(scene->meta_bool("mobile_isometric_renderer_enabled", true));
    // After switching itself off the probe can be turned on again by hand here. The desktop scene
    // in the next test ignores the same call.
    scene->enable_e2e_process_phase_probe(true);
    EXPECT_TRUE(scene->mobile_e2e_process_phase_probe_enabled());
    scene->enable_e2e_process_phase_probe(false);
    EXPECT_FALSE(scene->mobile_e2e_process_phase_probe_enabled());
}

// Checks the conversion from map units to world space, along with the child order and the camera
// the scene sets up.
TEST(OfflineMatch3D, WorldPositionsStandOnTheTerrain) {
    Harness h;
    OfflineMatch3D* scene = h.start();
    const glm::vec3 plot = scene->world_pos(12000, 12000);
    // The expected x and z fit a 96000 by 68000 map centred on the origin at 500 map units to one
    // world unit: (12000 - 48000) / 500 = -72 and (12000 - 34000) / 500 = -44. The height comes
    // from the terrain.
    EXPECT_NEAR(plot.x, -72.0f, 1e-4);
    EXPECT_NEAR(plot.y, 2.85f, 1e-4);
    EXPECT_NEAR(plot.z, -44.0f, 1e-4);
    ASSERT_NE(scene->world().world_root(), nullptr);
    EXPECT_EQ(scene->child(0), scene->world().world_root());
    // The cast gives null both when no child has this name and when the child is not a camera, so
    // the one assertion covers both.
    auto* camera = dynamic_cast<engine::Camera3D*>(scene->get_child_by_name("MatchCamera3D"));
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->is_current());
    EXPECT_FALSE(scene->meta_bool("mobile_e2e_process_phase_probe_enabled", true));
    scene->enable_e2e_process_phase_probe(true);  // a desktop: stays off
    EXPECT_FALSE(scene->mobile_e2e_process_phase_probe_enabled());
}

}  // namespace
}  // namespace qv
