#pragma once
// What the drawing tests share: an offscreen context of either kind with an
// initialised renderer, pixel reads, and the folder for their pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/resource/mesh.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine::render_test {

// Beside the test program, so pictures stay in the build tree.
inline std::string artifact_path(const std::string& name) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::current_path() : exe.parent_path();
    return (dir / name).string();
}

// Saves an RGBA picture of `width` x `height` beside the test program and,
// when the environment variable `docs_switch` is "1", over the committed copy
// in docs/`docs_folder`/ of the checkout as well.
inline void save_picture(const std::string& name, int width, int height, const std::vector<std::uint8_t>& px,
                         const char* docs_switch = nullptr, const char* docs_folder = "screenshots") {
    EXPECT_TRUE(Renderer::save_png(artifact_path(name), width, height, px)) << name;
    const char* docs = docs_switch != nullptr ? std::getenv(docs_switch) : nullptr;
    if (docs == nullptr || std::string(docs) != "1") return;
    const std::filesystem::path out = std::filesystem::path(QV_SOURCE_DIR) / "docs" / docs_folder;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    EXPECT_TRUE(Renderer::save_png((out / name).string(), width, height, px)) << name;
}

inline std::string packaged(const std::string& path) { return (std::filesystem::path(QV_SOURCE_DIR) / path).string(); }

// RGBA rows from the top, as Renderer::read_pixels gives them.
inline glm::vec3 pixel_rgb(const std::vector<std::uint8_t>& px, const glm::ivec2& size, glm::ivec2 p) {
    p = glm::clamp(p, glm::ivec2(0), size - 1);
    const std::size_t i = (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(p.x)) * 4;
    return glm::vec3(px[i], px[i + 1], px[i + 2]) / 255.0f;
}

// A box `width` wide and twice `half_height` tall standing on its
// skeleton's origin, in two stacked halves: the lower follows bone 0, the
// upper bone 1.
inline std::shared_ptr<Mesh> two_bone_box(float width, float half_height) {
    SurfaceArrays a;
    for (int half = 0; half < 2; ++half) {
        SurfaceArrays h = PrimitiveMesh::box_arrays(glm::vec3(width, half_height, width));
        const auto first = static_cast<std::uint32_t>(a.positions.size());
        for (std::size_t i = 0; i < h.positions.size(); ++i) {
            a.positions.push_back(h.positions[i] +
                                  glm::vec3(0.0f, 0.5f * half_height + half_height * static_cast<float>(half), 0.0f));
            a.normals.push_back(h.normals[i]);
            a.bones.emplace_back(half, 0, 0, 0);
            a.weights.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        }
        for (std::uint32_t idx : h.indices) a.indices.push_back(first + idx);
    }
    auto mesh = std::make_shared<Mesh>();
    EXPECT_EQ(mesh->add_surface(std::move(a)), 0);
    return mesh;
}

// What the drawing tests' scenes start with: a current camera looking from
// `eye` at the origin, and a plain sky with some ambient light.
struct CameraAndSky {
    Camera3D* camera = nullptr;
    WorldEnvironment* sky = nullptr;
};
inline CameraAndSky add_camera_and_sky(SceneTree& tree, const glm::vec3& eye) {
    CameraAndSky made;
    made.camera = tree.create<Camera3D>("Camera");
    tree.root()->add_child(made.camera);
    made.camera->look_at_from_position(eye, glm::vec3(0.0f));
    made.camera->make_current();
    made.sky = tree.create<WorldEnvironment>();
    made.sky->environment.background_color = glm::vec3(0.2f, 0.25f, 0.4f);
    made.sky->environment.ambient_light_energy = 0.4f;
    tree.root()->add_child(made.sky);
    return made;
}

inline const char* api_name(GraphicsApi api) { return api == GraphicsApi::gles30 ? "gles30" : "gl33"; }

// Names the two instantiations "Gl33Core" and "Gles30".
inline std::string api_test_name(const ::testing::TestParamInfo<GraphicsApi>& param_info) {
    return param_info.param == GraphicsApi::gles30 ? "Gles30" : "Gl33Core";
}

// A test drawn in both contexts (GL 3.3 core and GLES 3.0); skipped where
// the machine has no GL.
class RenderFixture : public ::testing::TestWithParam<GraphicsApi> {
protected:
    explicit RenderFixture(glm::ivec2 size) : size(size) {}

    void SetUp() override {
        std::string error;
        ctx = GraphicsContext::open_offscreen(size.x, size.y, GetParam(), &error);
        if (!ctx) GTEST_SKIP() << "no GL here: " << error;
        if (ctx->drawable_size() != size) GTEST_SKIP() << "unexpected drawable size";
        renderer = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer->initialize(ctx->is_gles(), &error)) << error;
    }
    void TearDown() override {
        renderer.reset();
        ctx.reset();
    }
    std::string api_name() const { return render_test::api_name(GetParam()); }

    std::vector<std::uint8_t> draw(const SceneTree& tree) {
        renderer->render(tree, size);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<std::uint8_t> px;
        EXPECT_TRUE(Renderer::read_pixels(size, px));
        return px;
    }
    glm::vec3 at(const std::vector<std::uint8_t>& px, glm::ivec2 p) const { return pixel_rgb(px, size, p); }
    // Draws the tree with the fixture's renderer, which has drawn frames
    // before, and with a fresh one of the same settings (`before` runs ahead
    // of each, as other code drawing between frames would): the same calls
    // and the same picture.
    void expect_the_frame_of_a_fresh_renderer(const SceneTree& tree, void (*before)() = nullptr) {
        if (before != nullptr) before();
        renderer->render(tree, size);
        std::vector<std::uint8_t> seen;
        ASSERT_TRUE(Renderer::read_pixels(size, seen));
        Renderer fresh;
        std::string error;
        ASSERT_TRUE(fresh.initialize(ctx->is_gles(), &error)) << error;
        fresh.settings = renderer->settings;
        if (before != nullptr) before();
        fresh.render(tree, size);
        std::vector<std::uint8_t> want;
        ASSERT_TRUE(Renderer::read_pixels(size, want));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(renderer->stats().draw_calls, fresh.stats().draw_calls);
        EXPECT_EQ(renderer->stats().shadow_draw_calls, fresh.stats().shadow_draw_calls);
        EXPECT_EQ(renderer->stats().material_binds, fresh.stats().material_binds);
        EXPECT_TRUE(seen == want) << "the picture differs";
    }
    bool save(const std::string& name, const std::vector<std::uint8_t>& px) const {
        return Renderer::save_png(artifact_path(name + "_" + api_name() + ".png"), size.x, size.y, px);
    }

    glm::ivec2 size;
    std::unique_ptr<GraphicsContext> ctx;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace qv::engine::render_test
