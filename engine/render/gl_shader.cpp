/*
 * Builds a GL program from two shader texts. Each text gets a version line for the context, then
 * the defines, and only then has its includes expanded and is compiled. Failures answer 0, with a
 * prefixed reason in error when one is given, and leave no GL objects behind.
 */
#include "engine/render/gl_shader.hpp"

#include <vector>

#include "engine/render/gl_functions.hpp"

#include "engine/render/shader_library.hpp"

namespace qv::engine {
namespace {

GLuint compile(GLenum stage, const std::string& raw, std::string* error) {
    std::string source;
    std::string why;
    // Expansion comes after the defines and prelude are in place, so includes inside the prelude
    // are resolved too. A failure here happens before any GL object exists.
    if (!ShaderLibrary::expand(raw, &source, &why)) {
        if (error != nullptr) {
            *error = std::string(stage == GL_VERTEX_SHADER ? "vertex_compile_failed: " : "fragment_compile_failed: ") +
                     why;
        }
        return 0;
    }
    const GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return s;
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // The reported length counts the terminator. At least one zeroed byte is kept, so an empty log
    // still reads as a valid string.
    std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    if (error != nullptr) {
        *error = std::string(stage == GL_VERTEX_SHADER ? "vertex_compile_failed: " : "fragment_compile_failed: ") +
                 log.data();
    }
    glDeleteShader(s);
    return 0;
}

}  // namespace

// GLSL wants the version line first, so the source's own is dropped and a new one put ahead of the
// defines. A source that is only a version line without a newline leaves an empty body.
std::string prepare_shader_source(std::string_view source, bool gles, std::string_view defines) {
    // Skip leading blank lines and a version line if present.
    std::size_t start = 0;
    while (start < source.size() && (source[start] == '\n' || source[start] == '\r' || source[start] == ' ')) ++start;
    std::string_view body = source.substr(start);
    if (body.substr(0, 8) == "#version") {
        const std::size_t eol = body.find('\n');
        body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
    }
    std::string out = gles ? "#version 300 es\n" : "#version 330 core\n";
    out.append(defines);
    if (!defines.empty() && defines.back() != '\n') out.push_back('\n');
    out.append(body);
    return out;
}

std::uint32_t build_program(std::string_view vertex, std::string_view fragment, bool gles, std::string_view defines,
                            std::string* error, std::string_view fragment_prelude) {
    const GLuint vs = compile(GL_VERTEX_SHADER, prepare_shader_source(vertex, gles, defines), error);
    if (vs == 0) return 0;
    // The prelude follows the defines, so its includes can test them; the added newline keeps its
    // first line from joining the last define.
    std::string frag_defines(defines);
    if (!frag_defines.empty() && frag_defines.back() != '\n') frag_defines.push_back('\n');
    frag_defines.append(fragment_prelude);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, prepare_shader_source(fragment, gles, frag_defines), error);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return p;
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
    glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
    if (error != nullptr) *error = std::string("link_failed: ") + log.data();
    glDeleteProgram(p);
    return 0;
}

}  // namespace qv::engine
