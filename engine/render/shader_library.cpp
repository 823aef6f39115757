/*
 * Builds the full text of a GLSL stage by pasting shared chunks, held here as string constants, in
 * place of its include lines. The walk goes line by line: plain lines are copied, and an include
 * line looks its name up in the chunk table and recurses into the text found. One set of names
 * travels through the whole recursion, so a chunk reached by two routes is pasted at the first and
 * skipped at the second. Nothing is kept between calls, and a caller's output string changes only
 * when the whole expansion succeeds.
 */
#include "engine/render/shader_library.hpp"

#include <set>
#include <utility>
#include <vector>

namespace qv::engine {
namespace {

constexpr const char* COMMON = R"GLSL(
precision highp float;
precision highp int;
precision highp sampler2D;

uniform vec3 u_camera_position;
// Fog: on (0 or 1), begin, end, curve; colour (linear, energy applied) and density.
uniform vec4 u_fog;
uniform vec4 u_fog_color;
// Tone mapper (0 linear, 1 filmic) and exposure.
uniform vec2 u_tonemap;
uniform float u_time;

float srgb_to_linear1(float c) {
    c = clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}
vec3 srgb_to_linear(vec3 c) { return vec3(srgb_to_linear1(c.r), srgb_to_linear1(c.g), srgb_to_linear1(c.b)); }
float linear_to_srgb1(float c) {
    c = clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}
vec3 linear_to_srgb(vec3 c) { return vec3(linear_to_srgb1(c.r), linear_to_srgb1(c.g), linear_to_srgb1(c.b)); }
vec3 hable(vec3 x) {
    return ((x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06)) - 0.02 / 0.3;
}
// Share of fog at a world point, 0 to 1.
float fog_amount(vec3 world) {
    if (u_fog.x < 0.5) return 0.0;
    float span = u_fog.z - u_fog.y;
    float d = length(u_camera_position - world);
    float f = span > 0.000001 ? clamp((d - u_fog.y) / span, 0.0, 1.0) : (d >= u_fog.z ? 1.0 : 0.0);
    return clamp(pow(f, max(u_fog.w, 0.001)) * u_fog_color.w, 0.0, 1.0);
}
vec4 finish_color(vec3 linear_color, float alpha, vec3 world) {
    vec3 c = max(linear_color, vec3(0.0));
    c = mix(c, u_fog_color.rgb, fog_amount(world));
    c *= u_tonemap.y;
    if (u_tonemap.x > 0.5) c = hable(c * 2.0) / hable(vec3(11.2));
    return vec4(linear_to_srgb(clamp(c, 0.0, 1.0)), alpha);
}
)GLSL";

// Split c lies in the atlas quarter at column c % 2, row c / 2, the layout the shadow pass draws
// with: the centre of split 1 lands at uv (0.75, 0.25). The four taps are clamped 1.5 texels
// inside their quarter so that blur and linear filtering do not read a neighbouring split. Split
// ends must ascend, as the first one beyond the point wins; a split from 10 to 30 blends into the
// next over its last tenth, 28 to 30. Roughness 0.5 gives a specular exponent of 2^6 = 64 and a
// strength of 0.0625. Points outside a split's box count as lit.
constexpr const char* LIGHTING = R"GLSL(
#include "qv/common.glsl"
precision highp sampler2DShadow;

uniform vec3 u_ambient;
uniform int u_light_count;
uniform vec3 u_light_direction[4];
uniform vec3 u_light_color[4];

uniform int u_shadow_light;  // index of the shadowed light, -1 none
uniform sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix[4];
uniform float u_cascade_end[4];
uniform float u_cascade_texel[4];
uniform int u_cascade_count;
uniform vec4 u_shadow_params;  // bias, normal bias, blur, opacity
uniform vec3 u_shadow_fade;  // fade start distance, max distance, blend splits
uniform float u_shadow_atlas_texel;

float cascade_shadow(int c, vec3 world, vec3 n, vec3 l) {
    float texel = u_cascade_texel[c];
    vec3 p = world + n * (u_shadow_params.y * texel) - l * (u_shadow_params.x * texel);
    vec4 s = u_shadow_matrix[c] * vec4(p, 1.0);
    vec3 q = s.xyz / s.w;
    if (q.x <= -1.0 || q.x >= 1.0 || q.y <= -1.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
    vec2 quad = vec2(float(c % 2), float(c / 2)) * 0.5;
    vec2 uv = (q.xy * 0.5 + 0.5) * 0.5 + quad;
    float depth = q.z * 0.5 + 0.5;
    vec2 lo = quad + vec2(u_shadow_atlas_texel * 1.5);
    vec2 hi = quad + vec2(0.5) - vec2(u_shadow_atlas_texel * 1.5);
    float r = max(u_shadow_params.z, 0.0) * u_shadow_atlas_texel;
    float sum = 0.0;
    sum += texture(u_shadow_map, vec3(clamp(uv + vec2(-r, -r), lo, hi), depth));
    sum += texture(u_shadow_map, vec3(clamp(uv + vec2(r, -r), lo, hi), depth));
    sum += texture(u_shadow_map, vec3(clamp(uv + vec2(-r, r), lo, hi), depth));
    sum += texture(u_shadow_map, vec3(clamp(uv + vec2(r, r), lo, hi), depth));
    return sum * 0.25;
}

// Light the shadowed sun leaves at a point: 1 lit, 0 in full shadow. `l` is
// the light's travel direction, `view_depth` the point's distance along the
// view; the split holding the point decides, blended into the next one near
// its end, faded out toward the shadow range.
float shadow_factor(vec3 world, vec3 n, vec3 l, float view_depth) {
#ifdef QV_NO_SHADOWS
    // Built for frames without shadow splits, where no light is shadowed.
    return 1.0;
#else
    float d = view_depth;
    int c = -1;
    for (int i = 0; i < 4; ++i) {
        if (i < u_cascade_count && d < u_cascade_end[i]) {
            c = i;
            break;
        }
    }
    if (c < 0) return 1.0;
    float sh = cascade_shadow(c, world, n, l);
    if (u_shadow_fade.z > 0.5 && c + 1 < u_cascade_count) {
        float start = c == 0 ? 0.0 : u_cascade_end[c - 1];
        float band = (u_cascade_end[c] - start) * 0.1;
        float t = clamp((d - (u_cascade_end[c] - band)) / max(band, 0.0001), 0.0, 1.0);
        if (t > 0.0) sh = mix(sh, cascade_shadow(c + 1, world, n, l), t);
    }
    float fade = clamp((d - u_shadow_fade.x) / max(u_shadow_fade.y - u_shadow_fade.x, 0.0001), 0.0, 1.0);
    sh = mix(sh, 1.0, fade);
    return mix(1.0, sh, clamp(u_shadow_params.w, 0.0, 1.0));
#endif
}

// The standard material's lighting of a surface point, linear: ambient
// (times the occlusion), then each sun's diffuse and specular with the
// shadowed sun's shadow. `n` is the unit normal facing the viewer,
// `occlusion_light` how much the occlusion also darkens direct light.
vec3 light_surface(vec3 albedo, vec3 world, vec3 n, float view_depth, float roughness, float metallic,
                   float occlusion, float occlusion_light) {
    vec3 v = normalize(u_camera_position - world);
    float rough = clamp(roughness, 0.0, 1.0);
    float metal = clamp(metallic, 0.0, 1.0);
    float shininess = exp2(10.0 * (1.0 - rough) + 1.0);
    float specular_strength = (1.0 - rough) * (1.0 - rough) * 0.25;
    vec3 specular_tint = mix(vec3(1.0), albedo, metal);
    float direct_occlusion = mix(1.0, occlusion, clamp(occlusion_light, 0.0, 1.0));
    vec3 diffuse = u_ambient * occlusion;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        if (i >= u_light_count) break;
        vec3 l = -u_light_direction[i];
        float ndl = max(dot(n, l), 0.0);
        if (ndl <= 0.0) continue;
        float sh = (i == u_shadow_light ? shadow_factor(world, n, u_light_direction[i], view_depth) : 1.0) *
                   direct_occlusion;
        diffuse += u_light_color[i] * ndl * sh;
        vec3 h = normalize(l + v);
        specular += u_light_color[i] * pow(max(dot(n, h), 0.0), shininess) * ndl * sh * specular_strength;
    }
    return albedo * (1.0 - metal) * diffuse + albedo * metal * u_ambient * occlusion + specular * specular_tint;
}

vec3 light_surface(vec3 albedo, vec3 world, vec3 n, float view_depth, float roughness) {
    return light_surface(albedo, world, n, view_depth, roughness, 0.0, 1.0, 0.0);
}
)GLSL";

// This chunk sets no precision of its own, and GLSL ES has no default float precision in fragment
// stages, so qv/common.glsl has to come before it. Names, types and the flat qualifiers must agree
// with what the vertex stage writes, or the program does not link.
constexpr const char* MESH_INPUTS = R"GLSL(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
in float v_view_depth;
// The mesh node's instance colour (sRGB, as set) and four free reals.
flat in vec4 v_instance_color;
flat in vec4 v_instance_params;
)GLSL";

// Locations 6 to 14 and the texture width repeat INSTANCE_FLOATS, FIRST_INSTANCE_ATTRIBUTE and
// BONE_TEXTURE_WIDTH of renderer_gl.hpp; change them together. Each texel's row is worked out
// separately, since a bone may straddle two rows: bone 341 starts at texel 1023, the end of row 0,
// and goes on at 1024, the start of row 1. The transpose is needed because mat4 takes columns
// while the texels hold rows. Weights are divided by their sum, so they need not add up to 1, and
// a vertex with no weight keeps its place. The skinned normal is not normalised here.
constexpr const char* MESH_ATTRIBUTES = R"GLSL(
precision highp float;
precision highp int;
precision highp sampler2D;

layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in uvec4 a_bones;
layout(location = 5) in vec4 a_weights;
layout(location = 6) in vec4 i_model0;
layout(location = 7) in vec4 i_model1;
layout(location = 8) in vec4 i_model2;
layout(location = 9) in vec4 i_model3;
// Columns of the normal matrix; the first column's w is the instance's first
// bone in the bone texture (negative: not skinned).
layout(location = 10) in vec4 i_normal0;
layout(location = 11) in vec4 i_normal1;
layout(location = 12) in vec4 i_normal2;
layout(location = 13) in vec4 i_color;
layout(location = 14) in vec4 i_params;

uniform mat4 u_view_projection;
uniform mat4 u_view;
uniform bool u_skinned;
uniform sampler2D u_bone_texture;
uniform vec3 u_uv_scale;
uniform vec3 u_uv_offset;

const int BONE_TEXTURE_WIDTH = 1024;

mat4 instance_model() { return mat4(i_model0, i_model1, i_model2, i_model3); }
mat3 instance_normal_matrix() { return mat3(i_normal0.xyz, i_normal1.xyz, i_normal2.xyz); }
vec4 instance_color() { return i_color; }
vec4 instance_params() { return i_params; }

vec4 bone_texel(int i) {
    return texelFetch(u_bone_texture, ivec2(i % BONE_TEXTURE_WIDTH, i / BONE_TEXTURE_WIDTH), 0);
}

// Three texels per bone: the rows of its 3x4 affine matrix.
mat4 bone_matrix(int bone) {
    int i = bone * 3;
    return transpose(mat4(bone_texel(i), bone_texel(i + 1), bone_texel(i + 2), vec4(0.0, 0.0, 0.0, 1.0)));
}

// Poses a vertex by its bones when the draw is skinned (model space in and out).
void skin_vertex(inout vec4 pos, inout vec3 nrm) {
#ifndef QV_STATIC_MESH
    int base = int(i_normal0.w);
    float total = a_weights.x + a_weights.y + a_weights.z + a_weights.w;
    if (u_skinned && base >= 0 && total > 0.0001) {
        vec4 w = a_weights / total;
        mat4 skin = w.x * bone_matrix(base + int(a_bones.x)) + w.y * bone_matrix(base + int(a_bones.y)) +
                    w.z * bone_matrix(base + int(a_bones.z)) + w.w * bone_matrix(base + int(a_bones.w));
        pos = skin * pos;
        nrm = mat3(skin) * nrm;
    }
#endif
}
)GLSL";

// A name and its text, both pointing at string literals, so they stay valid for the whole run and
// nobody frees them.
struct Chunk {
    const char* name;
    const char* source;
};

// The names an include line can reach. They are compared whole and with case, so a new chunk needs
// an entry here before a shader can name it.
constexpr Chunk CHUNKS[] = {
    {"qv/common.glsl", COMMON},
    {"qv/lighting.glsl", LIGHTING},
    {"qv/mesh_inputs.glsl", MESH_INPUTS},
    {"qv/mesh_attributes.glsl", MESH_ATTRIBUTES},
};

// Drops leading spaces and tabs so that an indented include line is still recognised. The result
// is a view into the same text, with nothing copied.
std::string_view trim_front(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Chunks nest two deep at most; the limit only stops a cycle of includes.
constexpr int MAX_DEPTH = 8;

// Appends the expansion of `source` to `out`. On failure `out` keeps whatever was appended so far,
// so callers must discard it. `seen` has to be the same set at every level, and `depth` is 0 for
// the stage itself and 1 for the chunks it names.
bool expand_into(std::string_view source, std::string* out, std::set<std::string, std::less<>>& seen, int depth,
                 std::string* error) {
    std::size_t pos = 0;
    while (pos < source.size()) {
        std::size_t eol = source.find('\n', pos);
        // A last line without a newline ends at the end of the text; `pos` then steps past the
        // size and the loop stops.
        if (eol == std::string_view::npos) eol = source.size();
        const std::string_view line = source.substr(pos, eol - pos);
        const std::string_view body = trim_front(line);
        // The match is on text alone, with no preprocessor conditions evaluated: an include inside
        // an #ifdef is expanded whether or not the condition holds, and it counts as the chunk's
        // one appearance. A form such as "# include" does not match and is copied as it stands.
        if (body.substr(0, 8) == "#include") {
            const std::size_t open = body.find('"');
            // A missing first quote is passed on as npos, so the one test below catches a line
            // with no quotes and a line with only one. The angle bracket form fails here too.
            const std::size_t close = open == std::string_view::npos ? open : body.find('"', open + 1);
            if (close == std::string_view::npos) {
                if (error != nullptr) *error = "shader_include_malformed: " + std::string(line);
                return false;
            }
            // For `#include "qv/common.glsl"` the quotes stand at 9 and 24, which gives 24 - 9 - 1
            // = 14 characters. Text after the closing quote is ignored.
            const std::string_view name = body.substr(open + 1, close - open - 1);
            const char* text = ShaderLibrary::chunk(name);
            if (text == nullptr) {
                if (error != nullptr) *error = "shader_include_unknown: " + std::string(name);
                return false;
            }
            if (seen.count(name) == 0) {
                // Marked before its text is expanded, so a chunk that leads back to itself finds
                // its name taken and adds nothing.
                seen.emplace(name);
                if (depth >= MAX_DEPTH || !expand_into(text, out, seen, depth + 1, error)) {
                    // Only the level that hits the limit writes this error; a failure further down
                    // has already written its own, which must not be overwritten.
                    if (depth >= MAX_DEPTH && error != nullptr) *error = "shader_include_too_deep";
                    return false;
                }
            }
        } else {
            out->append(line);
        }
        // Runs for include lines too, so a skipped repeat leaves a blank line and the text after a
        // chunk starts on a line of its own.
        if (eol < source.size()) out->push_back('\n');
        pos = eol + 1;
    }
    return true;
}

}  // namespace

// Returns the raw text, with the chunk's own include lines still in it; expand is what resolves
// them.
const char* ShaderLibrary::chunk(std::string_view name) {
    for (const Chunk& c : CHUNKS) {
        if (name == c.name) return c.source;
    }
    return nullptr;
}

// `out` must not be null, while `error` may be, and is left untouched on success.
bool ShaderLibrary::expand(std::string_view source, std::string* out, std::string* error) {
    // Built apart from `out`, so a failed expansion leaves the caller's string as it was, and
    // `source` may even be a view of that string.
    std::string result;
    result.reserve(source.size() + 4096);
    // A new set for each call, so every stage gets its own copy of the chunks it names. The
    // transparent comparison lets a string_view be looked up without building a string.
    std::set<std::string, std::less<>> seen;
    if (!expand_into(source, &result, seen, 0, error)) return false;
    *out = std::move(result);
    return true;
}

}  // namespace qv::engine
