/*
 * Loads models, textures and shader materials for the scene. Models come from the glTF cache as
 * nodes of the given tree, while textures are kept in a map by their unresolved path. Shader
 * materials are assembled from those shared textures after a check for the fragment file.
 */
#include "presentation/world/scene_assets.hpp"

#include <filesystem>

#include "core/data_path.hpp"
#include "engine/app/log.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {

engine::Node3D* SceneAssets::instantiate_scene(std::string_view path) {
    if (_tree == nullptr || path.empty()) return nullptr;
    engine::GltfError error;
    // The error detail is dropped here; callers see only the null.
    return _cache.instantiate(path, *_tree, &error);
}

std::shared_ptr<engine::Texture2D> SceneAssets::texture(const std::string& path) {
    const auto it = _textures.find(path);
    if (it != _textures.end()) return it->second;
    std::shared_ptr<engine::Texture2D> loaded = engine::Texture2D::load_file(DataPath::resolve(path));
    if (loaded == nullptr) engine::Log::warning("Terrain texture failed to load; using the default material: " + path);
    // A failed load is stored as null too, so later requests neither retry the file nor warn
    // again.
    _textures.emplace(path, loaded);
    return loaded;
}

bool SceneAssets::shader_exists(const std::string& shader_path) {
    std::error_code ec;
    // The error_code overload reports a filesystem error as false instead of throwing.
    return std::filesystem::is_regular_file(DataPath::resolve(shader_path + ".frag"), ec);
}

std::shared_ptr<engine::ShaderMaterial> SceneAssets::shader_material(const std::string& shader_path,
                                                                     const std::vector<TextureParam>& textures) {
    if (!shader_exists(shader_path)) {
        engine::Log::warning("Terrain shader is missing; using the default material: " + shader_path);
        return nullptr;
    }
    auto material = std::make_shared<engine::ShaderMaterial>();
    material->shader_path = shader_path;
    for (const TextureParam& param : textures) {
        std::shared_ptr<engine::Texture2D> image = texture(param.path);
        // The first missing texture abandons the material, so no partly bound one is returned.
        if (image == nullptr) return nullptr;
        material->set_param(param.name, image);
    }
    return material;
}

}  // namespace qv
