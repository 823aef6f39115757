#pragma once
// The renderer's own GLSL ES 3.00 sources, built on the shader library
// (shader_library.hpp). Shader materials use the same vertex stage (unless
// they ship their own) and the same library, so a packaged fragment shader
// sees what the standard one sees and lights its surface the same way.
namespace qv::engine::shaders {

extern const char* const MESH_VERTEX;
extern const char* const STANDARD_FRAGMENT;
extern const char* const DEPTH_FRAGMENT;
// Put after the version line of the standard and every shader material
// fragment stage: includes "qv/common.glsl" (`finish_color` applies the
// view's fog and tone mapping to a linear colour; colour-space helpers and
// the frame uniforms).
extern const char* const MATERIAL_PRELUDE;
extern const char* const LABEL_VERTEX;
extern const char* const LABEL_FRAGMENT;

}  // namespace qv::engine::shaders
