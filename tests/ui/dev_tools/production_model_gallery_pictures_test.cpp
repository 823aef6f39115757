// The model gallery drawn on an offscreen GL context: the preview world
// rendered into its off-screen viewport and shown in the preview area under
// the controls, on a desktop window and a phone. Each picture checks sample
// pixels and is saved beside the test program; with QV_WRITE_UI_DOCS=1 it
// also replaces the committed picture under docs/screenshots/.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/overlay/glyph_atlas.hpp"
#include "engine/render/renderer.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/ui/kit/offscreen_ui.hpp"
#include "ui/dev_tools/production_model_gallery.hpp"

namespace qv {
namespace {

class ProductionModelGalleryPictures : public test::OffscreenUiTest {
protected:
    void open_gallery(int w, int h) {
        open(w, h);
        if (ctx == nullptr || metrics == nullptr) return;
        std::string error;
        ASSERT_TRUE(scene_renderer.initialize(ctx->is_gles(), &error)) << error;
        scene_renderer.settings.data_root = QV_SOURCE_DIR;
        tree.register_scene(std::string(ProductionModelGallery::SCENE_NAME), [this, w, h](engine::SceneTree& t) {
            ProductionModelGallery::Services s;
            s.viewport_size = [w, h] { return glm::vec2(static_cast<float>(w), static_cast<float>(h)); };
            s.text_metrics = metrics.get();
            s.user_dir = "/nonexistent";
            gallery = t.create<ProductionModelGallery>(s);
            return gallery;
        });
        tree.change_scene(ProductionModelGallery::SCENE_NAME);
        tree.end_frame();
        ASSERT_NE(gallery, nullptr);
    }
    void TearDown() override {
        if (ctx) {
            if (tree.current_scene() != nullptr) tree.free_node(tree.current_scene());
            scene_renderer.release();
        }
        OffscreenUiTest::TearDown();
    }
    std::vector<std::uint8_t> draw(const std::string& name) {
        for (int i = 0; i < 3; ++i) tree.process_frame(0.1);
        EXPECT_TRUE(gallery->render_preview(scene_renderer));
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        gallery->draw_overlay(list);
        present(list);
        std::vector<std::uint8_t> rgba;
        EXPECT_TRUE(engine::Renderer::read_pixels(size, rgba));
        engine::render_test::save_picture(name, size.x, size.y, rgba, "QV_WRITE_UI_DOCS", "screenshots");
        return rgba;
    }
    // The share of the preview area's pixels that differ from its top-left corner.
    double preview_coverage(const std::vector<std::uint8_t>& rgba) const {
        const engine::OverlayRect r = gallery->preview_area()->rect();
        auto px = [&](int x, int y) {
            const std::size_t i = static_cast<std::size_t>((y * size.x + x) * 4);
            return glm::ivec3(rgba[i], rgba[i + 1], rgba[i + 2]);
        };
        const glm::ivec3 bg = px(static_cast<int>(r.x) + 4, static_cast<int>(r.y) + 4);
        long differ = 0, total = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); y += 3) {
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); x += 3) {
                const glm::ivec3 d = glm::abs(px(x, y) - bg);
                if (d.r + d.g + d.b > 30) ++differ;
                ++total;
            }
        }
        return total > 0 ? static_cast<double>(differ) / static_cast<double>(total) : 0.0;
    }

    engine::Renderer scene_renderer;
    engine::SceneTree tree;
    engine::GlyphAtlas atlas{2048, 2048};
    ProductionModelGallery* gallery = nullptr;
};

TEST_F(ProductionModelGalleryPictures, DesktopDwarfAtMaxGear) {
    open_gallery(1280, 720);
    if (IsSkipped() || HasFatalFailure()) return;
    gallery->_apply_preset(true);
    const auto rgba = draw("model_gallery_desktop.png");
    ASSERT_TRUE(gallery->preview_texture() != nullptr);
    EXPECT_EQ(gallery->preview_texture()->width(), 900);
    // The body, its gear and the floor disc fill a good part of the preview.
    const double coverage = preview_coverage(rgba);
    EXPECT_GT(coverage, 0.05) << coverage;
    EXPECT_LT(coverage, 0.9) << coverage;
}

TEST_F(ProductionModelGalleryPictures, Phone) {
    open_gallery(960, 540);
    if (IsSkipped() || HasFatalFailure()) return;
    const auto rgba = draw("model_gallery_phone.png");
    EXPECT_GT(preview_coverage(rgba), 0.03);
}

}  // namespace
}  // namespace qv
