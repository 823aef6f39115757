/*
 * Feeds shader sources through ShaderLibrary::expand and compares the returned text or error. One
 * test follows valid includes, counting marker strings in the result to catch lost or repeated
 * chunks. The other pins the exact message for each refused include and checks that the output
 * string survives the failure.
 */
#include "engine/render/shader_library.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::engine {
namespace {

// The search resumes one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ShaderLibrary, IncludesEachChunkOnceFollowingNestedIncludes) {
    // Lighting pulls in common itself; naming common again adds nothing.
    const std::string source =
        "#version 300 es\n"
        "  #include \"qv/common.glsl\"\n"
        "#include \"qv/lighting.glsl\"\n"
        "#include \"qv/lighting.glsl\"\n"
        "void main() {}\n";
    std::string out, error;
    ASSERT_TRUE(ShaderLibrary::expand(source, &out, &error)) << error;
    // Exactly 1 matters: 0 would mean the chunk was dropped, 2 that it was pasted again.
    EXPECT_EQ(count(out, "vec4 finish_color("), 1);
    EXPECT_EQ(count(out, "vec3 light_surface(vec3 albedo, vec3 world, vec3 n, float view_depth, float roughness)"), 1);
    EXPECT_EQ(count(out, "#include"), 0);
    // Searching backwards from position 0 can match only at the very start, and GLSL needs
    // #version ahead of other code.
    EXPECT_EQ(out.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(out.find("void main() {}\n"), std::string::npos);
    // Every chunk the library documents exists.
    for (const char* name : {"qv/common.glsl", "qv/lighting.glsl", "qv/mesh_inputs.glsl", "qv/mesh_attributes.glsl"}) {
        EXPECT_NE(ShaderLibrary::chunk(name), nullptr) << name;
    }
}

TEST(ShaderLibrary, RefusesIncludesOutsideTheLibrary) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"#include \"qv/missing.glsl\"\n", "shader_include_unknown: qv/missing.glsl"},
        {"#include \"/etc/passwd\"\n", "shader_include_unknown: /etc/passwd"},
        {"#include <qv/common.glsl>\n", "shader_include_malformed: #include <qv/common.glsl>"},
        {"#include \"qv/common.glsl\n", "shader_include_malformed: #include \"qv/common.glsl"},
    };
    for (const Case& c : cases) {
        // The marker text would reveal a partial write by a failing expand.
        std::string out = "untouched", error;
        EXPECT_FALSE(ShaderLibrary::expand(c.source, &out, &error)) << c.source;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, "untouched");
    }
    // Text that only mentions the word is no include.
    std::string out;
    // Leaves out the error argument, and the source has no final newline, so an added one would
    // show.
    EXPECT_TRUE(ShaderLibrary::expand("// #include \"nothing\"\nvoid main() {}", &out));
    EXPECT_EQ(out, "// #include \"nothing\"\nvoid main() {}");
}

}  // namespace
}  // namespace qv::engine
