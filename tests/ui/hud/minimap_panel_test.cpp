// The minimap: the fitted map rectangle, map-to-pixel and pointer-to-jump in
// whole map units, the camera redraw throttle, visibility under fog, and the
// markers it draws, checked as primitives.
#include "ui/hud/minimap_panel.hpp"

#include <gtest/gtest.h>

#include "ui/kit/team_colors.hpp"
#include "ui/kit/ui_canvas.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"

namespace qv {
namespace {

using Mark = MinimapPanel::Mark;

// Drives a MinimapPanel under a hand-moved clock and checks what it reports back: the map
// rectangle, the jump requests, the redraw count and the list of marks. Pointer events go through
// gui_input and come out as map-unit pairs that the fixture collects in jumps. Snapshots and
// camera views go in through their update calls, and marks() then gives the primitives without a
// canvas. The tests sort those marks with this filter, which keeps their order, so bases[0] is
// still the first one listed in its layer.
std::vector<Mark> layer(const std::vector<Mark>& marks, Mark::Layer l) {
    std::vector<Mark> out;
    for (const Mark& m : marks) {
        if (m.layer == l) out.push_back(m);
    }
    return out;
}

// Tests start with a 104 px square control in compact mode, whose inset is 4 px. That leaves 96 px
// for a map of 96000 x 68000 mu, so one pixel stands for 1000 mu and the expected values can be
// worked out by hand.
class MinimapTest : public ::testing::Test {
protected:
    // The panel gets the clock's address, so clock has to stay declared before map: members are
    // built in that order and destroyed in reverse.
    MinimapTest() : map(&clock) {
        map.mobile_compact_mode = true;
        map.map_size_mu = {96000.0, 68000.0};
        map.layout({0, 0, 104, 104}, metrics);
        map.jump_requested.connect([this](std::int64_t x, std::int64_t y) { jumps.emplace_back(x, y); });
    }
    ManualClock clock{1000};
    FixedAdvanceTextMetrics metrics;
    MinimapPanel map;
    std::vector<std::pair<std::int64_t, std::int64_t>> jumps;
};

TEST_F(MinimapTest, MapRectangleFitAndMapping) {
    // The width limits the fit: 96 px for 96000 mu gives a height of 68 px, and the 28 px left
    // over are split evenly, so y is 4 + 14 = 18.
    EXPECT_EQ(map._map_rect(), (engine::OverlayRect{4, 18, 96, 68}));
    EXPECT_EQ(map._map_pos(48000, 34000, map._map_rect()), glm::vec2(52, 52));
    EXPECT_EQ(map._map_pos(-500, 99999999, map._map_rect()), glm::vec2(4, 86));  // pinned to the edges
    const Json report = map.mobile_readability_report();
    EXPECT_DOUBLE_EQ(report["minimap_resolved_size_px"].get<double>(), 104.0);
    EXPECT_NEAR(report["minimap_map_aspect"].get<double>(), 1.4118, 1e-4);
    EXPECT_NEAR(report["minimap_draw_aspect"].get<double>(), report["minimap_map_aspect"].get<double>(), 1e-4);
    // These diameters are twice the radii 2.2 and 2.5 that the unit marks carry in the later
    // tests.
    EXPECT_DOUBLE_EQ(report["minimap_enemy_unit_diameter_px"].get<double>(), 4.4);
    EXPECT_DOUBLE_EQ(report["minimap_human_unit_diameter_px"].get<double>(), 5.0);
    // The desktop inset is 8 px; a tall control gets bars above and below.
    map.mobile_compact_mode = false;
    map.layout({10, 20, 156, 146}, metrics);
    // Inside the 8 px inset there are 140 x 130 px, starting at (18, 28). The full width gives a
    // height of 99.17 px, so about 15.4 px stay free above and below.
    const engine::OverlayRect r = map._map_rect();
    EXPECT_FLOAT_EQ(r.x, 18.0f);
    EXPECT_FLOAT_EQ(r.w, 140.0f);
    EXPECT_NEAR(r.h, 140.0 * 68.0 / 96.0, 1e-3);
    EXPECT_NEAR(r.y - 28.0f, 130.0f - r.bottom() + 28.0f, 1e-3);  // centred
}

TEST_F(MinimapTest, TapsAndDragsJumpInWholeMapUnits) {
    using engine::InputEvent;
    using engine::MouseButton;
    // A press jumps at once and the release adds nothing: (52, 52) is 48 px and 34 px into the
    // map, which gives 48000, 34000.
    EXPECT_TRUE(map.gui_input(InputEvent::make_touch(0, true, {52, 52})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_touch(0, false, {52, 52})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_touch(0, true, {52, 10})));  // the bar above the map
    EXPECT_TRUE(map.gui_input(InputEvent::make_drag(0, {0, 0}, {-52, -10})));
    // 53.5 - 4 = 49.5 px gives 49500 mu, so half pixels count, while y = 200 is clamped to 68000.
    // The release at the same spot adds no further jump.
    EXPECT_TRUE(map.gui_input(InputEvent::make_drag(0, {53.5f, 200}, {53, 200})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_touch(0, false, {53.5f, 200})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_drag(0, {60, 60}, {7, -140})));  // not dragging: no jump
    const std::vector<std::pair<std::int64_t, std::int64_t>> want = {
        {48000, 34000}, {48000, 0}, {0, 0}, {49500, 68000}};
    EXPECT_EQ(jumps, want);
    jumps.clear();
    // The mouse follows the same rules: x = 100 is the map's right edge and gives 96000, and the
    // motion to (28, 30) is 24 px and 12 px into the map.
    EXPECT_TRUE(map.gui_input(InputEvent::make_mouse_button(MouseButton::left, true, {100, 52})));
    EXPECT_TRUE(map.dragging());
    EXPECT_TRUE(map.gui_input(InputEvent::make_mouse_motion({28, 30}, {-72, -22}, 1)));
    EXPECT_TRUE(map.gui_input(InputEvent::make_mouse_button(MouseButton::left, false, {28, 30})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_mouse_motion({40, 40}, {12, 10})));
    EXPECT_TRUE(map.gui_input(InputEvent::make_mouse_button(MouseButton::right, true, {40, 40})));  // consumed, no jump
    EXPECT_EQ(jumps, (std::vector<std::pair<std::int64_t, std::int64_t>>{{96000, 34000}, {24000, 12000}}));
}

TEST_F(MinimapTest, NoJumpWithoutAMapArea) {
    map.layout({0, 0, 8, 8}, metrics);  // no larger than twice the inset
    // The 4 px inset on both sides uses up all 8 px, so no rectangle is left to turn a pointer
    // into map units. The touch is consumed all the same.
    EXPECT_TRUE(map._map_rect().empty());
    EXPECT_TRUE(map.gui_input(engine::InputEvent::make_touch(0, true, {4, 4})));
    EXPECT_TRUE(jumps.empty());
}

TEST_F(MinimapTest, CameraRedrawThrottle) {
    EXPECT_EQ(map.redraw_count(), 0);
    map.update_camera_view({20000, 20000}, {8000, 6000});  // the first view always redraws
    EXPECT_EQ(map.redraw_count(), 1);
    // The steps add up to 2000 mu over 4 s without a redraw, while a single step of 1000 mu
    // further down causes one. The move is therefore measured against the view of the previous
    // call, not against the view last drawn.
    for (int i = 1; i <= 20; ++i) {  // 100 mu a call never redraws by itself
        clock.advance_ms(200);
        map.update_camera_view({20000.0 + 100.0 * i, 20000}, {8000, 6000});
    }
    EXPECT_EQ(map.redraw_count(), 1);
    clock.advance_ms(50);
    map.update_camera_view({23000, 20000}, {8000, 6000});  // a big move, 4 s after the last redraw
    EXPECT_EQ(map.redraw_count(), 2);
    clock.advance_ms(50);
    map.update_camera_view({24000, 20000}, {8000, 6000});  // 50 ms later: throttled
    EXPECT_EQ(map.redraw_count(), 2);
    clock.advance_ms(30);
    // The position equals that of the previous call, so only the width can trigger this redraw, 80
    // ms after the last one.
    map.update_camera_view({24000, 20000}, {8200, 6000});  // size change of 200 mu: at once
    EXPECT_EQ(map.redraw_count(), 3);
    clock.advance_ms(100);
    map.update_camera_view({25000, 20000}, {8200, 6000});
    EXPECT_EQ(map.redraw_count(), 4);
    // The stored view follows every call, so the rectangle moves at the next redraw.
    map.update_snapshot(test::match_snapshot(), 0);
    EXPECT_EQ(map.redraw_count(), 5);
    const auto cam = layer(map.marks(), Mark::Layer::camera);
    ASSERT_EQ(cam.size(), 1u);
    EXPECT_NEAR(cam[0].center.x, 4.0f + 96.0f * 25000.0f / 96000.0f, 1e-3);
}

TEST_F(MinimapTest, BeforeTheFirstSnapshotOnlyTheField) {
    map.update_camera_view({20000, 20000}, {8000, 6000});
    const auto marks = map.marks();
    // A camera view is already set, yet it gives no mark: before a snapshot the list ends after
    // the filled field and its outline.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].layer, Mark::Layer::field);
    EXPECT_EQ(marks[0].kind, Mark::Kind::rect_filled);
    EXPECT_FLOAT_EQ(marks[0].corner_radius, 6.0f);
    EXPECT_EQ(marks[1].kind, Mark::Kind::rect_outline);
    EXPECT_FLOAT_EQ(marks[1].thickness, 2.0f);
}

TEST_F(MinimapTest, SnapshotWithoutFogShowsEveryRecord) {
    const Json snap = test::match_snapshot(4, 200);
    map.map_size_mu = {96000.0, 68000.0};
    map.update_snapshot(snap, 0);
    const auto marks = map.marks();
    EXPECT_TRUE(layer(marks, Mark::Layer::fog).empty());
    EXPECT_EQ(layer(marks, Mark::Layer::unit).size(), snap["units"].size());
    EXPECT_EQ(layer(marks, Mark::Layer::barricade).size(), snap["barricades"].size());
    EXPECT_EQ(layer(marks, Mark::Layer::spruckery).size(), snap["spruckeries"].size());
    EXPECT_EQ(layer(marks, Mark::Layer::trader).size(), 2 * snap["traders"].size());
    // Each garage at its projected place, in its team colour; the local one outlined.
    const auto bases = layer(marks, Mark::Layer::base);
    std::size_t squares = 0;
    for (const Json& b : snap["bases"]) {
        const glm::vec2 want = map._map_pos(b["x"].get<std::int64_t>(), b["y"].get<std::int64_t>(), map._map_rect());
        bool found = false;
        for (const Mark& m : bases) {
            if (m.kind == Mark::Kind::rect_filled && m.center == want) {
                found = true;
                EXPECT_EQ(m.color, TeamColors::color_rgba(b["team_id"].get<int>()));
                EXPECT_EQ(m.size, glm::vec2(8, 8));
            }
        }
        EXPECT_TRUE(found) << b.dump();
        ++squares;
    }
    EXPECT_EQ(squares, 4u);
    std::size_t white_outlines = 0;
    for (const Mark& m : bases) {
        if (m.kind == Mark::Kind::rect_outline && m.color == glm::vec4(1, 1, 1, 0.9f)) ++white_outlines;
    }
    EXPECT_EQ(white_outlines, 1u);
    // Own units are the larger dots.
    for (const Mark& m : layer(marks, Mark::Layer::unit)) EXPECT_TRUE(m.radius == 2.5f || m.radius == 2.2f);
}

TEST_F(MinimapTest, FogLayerAndHiddenRecords) {
    const Json raw = test::match_snapshot(4, 200);
    const Json fogged = test::add_fog_keys(raw, 0);
    map.update_snapshot(fogged, 0);
    const auto marks = map.marks();
    const auto fog = layer(marks, Mark::Layer::fog);
    ASSERT_EQ(fog.size(), 1 + fogged["_fog_vision"].size());
    EXPECT_EQ(fog[0].kind, Mark::Kind::rect_filled);
    EXPECT_EQ(fog[0].color, glm::vec4(0.02f, 0.06f, 0.04f, 0.54f));
    EXPECT_EQ(fog[1].kind, Mark::Kind::ellipse_filled);
    // Each axis is scaled by its own side of the map. As the fit keeps the aspect, both give 10.5
    // px here.
    EXPECT_NEAR(fog[1].size.x, 10500.0 / 96000.0 * 96.0, 1e-3);
    EXPECT_NEAR(fog[1].size.y, 10500.0 / 68000.0 * 68.0, 1e-3);
    std::size_t hidden = 0;
    for (const Json& b : fogged["bases"]) hidden += b.value("fog_hidden", false) ? 1 : 0;
    // Without a hidden garage the count below would hold even if the panel ignored the flag.
    ASSERT_GT(hidden, 0u) << "the fixture should hide an enemy garage";
    std::size_t filled = 0;
    for (const Mark& m : layer(marks, Mark::Layer::base)) filled += m.kind == Mark::Kind::rect_filled;
    EXPECT_EQ(filled, fogged["bases"].size() - hidden);
    // Hidden units are already gone from the fogged list, so the panel draws every unit it is
    // given. Hidden garages stay listed and carry a flag instead.
    EXPECT_EQ(layer(marks, Mark::Layer::unit).size(), fogged["units"].size());
    EXPECT_LT(fogged["units"].size(), raw["units"].size());
    EXPECT_EQ(layer(marks, Mark::Layer::trader).size(), 2 * raw["traders"].size());  // never filtered
}

// What the minimap draws stays on its map: a vision circle at a corner is
// cut at the map's edge instead of spilling over the frame.
TEST_F(MinimapTest, FogVisionIsDrawnOnlyInsideTheMap) {
    Json snap = test::add_fog_keys(test::match_snapshot(4, 200), 0);
    // 30000 mu is 30 px, so the first circle, centred at (4, 18), would reach x = -26 and y = -12
    // if nothing cut it.
    snap["_fog_vision"] = Json::array({{{"x", 0}, {"y", 0}, {"radius", 30000.0}},
                                       {{"x", 96000}, {"y", 68000}, {"radius", 30000.0}}});
    map.update_snapshot(snap, 0);
    engine::DrawList list;
    list.clear({0.0f, 0.0f, 400.0f, 400.0f});
    map.draw(UiCanvas{list, metrics});
    const engine::OverlayRect m = map._map_rect();
    ASSERT_FALSE(list.commands().empty());
    for (const engine::OverlayCommand& cmd : list.commands()) {
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (std::uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; ++i) {
            const glm::vec2 p = list.vertices()[list.indices()[i]].position;
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        if (cmd.index_count == 0) continue;
        // What shows is the primitives' extent cut by the command's clip.
        lo = glm::max(lo, glm::vec2(cmd.clip.x, cmd.clip.y));
        hi = glm::min(hi, glm::vec2(cmd.clip.right(), cmd.clip.bottom()));
        if (lo.x >= hi.x || lo.y >= hi.y) continue;
        EXPECT_GE(lo.x, m.x - 0.5f);
        EXPECT_GE(lo.y, m.y - 0.5f);
        EXPECT_LE(hi.x, m.right() + 0.5f);
        EXPECT_LE(hi.y, m.bottom() + 0.5f);
    }
}

TEST_F(MinimapTest, MarkerRulesFromHandMadeRecords) {
    // The lists mix records to draw with records to skip: "visible" set to false and "fog_hidden"
    // set to true both hide one, and an entry that is no object is passed over, as is a vision
    // circle of radius 0.
    Json snap = {
        {"bases",
         {{{"player_id", 0}, {"team_id", 0}, {"x", 0}, {"y", 0}, {"destroyed", true}, {"protected", false}},
          {{"player_id", 3}, {"team_id", 12}, {"x", 96000}, {"y", 68000}, {"protected", true}},
          {{"player_id", 5}, {"x", 48000}, {"y", 34000}, {"visible", false}},
          "not a record"}},
        {"units",
         {{{"owner_id", 7}, {"x", 48000}, {"y", 0}}, {{"owner_id", 0}, {"team_id", 0}, {"x", 0}, {"y", 68000}}}},
        {"spruckeries", {{{"player_id", 0}, {"x", 1000}, {"y", 1000}, {"destroyed", true}}}},
        {"barricades", {{{"player_id", 2}, {"team_id", 1}, {"x", 2000}, {"y", 1000}, {"fog_hidden", true}}}},
        {"_fog_enabled", true},
        {"_fog_vision", {{{"x", 1}, {"y", 1}, {"radius", 0}}, 5, {{"x", 10}, {"y", 10}, {"radius", 500.0}}}},
    };
    map.update_snapshot(snap, 0);
    const auto marks = map.marks();
    EXPECT_EQ(layer(marks, Mark::Layer::fog).size(), 2u);  // the layer and one valid circle
    EXPECT_TRUE(layer(marks, Mark::Layer::barricade).empty());
    const auto bases = layer(marks, Mark::Layer::base);
    // Two of the four entries are drawn, each as a filled square plus a second mark: the outline
    // for the local player, the ring for the protected garage.
    ASSERT_EQ(bases.size(), 4u);
    // Local and destroyed: a grey square with the white outline.
    EXPECT_EQ(bases[0].color, glm::vec4(0.22f, 0.22f, 0.22f, 0.9f));
    EXPECT_EQ(bases[0].center, glm::vec2(4, 18));
    EXPECT_EQ(bases[1].kind, Mark::Kind::rect_outline);
    EXPECT_EQ(bases[1].size, glm::vec2(8, 8));
    // Team 12 wears team 0's colour; protected gets the pale ring 2 px outside.
    EXPECT_EQ(bases[2].color, TeamColors::color_rgba(0));
    EXPECT_EQ(bases[2].center, glm::vec2(100, 86));
    EXPECT_EQ(bases[3].size, glm::vec2(12, 12));
    EXPECT_EQ(bases[3].color, glm::vec4(0.72f, 0.96f, 1.0f, 0.85f));
    const auto units = layer(marks, Mark::Layer::unit);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].color, TeamColors::color_rgba(7));  // no team id: the owner's colour
    EXPECT_FLOAT_EQ(units[0].radius, 2.2f);
    EXPECT_FLOAT_EQ(units[1].radius, 2.5f);
    const auto spr = layer(marks, Mark::Layer::spruckery);
    ASSERT_EQ(spr.size(), 1u);
    EXPECT_FLOAT_EQ(spr[0].radius, 3.0f);
    EXPECT_EQ(spr[0].color, glm::vec4(0.2f, 0.2f, 0.2f, 0.72f));
    // A camera view partly outside the map stays inside the map rectangle.
    map.update_camera_view({1000, 1000}, {6000.9, 4000});
    const auto cam = layer(map.marks(), Mark::Layer::camera);
    ASSERT_EQ(cam.size(), 1u);
    EXPECT_NEAR(cam[0].center.x - cam[0].size.x / 2, 4.0f, 1e-4);
    EXPECT_NEAR(cam[0].center.x + cam[0].size.x / 2, 4.0f + 96.0f * 4000.0f / 96000.0f, 1e-4);
}

}  // namespace
}  // namespace qv
