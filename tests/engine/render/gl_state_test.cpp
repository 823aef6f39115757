// The renderer leaves out the GL state calls that would set what the GL
// already holds: a frame drawn after frames that changed materials,
// textures, passes and the GL state between them is the frame of a fresh
// renderer, and no frame makes a state call that sets what is already set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/skeleton3d.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/resource/texture2d.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

// Side in pixels of the square target that the fixture below is built with.
constexpr int SIZE = 128;

// Squares of two colours, `cells` a side over 16 pixels.
std::shared_ptr<Texture2D> squares(int cells, glm::u8vec4 a, glm::u8vec4 b) {
    // Filled row by row, four bytes a pixel: 16 * 16 * 4 = 1024 in all.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Multiplies before dividing, so that the integer division yields the cell number.
            // With 4 cells, x = 5 gives 20 / 16 = 1 and y = 0 gives 0; the sum is odd, so the
            // pixel takes `b`.
            const glm::u8vec4 c = ((x * cells / 16) + (y * cells / 16)) % 2 == 0 ? a : b;
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return Texture2D::from_rgba(16, 16, std::move(rgba));
}

// Makes a new material on each call but shares the texture passed in, so two looks can sample one
// texture with different filters. A null texture gives an untextured look.
std::shared_ptr<StandardMaterial> look(const std::shared_ptr<Texture2D>& texture, TextureFilter filter,
                                       const glm::vec4& color = glm::vec4(1.0f)) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo_texture = texture;
    m->texture_filter = filter;
    m->albedo_color = color;
    return m;
}

// One texture under two materials that sample it apart, a hole-cutting and
// a see-through look, a plain one, a textured ground, a skinned body, a
// label and a shadowing sun.
struct Battle {
    // The textures stand before the materials because members are initialized in declaration
    // order: `look` copies the pointer it is given, which must be filled by then.
    std::shared_ptr<Texture2D> stripes = squares(4, {230, 60, 40, 255}, {30, 40, 200, 255});
    // Two cells a side make squares of 8 pixels. The second colour has alpha 0, which gives the
    // scissored and the blended material something to leave out.
    std::shared_ptr<Texture2D> leaves = squares(2, {40, 200, 60, 255}, {0, 0, 0, 0});
    std::shared_ptr<StandardMaterial> sharp = look(stripes, TextureFilter::nearest);
    std::shared_ptr<StandardMaterial> smooth = look(stripes, TextureFilter::linear_mipmap_anisotropic);
    std::shared_ptr<StandardMaterial> holes = look(leaves, TextureFilter::linear);
    std::shared_ptr<StandardMaterial> glass = look(leaves, TextureFilter::linear_mipmap, {0.8f, 0.9f, 1.0f, 0.5f});
    std::shared_ptr<StandardMaterial> plain = look(nullptr, TextureFilter::linear_mipmap, {0.9f, 0.8f, 0.2f, 1.0f});
    std::shared_ptr<StandardMaterial> ground = look(stripes, TextureFilter::linear_mipmap, {0.6f, 0.6f, 0.6f, 1.0f});
    std::shared_ptr<Mesh> box = PrimitiveMesh::box(glm::vec3(0.8f));
    std::shared_ptr<Mesh> body = render_test::two_bone_box(0.5f, 0.7f);
    SceneTree tree;
    // Set by the constructor; the tests turn this node between frames to change the picture
    // without touching any material.
    Skeleton3D* skeleton = nullptr;

    Battle() {
        holes->transparency = Transparency::alpha_scissor;
        // The texture's alpha is 0 or 1, and linear filtering gives values between along the edges
        // of the squares, so the threshold decides where the cut runs.
        holes->alpha_scissor_threshold = 0.5f;
        glass->transparency = Transparency::alpha;
        ground->uv1_scale = glm::vec3(6.0f, 6.0f, 1.0f);
        smooth->uv1_scale = glm::vec3(2.0f, 1.0f, 1.0f);
        sharp->texture_repeat = false;
        Node3D* root = tree.root();
        Environment& sky = render_test::add_camera_and_sky(tree, glm::vec3(0.0f, 5.0f, 7.0f)).sky->environment;
        sky.fog_enabled = true;
        sky.fog_depth_begin = 4.0f;
        sky.fog_depth_end = 14.0f;
        auto* sun = tree.create<DirectionalLight3D>("Sun");
        sun->look_at_from_position(glm::vec3(0.0f), glm::vec3(1.0f, -1.0f, -0.5f), glm::vec3(0.0f, 1.0f, 0.0f));
        // The tests below expect shadow draw calls, so the shadow pass must stay on by default.
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 30.0f;
        root->add_child(sun);
        add(PrimitiveMesh::plane(glm::vec2(12.0f, 12.0f)), ground, glm::vec3(0.0f));
        // `sharp` and `smooth` come up twice with other looks between them, so drawing the row
        // means coming back to a material after leaving it.
        const std::shared_ptr<StandardMaterial> row[] = {sharp, smooth, holes, glass, plain, smooth, sharp};
        for (std::size_t i = 0; i < std::size(row); ++i) {
            // Spreads seven boxes evenly about x = 0, from -3.3 for i = 0 to 3.3 for i = 6; odd
            // ones stand 1.2 further along -z. The height 0.4 is half the box side.
            add(box, row[i], glm::vec3(static_cast<float>(i) * 1.1f - 3.3f, 0.4f, static_cast<float>(i % 2) * -1.2f));
        }
        skeleton = tree.create<Skeleton3D>("Skeleton");
        root->add_child(skeleton);
        skeleton->set_position(glm::vec3(0.5f, 0.0f, 1.5f));
        // The second argument is the parent's index, -1 for none. "root" has to be added first to
        // be bone 0, the parent that "arm" names.
        skeleton->add_bone("root", -1, Transform3D{});
        skeleton->add_bone("arm", 0, Transform3D::from_trs({0, 0.7f, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        // Copies the arm's pose and changes only its rotation, so the offset of 0.7 from the
        // bone's parent stays.
        BonePose bent = skeleton->bone_pose(1);
        bent.rotation = glm::angleAxis(glm::radians(35.0f), glm::vec3(0, 0, 1));
        skeleton->set_bone_pose(1, bent);
        auto* skin = tree.create<MeshInstance3D>("Skin");
        skin->set_mesh(body);
        // The same material as on two of the boxes, so one look is drawn both skinned and
        // unskinned.
        skin->set_material_override(smooth);
        skeleton->add_child(skin);
        skin->skeleton = skeleton->handle();
        // The only label in the scene; the state call test checks that exactly one is counted.
        auto* label = tree.create<Label3D>("Label", "HP");
        label->font_size = 24;
        label->pixel_size = 0.03f;
        label->set_position(glm::vec3(0.5f, 2.0f, 1.5f));
        root->add_child(label);
    }

    // Puts a mesh instance under the root with `m` as its override, so boxes sharing one mesh can
    // each have their own look.
    MeshInstance3D* add(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<StandardMaterial>& m,
                        const glm::vec3& at) {
        auto* node = tree.create<MeshInstance3D>("Mesh");
        node->set_mesh(mesh);
        node->set_material_override(m);
        node->set_position(at);
        tree.root()->add_child(node);
        return node;
    }
};

// Runs each test on both contexts listed at the end of the file. The renderer, the context and the
// picture size come from the fixture base.
class RendererState : public render_test::RenderFixture {
protected:
    RendererState() : RenderFixture(glm::ivec2(SIZE, SIZE)) {}

    // What other code drawing between frames may leave behind.
    static void scramble() {
        static GLuint foreign = 0;
        if (foreign == 0) {
            glGenTextures(1, &foreign);
            glBindTexture(GL_TEXTURE_2D, foreign);
            // A colour no material here uses, so a unit the renderer wrongly takes as still bound
            // shows up in the picture.
            const std::uint8_t grey[4] = {90, 90, 90, 255};
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
        }
        for (GLenum unit = 0; unit < 8; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, foreign);
        }
        // Leaves a unit other than the first active: a bind made without choosing its unit first
        // would land on unit 5.
        glActiveTexture(GL_TEXTURE5);
        glUseProgram(0);
        glEnable(GL_CULL_FACE);
        // With front faces culled, a renderer that takes the cull state as its own would lose the
        // surfaces turned to the camera.
        glCullFace(GL_FRONT);
        glDisable(GL_DEPTH_TEST);
        // The mask holds for depth clears too: unless writes are turned on again before the clear,
        // the old depth stays.
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_ALWAYS);
        glEnable(GL_BLEND);
        // Adds source to destination, so any surface drawn with this left on comes out too bright.
        glBlendFunc(GL_ONE, GL_ONE);
        // A viewport far smaller than the target squeezes into a corner whatever is drawn before
        // the renderer sets its own.
        glViewport(0, 0, 7, 5);
    }
};

// Runs one renderer through a chain of changes and compares every frame with a fresh renderer's.
// The changes pile up: each step starts from the scene and settings the one before left, until the
// last resets the settings.
TEST_P(RendererState, AFrameAfterOthersChangedIsTheFrameOfAFreshRenderer) {
    Battle battle;
    const RenderSettings plain = renderer->settings;
    const struct {
        const char* what;
        void (*change)(Battle& b, RenderSettings& s);
        bool scrambled;
    } frames[] = {
        {"as made", [](Battle&, RenderSettings&) {}, false},
        {"the same again", [](Battle&, RenderSettings&) {}, false},
        {"the shared texture sampled the other way round",
         [](Battle& b, RenderSettings&) {
             // Both materials share one texture, so filter and wrap kept per texture must change
             // between draws of the same frame, and now in the opposite sense from the frames
             // before.
             b.sharp->texture_filter = TextureFilter::linear_mipmap_anisotropic;
             b.sharp->texture_repeat = true;
             b.smooth->texture_filter = TextureFilter::nearest;
             b.smooth->texture_repeat = false;
         },
         false},
        {"textures traded",
         [](Battle& b, RenderSettings&) {
             // `holes` gets an opaque texture and `plain`, until now untextured, gets one, so a
             // look changes what it needs bound while its material object stays the same.
             b.smooth->albedo_texture = b.leaves;
             b.holes->albedo_texture = b.stripes;
             b.plain->albedo_texture = b.stripes;
         },
         false},
        {"no shadows", [](Battle&, RenderSettings& s) { s.shadows_enabled = false; }, false},
        {"shadows again, at half scale",
         [](Battle&, RenderSettings& s) {
             // The half scale stays on through the multisampled and later steps, up to the reset.
             s.shadows_enabled = true;
             s.render_scale = 0.5f;
         },
         false},
        {"multisampled", [](Battle&, RenderSettings& s) { s.msaa_samples = 4; }, false},
        {"one draw per surface, less anisotropy",
         [](Battle&, RenderSettings& s) {
             s.instancing = false;
             s.max_anisotropy = 2.0f;
         },
         false},
        {"the GL left as other code leaves it", [](Battle&, RenderSettings&) {}, true},
        {"all back, the GL scrambled",
         [](Battle& b, RenderSettings& s) {
             // Resets every setting, ending half scale, multisampling and single draws at once. Of
             // the materials, only the lines below are put back: the wrap modes, and the textures
             // of `holes` and `plain`, stay as changed.
             s = RenderSettings{};
             b.sharp->texture_filter = TextureFilter::nearest;
             b.smooth->albedo_texture = b.stripes;
             b.smooth->texture_filter = TextureFilter::linear_mipmap_anisotropic;
         },
         true},
    };
    renderer->settings = plain;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        f.change(battle, renderer->settings);
        // The reset in the last step also clears the data path the fixture had set, so it is put
        // back after every change, before anything is drawn.
        renderer->settings.data_root = plain.data_root;
        // Turns further by 0.2 radians each frame, 2.0 after all ten, so even "the same again" has
        // a new pose to draw.
        battle.skeleton->rotate(glm::vec3(0.0f, 1.0f, 0.0f), 0.2f);
        expect_the_frame_of_a_fresh_renderer(battle.tree, f.scrambled ? &scramble : nullptr);
    }
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(Renderer::read_pixels(size, px));
    save("renderer_state_after_frames", px);
}

// Watches the GL's state calls over libepoxy's entry points and counts the
// ones that set what the GL holds already: a switch, function, viewport,
// program, active unit or unit's texture set again in the same frame (a
// renderer takes none of them over from before its frame), and a uniform
// or texture parameter set to the value its program or texture has, in
// any frame (a uniform the program lacks counts too).
class StateCallWatch {
public:
    // The observers use `watch()` without checking it, so it is set before the hooks go in and
    // cleared only after they are out. One watch at a time: a second would save the hook itself as
    // the real entry point and call itself without end.
    StateCallWatch() {
        watch() = this;
        Hooks::install();
    }
    ~StateCallWatch() {
        Hooks::remove();
        watch() = nullptr;
    }
    StateCallWatch(const StateCallWatch&) = delete;
    StateCallWatch& operator=(const StateCallWatch&) = delete;

    // A new number makes all context state of earlier frames count as old, with no need to clear
    // `_held`.
    void start_frame() { ++_frame; }
    // Counts every watched call, redundant or not, so a test can tell a frame without repeats from
    // a watch that sees nothing.
    int calls = 0;
    // The redundant calls, each named.
    std::vector<std::string> redundant;

private:
    template <class P>
    using Fn = std::remove_reference_t<P>;
    // libepoxy's GL names are macros for global function pointers, so replacing a pointer catches
    // the renderer's calls too. Each slot makes its own instance of this template, with its own
    // `real` and `call`.
    template <auto* Slot, auto Observe, class F>
    struct Hook;
    // Takes the return and argument types from the pointer's type, so `call` matches the slot's
    // signature exactly.
    template <auto* Slot, auto Observe, class R, class... A>
    struct Hook<Slot, Observe, R(EPOXY_CALLSPEC*)(A...)> {
        static inline R(EPOXY_CALLSPEC* real)(A...) = nullptr;
        static R EPOXY_CALLSPEC call(A... args) {
            Observe(args...);
            // Its destructor runs after the real call, even for functions returning void, where no
            // result could be held to run code afterwards.
            struct Retake {
                // A first call through epoxy's resolver put the real entry
                // point in the slot: keep it and take the slot back.
                ~Retake() {
                    if (*Slot != &call) {
                        // Saved before the slot is overwritten, or the resolved entry point would
                        // be lost.
                        real = *Slot;
                        *Slot = &call;
                    }
                }
            } retake;
            return real(args...);
        }
        static void install() {
            real = *Slot;
            *Slot = &call;
        }
        // Puts back the resolved entry point if the resolver ran in the meantime, otherwise what
        // was there at the start.
        static void remove() { *Slot = real; }
    };

    // The hooks are plain functions that GL callers reach through a pointer and carry no object,
    // so they find the watch here.
    static StateCallWatch*& watch() {
        static StateCallWatch* w = nullptr;
        return w;
    }
    // A state of the context (`frame_bound`: redundant only when set in
    // the same frame) or of an object, and the bytes it was set to.
    void set(const std::string& key, const void* data, std::size_t bytes, bool frame_bound) {
        ++calls;
        const std::string value(static_cast<const char*>(data), bytes);
        auto it = _held.find(key);
        // Say the depth func is set to the same value in frames 1 and 2, then once more in frame
        // 2: the first call of frame 2 passes, since the held entry is from frame 1, and the
        // second is redundant. A uniform would already be redundant at the first.
        if (it != _held.end() && it->second.second == value && (!frame_bound || it->second.first == _frame)) {
            redundant.push_back(key);
        }
        // Stored even when nothing changed, so the entry carries the latest frame.
        _held[key] = {_frame, value};
    }
    template <class... V>
    void state(const std::string& key, V... values) {
        const std::tuple<V...> v{values...};
        std::string bytes;
        // Appends value by value rather than copying the tuple whole, whose padding bytes could
        // differ between equal states.
        std::apply([&](auto... x) { (bytes.append(reinterpret_cast<const char*>(&x), sizeof x), ...); }, v);
        set(key, bytes.data(), bytes.size(), true);
    }
    // Keyed by program and location and not bound to a frame, as a program keeps its uniform
    // values while others are in use.
    void uniform(GLint loc, const void* data, std::size_t bytes) {
        // GL silently ignores location -1, so such a call can never set anything.
        if (loc < 0) {
            ++calls;
            redundant.push_back("uniform of no location in program " + std::to_string(_program));
            return;
        }
        set("uniform " + std::to_string(_program) + ":" + std::to_string(loc), data, bytes, false);
    }
    // Parameters belong to the texture, not the unit, so the key names the texture last seen bound
    // to the active unit. A unit with no bind seen yet reads as texture 0.
    void tex_parameter(GLenum name, const void* data, std::size_t bytes) {
        set("texture " + std::to_string(_bound[_unit]) + " parameter " + std::to_string(name), data, bytes, false);
    }

    // Enable and disable share one key with true or false as its value, so switching on and then
    // off is a change, and on twice a repeat.
    static void on_enable(GLenum cap) { watch()->state("switch " + std::to_string(cap), true); }
    static void on_disable(GLenum cap) { watch()->state("switch " + std::to_string(cap), false); }
    static void on_cull_face(GLenum face) { watch()->state("cull face", face); }
    static void on_depth_mask(GLboolean on) { watch()->state("depth mask", on); }
    static void on_depth_func(GLenum func) { watch()->state("depth func", func); }
    // Written out as the four factors of the separate call, so setting the same blend through
    // either function is recognized.
    static void on_blend(GLenum src, GLenum dst) { watch()->state("blend", src, dst, src, dst); }
    static void on_blend_separate(GLenum a, GLenum b, GLenum c, GLenum d) { watch()->state("blend", a, b, c, d); }
    static void on_viewport(GLint x, GLint y, GLsizei w, GLsizei h) { watch()->state("viewport", x, y, w, h); }
    // Remembers the program because the uniform calls that follow name only a location.
    static void on_use_program(GLuint program) {
        watch()->state("program", program);
        watch()->_program = program;
    }
    // `unit` is the GL_TEXTURE0-based enum, and `_unit` keeps it in that form as the key into
    // `_bound`.
    static void on_active_texture(GLenum unit) {
        watch()->state("active unit", unit);
        watch()->_unit = unit;
    }
    static void on_bind_texture(GLenum, GLuint texture) {
        StateCallWatch& w = *watch();
        w.state("unit " + std::to_string(w._unit) + " texture", texture);
        w._bound[w._unit] = texture;
    }
    static void on_tex_parameteri(GLenum, GLenum name, GLint value) {
        watch()->tex_parameter(name, &value, sizeof value);
    }
    static void on_tex_parameterf(GLenum, GLenum name, GLfloat value) {
        watch()->tex_parameter(name, &value, sizeof value);
    }
    static void on_uniform1i(GLint loc, GLint x) { watch()->uniform(loc, &x, sizeof x); }
    static void on_uniform1f(GLint loc, GLfloat x) { watch()->uniform(loc, &x, sizeof x); }
    // Packs the scalars into an array so the bytes match those of the vector call: (1, 2) here and
    // one pair {1, 2} through glUniform2fv compare equal.
    static void on_uniform2f(GLint loc, GLfloat x, GLfloat y) {
        const GLfloat v[] = {x, y};
        watch()->uniform(loc, v, sizeof v);
    }
    static void on_uniform3f(GLint loc, GLfloat x, GLfloat y, GLfloat z) {
        const GLfloat v[] = {x, y, z};
        watch()->uniform(loc, v, sizeof v);
    }
    static void on_uniform4f(GLint loc, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
        const GLfloat v[] = {x, y, z, w};
        watch()->uniform(loc, v, sizeof v);
    }
    // N floats for each of `count` elements: two vec3s make 4 * 3 * 2 = 24 bytes. The whole array
    // is held under its first location.
    template <int N>
    static void on_uniform_v(GLint loc, GLsizei count, const GLfloat* v) {
        watch()->uniform(loc, v, sizeof(GLfloat) * N * static_cast<std::size_t>(count));
    }
    static void on_uniform_matrix(GLint loc, GLsizei count, GLboolean, const GLfloat* v) {
        watch()->uniform(loc, v, sizeof(GLfloat) * 16 * static_cast<std::size_t>(count));
    }

    // Expands to one install or remove per hook, so a newly watched function needs only an
    // observer and an entry in the list below.
    template <class... H>
    struct HookList {
        static void install() { (H::install(), ...); }
        static void remove() { (H::remove(), ...); }
    };
    using Hooks = HookList<Hook<&epoxy_glEnable, &on_enable, Fn<decltype(epoxy_glEnable)>>,
                                 Hook<&epoxy_glDisable, &on_disable, Fn<decltype(epoxy_glDisable)>>,
                                 Hook<&epoxy_glCullFace, &on_cull_face, Fn<decltype(epoxy_glCullFace)>>,
                                 Hook<&epoxy_glDepthMask, &on_depth_mask, Fn<decltype(epoxy_glDepthMask)>>,
                                 Hook<&epoxy_glDepthFunc, &on_depth_func, Fn<decltype(epoxy_glDepthFunc)>>,
                                 Hook<&epoxy_glBlendFunc, &on_blend, Fn<decltype(epoxy_glBlendFunc)>>,
                                 Hook<&epoxy_glBlendFuncSeparate, &on_blend_separate, Fn<decltype(epoxy_glBlendFuncSeparate)>>,
                                 Hook<&epoxy_glViewport, &on_viewport, Fn<decltype(epoxy_glViewport)>>,
                                 Hook<&epoxy_glUseProgram, &on_use_program, Fn<decltype(epoxy_glUseProgram)>>,
                                 Hook<&epoxy_glActiveTexture, &on_active_texture, Fn<decltype(epoxy_glActiveTexture)>>,
                                 Hook<&epoxy_glBindTexture, &on_bind_texture, Fn<decltype(epoxy_glBindTexture)>>,
                                 Hook<&epoxy_glTexParameteri, &on_tex_parameteri, Fn<decltype(epoxy_glTexParameteri)>>,
                                 Hook<&epoxy_glTexParameterf, &on_tex_parameterf, Fn<decltype(epoxy_glTexParameterf)>>,
                                 Hook<&epoxy_glUniform1i, &on_uniform1i, Fn<decltype(epoxy_glUniform1i)>>,
                                 Hook<&epoxy_glUniform1f, &on_uniform1f, Fn<decltype(epoxy_glUniform1f)>>,
                                 Hook<&epoxy_glUniform2f, &on_uniform2f, Fn<decltype(epoxy_glUniform2f)>>,
                                 Hook<&epoxy_glUniform3f, &on_uniform3f, Fn<decltype(epoxy_glUniform3f)>>,
                                 Hook<&epoxy_glUniform4f, &on_uniform4f, Fn<decltype(epoxy_glUniform4f)>>,
                                 Hook<&epoxy_glUniform1fv, &on_uniform_v<1>, Fn<decltype(epoxy_glUniform1fv)>>,
                                 Hook<&epoxy_glUniform2fv, &on_uniform_v<2>, Fn<decltype(epoxy_glUniform2fv)>>,
                                 Hook<&epoxy_glUniform3fv, &on_uniform_v<3>, Fn<decltype(epoxy_glUniform3fv)>>,
                                 Hook<&epoxy_glUniform4fv, &on_uniform_v<4>, Fn<decltype(epoxy_glUniform4fv)>>,
                                 Hook<&epoxy_glUniformMatrix4fv, &on_uniform_matrix, Fn<decltype(epoxy_glUniformMatrix4fv)>>>;

    std::uint64_t _frame = 0;
    // From the state's name to the frame it was last set in and the bytes it was set to.
    std::map<std::string, std::pair<std::uint64_t, std::string>> _held;
    GLuint _program = 0;
    // Starts at the unit that is active in a new context.
    GLenum _unit = GL_TEXTURE0;
    std::map<GLenum, GLuint> _bound;
};

TEST_P(RendererState, NoFrameSetsAStateTheGlHolds) {
    Battle b;
    // Drawn once before watching, so that every entry point is resolved.
    renderer->render(b.tree, size);
    // Made before `fresh`, so the uniforms set while that renderer initializes are already held
    // when its first frame begins. Any repeat during initialization is reported with that first
    // frame.
    StateCallWatch watch;
    const struct {
        const char* what;
        // Picks the renderer: the new one for its first frame, then the fixture's for two. The
        // change of renderer is why context state is judged only within a frame.
        bool fresh;
    } frames[] = {{"the first frame of a fresh renderer", true}, {"the next", false}, {"the next again", false}};
    Renderer fresh;
    std::string error;
    ASSERT_TRUE(fresh.initialize(ctx->is_gles(), &error)) << error;
    fresh.settings = renderer->settings;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        b.skeleton->rotate(glm::vec3(0.0f, 1.0f, 0.0f), 0.2f);
        watch.start_frame();
        // Compared after the frame, so that the test can't pass merely because the hooks caught
        // nothing.
        const int before = watch.calls;
        (f.fresh ? fresh : *renderer).render(b.tree, size);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_GT(watch.calls, before) << "the watch sees the calls";
        for (const std::string& call : watch.redundant) ADD_FAILURE() << "set again: " << call;
        watch.redundant.clear();
        // Proves that the shadow and label passes really drew, so the switches between passes were
        // among the calls watched.
        EXPECT_GT((f.fresh ? fresh : *renderer).stats().shadow_draw_calls, 0);
        EXPECT_EQ((f.fresh ? fresh : *renderer).stats().labels, 1);
    }
}

// The shadow splits' instances are written into the mapped buffer; where
// the GL maps none (WebGL) or loses the store while mapped, they are
// uploaded from a copy: the same frame.
struct MappingRefused {
    enum class Way { none, unmapped_lost };
    static inline Way way = Way::none;
    static inline PFNGLMAPBUFFERRANGEPROC real_map = nullptr;
    static inline PFNGLUNMAPBUFFERPROC real_unmap = nullptr;
    static inline int refused = 0;
    // Counts the call in both modes; with `none` it returns null without asking GL, otherwise it
    // gives a real mapping that the renderer can write to.
    static void* EPOXY_CALLSPEC map(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
        ++refused;
        return way == Way::none ? nullptr : real_map(target, offset, length, access);
    }
    // Really unmaps, so the buffer can be used again, but returns GL_FALSE, GL's sign that the
    // contents were lost while mapped.
    static GLboolean EPOXY_CALLSPEC unmap(GLenum target) {
        real_unmap(target);
        return GL_FALSE;
    }
    // Needs both entry points resolved beforehand: a resolver saved here would write the real
    // function into the slot on its first call and so drop the replacement.
    explicit MappingRefused(Way w) {
        way = w;
        refused = 0;
        real_map = epoxy_glMapBufferRange;
        real_unmap = epoxy_glUnmapBuffer;
        epoxy_glMapBufferRange = &map;
        epoxy_glUnmapBuffer = &unmap;
    }
    ~MappingRefused() {
        epoxy_glMapBufferRange = real_map;
        epoxy_glUnmapBuffer = real_unmap;
    }
    MappingRefused(const MappingRefused&) = delete;
    MappingRefused& operator=(const MappingRefused&) = delete;
};

TEST_P(RendererState, ShadowInstancesUploadedWithoutAMappingDrawTheSameFrame) {
    Battle b;
    // Sets the angle rather than adding to it, so turn(0) comes back to exactly the pose of the
    // reference picture.
    auto turn = [&b](float radians) { b.skeleton->set_rotation(glm::vec3(0.0f, radians, 0.0f)); };
    // Twice first, so that every entry point is resolved and the caches are warm.
    draw(b.tree);
    const std::vector<std::uint8_t> mapped = draw(b.tree);
    for (const auto way : {MappingRefused::Way::none, MappingRefused::Way::unmapped_lost}) {
        SCOPED_TRACE(way == MappingRefused::Way::none ? "no mapping" : "the store lost");
        // The buffers hold another frame's instances before.
        turn(1.0f);
        // Drawn with mapping in place and another pose, so a skipped fallback upload would leave
        // these instances in the buffer and change the shadows.
        draw(b.tree);
        turn(0.0f);
        std::vector<std::uint8_t> px;
        {
            // Lives only for this draw; leaving the block restores the entry points before the
            // next mode draws with mapping again.
            MappingRefused refusing(way);
            px = draw(b.tree);
            // Shows that the renderer did ask for a mapping, so the equal picture comes from the
            // fallback and not from a path that never maps.
            EXPECT_GT(MappingRefused::refused, 0);
        }
        EXPECT_GT(renderer->stats().shadow_draw_calls, 0);
        // Every byte must match. Comparing to a bool first keeps a failure from printing the pixel
        // data.
        EXPECT_TRUE(px == mapped) << "the picture differs";
    }
}

// Runs the three tests once on desktop GL and once on GLES, six cases in all.
INSTANTIATE_TEST_SUITE_P(Contexts, RendererState, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
