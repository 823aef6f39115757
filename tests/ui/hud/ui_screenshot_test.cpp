// Draws the shop sheet and the minimap over a fixture snapshot on an
// offscreen GL context and checks sample pixels: card faces, texts, and
// markers at their projected places. The pictures are saved beside the test
// program; with QV_WRITE_UI_DOCS=1 they also replace the committed pictures
// under docs/ui/ that the README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "tests/ui/kit/offscreen_ui.hpp"
#include "ui/kit/team_colors.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/hud/hud.hpp"
#include "ui/hud/minimap_panel.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/hud/shop_panel.hpp"
#include "ui/kit/ui_kit.hpp"
#include "ui/kit/ui_root.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

// The framebuffer read back with rows from the top, as the overlay counts them.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;

    static Picture grab(int w, int h) {
        Picture p{w, h, {}};
        EXPECT_TRUE(engine::Renderer::read_pixels(glm::ivec2(w, h), p.rgba));
        return p;
    }
    glm::ivec3 at(int x, int y) const {
        const std::uint8_t* q = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
        return {q[0], q[1], q[2]};
    }
    static bool close(glm::ivec3 a, glm::ivec3 b, int tol) {
        return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol && std::abs(a.z - b.z) <= tol;
    }
    // Pixels in the rectangle within `tol` of the colour.
    int count(const engine::OverlayRect& r, glm::ivec3 want, int tol) const {
        int n = 0;
        for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(h, static_cast<int>(r.bottom())); ++y) {
            for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(w, static_cast<int>(r.right())); ++x) {
                n += close(at(x, y), want, tol) ? 1 : 0;
            }
        }
        return n;
    }
    void save(const std::string& name) const {
        engine::render_test::save_picture(name, w, h, rgba, "QV_WRITE_UI_DOCS", "ui");
    }
};

glm::ivec3 rgb8(const glm::vec4& c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

class UiScreenshotTest : public test::OffscreenUiTest {
protected:
    Picture render(UiRoot& ui) {
        return render_with([&](engine::DrawList& list) { ui.draw(list); });
    }
    template <class DrawFn>
    Picture render_with(DrawFn draw_fn) {
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        list.add_rect_filled({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)}, BACKDROP);
        draw_fn(list);
        present(list);
        return Picture::grab(size.x, size.y);
    }

    static inline const glm::vec4 BACKDROP{0.09f, 0.13f, 0.18f, 1.0f};
    engine::GlyphAtlas atlas{1024, 1024};
};

TEST_F(UiScreenshotTest, ShopSheetOverAFixtureRecord) {
    open(420, 200);
    UiKit::set_large_text_enabled(false);
    test::RecordingSounds sounds;
    auto frame = std::make_unique<PanelContainer>("Frame");
    frame->theme = UiKit::get_theme();
    frame->add_style_override("panel", UiKit::panel_forged(10.0f));
    frame->set_full_rect(6.0f);
    auto shop_owner = std::make_unique<ShopPanel>(&sounds);
    ShopPanel* shop = frame->add_child(std::move(shop_owner));
    UiRoot ui(std::move(frame), *metrics);
    ui.set_viewport({0, 0, 420, 200});
    shop->build();
    Json player = test::match_snapshot()["players"][0];
    player["gold"] = 120;
    player["lumber"] = 60;
    player["upgrades"] = {{"weapon", 3}, {"helm", 10}, {"armor", 1}};
    player["trader_nearby"] = true;
    shop->update_player(player);
    ui.layout();
    const Picture pic = render(ui);
    pic.save("ui_shop_sheet.png");

    // The selected card wears the gold face, the others the dark one.
    const engine::OverlayRect weapon = shop->card("weapon")->button->rect();
    const engine::OverlayRect helm = shop->card("helm")->button->rect();
    // (Probed between the icon and the price line, where no text is drawn.)
    const glm::ivec3 gold_face = pic.at(static_cast<int>(weapon.x + 5), static_cast<int>(weapon.y + weapon.h - 17));
    EXPECT_GT(gold_face.x, 110);
    EXPECT_GT(gold_face.x, gold_face.z + 40);
    const glm::ivec3 dark_face = pic.at(static_cast<int>(helm.x + 5), static_cast<int>(helm.y + helm.h - 17));
    EXPECT_LT(dark_face.x, 90);
    EXPECT_FALSE(Picture::close(dark_face, rgb8(BACKDROP), 6));
    // Each card shows its icon (the atlas tile) in its middle.
    const engine::OverlayRect icon = shop->card("shield")->icon->picture_rect();
    EXPECT_GT(pic.count(icon, {71, 128, 224}, 40), 30);  // the blue shield
    // Texts drawn: the tier in dim text at the bottom right, the price in gold
    // (affordable) or the danger colour, "MAX" in gold on the maxed helm.
    const engine::OverlayRect corner_r{helm.right() - 26, helm.bottom() - 16, 24, 14};
    EXPECT_GT(pic.count(corner_r, rgb8(UiKit::TEXT_DIM), 50), 6);
    const engine::OverlayRect corner_l{helm.x + 2, helm.bottom() - 16, 26, 14};
    EXPECT_GT(pic.count(corner_l, rgb8(UiKit::GOLD), 60), 6);
    const engine::OverlayRect shield = shop->card("shield")->button->rect();  // 25w of 60: affordable
    EXPECT_GT(pic.count({shield.x + 2, shield.bottom() - 16, 26, 14}, rgb8(UiKit::GOLD), 60), 6);
    const engine::OverlayRect wings = shop->card("wings")->button->rect();  // 75w of 60: short
    EXPECT_GT(pic.count({wings.x + 2, wings.bottom() - 16, 26, 14}, rgb8(UiKit::DANGER), 60), 6);
    // What the next tier gives, in light text beside the icon.
    EXPECT_GT(pic.count(shop->card("shield")->gain_label->rect(), rgb8(UiKit::TEXT), 40), 10);
    // The tab titles in light text.
    const engine::OverlayRect tab = shop->tab_button("passives")->rect();
    EXPECT_GT(pic.count(tab, rgb8(UiKit::TEXT), 40), 15);
    // The red close button.
    const engine::OverlayRect close = shop->close_button()->rect();
    const glm::ivec3 red = pic.at(static_cast<int>(close.x + 6), static_cast<int>(close.y + close.h / 2));
    EXPECT_GT(red.x, red.y + 40);
}

TEST_F(UiScreenshotTest, MinimapOverAFixtureSnapshot) {
    open(240, 180);
    ManualClock clock;
    auto map_owner = std::make_unique<MinimapPanel>(&clock);
    MinimapPanel* map = map_owner.get();
    map->set_full_rect();
    map->map_size_mu = {96000.0, 68000.0};
    UiRoot ui(std::move(map_owner), *metrics);
    ui.set_viewport({0, 0, 240, 180});
    ui.layout();
    const Json snapshot = test::add_fog_keys(test::match_snapshot(6, 300, 11), 0);
    map->update_snapshot(snapshot, 0);
    const Json& own_base = snapshot["bases"][0];
    map->update_camera_view({own_base["x"].get<double>(), own_base["y"].get<double>()}, {16000, 10000});
    const Picture pic = render(ui);
    pic.save("ui_minimap.png");

    const engine::OverlayRect m = map->_map_rect();
    auto px = [&](const Json& r) { return map->_map_pos(r["x"].get<std::int64_t>(), r["y"].get<std::int64_t>(), m); };
    // Every visible garage's square is its team colour at its projected place.
    int seen = 0;
    for (const Json& b : snapshot["bases"]) {
        if (!MinimapPanel::_record_visible(b) || b.value("destroyed", false)) continue;
        const glm::vec2 p = px(b);
        EXPECT_TRUE(Picture::close(pic.at(static_cast<int>(p.x), static_cast<int>(p.y)),
                                   rgb8(TeamColors::color_rgba(b["team_id"].get<int>())), 10))
            << b.dump();
        ++seen;
    }
    EXPECT_GE(seen, 1);
    // Traders are yellow dots, fog or not.
    for (const Json& t : snapshot["traders"]) {
        const glm::vec2 p = px(t);
        const glm::ivec3 c = pic.at(static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_GT(c.x, 200);
        EXPECT_GT(c.y, 160);
        EXPECT_LT(c.z, 110);
    }
    // The brass border of the field shows through the fog layer, brighter
    // than the fogged field beside it; far from any vision the field is dark green.
    const glm::ivec3 border = pic.at(static_cast<int>(m.x + m.w / 2), static_cast<int>(m.y));
    const glm::ivec3 field = pic.at(static_cast<int>(m.x + 4), static_cast<int>(m.bottom() - 4));
    EXPECT_GT(border.x, field.x + 25);
    EXPECT_GT(border.x, border.z + 20);
    EXPECT_LT(field.x, 50);
    EXPECT_GE(field.y, field.x);
}

// The HUD over a fixture snapshot of a six-player match, as the match scene
// feeds it: the fog copy, a camera view and a refusal toast.
std::unique_ptr<MatchHud> make_hud(test::HudRig& rig, const TextMetrics& metrics) {
    rig.hud = std::make_unique<MatchHud>(MatchHud::Services{&rig.app, &rig.sounds, &rig.clock, &rig.viewport, &metrics});
    rig.hud->set_map_size_mu({96000.0, 68000.0});
    rig.hud->build();
    Json snap = test::add_fog_keys(test::match_snapshot(6, 900, 11), 0);
    Json& me = snap["players"][0];
    me["gold"] = 140;
    me["lumber"] = 60;
    rig.hud->update_snapshot(snap, 0);
    const Json& base = snap["bases"][0];
    rig.hud->update_camera_view({base["x"].get<double>(), base["y"].get<double>()}, {16000, 10000});
    rig.hud->_set_player_stats_expanded(true);
    rig.hud->update_snapshot(snap, 0);
    rig.hud->update_selected_count(0);
    return std::move(rig.hud);
}

TEST_F(UiScreenshotTest, HudDesktopAndCompactLayouts) {
    struct Case {
        glm::ivec2 size;
        const char* file;
        bool compact;
    };
    for (const Case& c : {Case{{1280, 720}, "ui_hud_desktop.png", false}, Case{{960, 540}, "ui_hud_compact.png", true},
                          Case{{720, 1280}, "ui_hud_portrait.png", false}}) {
        open(c.size.x, c.size.y);
        if (!ctx) return;
        UiKit::set_large_text_enabled(false);
        test::HudRig rig({static_cast<float>(c.size.x), static_cast<float>(c.size.y)}, c.compact);
        std::unique_ptr<MatchHud> hud = make_hud(rig, *metrics);
        ASSERT_EQ(hud->compact_layout(), c.compact);
        hud->flash_reason("insufficient_gold");
        const Picture pic = render_with([&](engine::DrawList& list) { hud->draw_into(list); });
        pic.save(c.file);
        // The gold count in gold, the clock in light text, the forged pill around it.
        EXPECT_GT(pic.count(hud->_gold_label->rect(), rgb8(UiKit::GOLD), 60), 4) << c.file;
        EXPECT_GT(pic.count(hud->_timer_label->rect(), rgb8(UiKit::TEXT), 50), 4) << c.file;
        // Thumb tiles: the blue ARMY face, and the grey face of the cooling SUPER.
        const engine::OverlayRect army = hud->_select_all_button->rect();
        const glm::ivec3 face = pic.at(static_cast<int>(army.x + 4), static_cast<int>(army.y + army.h / 2));
        EXPECT_GT(face.z, face.x + 40) << c.file;
        ASSERT_TRUE(hud->_super_button->disabled);
        const engine::OverlayRect super = hud->_super_button->rect();
        const glm::ivec3 grey = pic.at(static_cast<int>(super.x + 4), static_cast<int>(super.y + super.h / 2));
        EXPECT_LT(std::abs(grey.z - grey.x), 25) << c.file;
        // The minimap frame shows the dark map with its field.
        const engine::OverlayRect m = hud->_minimap->rect();
        EXPECT_FALSE(Picture::close(pic.at(static_cast<int>(m.x + m.w / 2), static_cast<int>(m.y + m.h / 2)),
                                    rgb8(BACKDROP), 4));
        // The toast's dark red pill with its text.
        const engine::OverlayRect toast = hud->_reason_toast->rect();
        const glm::ivec3 red = pic.at(static_cast<int>(toast.x + 12), static_cast<int>(toast.y + toast.h / 2));
        EXPECT_GT(red.x, red.y + 20) << c.file;
        // The battlefield in the middle stays clear.
        EXPECT_TRUE(Picture::close(pic.at(c.size.x / 2, c.size.y / 2 - 60), rgb8(BACKDROP), 2)) << c.file;
        renderer.shutdown();
        ctx.reset();
    }
}

TEST_F(UiScreenshotTest, HudResultOverlay) {
    struct Case {
        glm::ivec2 size;
        const char* file;
    };
    for (const Case& c : {Case{{1280, 720}, "ui_hud_result.png"}, Case{{720, 1280}, "ui_hud_result_portrait.png"}}) {
        open(c.size.x, c.size.y);
        if (!ctx) return;
        UiKit::set_large_text_enabled(false);
        test::HudRig rig({static_cast<float>(c.size.x), static_cast<float>(c.size.y)});
        rig.app.reduced_motion = true;
        std::unique_ptr<MatchHud> hud = make_hud(rig, *metrics);
        const Json final_snap = test::match_snapshot(6, 900, 11);
        hud->show_result(true, 0, final_snap,
                         {{"command_xp_gained", 120}, {"coins_gained", 35}, {"season_xp_gained", 60}, {"level_up", true},
                          {"level_after", 4}});
        const Picture pic = render_with([&](engine::DrawList& list) { hud->draw_into(list); });
        pic.save(c.file);
        EXPECT_GT(pic.count(hud->_result_title->rect(), rgb8(UiKit::GOLD), 60), 40) << c.file;
        EXPECT_GT(pic.count(hud->_result_reward->rect(), rgb8(UiKit::GOLD), 60), 20) << c.file;
        // The active OVERVIEW tab wears the gold face, UNITS the dark one.
        const engine::OverlayRect over = hud->_result_tab_buttons.at("overview")->rect();
        const engine::OverlayRect units = hud->_result_tab_buttons.at("units")->rect();
        const glm::ivec3 gold = pic.at(static_cast<int>(over.x + 5), static_cast<int>(over.y + over.h / 2));
        const glm::ivec3 dark = pic.at(static_cast<int>(units.x + 5), static_cast<int>(units.y + units.h / 2));
        EXPECT_GT(gold.x, dark.x + 40) << c.file;
        EXPECT_GT(pic.count(hud->_result_body->rect(), rgb8(UiKit::TEXT), 50), 30) << c.file;
        // The dimmed battlefield around the card.
        const glm::ivec3 dim = pic.at(4, 360);
        EXPECT_LT(dim.x, 12) << c.file;
        renderer.shutdown();
        ctx.reset();
    }
}

}  // namespace
}  // namespace qv
