#pragma once
// Models loaded once per path and instanced for every use: each call answers
// a fresh node tree that shares the model's meshes, materials and clips.
// Failures are remembered too, so a missing model costs one look-up until
// `forget` or `clear`. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/gltf/gltf_loader.hpp"

namespace qv::engine {

class GltfCache {
public:
    // Relative paths name packaged files, found where core's DataPath finds them.
    GltfCache() = default;
    // Relative paths resolve below `data_root` instead. Absolute paths are
    // always used as they are.
    explicit GltfCache(std::string data_root) : _data_root(std::move(data_root)), _packaged(false) {}

    std::string resolve(std::string_view path) const;
    // The cached result for a path, loading it on first use; the reference
    // holds until that path is forgotten or the cache cleared.
    const GltfLoadResult& load(std::string_view path);
    // A new detached instance in `tree`, or null with the reason in `error`.
    Node3D* instantiate(std::string_view path, SceneTree& tree, GltfError* error = nullptr);

    bool contains(std::string_view path) const { return _entries.find(path) != _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    void forget(std::string_view path);
    void clear() { _entries.clear(); }

private:
    std::string _data_root;
    bool _packaged = true;
    std::map<std::string, GltfLoadResult, std::less<>> _entries;
};

}  // namespace qv::engine
