#pragma once
// A small GLB writer for models made by our own tools and tests: the caller
// fills the glTF JSON document, the writer keeps the one binary buffer and
// hands out buffer views, accessors and images over it.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv::engine {

// The GLB container: header, JSON chunk (space padded), BIN chunk (zero
// padded, left out when empty).
std::vector<std::uint8_t> pack_glb(const std::string& json, const std::vector<std::uint8_t>& bin);

class GlbWriter {
public:
    GlbWriter();

    Json& document() { return _doc; }
    const Json& document() const { return _doc; }

    // Appends bytes (4-byte aligned) as a new buffer view; its index.
    int add_buffer_view(const void* data, std::size_t bytes);
    // Float accessors: `type` is "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4";
    // the values are the components in order. With bounds, "min" and "max"
    // are written (glTF asks for them on positions and animation inputs).
    int add_floats(const std::vector<float>& values, const std::string& type, bool bounds = false);
    int add_indices(const std::vector<std::uint32_t>& indices);
    // Unsigned short VEC4 joint indices.
    int add_joints(const std::vector<glm::u16vec4>& joints);
    // An image stored in the buffer (such as PNG bytes); its image index.
    int add_image(const std::vector<std::uint8_t>& encoded, const std::string& mime_type);
    // Appends an entry to a top-level array ("nodes", "meshes", ...); its index.
    int append(const std::string& array, Json entry);

    std::vector<std::uint8_t> glb() const;
    bool write_file(const std::string& path) const;
    // The text form: `path` gets the JSON, and the buffer goes beside it as
    // a file of the same stem with ".bin".
    bool write_gltf_files(const std::string& path) const;

private:
    int _accessor(int view, int component_type, std::size_t count, const std::string& type);

    Json _doc;
    std::vector<std::uint8_t> _bin;
};

}  // namespace qv::engine
