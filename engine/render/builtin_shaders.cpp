#include "engine/render/builtin_shaders.hpp"

namespace qv::engine::shaders {

const char* const MESH_VERTEX = R"GLSL(#version 300 es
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

uniform mat4 u_view_projection;
uniform mat4 u_view;
uniform bool u_skinned;
uniform sampler2D u_bone_texture;
uniform vec3 u_uv_scale;
uniform vec3 u_uv_offset;

out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_uv;
out float v_view_depth;

const int BONE_TEXTURE_WIDTH = 1024;

vec4 bone_texel(int i) {
    return texelFetch(u_bone_texture, ivec2(i % BONE_TEXTURE_WIDTH, i / BONE_TEXTURE_WIDTH), 0);
}

// Three texels per bone: the rows of its 3x4 affine matrix.
mat4 bone_matrix(int bone) {
    int i = bone * 3;
    return transpose(mat4(bone_texel(i), bone_texel(i + 1), bone_texel(i + 2), vec4(0.0, 0.0, 0.0, 1.0)));
}

void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    mat3 normal_matrix = mat3(i_normal0.xyz, i_normal1.xyz, i_normal2.xyz);
    vec4 pos = vec4(a_position, 1.0);
    vec3 nrm = a_normal;
    int base = int(i_normal0.w);
    float total = a_weights.x + a_weights.y + a_weights.z + a_weights.w;
    if (u_skinned && base >= 0 && total > 0.0001) {
        vec4 w = a_weights / total;
        mat4 skin = w.x * bone_matrix(base + int(a_bones.x)) + w.y * bone_matrix(base + int(a_bones.y)) +
                    w.z * bone_matrix(base + int(a_bones.z)) + w.w * bone_matrix(base + int(a_bones.w));
        pos = skin * pos;
        nrm = mat3(skin) * nrm;
    }
    vec4 world = model * pos;
    v_world = world.xyz;
    v_normal = normal_matrix * nrm;
    v_color = a_color;
    v_uv = a_uv * u_uv_scale.xy + u_uv_offset.xy;
    v_view_depth = -(u_view * world).z;
    gl_Position = u_view_projection * world;
}
)GLSL";

// Put after the version line of every mesh fragment stage, the standard one
// and shader materials' alike.
const char* const MATERIAL_PRELUDE = R"GLSL(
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
vec4 finish_color(vec3 linear_color, float alpha, vec3 world) {
    vec3 c = max(linear_color, vec3(0.0));
    if (u_fog.x > 0.5) {
        float span = u_fog.z - u_fog.y;
        float d = length(u_camera_position - world);
        float f = span > 0.000001 ? clamp((d - u_fog.y) / span, 0.0, 1.0) : (d >= u_fog.z ? 1.0 : 0.0);
        f = clamp(pow(f, max(u_fog.w, 0.001)) * u_fog_color.w, 0.0, 1.0);
        c = mix(c, u_fog_color.rgb, f);
    }
    c *= u_tonemap.y;
    if (u_tonemap.x > 0.5) c = hable(c * 2.0) / hable(vec3(11.2));
    return vec4(linear_to_srgb(clamp(c, 0.0, 1.0)), alpha);
}
)GLSL";

const char* const STANDARD_FRAGMENT = R"GLSL(#version 300 es
precision highp sampler2DShadow;

in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
in float v_view_depth;

uniform vec4 u_albedo;  // linear colour and alpha
uniform bool u_use_albedo_texture;
uniform sampler2D u_albedo_texture;
uniform bool u_vertex_color;
uniform bool u_unshaded;
uniform float u_roughness;
uniform vec3 u_emission;  // linear, energy applied
uniform float u_alpha_scissor;  // negative: no scissor
uniform bool u_transparent;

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

out vec4 o_color;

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

float shadow_factor(vec3 world, vec3 n, vec3 l) {
    float d = v_view_depth;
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
}

void main() {
    vec4 albedo = u_albedo;
    if (u_use_albedo_texture) {
        vec4 t = texture(u_albedo_texture, v_uv);
        albedo *= vec4(srgb_to_linear(t.rgb), t.a);
    }
    if (u_vertex_color) albedo *= vec4(srgb_to_linear(v_color.rgb), v_color.a);
    if (u_alpha_scissor >= 0.0 && albedo.a < u_alpha_scissor) discard;
    float alpha = u_transparent ? albedo.a : 1.0;
    vec3 color;
    if (u_unshaded) {
        color = albedo.rgb;
    } else {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(u_camera_position - v_world);
        float rough = clamp(u_roughness, 0.0, 1.0);
        float shininess = exp2(10.0 * (1.0 - rough) + 1.0);
        float specular_strength = (1.0 - rough) * (1.0 - rough) * 0.25;
        vec3 diffuse = u_ambient;
        vec3 specular = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            if (i >= u_light_count) break;
            vec3 l = -u_light_direction[i];
            float ndl = max(dot(n, l), 0.0);
            if (ndl <= 0.0) continue;
            float sh = i == u_shadow_light ? shadow_factor(v_world, n, u_light_direction[i]) : 1.0;
            diffuse += u_light_color[i] * ndl * sh;
            vec3 h = normalize(l + v);
            specular += u_light_color[i] * pow(max(dot(n, h), 0.0), shininess) * ndl * sh * specular_strength;
        }
        color = albedo.rgb * diffuse + specular;
    }
    color += u_emission;
    o_color = finish_color(color, alpha, v_world);
}
)GLSL";

// Alpha-scissored surfaces throw shadows with their holes.
const char* const DEPTH_FRAGMENT = R"GLSL(#version 300 es
precision highp float;
precision highp sampler2D;
in vec2 v_uv;
uniform float u_alpha_scissor;  // negative: solid
uniform float u_albedo_alpha;
uniform bool u_use_albedo_texture;
uniform sampler2D u_albedo_texture;
void main() {
    if (u_alpha_scissor >= 0.0) {
        float a = u_albedo_alpha;
        if (u_use_albedo_texture) a *= texture(u_albedo_texture, v_uv).a;
        if (a < u_alpha_scissor) discard;
    }
}
)GLSL";

const char* const LABEL_VERTEX = R"GLSL(#version 300 es
precision highp float;
uniform mat4 u_view_projection;
uniform vec3 u_center;
uniform vec3 u_right;  // half the quad's width along the camera's right
uniform vec3 u_up;     // half its height along the camera's up
out vec2 v_uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID % 2), float(gl_VertexID / 2));
    v_uv = vec2(corner.x, 1.0 - corner.y);
    vec3 p = u_center + u_right * (corner.x * 2.0 - 1.0) + u_up * (corner.y * 2.0 - 1.0);
    gl_Position = u_view_projection * vec4(p, 1.0);
}
)GLSL";

// Red holds the glyph coverage, green the outline's; the result is
// premultiplied, the text over its outline.
const char* const LABEL_FRAGMENT = R"GLSL(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D u_text;
uniform vec4 u_modulate;
uniform vec4 u_outline_modulate;
in vec2 v_uv;
out vec4 o_color;
void main() {
    vec4 t = texture(u_text, v_uv);
    float fa = t.r * u_modulate.a;
    float oa = t.g * u_outline_modulate.a;
    vec3 rgb = u_modulate.rgb * fa + u_outline_modulate.rgb * oa * (1.0 - fa);
    float a = fa + oa * (1.0 - fa);
    if (a <= 0.002) discard;
    o_color = vec4(rgb, a);
}
)GLSL";

}  // namespace qv::engine::shaders
