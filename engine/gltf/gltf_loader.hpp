#pragma once
// Reads glTF 2.0 models (binary .glb or text .gltf) into GltfScene templates.
// Every failure is an answer, never an exception: a result with an error
// code and id, plus the reader's message. Skins become skeletons whose bones
// are the joint nodes; animations become clips on one animation player.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gltf/gltf_scene.hpp"

namespace qv::engine {

// Codes stay stable: logs print them as numbers.
enum class GltfError : int {
    none = 0,
    file_missing = 1,
    read_failed = 2,
    bad_magic = 3,
    truncated = 4,
    unsupported_version = 5,
    parse_failed = 6,
    no_scene = 7,
    bad_hierarchy = 8,
};

// "" for none, else "file_missing", "read_failed", "bad_magic", "truncated",
// "unsupported_version", "parse_failed", "no_scene", "bad_hierarchy".
const char* gltf_error_id(GltfError error);

struct GltfLoadResult {
    std::shared_ptr<const GltfScene> scene;
    GltfError error = GltfError::none;
    std::string message;
    // Parts of the file that were skipped (a broken primitive, an unusable
    // skin, an image that does not decode); the rest still loads.
    std::vector<std::string> warnings;

    bool ok() const { return error == GltfError::none && scene != nullptr; }
    int error_code() const { return static_cast<int>(error); }
};

class GltfLoader {
public:
    // A .glb or .gltf file; the kind is told by the GLB magic, not the
    // extension. External buffers and images of a .gltf resolve beside it.
    static GltfLoadResult load_file(const std::string& path);
    // Bytes already in memory. `source_path` names the model (its stem names
    // the root) and gives the folder for external files; embedded textures
    // are named "<source_path>::image<N>".
    static GltfLoadResult load_memory(const std::uint8_t* data, std::size_t size, const std::string& source_path);
};

}  // namespace qv::engine
