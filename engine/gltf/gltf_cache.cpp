/*
 * Loads a glTF file on the first request for its path and answers later requests from the stored
 * result until forget drops it. instantiate goes through load and builds nodes from the stored
 * scene.
 */
#include "engine/gltf/gltf_cache.hpp"

#include <filesystem>

#include "core/data_path.hpp"

namespace qv::engine {

// An absolute path is used as it is, even when _packaged is set.
std::string GltfCache::resolve(std::string_view path) const {
    const std::filesystem::path p{std::string(path)};
    if (p.is_absolute()) return p.string();
    if (_packaged) return DataPath::resolve(p.string());
    if (_data_root.empty()) return p.string();
    return (std::filesystem::path(_data_root) / p).string();
}

// Failures are stored too, so a file that failed is not tried again before forget. The key is the
// path as given, not the resolved one.
const GltfLoadResult& GltfCache::load(std::string_view path) {
    auto found = _entries.find(path);
    if (found != _entries.end()) return found->second;
    GltfLoadResult result = GltfLoader::load_file(resolve(path));
    return _entries.emplace(std::string(path), std::move(result)).first->second;
}

Node3D* GltfCache::instantiate(std::string_view path, SceneTree& tree, GltfError* error) {
    const GltfLoadResult& result = load(path);
    if (error != nullptr) *error = result.error;
    return result.ok() ? result.scene->instantiate(tree) : nullptr;
}

void GltfCache::forget(std::string_view path) {
    auto found = _entries.find(path);
    if (found != _entries.end()) _entries.erase(found);
}

}  // namespace qv::engine
