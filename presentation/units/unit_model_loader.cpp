/*
 * Turns a model path into scene nodes by one of two routes: the import cache, whose scenes are
 * instanced again for later uses, or a direct parse that bypasses the cache. instantiate_scene
 * picks the route from the file extension and from where the file exists, and also falls back to
 * the direct route when the cached import of a model file gives nothing. The cache stores failed
 * imports too, so load_packed_scene asks it before touching the disk.
 */
#include "presentation/units/unit_model_loader.hpp"

#include <cctype>
#include <filesystem>

#include "engine/base/log.hpp"
#include "engine/gltf/gltf_loader.hpp"
#include "engine/gltf/gltf_scene.hpp"

namespace qv {
namespace {

bool regular_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// A relative path is resolved against the working directory here, not against the data root. If
// that resolution fails, the path comes back as given.
std::filesystem::path absolute_of(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
    return ec ? std::filesystem::path(std::string(path)) : p;
}

std::string trimmed(std::string_view s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])) != 0) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])) != 0) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

// The cache is built from _data_root, not from the parameter, which has already been moved from.
// This relies on _data_root being declared before _cache in the class.
UnitModelLoader::UnitModelLoader(std::string data_root)
    : _data_root(std::move(data_root)), _cache(_data_root.empty() ? engine::GltfCache() : engine::GltfCache(_data_root)) {}

bool UnitModelLoader::is_model_file(std::string_view path) {
    std::string low(path);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto ends = [&](std::string_view tail) {
        return low.size() >= tail.size() && low.compare(low.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(".glb") || ends(".gltf");
}

// An absolute path never counts as packaged, even when it points at a file below the data root.
bool UnitModelLoader::is_packaged(std::string_view path) const {
    if (trimmed(path).empty()) return false;
    const std::filesystem::path p{std::string(path)};
    if (p.is_absolute()) return false;
    return regular_file(_cache.resolve(path));
}

bool UnitModelLoader::runtime_resource_exists(std::string_view path) const {
    if (trimmed(path).empty()) return false;
    return is_packaged(path) || regular_file(absolute_of(path));
}

const engine::GltfScene* UnitModelLoader::load_packed_scene(std::string_view path) {
    // Checking the cache first keeps a known failure from being probed and logged again; it simply
    // yields null.
    if (_cache.contains(path)) {
        const engine::GltfLoadResult& cached = _cache.load(path);
        return cached.ok() ? cached.scene.get() : nullptr;
    }
    if (!is_packaged(path) && !regular_file(absolute_of(path))) {
        engine::Log::warning("3D match asset missing: " + std::string(path));
        // Remembered as a failure: the loader answers file_missing from now on.
        _cache.load(path);
        return nullptr;
    }
    const engine::GltfLoadResult& result = _cache.load(path);
    if (!result.ok()) {
        engine::Log::warning("3D match asset failed to import/load: " + std::string(path));
        return nullptr;
    }
    return result.scene.get();
}

engine::Node3D* UnitModelLoader::load_gltf_scene_direct(std::string_view path, engine::SceneTree& tree) {
    const std::filesystem::path abs = absolute_of(path);
    if (!regular_file(abs)) {
        engine::Log::warning("3D match GLB missing for direct load: " + std::string(path));
        return nullptr;
    }
    const engine::GltfLoadResult result = engine::GltfLoader::load_file(abs.string());
    if (result.error != engine::GltfError::none) {
        engine::Log::warning("3D match GLB direct parse failed: " + std::string(path) +
                             " err=" + std::to_string(result.error_code()));
        return nullptr;
    }
    engine::Node3D* root = result.scene != nullptr ? result.scene->instantiate(tree) : nullptr;
    if (root == nullptr) engine::Log::warning("3D match GLB direct scene generation failed: " + std::string(path));
    return root;
}

engine::Node3D* UnitModelLoader::instantiate_scene(std::string_view path, engine::SceneTree& tree) {
    const bool model = is_model_file(path);
    // For example, a relative "a.glb" found in the working directory but not below the data root
    // is parsed directly and never enters the cache. Paths with other extensions can only go
    // through load_packed_scene.
    if (model && !is_packaged(path) && regular_file(absolute_of(path))) return load_gltf_scene_direct(path, tree);
    const engine::GltfScene* scene = load_packed_scene(path);
    if (scene == nullptr) return model ? load_gltf_scene_direct(path, tree) : nullptr;
    return scene->instantiate(tree);
}

}  // namespace qv
