#pragma once
// Small models written at test time with our own GLB writer: a textured
// crate and a two-bone skinned body with two clips and a hand socket.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/gltf/glb_writer.hpp"

namespace qv::engine::gltf_test {

// A 2x2 PNG: red, green / blue, white.
inline std::vector<std::uint8_t> checker_png() {
    const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            const auto* p = static_cast<const std::uint8_t*>(data);
            bytes->insert(bytes->end(), p, p + size);
        },
        &out, 2, 2, 4, rgba, 8);
    return out;
}

// Scene "CrateScene": "Crate" (translated, turned about y, scaled) holding
// "Lid", and an empty root "Marker". The crate mesh has a textured surface
// and a vertex-coloured one.
inline GlbWriter crate_writer() {
    GlbWriter w;
    Json& d = w.document();
    const int image = w.add_image(checker_png(), "image/png");
    w.append("samplers", Json{{"magFilter", 9728}, {"minFilter", 9728}, {"wrapS", 33071}, {"wrapT", 33071}});
    w.append("textures", Json{{"source", image}, {"sampler", 0}});
    w.append("materials", Json{{"name", "CrateWood"},
                               {"pbrMetallicRoughness",
                                {{"baseColorFactor", {0.5, 0.25, 1.0, 0.75}},
                                 {"baseColorTexture", {{"index", 0}}},
                                 {"metallicFactor", 0.0},
                                 {"roughnessFactor", 0.5}}},
                               {"emissiveFactor", {0.1, 0.2, 0.3}},
                               {"alphaMode", "BLEND"},
                               {"doubleSided", true}});
    // One quad: two triangles.
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 0};
    const std::vector<float> col = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    const int p = w.add_floats(pos, "VEC3", true);
    const int n = w.add_floats(nrm, "VEC3");
    const int t = w.add_floats(uv, "VEC2");
    const int c = w.add_floats(col, "VEC4");
    const int i = w.add_indices({0, 1, 2, 0, 2, 3});
    w.append("meshes",
             Json{{"name", "CrateMesh"},
                  {"primitives", Json::array({Json{{"attributes", {{"POSITION", p}, {"NORMAL", n}, {"TEXCOORD_0", t}}},
                                                   {"indices", i},
                                                   {"material", 0}},
                                              Json{{"attributes", {{"POSITION", p}, {"COLOR_0", c}}}, {"indices", i}}})}});
    const double s = std::sqrt(0.5);
    w.append("nodes", Json{{"name", "Crate"},
                           {"mesh", 0},
                           {"translation", {1.0, 2.0, 3.0}},
                           {"rotation", {0.0, s, 0.0, s}},
                           {"scale", {2.0, 2.0, 2.0}},
                           {"children", {1}}});
    w.append("nodes", Json{{"name", "Lid"}, {"translation", {0.0, 1.0, 0.0}}});
    w.append("nodes", Json{{"name", "Marker"}});
    d["scenes"] = Json::array({Json{{"name", "CrateScene"}, {"nodes", {0, 2}}}});
    d["scene"] = 0;
    return w;
}

inline std::vector<std::uint8_t> crate_glb() { return crate_writer().glb(); }

// "Armature" at x = 2 holds joints "hips" (y + 1) and "spine" (y + 1 above
// hips); "hand_socket" hangs half a unit above spine with a child "Sword"
// one unit along the socket's x. "BodyMesh" is skinned to joints listed as [spine, hips],
// so its JOINTS_0 value 0 means spine. Clips: "walk" (1 s: spine turns 90
// degrees about z, linear; hips steps up 0.5 at 0.5 s) and "idle" (2 s:
// spine moves, cubic spline).
inline std::vector<std::uint8_t> body_glb() {
    GlbWriter w;
    Json& d = w.document();
    // Bind poses: spine at world (2, 2, 0), hips at (2, 1, 0).
    const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, -2, 0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, -1, 0, 1};
    const int ibm_acc = w.add_floats(ibm, "MAT4");
    const std::vector<float> pos = {1.5f, 1.0f, 0.0f, 2.5f, 1.0f, 0.0f, 2.5f, 3.0f, 0.0f, 1.5f, 3.0f, 0.0f};
    const int p = w.add_floats(pos, "VEC3", true);
    const int j = w.add_joints({{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 7, 0, 0}});
    const int wt = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, "VEC4");
    const int i = w.add_indices({0, 1, 2, 0, 2, 3});
    w.append("meshes", Json{{"name", "BodyMesh"},
                            {"primitives", Json::array({Json{{"attributes", {{"POSITION", p}, {"JOINTS_0", j}, {"WEIGHTS_0", wt}}},
                                                             {"indices", i}}})}});
    w.append("nodes", Json{{"name", "Armature"}, {"translation", {2.0, 0.0, 0.0}}, {"children", {1, 4}}});  // 0
    w.append("nodes", Json{{"name", "hips"}, {"translation", {0.0, 1.0, 0.0}}, {"children", {2}}});       // 1
    w.append("nodes", Json{{"name", "spine"}, {"translation", {0.0, 1.0, 0.0}}, {"children", {3}}});      // 2
    w.append("nodes", Json{{"name", "hand_socket"}, {"translation", {0.0, 0.5, 0.0}}, {"children", {5}}});                                  // 3
    w.append("nodes", Json{{"name", "BodyMesh"}, {"mesh", 0}, {"skin", 0}, {"translation", {5.0, 5.0, 5.0}}});  // 4
    w.append("nodes", Json{{"name", "Sword"}, {"translation", {1.0, 0.0, 0.0}}});                         // 5
    w.append("skins", Json{{"joints", {2, 1}}, {"inverseBindMatrices", ibm_acc}});

    const double h = std::sqrt(0.5);
    const int walk_t = w.add_floats({0.0f, 1.0f}, "SCALAR", true);
    const int walk_r = w.add_floats({0, 0, 0, 1, 0, 0, static_cast<float>(h), static_cast<float>(h)}, "VEC4");
    const int step_t = w.add_floats({0.0f, 0.5f, 1.0f}, "SCALAR", true);
    const int step_v = w.add_floats({0, 1, 0, 0, 1.5f, 0, 0, 1, 0}, "VEC3");
    w.append("animations",
             Json{{"name", "walk"},
                  {"samplers", Json::array({Json{{"input", walk_t}, {"output", walk_r}, {"interpolation", "LINEAR"}},
                                            Json{{"input", step_t}, {"output", step_v}, {"interpolation", "STEP"}}})},
                  {"channels", Json::array({Json{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}},
                                            Json{{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}})}});
    const int idle_t = w.add_floats({0.0f, 2.0f}, "SCALAR", true);
    // (in-tangent, value, out-tangent) per key.
    const int idle_v = w.add_floats({9, 9, 9, 0, 1, 0, 9, 9, 9, 9, 9, 9, 0, 2, 0, 9, 9, 9}, "VEC3");
    w.append("animations",
             Json{{"name", "idle"},
                  {"samplers", Json::array({Json{{"input", idle_t}, {"output", idle_v}, {"interpolation", "CUBICSPLINE"}}})},
                  {"channels", Json::array({Json{{"sampler", 0}, {"target", {{"node", 2}, {"path", "translation"}}}}})}});
    d["scenes"] = Json::array({Json{{"nodes", {0}}}});
    d["scene"] = 0;
    return w.glb();
}

}  // namespace qv::engine::gltf_test
