#pragma once
// The GLSL every mesh shader shares, built-in or packaged, as named chunks a
// stage pulls in with a line `#include "qv/<chunk>.glsl"`:
//   qv/common.glsl          precision, frame uniforms (u_camera_position,
//                           u_time, fog, tone mapper), srgb_to_linear,
//                           linear_to_srgb and finish_color (fog and tone
//                           mapping of a linear colour). Every fragment
//                           stage gets it without asking.
//   qv/lighting.glsl        ambient and up to four suns (u_ambient,
//                           u_light_count, u_light_direction[4],
//                           u_light_color[4]), the shadowed sun's cascades
//                           with split blending and fade (shadow_factor),
//                           and light_surface: the standard material's
//                           lighting of a surface point.
//   qv/mesh_inputs.glsl     the fragment inputs of the standard vertex stage:
//                           v_world, v_normal, v_color, v_uv, v_view_depth and
//                           the draw's per-instance v_instance_color and
//                           v_instance_params.
//   qv/mesh_attributes.glsl vertex attributes, per-instance data
//                           (instance_model, instance_normal_matrix,
//                           instance_color, instance_params) and skinning
//                           (skin_vertex), for packaged vertex stages.
// A chunk comes in once per stage however often it is named; chunks name
// the chunks they need. The renderer builds each program in variants that
// leave out what a draw cannot use: with QV_NO_SHADOWS for frames without
// shadow splits (shadow_factor answers 1) and with QV_STATIC_MESH for
// surfaces without bones (skin_vertex leaves the vertex as it is).
#include <string>
#include <string_view>

namespace qv::engine {

class ShaderLibrary {
public:
    // The chunk's source, or null for a name the library lacks.
    static const char* chunk(std::string_view name);
    // The source with every include line replaced by its chunk (each chunk
    // once, nested includes followed). False, with "shader_include_unknown:
    // <name>" or "shader_include_malformed: <line>" in `error`, otherwise.
    // Only the library's own chunks can be included: packaged shaders never
    // make the engine read other files.
    static bool expand(std::string_view source, std::string* out, std::string* error = nullptr);
};

}  // namespace qv::engine
