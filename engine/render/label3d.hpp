#pragma once
// A camera-facing text label in the 3D view: the text is rasterized once per
// text, size and outline, and drawn as a quad that always faces the camera,
// centred on the node.
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/node3d.hpp"

namespace qv::engine {

class Label3D : public Node3D {
public:
    explicit Label3D(std::string name = "Label3D", std::string text = {})
        : Node3D(std::move(name)), text(std::move(text)) {}

    std::string text;
    // Rasterized glyph height in pixels, and world units per pixel.
    int font_size = 32;
    float pixel_size = 0.01f;
    // Outline thickness in pixels (0 = none).
    int outline_size = 0;
    // sRGB tints of the text and of its outline.
    glm::vec4 modulate{1.0f};
    glm::vec4 outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
    // Drawn over everything when on.
    bool no_depth_test = false;
    // A TrueType file; empty uses the renderer's default font.
    std::string font_path;
};

}  // namespace qv::engine
