#pragma once
// Loads unit bodies and other models from packaged files: each path is
// imported once and instanced for every use, failures are remembered (and
// logged once) so a missing model costs one look-up per scene, and a model
// file that exists only as a plain file outside the packaged data is parsed
// directly on every call. Main thread only.
#include <string>
#include <string_view>

#include "engine/gltf/gltf_cache.hpp"

namespace qv {
namespace engine {
class Node3D;
class SceneTree;
}  // namespace engine

class UnitModelLoader {
public:
    // Packaged paths resolve below the data root (the packaged files when empty).
    explicit UnitModelLoader(std::string data_root = {});

    // A fresh detached instance of the model at the path in `tree`, or null.
    engine::Node3D* instantiate_scene(std::string_view path, engine::SceneTree& tree);
    // The imported model of a path, loaded on first use; null when it failed.
    const engine::GltfScene* load_packed_scene(std::string_view path);
    // Parses a glTF or GLB file at its absolute location; null (and a warning) on failure.
    static engine::Node3D* load_gltf_scene_direct(std::string_view path, engine::SceneTree& tree);
    // A packaged file or a plain file exists at the path.
    bool runtime_resource_exists(std::string_view path) const;
    // Whether the packaged data holds the path.
    bool is_packaged(std::string_view path) const;
    static bool is_model_file(std::string_view path);
    // Paths whose import was tried (failures included).
    std::size_t cached_path_count() const { return _cache.size(); }
    // The import cache itself, shared with the gear runtime so gear models
    // are imported once for every unit.
    engine::GltfCache& cache() { return _cache; }

private:
    std::string _data_root;
    engine::GltfCache _cache;
};

}  // namespace qv
