// Leaving the menu for a match: the configuration of the setup choices, the
// record handed to the hub, START MATCH and RESUME MATCH (with bad save
// files), and the accessibility re-apply of the backdrop and embers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "net/hosts/local_match_host.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/spark_emitter.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Drives the menu's ways out into a match through a fixture that logs hub calls, sounds and scene
// changes, then compares those logs with exact lists. Setup choices go in through menu fields or
// button presses and leave as a pending config plus a JSON record; a resumed save leaves as a
// pending host instead. The save tests write a real file in a directory of their own before they
// build the fixture with its path. Reading a file back as raw bytes lets a test tell whether a bad
// save survived.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The running test's name and the process id go into the directory name, so parallel runs do not
// share a save file. The directory lives as long as the object, so a looping test gets an empty
// one each round.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("qv_menu_offline_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        // Clears what a crashed run with the same process id may have left; a stale save would
        // spoil the missing-file case.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string save() const { return (path / "offline_save.json").string(); }
};

// Sets the menu's fields directly, so out-of-range counts and an unknown ruleset id get through as
// well.
TEST(MainMenuOffline, ConfigurationOfTheSetupChoices) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    struct Case {
        std::int64_t players;
        const char* ruleset;
        std::int64_t difficulty;
    };
    for (const Case& c : {Case{2, "fast_mobile", 0}, Case{12, "classic_marathon", 2}, Case{5, "no_such_rules", 1},
                          Case{1, "fast_mobile", 1}, Case{40, "fast_mobile", 1}}) {
        m._player_count = c.players;
        m._ruleset_id = c.ruleset;
        m._difficulty = c.difficulty;
        const MatchConfig config = m._create_selected_match_config(4242);
        // The count is held to 2..12: 1 gives 2 and 40 gives 12, while 2, 5 and 12 pass unchanged.
        const std::int64_t n = std::clamp<std::int64_t>(c.players, 2, 12);
        EXPECT_EQ(config.player_count, n);
        EXPECT_EQ(config.rng_seed, 4242);
        EXPECT_EQ(config.difficulty, c.difficulty);
        EXPECT_EQ(config.map_id, "kvx_arena_12");
        // The unknown ruleset id must fall back to fast_mobile, so the tick limit below is looked
        // up under the id really used.
        const std::string want_ruleset = std::string(c.ruleset) == "no_such_rules" ? "fast_mobile" : c.ruleset;
        EXPECT_EQ(config.ruleset_id, want_ruleset);
        EXPECT_EQ(config.max_ticks, ContentCatalog::get_ruleset(want_ruleset)->max_ticks);
        ASSERT_EQ(config.race_assignments.size(), static_cast<std::size_t>(n));
        const std::vector<std::string> races = ContentCatalog::playable_race_ids();
        const std::vector<std::string> heroes = HeroCatalog::selectable_ids();
        std::set<std::int32_t> teams(config.team_assignments.begin(), config.team_assignments.end());
        EXPECT_EQ(teams.size(), static_cast<std::size_t>(n));  // all against all
        // Seat 0 is left out because it follows the player's own preferences. The other seats
        // cycle through the lists: seat 7 gets race 7 % 5 = 2 and hero 7 % 2 = 1.
        for (std::int64_t s = 1; s < n; ++s) {
            EXPECT_EQ(config.race_assignments[static_cast<std::size_t>(s)], races[static_cast<std::size_t>(s) % 5]);
            EXPECT_EQ(config.hero_assignments[static_cast<std::size_t>(s)], heroes[static_cast<std::size_t>(s) % 2]);
        }
        EXPECT_EQ(config.bot_slots.size(), static_cast<std::size_t>(n - 1));
        EXPECT_TRUE(config.validate_content().empty());
    }
    m._player_count = 2;
    m._ruleset_id = "fast_mobile";
    const MatchConfig duel = m._create_selected_match_config(1);
    // Literal names here catch a reordered catalog, which the loop above would simply follow.
    EXPECT_EQ(duel.bot_slots, std::vector<std::int32_t>{1});
    EXPECT_EQ(duel.race_assignments[1], "dwarf");
    EXPECT_EQ(duel.hero_assignments[1], "trailblazer");
    m._ruleset_id = "classic_marathon";
    EXPECT_EQ(m._create_selected_match_config(1).max_ticks, 2 * duel.max_ticks);
}

TEST(MainMenuOffline, StartMatchHandsTheConfigurationToTheMatchScene) {
    MenuFixture f;
    ASSERT_TRUE(f.hub.MenuHub::set_preferred_faction_id("elf"));
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._setup_screen);
    MenuFixture::in<Button>(m._setup_screen->find("PlayersRow"), "StepNext")->press();  // 2 players
    // Both logs are emptied so that the exact lists below hold only what the START press causes.
    f.sounds.calls.clear();
    f.hub.calls.clear();
    MenuFixture::in<Button>(m._setup_screen, "MatchSetupStart")->press();
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"confirm"});
    // The order is part of the check: the match record is opened before the config is left for the
    // scene.
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"begin_offline_match", "set_pending_config"}));
    EXPECT_EQ(f.scenes, std::vector<std::string>{"offline_match_3d"});
    ASSERT_EQ(f.hub.begun_matches.size(), 1u);
    const Json& record = f.hub.begun_matches[0];
    EXPECT_EQ(record.size(), 7u);
    ASSERT_TRUE(f.hub.has_pending_config());
    const MatchConfig config = *f.hub.take_pending_config();
    // The seed is random, so the expected record takes it from the config, which also proves that
    // both carry the same one.
    EXPECT_EQ(record, (Json{{"rng_seed", config.rng_seed}, {"map_id", "kvx_arena_12"}, {"ruleset_id", "fast_mobile"},
                           {"player_count", 2}, {"race_id", "elf"}, {"hero_id", "aegis_marshal"}, {"difficulty", 1}}));
    EXPECT_EQ(config.race_assignments[0], "elf");
    EXPECT_EQ(config.hero_assignments[0], "aegis_marshal");
    EXPECT_GE(config.rng_seed, 0);
    EXPECT_LE(config.rng_seed, 999999);

    // Every start draws a seed of its own in 0..999999.
    std::set<std::int64_t> seeds;
    for (int i = 0; i < 50; ++i) {
        const std::int64_t s = m._draw_match_seed();
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 999999);
        seeds.insert(s);
    }
    // Repeats are allowed: 50 draws from a million values seldom collide, so this bound stays
    // steady while a constant seed fails.
    EXPECT_GT(seeds.size(), 45u);
}

TEST(MainMenuOffline, ABadSaveHidesResumeAndKeepsTheFile) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"corrupt", "{\"schema\": 3, \"state\": [tru"},
                          Case{"unknown schema", "{\"schema\": 99, \"config\": {}, \"state\": {}}"},
                          Case{"not a save", "[1, 2, 3]"}}) {
        TempDir dir;
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the fixture is built.
        if (c.content != nullptr) std::ofstream(dir.save(), std::ios::binary) << c.content;
        MenuFixture f({1280, 720}, dir.save());
        // The action is "play" because "resume" would hide the plain button, as the next test
        // shows.
        f.hub.attention = {{"primary", {{"id", "resume_match"}, {"action_id", "play"}}}};
        f.enter();
        MainMenu& m = *f.menu;
        // A file alone is enough to show the button, even one that cannot be loaded; the press
        // then hides it.
        EXPECT_EQ(m._resume_button->visible, c.content != nullptr) << c.name;
        m._resume_button->press();
        EXPECT_FALSE(m._resume_button->visible) << c.name;
        EXPECT_TRUE(f.scenes.empty()) << c.name;
        EXPECT_FALSE(f.hub.has_pending_host());
        // The log still holds the calls made on entering, and nothing may follow them: a save that
        // fails to load must not open a match.
        EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"apply_graphics_quality", "set_preferred_hero_id:aegis_marshal"}))
            << c.name;
        // Only the press's click: no confirm, no reject.
        EXPECT_EQ(std::count(f.sounds.calls.begin(), f.sounds.calls.end(), "click"),
                  static_cast<std::ptrdiff_t>(f.sounds.calls.size()));
        EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen});
        // The file's bytes are still on disk: where they were, or moved aside beside it.
        if (c.content != nullptr) {
            bool kept = false;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
                kept = kept || read_all(entry.path()) == c.content;
            }
            EXPECT_TRUE(kept) << c.name;
        }
    }
}

// Both rounds use the same file, so the first resume must leave it in place and readable.
TEST(MainMenuOffline, AValidSaveResumesThroughTheHub) {
    TempDir dir;
    {
        // The inner scope destroys this host once the save is written, so the resumed one can come
        // only from the file.
        LocalMatchHost host;
        host.start_match(MatchConfig::create(2, 77));
        host.advance(0.3);
        ASSERT_TRUE(host.save_to_file(dir.save()));
    }
    // The home attention card's "resume" runs the same resume.
    for (const bool from_card : {false, true}) {
        MenuFixture f({1280, 720}, dir.save());
        if (from_card) f.hub.attention = {{"primary", {{"id", "resume_match"}, {"action_id", "resume"}}}};
        f.enter();
        MainMenu& m = *f.menu;
        EXPECT_EQ(m._resume_button->visible, !from_card);
        if (from_card) {
            f.find<Button>("HomePrimaryAttention")->press();
        } else {
            m._resume_button->press();
        }
        // The hub opens (or keeps) the active match before it holds the host.
        ASSERT_GE(f.hub.calls.size(), 2u);
        // Only the last two calls count, since the log also holds those of enter(); the size check
        // keeps end() - 2 inside the vector.
        EXPECT_EQ(std::vector<std::string>(f.hub.calls.end() - 2, f.hub.calls.end()),
                  (std::vector<std::string>{"ensure_offline_match", "set_pending_host"}));
        ASSERT_EQ(f.hub.ensured_matches.size(), 1u);
        EXPECT_EQ(f.hub.ensured_matches[0], (Json{{"resumed_legacy_match", true}}));
        ASSERT_TRUE(f.hub.has_pending_host());
        EXPECT_EQ(f.scenes, std::vector<std::string>{"offline_match_3d"});
        std::shared_ptr<MatchHost> host = f.hub.take_pending_host();
        ASSERT_NE(dynamic_cast<LocalMatchHost*>(host.get()), nullptr);
        EXPECT_FALSE(f.hub.has_pending_host());
    }
}

// The third round goes back to reduced motion, so a setting that is applied only once fails.
// Exposure stays at 0.9 throughout: the preference stops movement and does not darken the scene.
TEST(MainMenuOffline, ReducedMotionTogglesTheEmbersAndTheWind) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    for (const bool reduced : {true, false, true}) {
        f.hub.reduced_motion = reduced;
        m._apply_accessibility_preferences();
        EXPECT_EQ(m._embers->emitting, !reduced);
        EXPECT_DOUBLE_EQ(m._menu_backdrop->param("motion_strength"), reduced ? 0.0 : 0.0016);
        EXPECT_DOUBLE_EQ(m._menu_backdrop->param("exposure"), 0.9);
    }
}

}  // namespace
}  // namespace qv
