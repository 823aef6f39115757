#version 300 es
// A ground of four texture layers blended by fixed weights, lit, shadowed
// and fogged by the shader library like the standard material.
#include "qv/lighting.glsl"
#include "qv/mesh_inputs.glsl"

uniform sampler2D layer_grass;
uniform sampler2D layer_dirt;
uniform sampler2D layer_rock;
uniform sampler2D layer_sand;
uniform vec4 layer_weights;
uniform float texture_scale;
uniform float roughness;

out vec4 o_color;

void main() {
    vec2 uv = v_world.xz * texture_scale;
    vec4 w = layer_weights / max(dot(layer_weights, vec4(1.0)), 0.0001);
    vec3 albedo = srgb_to_linear(texture(layer_grass, uv).rgb) * w.x + srgb_to_linear(texture(layer_dirt, uv).rgb) * w.y +
                  srgb_to_linear(texture(layer_rock, uv).rgb) * w.z + srgb_to_linear(texture(layer_sand, uv).rgb) * w.w;
    albedo *= srgb_to_linear(v_instance_color.rgb);
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    o_color = finish_color(light_surface(albedo, v_world, n, v_view_depth, roughness), 1.0, v_world);
}
