// The per-snapshot update: clock, base vitals, resources, command states and
// costs, countdowns, the spectator banner and the context summary, from
// fixture snapshots of real matches; and a whole bot match fed snapshot by
// snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sim/balance.hpp"
#include "sim/upgrades.hpp"
#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

using test::HudRig;

// This reads the override set on the label itself, not a theme colour, so it only suits labels the
// HUD colours explicitly, such as the food, timer and hero status labels checked below.
glm::vec4 color_of(const Label* l) { return l->color_overrides.at("font_color"); }
// The small second line of a tile is read back from the button's metadata. The checks therefore
// compare the string handed to the tile, not what a child label draws.
std::string sub_of(const Button* b) { return b->get_meta("sub_label").get<std::string>(); }

// Income is paid once per spawn cycle; the chip shows the rate it amounts to.
TEST(HudSnapshotTest, IncomeRateIsPaymentPerCycle) {
    // The expected texts follow from ten ticks to a second: rate = per_cycle * 10 / cycle_ticks,
    // rounded to one decimal with an explicit sign. For the first row, 5 * 10 / 83 = 0.602, hence
    // "+0.6/s".
    struct Case {
        std::int64_t per_cycle;
        // Zero stands for an unknown cycle and must not be used as a divisor. The last row then
        // gives 7 * 10 / 83 = 0.84, the same rate as a cycle of 83.
        std::int64_t cycle_ticks;
        const char* text;
    } cases[] = {
        {5, 83, "+0.6/s"},   // the default garage cycle: not "+5/s"
        {10, 10, "+10.0/s"}, // a one-second cycle pays its income each second
        {0, 83, "+0.0/s"},
        {-3, 60, "-0.5/s"},
        {7, 0, "+0.8/s"},    // no cycle known: the default cycle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchHud::income_rate_text(c.per_cycle, c.cycle_ticks), c.text) << c.per_cycle << "/" << c.cycle_ticks;
    }
    // The cycle length comes from the player's record. Without race_modifiers it is the base
    // interval, a delta is added to that base, and the sum is held at the minimum, so a delta of
    // -100000 cannot yield a zero or negative cycle.
    Json me = Json::object();
    EXPECT_EQ(MatchHud::spawn_cycle_ticks(me), Balance::SPAWN_INTERVAL_BASE_TICKS);
    me["race_modifiers"] = {{"spawn_interval_delta", -20}};
    EXPECT_EQ(MatchHud::spawn_cycle_ticks(me), Balance::SPAWN_INTERVAL_BASE_TICKS - 20);
    me["race_modifiers"] = {{"spawn_interval_delta", -100000}};
    EXPECT_EQ(MatchHud::spawn_cycle_ticks(me), Balance::SPAWN_INTERVAL_MIN_TICKS);
}

// The two conversions round in opposite directions. The match clock drops a started second, so 9
// ticks still read 00:00, while countdowns round up, so 1 tick left counts as a full second and 11
// ticks as 2.
TEST(HudSnapshotTest, ClockAndCountdownTexts) {
    EXPECT_EQ(MatchHud::clock_text(36000), "60:00");
    EXPECT_EQ(MatchHud::clock_text(600), "01:00");
    EXPECT_EQ(MatchHud::clock_text(9), "00:00");
    // 90075 ticks are 9007 whole seconds, which is 150 minutes and 7 seconds. The remaining 5
    // ticks are dropped.
    EXPECT_EQ(MatchHud::clock_text(10 * 60 * 150 + 75), "150:07");  // minutes are not capped
    EXPECT_EQ(MatchHud::ticks_to_seconds_up(1), 1);
    EXPECT_EQ(MatchHud::ticks_to_seconds_up(11), 2);
    EXPECT_EQ(MatchHud::ticks_to_seconds_up(600), 60);
}

// The ratio feeds bar widths, so it has to stay within 0 to 1 whatever a snapshot holds. Negative
// values end at 0, values above the maximum end at 1, and a NaN value counts as empty.
TEST(HudSnapshotTest, BarRatiosNeverDivideByZero) {
    // With a maximum of zero, something left still reads as a full bar and nothing left as an
    // empty one. This agrees with the "HP 50/1" label expected in the table below.
    EXPECT_EQ(MatchHud::bar_ratio(5, 0), 1.0);
    EXPECT_EQ(MatchHud::bar_ratio(0, 0), 0.0);
    EXPECT_EQ(MatchHud::bar_ratio(-3, 10), 0.0);
    EXPECT_EQ(MatchHud::bar_ratio(30, 10), 1.0);
    EXPECT_EQ(MatchHud::bar_ratio(std::nan(""), 10), 0.0);
    EXPECT_EQ(MatchHud::bar_ratio(3, std::nan("")), 1.0);
    EXPECT_DOUBLE_EQ(MatchHud::bar_ratio(1, 4), 0.25);
}

// A real snapshot with the human's records patched for one case.
struct Patch {
    // Names the case in failure output through SCOPED_TRACE, since all cases share the same
    // assertion loop.
    const char* what;
    // The arguments me and base refer to elements inside snap, so writing through them changes the
    // snapshot that is then fed to the HUD. A case sets only the fields it depends on, and the
    // rest keep the fixture's values.
    std::function<void(Json& snap, Json& me, Json& base)> apply;
    // Runs after a single update_snapshot on a HUD built for this case alone, so it sees the
    // result of one snapshot and no earlier state.
    std::function<void(MatchHud& hud)> check;
};

TEST(HudSnapshotTest, FixtureSnapshotTable) {
    // Kept const and copied once per case, so a patch made for one row cannot reach the next.
    const Json fixture = test::add_fog_keys(test::match_snapshot(4, 400, 3), 0);
    const std::vector<Patch> cases = {
        {"clock at one hour", [](Json& s, Json&, Json&) { s["tick"] = 36000; },
         [](MatchHud& h) { EXPECT_EQ(h._timer_label->text, "60:00"); }},
        {"clock at a minute", [](Json& s, Json&, Json&) { s["tick"] = 600; },
         [](MatchHud& h) { EXPECT_EQ(h._timer_label->text, "01:00"); }},
        {"resources and income",
         [](Json&, Json& me, Json&) {
             // Gold, lumber and food get distinct values so that a label wired to the wrong field
             // shows up. Food at 6 of 10 also leaves room for a peon, which the enabled buy button
             // below relies on.
             me["gold"] = 123;
             me["lumber"] = 45;
             me["income_gold"] = 7;
             me["income_lumber"] = 3;
             me["food_used"] = 6;
             me["food_cap"] = 10;
         },
         [](MatchHud& h) {
             EXPECT_EQ(h._gold_label->text, "123");
             EXPECT_EQ(h._wood_label->text, "45");
             // Paid once per 83-tick spawn cycle: 7 and 3 a cycle, not a second.
             EXPECT_EQ(h._gold_income_label->text, "+0.8/s");
             EXPECT_EQ(h._wood_income_label->text, "+0.4/s");
             EXPECT_EQ(h._food_label->text, "6/10");
             EXPECT_EQ(color_of(h._food_label), UiKit::TEXT);
             EXPECT_FALSE(h._buy_peon_button->disabled);
             EXPECT_EQ(sub_of(h._buy_peon_button), "20g");
             EXPECT_EQ(sub_of(h._select_all_button), "6");
         }},
        {"roster full",
         [](Json&, Json& me, Json&) {
             // Plenty of gold rules out the price as the reason for the disabled button, leaving
             // the full food count of 10/10.
             me["gold"] = 999;
             me["food_used"] = 10;
             me["food_cap"] = 10;
         },
         [](MatchHud& h) {
             EXPECT_TRUE(h._buy_peon_button->disabled);
             EXPECT_EQ(color_of(h._food_label), UiKit::DANGER);
         }},
        {"base at 34% protected",
         [](Json&, Json&, Json& b) {
             // 1428 / 4200 is exactly 0.34. This case and the next share that health and differ in
             // the protected flag, which decides whether the clock turns to the danger colour.
             b["hp"] = 1428;
             b["max_hp"] = 4200;
             b["protected"] = true;
         },
         [](MatchHud& h) {
             EXPECT_EQ(color_of(h._timer_label), UiKit::TEXT);
             EXPECT_EQ(h.player_base_hp_percent(), 34);
             EXPECT_EQ(h._garage_hp_label->text, "HP 1428/4200");
         }},
        {"base at 34% open",
         [](Json&, Json&, Json& b) {
             b["hp"] = 1428;
             b["protected"] = false;
         },
         [](MatchHud& h) {
             EXPECT_EQ(color_of(h._timer_label), UiKit::DANGER);
             // The garage bar is coloured by health alone, separately from the clock: still gold
             // at 34% while the timer is already in the danger colour.
             EXPECT_EQ(h._garage_hp_fill->theme_style("panel")->bg_color, UiKit::GOLD);
         }},
        {"base at 50%", [](Json&, Json&, Json& b) { b["hp"] = 2100; },
         [](MatchHud& h) {
             EXPECT_EQ(h._garage_hp_fill->theme_style("panel")->bg_color, UiKit::GOLD);
             // The fill's width is its offset span. A full bar spans 78, as the zero-maximum case
             // shows, so half of it is 39.
             EXPECT_FLOAT_EQ(h._garage_hp_fill->offset_right - h._garage_hp_fill->offset_left, 39.0f);
         }},
        {"base at 51%", [](Json&, Json&, Json& b) { b["hp"] = 2142; },
         [](MatchHud& h) { EXPECT_EQ(h._garage_hp_fill->theme_style("panel")->bg_color, UiKit::SUCCESS); }},
        {"base with zero max",
         [](Json&, Json&, Json& b) {
             b["hp"] = 50;
             b["max_hp"] = 0;
         },
         [](MatchHud& h) {
             // A zero maximum is shown and divided as 1. 50/1 is then held to 100% and to the full
             // width of 78, instead of running far past the end of the bar.
             EXPECT_EQ(h._garage_hp_label->text, "HP 50/1");
             EXPECT_EQ(h.player_base_hp_percent(), 100);
             EXPECT_FLOAT_EQ(h._garage_hp_fill->offset_right - h._garage_hp_fill->offset_left, 78.0f);
         }},
        {"walls full",
         [](Json&, Json& me, Json&) {
             me["barricades_built"] = 4;
             // Gold and lumber are ample here so that the limit of four walls is what disables the
             // button.
             me["gold"] = 500;
             me["lumber"] = 500;
         },
         [](MatchHud& h) {
             EXPECT_TRUE(h._barricade_button->disabled);
             EXPECT_EQ(sub_of(h._barricade_button), "4/4");
         }},
        {"wall short of lumber",
         [](Json&, Json& me, Json&) {
             // Both kinds are below their limit of four, so it is the small stock of 10 gold and 7
             // lumber that disables the two buttons.
             me["barricades_built"] = 3;
             me["towers_built"] = 1;
             me["gold"] = 10;
             me["lumber"] = 7;
         },
         [](MatchHud& h) {
             EXPECT_TRUE(h._barricade_button->disabled);
             EXPECT_TRUE(h._tower_button->disabled);
             EXPECT_EQ(sub_of(h._tower_button), "1/4");
         }},
        {"super cooling a tick",
         [](Json&, Json& me, Json&) {
             me["super_alive"] = false;
             me["super_ready_in"] = 1;
         },
         [](MatchHud& h) {
             // The cooldown rounds up, so the tile never reads 0:00 while a tick remains and the
             // button is still disabled.
             EXPECT_EQ(sub_of(h._super_button), "0:01");
             EXPECT_TRUE(h._super_button->disabled);
         }},
        {"super cooling a minute",
         [](Json&, Json& me, Json&) {
             me["super_alive"] = false;
             me["super_ready_in"] = 600;
         },
         [](MatchHud& h) { EXPECT_EQ(sub_of(h._super_button), "1:00"); }},
        {"super out for 11 ticks",
         [](Json&, Json& me, Json&) {
             me["super_alive"] = true;
             me["super_expires_in"] = 11;
         },
         [](MatchHud& h) { EXPECT_EQ(sub_of(h._super_button), "2s"); }},
        {"super out without expiry",
         [](Json&, Json& me, Json&) {
             me["super_alive"] = true;
             me["super_expires_in"] = 0;
         },
         [](MatchHud& h) { EXPECT_EQ(sub_of(h._super_button), "alive"); }},
        {"super ready",
         [](Json&, Json& me, Json&) {
             me["super_alive"] = false;
             me["super_ready_in"] = 0;
         },
         [](MatchHud& h) {
             EXPECT_EQ(sub_of(h._super_button), "ready");
             EXPECT_FALSE(h._super_button->disabled);
             // The tint must differ from plain white right after the update, with no time advanced
             // on the rig.
             EXPECT_NE(h._super_button->modulate, glm::vec4(1.0f));  // pulses
         }},
        {"hero gathering xp",
         [](Json&, Json& me, Json&) {
             me["hero_alive"] = true;
             me["hero_xp"] = 13;
             me["hero_upgrade_points"] = 0;
         },
         [](MatchHud& h) {
             EXPECT_TRUE(h._hero_button->disabled);
             // Progress is shown within the current step of seven: 13 is one full step plus 6,
             // hence "6/7". With no upgrade point to spend, the tile stays disabled and untinted.
             EXPECT_EQ(sub_of(h._hero_button), "6/7");
             EXPECT_EQ(h._hero_button->modulate, glm::vec4(1.0f));
         }},
        {"hero upgrade waiting",
         [](Json&, Json& me, Json&) {
             me["hero_alive"] = true;
             me["hero_upgrade_points"] = 1;
             me["hero_next_upgrade_id"] = "helm";
             me["upgrades"] = {{"helm", 2}};
         },
         [](MatchHud& h) {
             // The expected price is looked up in the catalog at the owned level of 2, so a
             // balance change moves both sides and the test still checks which level the HUD asks
             // for.
             const UpgradeCost c = UpgradeCatalog::cost_of("helm", 2);
             EXPECT_EQ(sub_of(h._hero_button), "BUY " + std::to_string(c.gold) + "g/" + std::to_string(c.lumber) + "w");
             EXPECT_FALSE(h._hero_button->disabled);
         }},
        {"hero upgrade unknown id",
         [](Json&, Json& me, Json&) {
             me["hero_alive"] = true;
             me["hero_upgrade_points"] = 2;
             me["hero_next_upgrade_id"] = "";
         },
         [](MatchHud& h) { EXPECT_EQ(sub_of(h._hero_button), "BUY 0g/0w"); }},
        {"hero down", [](Json&, Json& me, Json&) { me["hero_alive"] = false; },
         [](MatchHud& h) { EXPECT_EQ(sub_of(h._hero_button), "down"); }},
        {"trader near", [](Json&, Json& me, Json&) { me["trader_nearby"] = true; },
         [](MatchHud& h) {
             EXPECT_EQ(sub_of(h._trade_action_button), "NEAR");
             EXPECT_EQ(h._trade_action_button->tooltip, "Trade is available now");
         }},
        {"ghost spectator",
         [](Json&, Json& me, Json&) {
             me["alive"] = false;
             me["ghost_spectator"] = true;
         },
         [](MatchHud& h) {
             EXPECT_TRUE(h._spectator_pill->visible);
             // These tiles must be plain white as well as disabled. A tile that kept its pulse
             // tint would still invite a press from a player who is out of the match.
             for (Button* b : {h._buy_peon_button, h._super_button, h._hero_button, h._select_all_button,
                               h._base_context_button, h._gear_quick_button}) {
                 EXPECT_TRUE(b->disabled);
                 EXPECT_EQ(b->modulate, glm::vec4(1.0f));
             }
             EXPECT_EQ(sub_of(h._buy_peon_button), "-");
             EXPECT_EQ(sub_of(h._trade_action_button), "-");
             EXPECT_EQ(sub_of(h._select_all_button), "");
             EXPECT_EQ(sub_of(h._shop_toggle_button), "");
         }},
        {"control mode from the record", [](Json&, Json& me, Json&) { me["army_control_mode"] = "semi_auto"; },
         [](MatchHud& h) { EXPECT_EQ(h._army_control_button->text, "SEMI"); }},
        {"invalid control mode", [](Json&, Json& me, Json&) { me["army_control_mode"] = "warp"; },
         [](MatchHud& h) { EXPECT_EQ(h.army_control_mode(), "full_auto"); }},
    };
    for (const Patch& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig and HUD per case matters because colours, tints, the context mode and the
        // control mode are kept in the HUD between updates.
        HudRig rig;
        MatchHud& hud = rig.build();
        Json snap = fixture;
        // The patch has to be applied before update_snapshot, and the human is taken to be entry 0
        // of both players and bases, matching the id 0 passed to the HUD.
        c.apply(snap, snap["players"][0], snap["bases"][0]);
        hud.update_snapshot(snap, 0);
        c.check(hud);
    }
}

TEST(HudSnapshotTest, GhostSnapshotClosesTheShopAndDisabledTilesAreDimmed) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(2, 100);
    hud.update_snapshot(snap, 0);
    hud._gear_quick_button->press();
    // Fatal on purpose: if the shop had not opened, the later check that it is closed would pass
    // without testing anything.
    ASSERT_TRUE(hud.shop_open());
    snap["players"][0]["alive"] = false;
    snap["players"][0]["ghost_spectator"] = true;
    hud.update_snapshot(snap, 0);
    EXPECT_FALSE(hud.shop_open());
    // A disabled tile's lines at 0.55 and 0.495.
    Control* column = hud._buy_peon_button->child(0)->child(0);
    // The tile's two text lines are addressed from the end of the column, so whatever comes before
    // them does not matter. The second line's 0.495 is 0.55 * 0.9.
    const auto n = column->child_count();
    EXPECT_FLOAT_EQ(column->child(n - 2)->modulate.a, 0.55f);
    EXPECT_FLOAT_EQ(column->child(n - 1)->modulate.a, 0.495f);
}

TEST(HudSnapshotTest, ContextSummaryCountsSelectionOrLivingSoldiers) {
    HudRig rig;
    MatchHud& hud = rig.build();
    // Before the first snapshot the summary shows dashes and a zero count, so missing data is not
    // mistaken for a dead hero or an empty health pool.
    EXPECT_EQ(hud._context_title_label->text, "ARMY \u2022 0");
    EXPECT_EQ(hud._context_hp_label->text, "HP --/--");
    EXPECT_EQ(hud._hero_status_label->text, "HERO --");
    Json snap = test::match_snapshot(2, 200, 5);
    std::int64_t soldiers = 0, hp = 0, max_hp = 0;
    std::vector<std::uint32_t> some;
    for (const Json& u : snap["units"]) {
        // This repeats the rule the army summary must follow: only the player's own units with
        // health left, leaving out heroes and supers, which are shown elsewhere.
        if (u["owner_id"] != 0 || u.value("is_hero", false) || u.value("is_super", false) || u["hp"].get<int>() <= 0)
            continue;
        ++soldiers;
        hp += u["hp"].get<std::int64_t>();
        max_hp += u["max_hp"].get<std::int64_t>();
        if (some.size() < 2) some.push_back(u["id"].get<std::uint32_t>());
    }
    // The selection step below needs two real ids. With fewer soldiers the expected count of 2
    // would be wrong for reasons unrelated to the HUD.
    ASSERT_GE(soldiers, 2);
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud._context_title_label->text, "ARMY \u2022 " + std::to_string(soldiers));
    EXPECT_EQ(hud._context_hp_label->text, "HP " + std::to_string(hp) + "/" + std::to_string(max_hp));
    EXPECT_EQ(hud._hero_status_label->text.rfind("HERO ", 0), 0u);
    // A selection counts only the ids found.
    some.push_back(999999);
    hud.update_selected_units(some);
    EXPECT_EQ(hud._context_title_label->text, "ARMY \u2022 2");
    // BUILD pins the base context until a selection arrives.
    hud._base_context_button->press();
    EXPECT_EQ(hud._context_title_label->text, "BUILD");
    // An empty selection does not count as one: the mode stays on base after a count of 0 and
    // returns to army only with the count of 3.
    hud.update_selected_count(0);
    EXPECT_EQ(hud.context_mode(), "base");
    EXPECT_FALSE(hud._context_badges[4]->visible);
    hud.update_selected_count(3);
    EXPECT_EQ(hud.context_mode(), "army");
    EXPECT_TRUE(hud._context_badges[4]->visible);
    // A player without hero unit or flag reads HERO DOWN once a snapshot is in.
    snap["players"][0]["hero_alive"] = false;
    // The hero_alive flag and the unit record are separate sources, so both are removed; either
    // could otherwise keep the hero shown as living.
    Json units = Json::array();
    for (const Json& u : snap["units"]) {
        if (!(u["owner_id"] == 0 && u.value("is_hero", false))) units.push_back(u);
    }
    snap["units"] = units;
    // A hero record with a zero maximum reads as a full bar, never a division by zero.
    Json zero = snap;
    // The flag still says the hero is dead here, yet the unit record decides and the hero's health
    // is shown. The expected span of 108 is the full bar.
    zero["units"].push_back({{"id", 77777}, {"owner_id", 0}, {"hp", 50}, {"max_hp", 0}, {"is_hero", true}, {"x", 0}, {"y", 0}});
    hud.update_snapshot(zero, 0);
    EXPECT_EQ(hud._hero_status_label->text, "HERO 50/1 \u2022 UP " + std::to_string(snap["players"][0].value("hero_upgrade_claims", 0)));
    EXPECT_FLOAT_EQ(hud._hero_status_fill->offset_right - hud._hero_status_fill->offset_left, 108.0f);
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud._hero_status_label->text, "HERO DOWN");
    EXPECT_EQ(color_of(hud._hero_status_label), UiKit::DANGER);
}

// Every visible control has a finite rectangle, and every visible label's
// text fits its rectangle inside the viewport.
void expect_sound_tree(const Control& c, const engine::OverlayRect& view, const TextMetrics& metrics) {
    if (!c.visible) return;
    const engine::OverlayRect& r = c.rect();
    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h)) << c.name;
    if (const auto* l = dynamic_cast<const Label*>(&c); l != nullptr && !l->text.empty()) {
        // The string measured is the one the label shows under these metrics, not its raw text.
        // Half a pixel of tolerance absorbs rounding, and the view is compared on its left and
        // right edges.
        const glm::vec2 need = metrics.measure(l->theme_font(), l->theme_font_size(), l->shown_text(metrics));
        EXPECT_LE(need.x, r.w + 0.5f) << l->text;
        EXPECT_LE(need.y, r.h + 0.5f) << l->text;
        EXPECT_GE(r.x, view.x - 0.5f) << l->text;
        EXPECT_LE(r.right(), view.right() + 0.5f) << l->text;
    }
    for (const auto& child : c.children()) expect_sound_tree(*child, view, metrics);
}

TEST(HudSnapshotTest, WholeBotMatchRunsThroughTheHud) {
    HudRig rig({1280, 720});
    MatchHud& hud = rig.build();
    MatchConfig config = MatchConfig::create(4, 21, MatchConfig::DIFFICULTY_NORMAL);
    // Bounds the test's run time. With 25 ticks a step this allows about 240 updates, and so about
    // six full tree checks at one every 40.
    config.max_ticks = 6000;
    MatchRunner runner = MatchRunner::create(config);
    engine::DrawList list;
    int updates = 0;
    while (!runner.is_over() && runner.match().state.tick < config.max_ticks) {
        runner.run(25);
        const Json snap = MatchSnapshot::from_state(runner.match().state);
        hud.update_snapshot(test::add_fog_keys(snap, 0), 0);
        hud.update_selected_count(0);
        // Time is advanced between snapshots so that timed effects start, move and expire during
        // the run instead of piling up at one instant.
        rig.advance(250);
        list.clear({0, 0, 1280, 720});
        hud.draw_into(list);
        ++updates;
        if (updates % 40 == 0) expect_sound_tree(hud, {0, 0, 1280, 720}, rig.metrics);
    }
    const Json last = MatchSnapshot::from_state(runner.match().state);
    // The loop can also end at the tick cap, so a winner may be absent. The default of -1 then
    // matches no player and the result is shown as not won.
    hud.show_result(last.value("winner", -1) == 0, last.value("winner", -1), last);
    rig.advance(500);
    list.clear({0, 0, 1280, 720});
    hud.draw_into(list);
    expect_sound_tree(hud, {0, 0, 1280, 720}, rig.metrics);
    // Guards against a match that ends almost at once, which would leave the HUD hardly exercised.
    EXPECT_GT(updates, 10);
    // The list was cleared before the last draw, so these vertices belong to the final frame with
    // the result shown.
    for (const auto& v : list.vertices()) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
    }
    EXPECT_EQ(hud.rail_rows().size(), 4u);
}

}  // namespace
}  // namespace qv
