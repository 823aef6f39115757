// The editor drawn offscreen on the software renderer, at a desktop and a
// phone size: the packaged map with a few placed prefabs, one selected, and
// the overlay over it. Checks sample pixels and saves the pictures; with
// QV_WRITE_MAP_EDITOR_DOCS=1 they also replace the committed ones in
// docs/screenshots/.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "engine/render/renderer.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/map_creator/map_creator_fixture.hpp"
#include "ui/kit/label.hpp"

namespace qv {
namespace {

using map_creator_test::EditorDriver;

struct Size {
    const char* picture;
    int w;
    int h;
};

class MapCreator : public map_creator_test::UserFolderTest {
protected:
    void draw_and_check(const Size& s);
};

// Pixels in a box around a point whose colour passes the test.
template <class Pred>
int count_in(const std::vector<std::uint8_t>& px, glm::ivec2 size, glm::vec2 centre, int half, Pred pred) {
    int n = 0;
    for (int y = static_cast<int>(centre.y) - half; y <= static_cast<int>(centre.y) + half; ++y) {
        for (int x = static_cast<int>(centre.x) - half; x <= static_cast<int>(centre.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= size.x || y >= size.y) continue;
            if (pred(engine::render_test::pixel_rgb(px, size, {x, y}))) ++n;
        }
    }
    return n;
}

void MapCreator::draw_and_check(const Size& s) {
    const glm::ivec2 size(s.w, s.h);
    std::string error;
    auto gl = engine::GraphicsContext::open_offscreen(s.w, s.h, engine::GraphicsApi::gl33_core, &error);
    if (!gl) GTEST_SKIP() << "no GL here: " << error;
    engine::Renderer renderer;
    ASSERT_TRUE(renderer.initialize(gl->is_gles(), &error)) << error;
    renderer.settings.data_root = QV_SOURCE_DIR;
    engine::OverlayRenderer overlay;
    ASSERT_TRUE(overlay.init(gl->is_gles(), &error)) << error;
    auto metrics = FreeTypeTextMetrics::load_default(&error);
    ASSERT_NE(metrics, nullptr) << error;

    {
        EditorDriver d;
        d.view = glm::vec2(size);
        d.metrics = metrics.get();
        d.open();
        qv::MapCreator* e = d.editor;
        ASSERT_NE(e, nullptr);
        // A few prefabs placed near the middle; the last one stays selected.
        e->toggle_place_mode();
        for (const auto& [prefab, at] : std::vector<std::pair<std::string, glm::vec3>>{
                 {"defense_tower", {-1.5f, 0.0f, 3.0f}}, {"crate_prop", {1.0f, 0.0f, 4.5f}},
                 {"rock_cluster_b", {3.0f, 0.0f, 6.0f}}, {"barrel_prop", {0.0f, 0.0f, 6.5f}}}) {
            e->pick_prefab(prefab);
            d.point_at(at);
            d.click();
        }
        d.key(engine::Key::escape);
        d.key(engine::Key::q);
        d.key(engine::Key::q);
        d.frame();
        ASSERT_EQ(e->selected_id, "barrel_prop_002");
        ASSERT_TRUE(e->selection_ring()->visible());

        renderer.render(d.tree, size);
        engine::GlyphAtlas atlas(1024, 1024);
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0.0f, 0.0f, static_cast<float>(s.w), static_cast<float>(s.h)});
        e->draw_overlay(list);
        overlay.render(list, size);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The em dash, the bullets and the degree sign are all in the fonts.
        EXPECT_EQ(list.missing_glyph_count(), 0u);
        std::vector<std::uint8_t> px;
        ASSERT_TRUE(engine::Renderer::read_pixels(size, px));
        engine::render_test::save_picture(s.picture, s.w, s.h, px, "QV_WRITE_MAP_EDITOR_DOCS");

        // The lit grass ground in the lower right, away from the panel and the models.
        const glm::vec3 ground = engine::render_test::pixel_rgb(px, size, {s.w - 30, s.h - 20});
        EXPECT_GT(ground.g, ground.r) << ground.r << " " << ground.g << " " << ground.b;
        EXPECT_GT(ground.g, ground.b);
        // The orange ring around the selected barrel.
        const glm::vec2 ring = d.screen_of(e->selection_ring()->position() + glm::vec3(0.0f, 0.0f, 0.87f));
        const int orange = count_in(px, size, ring, 6, [](const glm::vec3& c) {
            return c.r > 0.6f && c.g > 0.25f && c.g < 0.85f && c.b < 0.3f;
        });
        EXPECT_GT(orange, 3) << ring.x << " " << ring.y;
        // Light text in the status line and the selection label.
        const auto bright = [](const glm::vec3& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.7f; };
        const Control* status = e->ui_root().root().find("StatusLabel");
        EXPECT_EQ(status->rect().y, 500.0f);
        EXPECT_GT(count_in(px, size, {status->rect().x + 60.0f, status->rect().y + 8.0f}, 8, bright), 5);
        const Control* selection = e->ui_root().root().find("SelectionLabel");
        EXPECT_GT(count_in(px, size, {selection->rect().x + 40.0f, selection->rect().y + 8.0f}, 8, bright), 5);
        // Nothing on screen overlaps: the panel ends above the status line, the bar fits the width.
        const Control* panel = e->ui_root().root().find("LibraryPanel");
        EXPECT_LE(panel->rect().bottom(), status->rect().y);
        EXPECT_LE(e->ui_root().root().find("TopBar")->rect().right(), static_cast<float>(s.w));
        EXPECT_EQ(panel->rect().x, 10.0f);
        EXPECT_EQ(panel->rect().y, 60.0f);
    }
    overlay.shutdown();
    renderer.release();
}

TEST_F(MapCreator, DesktopPictureShowsTheMapTheSelectionAndTheOverlay) {
    draw_and_check({"map_editor_desktop.png", 1280, 720});
}

TEST_F(MapCreator, PhonePictureShowsTheMapTheSelectionAndTheOverlay) {
    draw_and_check({"map_editor_phone.png", 960, 540});
}

}  // namespace
}  // namespace qv
