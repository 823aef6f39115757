/*
 * Holds the GLSL for meshes, their shadow depth pass and camera-facing labels. The texts with
 * #include lines are not plain GLSL: the library includes must be expanded before a driver sees
 * them. The mesh vertex stage feeds the standard fragment stage through matching varyings, so a
 * change to an output there needs the same change in the inputs the fragment side declares. The
 * depth stage writes no colour and only discards, while the label fragment's premultiplied output
 * needs blending with a source factor of one.
 */
#include "engine/render/builtin_shaders.hpp"

namespace qv::engine::shaders {

// Skinning runs first, in the mesh's own space, and the instance matrix then places the result in
// the world, so swapping the two would bend the mesh around the wrong origin. v_view_depth is
// negated because the camera looks down -z: a point at view z -12 gets depth 12. The uv is scaled
// before it is offset, so 0.5 with scale 2 and offset 0.25 gives 1.25. The normal is left
// unnormalised, since interpolation would change its length anyway.
const char* const MESH_VERTEX = R"GLSL(#version 300 es
#include "qv/mesh_attributes.glsl"

out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_uv;
out float v_view_depth;
flat out vec4 v_instance_color;
flat out vec4 v_instance_params;

void main() {
    vec4 pos = vec4(a_position, 1.0);
    vec3 nrm = a_normal;
    skin_vertex(pos, nrm);
    vec4 world = instance_model() * pos;
    v_world = world.xyz;
    v_normal = instance_normal_matrix() * nrm;
    v_color = a_color;
    v_uv = a_uv * u_uv_scale.xy + u_uv_offset.xy;
    v_view_depth = -(u_view * world).z;
    v_instance_color = instance_color();
    v_instance_params = instance_params();
    gl_Position = u_view_projection * world;
}
)GLSL";

// Put after the version line of every mesh fragment stage, the standard one
// and shader materials' alike.
const char* const MATERIAL_PRELUDE = "#include \"qv/common.glsl\"\n";

// Albedo is the product of the material colour, the instance colour and, when compiled in, the map
// and the vertex colour, with each sRGB input made linear first. The scissor tests that full
// product: alpha 0.8 times a texel of 0.5 is 0.4, discarded at a threshold of 0.5. Back faces flip
// the normal before the map bends it. perturb_normal divides both tangents by the longer one's
// length, keeping their ratio, and returns the plain normal when the uvs do not vary. QV_ORM_MAP
// takes precedence over the three separate maps. Emission is added after lighting, so unshaded
// surfaces glow too.
const char* const STANDARD_FRAGMENT = R"GLSL(#version 300 es
#include "qv/lighting.glsl"
#include "qv/mesh_inputs.glsl"

// A program is built for each mix of the maps and switches a material uses
// (QV_ALBEDO_MAP, QV_NORMAL_MAP, QV_ROUGHNESS_MAP, QV_METALLIC_MAP,
// QV_AO_MAP, QV_ORM_MAP: the three read from one texture, QV_EMISSION_MAP,
// QV_VERTEX_COLOR, QV_UNSHADED): a software rasteriser runs both sides of a
// branch on a uniform, so what a material lacks must not be compiled in.
uniform vec4 u_albedo;  // linear colour and alpha
uniform sampler2D u_albedo_texture;
uniform float u_roughness;
uniform float u_metallic;
uniform vec3 u_emission;  // linear, energy applied
uniform float u_alpha_scissor;  // negative: no scissor
uniform bool u_transparent;
// Maps: normal (tangent space), roughness (green), metallic (blue),
// occlusion (red), emission (sRGB, times u_emission).
uniform sampler2D u_normal_texture;
uniform float u_normal_scale;
uniform sampler2D u_roughness_texture;
uniform sampler2D u_metallic_texture;
uniform sampler2D u_ao_texture;
uniform float u_ao_light_affect;
uniform sampler2D u_emission_texture;

out vec4 o_color;

#ifdef QV_NORMAL_MAP
// Tangent frame from the screen derivatives of position and uv, so that
// meshes need no tangent arrays.
vec3 perturb_normal(vec3 n, vec3 dp1, vec3 dp2, vec2 duv1, vec2 duv2, vec3 map) {
    vec3 dp2perp = cross(dp2, n);
    vec3 dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float len = max(dot(t, t), dot(b, b));
    if (len < 1e-30) return n;
    float inv = inversesqrt(len);
    vec3 m = map * 2.0 - 1.0;
    m.xy *= u_normal_scale;
    return normalize(mat3(t * inv, b * inv, n) * m);
}
#endif

void main() {
#ifdef QV_NORMAL_MAP
    // Derivatives first, while every pixel of the quad still runs.
    vec3 dp1 = dFdx(v_world);
    vec3 dp2 = dFdy(v_world);
    vec2 duv1 = dFdx(v_uv);
    vec2 duv2 = dFdy(v_uv);
#endif
    vec4 albedo = u_albedo * vec4(srgb_to_linear(v_instance_color.rgb), v_instance_color.a);
#ifdef QV_ALBEDO_MAP
    vec4 t = texture(u_albedo_texture, v_uv);
    albedo *= vec4(srgb_to_linear(t.rgb), t.a);
#endif
#ifdef QV_VERTEX_COLOR
    albedo *= vec4(srgb_to_linear(v_color.rgb), v_color.a);
#endif
    if (u_alpha_scissor >= 0.0 && albedo.a < u_alpha_scissor) discard;
    float alpha = u_transparent ? albedo.a : 1.0;
    vec3 color;
#ifdef QV_UNSHADED
    color = albedo.rgb;
#else
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
#ifdef QV_NORMAL_MAP
    n = perturb_normal(n, dp1, dp2, duv1, duv2, texture(u_normal_texture, v_uv).rgb);
#endif
#ifdef QV_ORM_MAP
    vec3 orm = texture(u_roughness_texture, v_uv).rgb;
    float rough = u_roughness * orm.g;
    float metal = u_metallic * orm.b;
    float occlusion = orm.r;
#else
    float rough = u_roughness;
#ifdef QV_ROUGHNESS_MAP
    rough *= texture(u_roughness_texture, v_uv).g;
#endif
    float metal = u_metallic;
#ifdef QV_METALLIC_MAP
    metal *= texture(u_metallic_texture, v_uv).b;
#endif
#ifdef QV_AO_MAP
    float occlusion = texture(u_ao_texture, v_uv).r;
#else
    float occlusion = 1.0;
#endif
#endif
    color = light_surface(albedo.rgb, v_world, n, v_view_depth, rough, metal, occlusion, u_ao_light_affect);
#endif
    vec3 emission = u_emission;
#ifdef QV_EMISSION_MAP
    emission *= srgb_to_linear(texture(u_emission_texture, v_uv).rgb);
#endif
    color += emission;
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

// Needs no vertex buffer: ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), an order that
// suits a triangle strip. v is flipped so that the texture's first row is at the top: id 2 has
// corner (0,1), uv (0,0) and position centre - right + up.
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
