#pragma once
// Draws a SceneTree through a Camera3D into the current GL context (GL 3.3
// core or GLES 3.0, the same shaders). A frame: gather the visible mesh
// instances, lights, environment and labels; group repeated mesh + material
// pairs into instanced draws; render the shadow cascades of the first
// shadowed sun; draw opaque batches, then transparent surfaces and labels
// back to front (neighbours of one mesh and material in one call), at the
// render scale (with multisampling when asked), and upscale bilinearly into
// the target framebuffer. GPU copies of meshes and
// textures are cached by resource id and revision and dropped when unused
// for a while. All GL work happens on the thread that owns the context.
//
// Skinned surfaces (bones and weights, MeshInstance3D::skeleton set) are
// posed on the GPU: each bone's matrix is its global pose times the inverse
// of its global rest (the rest is the bind pose), and the skeleton node
// places the body, not the mesh node. A skin naming a bone its skeleton
// lacks is drawn unposed.
//
// Culling: a surface draws in the main pass when its world box meets the
// camera's view, and casts into a shadow split when its box meets the
// split's box. Shadow casters are batched like the main pass (by mesh and
// surface, the material only where it cuts holes), one call per batch and
// split; a mesh node none of whose surfaces cuts holes casts all of them in
// one draw of the whole mesh (a depth pass writes the nearest depth in any
// order, so the shadow map is the same). Nodes with a visibility range draw only while the camera is within
// it. Per-instance values of mesh nodes (instance_color, instance_params)
// ride along in the instance data, so nodes differing only in them share
// one draw.
//
// Programs: each is built on first use in the variant a draw needs, with
// only the maps and switches its material uses, without the shadow lookups
// in frames without shadow splits and without skinning for surfaces
// without bones; every variant draws what the full program would.
//
// Texture units: the renderer keeps the last fragment unit for the shadow
// map and one more for the bone poses; materials get the units from 0 up to
// material_texture_units(). A material asking for more is drawn without the
// extra maps and reported once ("material_too_many_textures: ...").
//
// Shader materials: `shader_path` names "<data_root>/<path>.frag" and, if
// present, "<path>.vert" (else the standard vertex stage). Both are GLSL ES
// 3.00 and may include the shader library's chunks (shader_library.hpp):
// `#include "qv/lighting.glsl"` gives the standard lighting with the
// cascaded shadows (light_surface, shadow_factor), "qv/mesh_inputs.glsl"
// the standard vertex stage's outputs (v_world, v_normal, v_color, v_uv,
// v_view_depth, v_instance_color, v_instance_params). Every fragment stage
// gets "qv/common.glsl" (u_camera_position, u_time, srgb_to_linear,
// linear_to_srgb and finish_color for fog and tone mapping) without asking.
// Each named parameter is set on the uniform of that name.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "core/chunk_runner.hpp"
#include "engine/render/frustum.hpp"
#include "engine/render/gl_state.hpp"
#include "engine/render/instance_regions.hpp"
#include "engine/render/key_placement.hpp"
#include "engine/render/render_math.hpp"
#include "engine/render/text_raster.hpp"
#include "engine/render/texture_params.hpp"
#include "engine/render/uniform_values.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/mesh.hpp"

namespace qv::engine {

class SceneTree;
class Camera3D;
class Node3D;
class MeshInstance3D;
class Skeleton3D;
class Label3D;
class DirectionalLight3D;
class WorldEnvironment;

struct RenderSettings {
    // Share of the viewport's pixels rendered, upscaled bilinearly; clamped to [0.1, 2].
    float render_scale = 1.0f;
    // Multisampling of the 3D view: 0 = off, else 2, 4 or 8 (clamped to what the driver offers).
    int msaa_samples = 0;
    bool shadows_enabled = true;
    // The cheapest look: a shader material drawn with "<its program>_simple"
    // where the package has one (fewer texture reads), else its own program.
    bool simple_shaders = false;
    // Side of the shadow atlas (each of up to four cascades gets a quarter).
    int shadow_atlas_size = 2048;
    // Draw each mesh's low-detail copy where it has one (Mesh::low_detail).
    bool low_detail_meshes = false;
    // Opaque batches nearest first and the widest surfaces (the ground) last,
    // so that most hidden pixels fail the depth test before they are shaded:
    // worth it where shading is the cost (a software rasteriser).
    bool opaque_front_to_back = false;
    // Most samples a texture's anisotropic filtering may take (the driver's
    // limit also applies); 1 or less turns it off.
    float max_anisotropy = 16.0f;
    // Off: every surface is its own draw call.
    bool instancing = true;
    // Root of the packaged files; shader materials name their programs under it.
    std::string data_root;
    // TrueType file for labels that name none.
    std::string default_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Seconds, passed to shaders as u_time.
    float time = 0.0f;
};

struct RenderStats {
    int visible_surfaces = 0;
    int draw_calls = 0;
    // Draw calls that drew more than one instance.
    int instanced_draws = 0;
    int shadow_draw_calls = 0;
    // Materials the main pass set up (uniforms, maps, switches); batches of
    // one material and program that follow each other share one.
    int material_binds = 0;
    int skinned_instances = 0;
    int labels = 0;
    int cascades = 0;
    std::int64_t triangles = 0;
    std::int64_t shadow_triangles = 0;
    // Per shadow split: draw calls and triangles.
    std::array<int, MAX_CASCADES> cascade_draw_calls{};
    std::array<std::int64_t, MAX_CASCADES> cascade_triangles{};
    // Surfaces left out of the main pass by the camera's view.
    int culled_surfaces = 0;
    // The 3D view's own size and multisampling this frame.
    glm::ivec2 render_size{0};
    int msaa_samples = 0;
};

// One surface to draw, as the gather step finds it.
struct DrawItem {
    const Mesh* mesh = nullptr;
    std::uint64_t mesh_id = 0;
    std::uint32_t surface = 0;
    const Material* material = nullptr;  // null: the default look
    glm::mat4 model{1.0f};
    const Skeleton3D* skeleton = nullptr;  // set when the surface is skinned
    int bone_base = -1;  // first bone of its pose in the frame's bone texture
    float view_depth = 0.0f;
    // World bounding sphere (centre, radius); a skin's sphere is its rest
    // sphere doubled, which holds every pose its bones reach by turning.
    glm::vec4 bounds{0.0f};
    bool in_view = true;
    // World box (a skin's is the box around its sphere).
    glm::vec3 box_min{0.0f};
    glm::vec3 box_max{0.0f};
    // The mesh node's per-instance values.
    glm::vec4 instance_color{1.0f};
    glm::vec4 instance_params{0.0f};
    // Gather order: the last key of every sort, so equal keys never meet.
    std::uint32_t order = 0;
    bool casts_shadow = true;
    bool shadow_only = false;
    // Every surface of the item's mesh node casts in one depth draw of the
    // whole mesh (none cuts holes, all skinned alike): only the node's first
    // surface is a caster, its caster box the union of all of theirs.
    bool whole_mesh_caster = false;
    bool caster_head = false;
    glm::vec3 caster_min{0.0f};
    glm::vec3 caster_max{0.0f};
};

// A run of draw items drawn with one call.
struct DrawBatch {
    std::uint32_t first = 0;  // index into the sorted opaque items
    std::uint32_t count = 0;
};

class Renderer {
public:
    Renderer();
    // Frees the GL objects; the context must still be current.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the programs for a GLES 3.0 or a GL 3.3 core context (whichever
    // is current). False, with the reason, when one does not compile.
    bool initialize(bool gles, std::string* error = nullptr);
    bool is_initialized() const { return _ready; }
    void release();

    RenderSettings settings;

    // Draws the tree through its current camera, or the given one, into the
    // framebuffer `target` (0: the window) of the given size. Without a
    // camera only the background is drawn.
    void render(const SceneTree& tree, const glm::ivec2& viewport, std::uint32_t target = 0);
    void render(const SceneTree& tree, const Camera3D* camera, const glm::ivec2& viewport, std::uint32_t target = 0);
    const RenderStats& stats() const { return _stats; }

    // The gather and grouping steps alone (no GL): visible surfaces of the
    // tree as draw items (marked when inside the camera's view for the
    // aspect), opaque ones sorted into batches.
    void build_draw_list(const SceneTree& tree, const Camera3D* camera, float aspect = 1.0f);
    const std::vector<DrawItem>& opaque_items() const { return _opaque; }
    const std::vector<DrawItem>& transparent_items() const { return _transparent; }
    const std::vector<DrawBatch>& opaque_batches() const { return _batches; }
    // The last frame's shadow casters in their drawing order, as indices
    // into the opaque items followed by the transparent ones.
    const std::vector<std::uint32_t>& shadow_casters() const { return _casters; }

    // Texture units a material may bind (the rest are the renderer's own);
    // 0 before initialisation.
    int material_texture_units() const { return _material_units; }

    // The pool that gathers the children of wide nodes beside the calling
    // thread (null: the calling thread gathers alone; the default is the
    // shared pool). The frame drawn is the same either way.
    void set_worker_pool(WorkerPool* pool) { _gather_runner.set_pool(pool); }
    // The bone poses of the last frame gathered, 12 floats a bone.
    const std::vector<float>& bone_poses() const { return _bone_data; }

    std::size_t cached_mesh_count() const { return _meshes.size(); }
    std::size_t cached_texture_count() const { return _textures.size(); }
    // Errors met while drawing (a shader material that does not build, ...), each once.
    const std::vector<std::string>& errors() const { return _errors; }

    // Reads a framebuffer's pixels as RGBA rows from the top.
    static bool read_pixels(const glm::ivec2& size, std::vector<std::uint8_t>& rgba, std::uint32_t framebuffer = 0);
    static bool save_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);
    // Reads the framebuffer and writes it as a PNG.
    static bool save_screenshot(const std::string& path, const glm::ivec2& size, std::uint32_t framebuffer = 0);

private:
    // A vertex array over a surface's buffers with instance attributes of
    // its own, and where they point now, so that a draw from the same place
    // sets them no more (a driver checks every pointer set).
    struct InstanceArrays {
        std::uint32_t vao = 0;
        std::uint32_t instance_buffer = 0;
        std::size_t instance_base = SIZE_MAX;
        // Where its instances stay from frame to frame.
        render_gl::InstanceRegions::Region region;
    };
    struct GpuSurface {
        // The arrays as uploaded; the draws go through arrays of their own.
        std::uint32_t vao = 0;
        std::uint32_t buffers[7] = {};
        std::int32_t vertex_count = 0;
        std::int32_t index_count = 0;
        bool has_bones = false;
        int max_bone = -1;
        // The vertex arrays uploaded (bit per attribute location).
        std::uint32_t attributes = 0;
        // The n-th draw of the surface in a frame's main pass (one per batch
        // of another material), and in each shadow split, draws through
        // arrays of its own, so that every draw finds its instance pointers
        // where the last frame left them (made on first use).
        struct PassArrays {
            std::vector<InstanceArrays> draws;
            std::uint64_t frame = 0;
            std::size_t used = 0;
        };
        // The main pass, then the splits.
        std::array<PassArrays, MAX_CASCADES + 1> passes{};
    };
    struct GpuMesh {
        std::uint64_t revision = 0;
        std::uint64_t last_used = 0;
        std::vector<GpuSurface> surfaces;
        // All drawable surfaces in one (positions and skin only), for depth
        // draws of whole mesh nodes; made on first use.
        GpuSurface whole;
        bool whole_built = false;
    };
    struct GpuTexture {
        std::uint32_t id = 0;
        std::uint64_t last_used = 0;
        render_gl::TextureParams params;
    };
    struct Program {
        std::uint32_t id = 0;
        std::uint64_t frame_set = 0;
        // Where the uniforms every program may have are (-1: not in this one).
        std::array<std::int32_t, render_gl::UNIFORM_COUNT> at{};
        // A program keeps its uniforms from frame to frame: the values last
        // set on it, so that one it holds (most differ between materials
        // in only a few, and between frames in fewer) is not set again.
        render_gl::UniformValues values;
        std::map<std::string, std::int32_t, std::less<>> locations;
    };
    struct LabelImage {
        std::uint32_t texture = 0;
        int width = 0;
        int height = 0;
        std::uint64_t last_used = 0;
    };
    struct LabelItem {
        const Label3D* label = nullptr;
        float view_depth = 0.0f;
        std::uint32_t order = 0;
    };
    struct Targets {
        glm::ivec2 size{0};
        int samples = 0;
        std::uint32_t fbo = 0, color = 0, depth = 0;
        std::uint32_t resolve_fbo = 0, resolve_color = 0;
    };

    // What the gather step does with a node: draws it, reads it (lights, the
    // environment, labels) or only walks its children.
    enum class NodeKind : std::uint8_t { mesh, special, other };
    // What one stretch of the gather walk found, in walk order. The children
    // of a wide node (the units under their root) are walked in parts of
    // their own beside each other, then every part is joined in walk order,
    // so the frame's lists are those of one walk from the root.
    struct GatherPart {
        // Null for a stretch of the walk from the root; else the wide node
        // whose children [first, last) this part walks.
        const Node3D* parent = nullptr;
        std::size_t first = 0;
        std::size_t last = 0;
        // Walked beside other parts: the renderer's caches are only read,
        // what they lack is noted for the join.
        bool beside = false;
        std::vector<DrawItem> opaque;
        std::vector<DrawItem> transparent;
        std::vector<LabelItem> labels;
        std::vector<const DirectionalLight3D*> lights;
        const WorldEnvironment* environment = nullptr;
        // Bone poses with bases from 0; the first pose's body, so that a
        // join can share it with the previous part's last body.
        std::vector<float> bones;
        const Skeleton3D* first_skeleton = nullptr;
        int first_bones = 0;
        const Skeleton3D* last_skeleton = nullptr;
        int last_base = -1;
        std::vector<std::pair<const std::type_info*, NodeKind>> new_kinds;
        std::vector<const Mesh*> new_bone_ranges;
        // The part met what only a walk from the root handles the same way
        // (a skeleton outside the child walked, a bone texture overflow).
        bool walk_again = false;
        // The child of `parent` being walked.
        const Node3D* top = nullptr;
        const Skeleton3D* checked_skeleton = nullptr;
        std::vector<const Node3D*> stack;
        std::vector<std::pair<bool, std::size_t>> node_items;
        void start(const Node3D* wide, std::size_t from, std::size_t to, bool walked_beside);
        DrawItem& node_item(const std::pair<bool, std::size_t>& at) {
            return at.first ? transparent[at.second] : opaque[at.second];
        }
    };
    // Gathers the frame's lists from the tree's root.
    void _collect(const Node3D* root);
    void _clear_frame_lists();
    // Walks `root` into `part`, starting a new part after each wide node when `split`.
    void _walk(GatherPart& part, const Node3D* root, bool split);
    void _walk_children(GatherPart& part);
    void _visit(GatherPart& part, const Node3D& node);
    // Joins the parts into the frame's lists; false when the frame must be walked again as one part.
    bool _join_parts();
    // Kept between frames for their capacity; a deque, so that a part stays
    // where it is while the walk adds more.
    std::deque<GatherPart> _parts;
    std::size_t _part_count = 0;
    std::vector<std::size_t> _beside_parts;
    GatherPart& _new_part(const Node3D* wide, std::size_t from, std::size_t to, bool walked_beside);
    ChunkRunner _gather_runner{&WorkerPool::shared()};
    NodeKind _node_kind(GatherPart& part, const Node3D& node);
    std::vector<std::pair<const std::type_info*, NodeKind>> _node_kinds;
    void _add_mesh_instance(GatherPart& part, const MeshInstance3D& mi);
    void _sort_and_batch();
    void _order_batches_front_to_back();
    GpuMesh* _gpu_mesh(const Mesh& mesh);
    GpuSurface& _whole_mesh_surface(GpuMesh& gm, const Mesh& mesh);
    static void _free_gpu_mesh(GpuMesh& gm);
    // The number of a draw of the surface in a pass (`cascade` < 0: the
    // main pass) this frame; its arrays are there once every draw is counted.
    std::size_t _count_draw(GpuSurface& gs, int cascade) const;
    // The arrays of that draw, their vertex array made if they have none yet.
    static InstanceArrays& _instance_arrays(GpuSurface& gs, int cascade, std::size_t use);
    // The texture's GPU copy, uploaded (through the active unit) on first
    // use; the white texture when it has no usable pixels.
    GpuTexture& _gpu_texture(const Texture2D& texture);
    // A missing program is an error worth noting unless `missing_is_normal`
    // (optional variants); a program that fails to build always is.
    // `variant` holds the mesh variant bits (renderer_gl.hpp) it is built with.
    Program* _shader_program(const std::string& path, bool missing_is_normal = false, std::uint32_t variant = 0);
    // The standard material's program for a variant, built on first use.
    Program* _standard_program(std::uint32_t variant);
    // The mesh variant bits of a main-pass draw of the item this frame.
    std::uint32_t _mesh_variant(const DrawItem& item) const;
    std::int32_t _loc(Program& p, const char* name);
    void _upload_bones();
    int _bone_base(GatherPart& part, const Skeleton3D& skeleton);
    int _max_bone(GatherPart& part, const Mesh& mesh, std::size_t surface);
    void _fill_instances();
    void _ensure_targets(const glm::ivec2& size, int samples);
    void _render_shadows(const Camera3D& camera, float aspect);
    void _sort_shadow_casters();
    const DrawItem& _caster(std::uint32_t index) const {
        return index < _opaque.size() ? _opaque[index] : _transparent[index - _opaque.size()];
    }
    void _render_main_pass(const Camera3D& camera);
    // Makes the program current and sets its frame uniforms once a frame.
    void _setup_frame_uniforms(Program& p);
    // Looks up where a new program's uniforms are.
    static void _find_uniforms(Program& p);
    // The program the item draws with (bound, frame uniforms set, material applied).
    Program* _bind_material(const DrawItem& item);
    // The main pass's last material binding: the next batch of the same
    // material and program finds its uniforms, maps and switches already set
    // (nothing else changes them while the pass runs).
    const Program* _bound_program = nullptr;
    const Material* _bound_material = nullptr;
    // The shadow pass's only material state: alpha scissoring.
    void _bind_depth_material(Program& p, const DrawItem& item);
    // The uploaded surface an item draws (`cascade` >= 0: as a caster into
    // that split); null when there is nothing to draw.
    GpuSurface* _draw_surface(const DrawItem& item, int cascade);
    // Draws `count` instances of the surface from `buffer` starting at
    // instance `first`; `cascade` < 0 counts it as a main-pass call, else as
    // that split's.
    void _draw(Program& p, const DrawItem& item, GpuSurface& gs, InstanceArrays& arrays, std::uint32_t buffer,
               std::size_t first, std::uint32_t count, int cascade);
    // The main pass's draws in order, each with its place in the instance
    // buffer, and every item's place in the instance values.
    void _place_main_draws();
    struct MainDraw {
        std::uint32_t item = 0;  // into the opaque items, then the transparent ones
        std::uint32_t count = 0;
        GpuSurface* surface = nullptr;  // null: nothing to draw
        InstanceArrays* arrays = nullptr;
        std::size_t use = 0;  // the surface's n-th draw this frame
        std::size_t first = 0;
        bool bind = false;  // binds the item's material first
        static constexpr int cascade = -1;
    };
    std::vector<MainDraw> _main_draws;
    std::size_t _main_opaque_draws = 0;
    // Instances the main pass draws from (the head of the instance values),
    // and each item's place among the values (opaque items, then transparent).
    std::size_t _main_instances = 0;
    std::vector<std::size_t> _instance_place;
    render_gl::InstanceRegions _main_regions;
    render_gl::InstanceRegions _shadow_regions;
    std::vector<render_gl::InstanceRegions::Request> _region_requests;
    // Gives each counted draw of a pass (a surface, its n-th `use` of the
    // frame, its `cascade` and instance `count`) its arrays and its `first`
    // instance in `regions`; answers the instances the pass's buffer holds.
    template <class Draws>
    std::size_t _place_in_regions(Draws& draws, render_gl::InstanceRegions& regions) {
        _region_requests.clear();
        for (auto& d : draws) {
            if (d.surface == nullptr) continue;
            d.arrays = &_instance_arrays(*d.surface, d.cascade, d.use);
            _region_requests.push_back({&d.arrays->region, d.count, 0});
        }
        const std::size_t places = regions.place(_region_requests);
        std::size_t placed = 0;
        for (auto& d : draws) {
            if (d.surface != nullptr) d.first = _region_requests[placed++].first;
        }
        return places;
    }
    // Binds a texture (null: the white one) for a material on its next unit;
    // null (and the error, once) when the material has no unit left.
    GpuTexture* _bind_material_texture(const Texture2D* texture, int* unit, std::string_view owner);
    void _draw_labels(const Camera3D& camera);
    // A view drawn below the window's size gets its labels afterwards, at
    // the window's own resolution (so text stays sharp), over the scene.
    bool _labels_after_blit = false;
    void _evict();
    void _note_error(const std::string& error);

    bool _ready = false;
    bool _gles = false;
    // Driver limits, read once.
    int _max_texture = 2048;
    int _max_renderbuffer = 2048;
    int _max_samples = 0;
    int _max_texture_units = 16;
    int _material_units = 0;
    int _unit_bones = 1;
    int _unit_shadow = 2;
    float _max_anisotropy = 1.0f;
    // The standard material's programs by variant.
    std::map<std::uint32_t, Program> _standard_programs;
    Program _depth;
    // The depth program without the skinning, for casters without bones: a
    // software rasteriser would run the bone reads of every vertex anyway.
    Program _depth_static;
    Program _label;
    std::map<std::string, Program, std::less<>> _shader_programs;
    std::map<std::string, std::string, std::less<>> _failed_shaders;
    std::map<std::uint64_t, GpuMesh> _meshes;
    std::map<std::uint64_t, GpuTexture> _textures;
    std::map<std::string, LabelImage, std::less<>> _label_images;
    FontLibrary _fonts;
    std::uint32_t _instance_buffer = 0;
    std::size_t _instance_capacity = 0;
    std::uint32_t _bone_texture = 0;
    int _bone_rows = 0;
    GpuTexture _white;
    std::uint32_t _empty_vao = 0;
    std::uint32_t _shadow_fbo = 0;
    std::uint32_t _shadow_map = 0;
    int _shadow_size = 0;
    Targets _targets;
    std::uint64_t _frame = 0;
    RenderStats _stats;
    std::vector<std::string> _errors;
    // The GL state as the frame's passes last set it.
    render_gl::GlState _gl;

    // Per frame, rebuilt from the tree every frame and reused.
    const Camera3D* _camera = nullptr;
    glm::mat4 _view{1.0f};
    glm::mat4 _view_projection{1.0f};
    Frustum _frustum;
    glm::vec3 _camera_position{0.0f};
    Environment _env;
    bool _has_env = false;
    std::vector<const DirectionalLight3D*> _lights;
    int _shadow_light = -1;
    std::array<glm::mat4, MAX_CASCADES> _cascade_matrix{};
    std::array<float, MAX_CASCADES> _cascade_end{};
    std::array<float, MAX_CASCADES> _cascade_texel{};
    int _cascades = 0;
    std::vector<DrawItem> _opaque;
    std::vector<DrawItem> _transparent;
    std::vector<DrawBatch> _batches;
    // The opaque sort as a placement by key (items arrive in gather order),
    // and the items in their order.
    struct OpaqueGroup {
        std::uint64_t material = 0;
        std::uint64_t mesh = 0;
        std::uint32_t surface = 0;
        bool shadow_only = false;
        bool skinned = false;
        bool in_view = false;
        bool operator==(const OpaqueGroup& o) const {
            return material == o.material && mesh == o.mesh && surface == o.surface && shadow_only == o.shadow_only &&
                   skinned == o.skinned && in_view == o.in_view;
        }
        std::uint64_t hash() const {
            return (material * 0x9E3779B97F4A7C15ull) ^ (mesh * 0xC2B2AE3D27D4EB4Full) ^
                   (static_cast<std::uint64_t>(surface) << 3) ^ (shadow_only ? 4u : 0u) ^ (skinned ? 2u : 0u) ^
                   (in_view ? 1u : 0u);
        }
    };
    void _place_opaque_items();
    render_gl::KeyPlacement<OpaqueGroup> _opaque_placement;
    std::vector<DrawItem> _sorted_items;
    // Scratch of the front-to-back order: (key, batch), and the batches reordered.
    std::vector<std::pair<float, std::uint32_t>> _batch_keys;
    std::vector<DrawBatch> _sorted_batches;
    // Shadow casters (indices into opaque, then transparent, items) in
    // shadow-batch order, and the runs of them one call may draw.
    std::vector<std::uint32_t> _casters;
    // The casters' sort as a placement by key, visiting items in gather order.
    struct CasterGroup {
        std::uint64_t holes = 0;
        std::uint64_t mesh = 0;
        std::uint64_t surface = 0;
        bool skinned = false;
        bool operator==(const CasterGroup& o) const {
            return holes == o.holes && mesh == o.mesh && surface == o.surface && skinned == o.skinned;
        }
        std::uint64_t hash() const {
            return (holes * 0x9E3779B97F4A7C15ull) ^ (mesh * 0xC2B2AE3D27D4EB4Full) ^ (surface << 1) ^
                   (skinned ? 1u : 0u);
        }
    };
    render_gl::KeyPlacement<CasterGroup> _caster_placement;
    std::vector<std::uint32_t> _by_order;
    std::vector<DrawBatch> _caster_batches;
    struct ShadowRun {
        std::uint32_t batch = 0;   // into _caster_batches
        std::uint32_t offset = 0;  // its first caster of the frame's casters in split order
        std::uint32_t count = 0;
        int cascade = 0;
        // Where its instances are in the shadow instance buffer, and what it draws.
        std::size_t first = 0;
        GpuSurface* surface = nullptr;
        InstanceArrays* arrays = nullptr;
        std::size_t use = 0;
        bool skinned = false;  // drawn with the skinning depth program
    };
    std::vector<ShadowRun> _shadow_runs;
    // Per shadow split: the casters inside it (in batch order), its runs
    // (offsets from its first instance) and where its instances start.
    struct CascadeCasters {
        std::vector<std::uint32_t> casters;
        std::vector<ShadowRun> runs;
        std::uint32_t offset = 0;
        std::size_t first_run = 0;  // its first run in the frame's runs
    };
    std::array<CascadeCasters, MAX_CASCADES> _cascade_casters;
    std::vector<int> _active_cascades;
    std::vector<float> _shadow_instance_data;
    std::uint32_t _shadow_instance_buffer = 0;
    std::size_t _shadow_instance_capacity = 0;
    std::vector<LabelItem> _label_items;
    std::vector<float> _instance_data;
    std::vector<float> _bone_data;
    // Highest bone index per mesh surface, so that a skin never reads past
    // its skeleton's bones (CPU side, by mesh id and revision).
    struct BoneRange {
        std::uint64_t revision = 0;
        std::vector<int> max_bone;
    };
    std::map<std::uint64_t, BoneRange> _bone_ranges;
    BoneRange& _bone_range(const Mesh& mesh);
};

}  // namespace qv::engine
