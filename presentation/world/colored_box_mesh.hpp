#pragma once
// Meshes of flat-shaded coloured boxes, one surface for all: the strategy
// layout's seams, border and edge cliffs are drawn in one call.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/resource/mesh.hpp"

namespace qv {

struct BoxRecord {
    glm::vec3 size{1.0f};
    glm::vec3 position{0.0f};
    glm::vec4 color{1.0f};
    float rotation_y = 0.0f;
    std::string role;
};

class ColoredBoxMesh {
public:
    static std::size_t strategy_box_role_count(const std::vector<BoxRecord>& records, const std::string& role);
    static std::shared_ptr<engine::Mesh> build_mobile_colored_box_mesh(const std::vector<BoxRecord>& records);
    // Appends one box's six faces (24 vertices, 36 indices).
    static void append_colored_box(engine::SurfaceArrays* arrays, const BoxRecord& record);
    static glm::vec3 rotated_box_vertex(const glm::vec3& corner, float rotation_y);
};

}  // namespace qv
