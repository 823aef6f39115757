#pragma once
// The values last set on one program's uniforms, by location: a program
// keeps its uniforms from frame to frame, so a value set before, bit for
// bit, need not be set again. Internal to engine/render; no GL here.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::engine::render_gl {

// The uniforms every program may have, looked up once when it is built.
enum Uniform : int {
    U_VIEW_PROJECTION,
    U_VIEW,
    U_CAMERA_POSITION,
    U_FOG,
    U_FOG_COLOR,
    U_TONEMAP,
    U_TIME,
    U_AMBIENT,
    U_LIGHT_COUNT,
    U_LIGHT_DIRECTION,
    U_LIGHT_COLOR,
    U_SHADOW_LIGHT,
    U_BONE_TEXTURE,
    U_SHADOW_MAP,
    U_CASCADE_COUNT,
    U_SHADOW_MATRIX,
    U_CASCADE_END,
    U_CASCADE_TEXEL,
    U_SHADOW_PARAMS,
    U_SHADOW_FADE,
    U_SHADOW_ATLAS_TEXEL,
    U_UV_SCALE,
    U_UV_OFFSET,
    U_ALBEDO,
    U_NORMAL_SCALE,
    U_METALLIC,
    U_AO_LIGHT_AFFECT,
    U_ROUGHNESS,
    U_EMISSION,
    U_ALPHA_SCISSOR,
    U_TRANSPARENT,
    U_SKINNED,
    U_ALBEDO_TEXTURE,
    U_NORMAL_TEXTURE,
    U_ROUGHNESS_TEXTURE,
    U_METALLIC_TEXTURE,
    U_AO_TEXTURE,
    U_EMISSION_TEXTURE,
    U_ALBEDO_ALPHA,
    U_USE_ALBEDO_TEXTURE,
    U_TEXT,
    U_CENTER,
    U_RIGHT,
    U_UP,
    U_MODULATE,
    U_OUTLINE_MODULATE,
    UNIFORM_COUNT
};
inline constexpr const char* UNIFORM_NAMES[UNIFORM_COUNT] = {
    "u_view_projection", "u_view", "u_camera_position", "u_fog", "u_fog_color", "u_tonemap", "u_time", "u_ambient",
    "u_light_count", "u_light_direction", "u_light_color", "u_shadow_light", "u_bone_texture", "u_shadow_map",
    "u_cascade_count", "u_shadow_matrix", "u_cascade_end", "u_cascade_texel", "u_shadow_params", "u_shadow_fade",
    "u_shadow_atlas_texel", "u_uv_scale", "u_uv_offset", "u_albedo", "u_normal_scale", "u_metallic",
    "u_ao_light_affect", "u_roughness", "u_emission", "u_alpha_scissor", "u_transparent", "u_skinned",
    "u_albedo_texture", "u_normal_texture", "u_roughness_texture", "u_metallic_texture", "u_ao_texture",
    "u_emission_texture", "u_albedo_alpha", "u_use_albedo_texture", "u_text", "u_center", "u_right", "u_up",
    "u_modulate", "u_outline_modulate"};

class UniformValues {
public:
    // True when `bytes` of `data` differ from what was last set at
    // `location` (or nothing was), keeping them as set; false when they are
    // the same, bit for bit. Locations past a limit are never kept.
    bool differs(std::int32_t location, const void* data, std::size_t bytes);
    void clear();

private:
    static constexpr std::int32_t MAX_LOCATIONS = 4096;
    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t bytes = 0;  // 0: nothing set yet
        std::uint32_t room = 0;
    };
    std::vector<Slot> _slots;
    std::vector<unsigned char> _held;
};

}  // namespace qv::engine::render_gl
