#pragma once
// The battlefield's packaged files: authored models instanced from one cache
// per path, textures read once, and shader materials that fall back to the
// engine's default look (with a warning) when their program or a texture is
// missing, so that a lost texture never stops a match. Authored models have
// no fallback: their callers raise the required-asset failure.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gltf/gltf_cache.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv {
namespace engine {
class Node3D;
class SceneTree;
}  // namespace engine

class SceneAssets {
public:
    // A texture of a shader material: the parameter and the packaged file.
    struct TextureParam {
        std::string name;
        std::string path;
    };

    explicit SceneAssets(engine::SceneTree* tree) : _tree(tree) {}

    // A fresh detached instance, or null when the model cannot be loaded.
    engine::Node3D* instantiate_scene(std::string_view path);
    // Null (with a warning, once per path) when the file cannot be read.
    std::shared_ptr<engine::Texture2D> texture(const std::string& path);
    // Whether the packaged program has its fragment stage.
    static bool shader_exists(const std::string& shader_path);
    // A shader material with its textures bound; null, meaning the engine's
    // default material, with a warning when the program or a texture is missing.
    std::shared_ptr<engine::ShaderMaterial> shader_material(const std::string& shader_path,
                                                            const std::vector<TextureParam>& textures);

    engine::GltfCache& cache() { return _cache; }
    // Models resolve below this folder from now on (a test's copy of the package).
    void set_model_root(const std::string& root) { _cache = engine::GltfCache(root); }

private:
    engine::SceneTree* _tree;
    engine::GltfCache _cache;
    std::map<std::string, std::shared_ptr<engine::Texture2D>, std::less<>> _textures;
};

}  // namespace qv
