#pragma once
// Compiling the renderer's GLSL ES 3.00 programs in either context. Every
// shader is written once, for GLSL ES 3.00; on a desktop GL 3.3 core context
// its "#version 300 es" line is swapped for "#version 330 core" (the two
// languages agree on everything the shaders use, and 3.3 accepts and ignores
// precision qualifiers), which needs no extension from the driver. Include
// lines naming the shader library's chunks are expanded before compiling.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::engine {

// The source as the context's compiler wants it: the version line swapped
// on desktop and `defines` (lines such as "#define SKINNED") put after it.
std::string prepare_shader_source(std::string_view source, bool gles, std::string_view defines = {});

// A linked program, or 0 with the compiler's or linker's log in `error`.
// `fragment_prelude` goes after the defines of the fragment stage only.
std::uint32_t build_program(std::string_view vertex, std::string_view fragment, bool gles, std::string_view defines,
                            std::string* error, std::string_view fragment_prelude = {});

}  // namespace qv::engine
