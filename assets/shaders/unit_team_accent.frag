#version 300 es
// Team-coloured cloth of a unit body, lit and fogged like the standard material.
#include "qv/lighting.glsl"
#include "qv/mesh_inputs.glsl"

uniform sampler2D albedo_texture;
uniform vec4 base_color;
uniform vec3 team_color;
uniform int accent_mode;
uniform float base_roughness;
uniform float base_metallic;
uniform bool use_orm;
uniform sampler2D orm_texture;

out vec4 o_color;

// How much of the cloth takes the team colour, by accent mode.
float accent_strength(int mode) {
    if (mode == 4) return 0.92;
    if (mode == 3) return 0.78;
    if (mode == 2) return 0.7;
    if (mode == 1) return 0.74;
    return 0.66;
}

void main() {
    vec4 tex = texture(albedo_texture, v_uv);
    vec3 cloth = srgb_to_linear(tex.rgb) * srgb_to_linear(base_color.rgb);
    float weave = clamp(dot(cloth, vec3(0.2126, 0.7152, 0.0722)) * 1.9, 0.0, 1.0);
    vec3 team = srgb_to_linear(team_color);
    float k = accent_strength(accent_mode) * smoothstep(0.12, 0.42, weave);
    vec3 albedo = mix(cloth, team * (0.35 + 0.75 * weave), k);
    albedo *= srgb_to_linear(v_instance_color.rgb);
    float rough = base_roughness;
    float metal = base_metallic;
    if (use_orm) {
        vec4 orm = texture(orm_texture, v_uv);
        rough *= orm.g;
        metal *= orm.b;
    }
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 lit = light_surface(albedo, v_world, n, v_view_depth, rough, metal, 1.0, 0.0);
    o_color = finish_color(lit, 1.0, v_world);
}
