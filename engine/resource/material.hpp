#pragma once
// Material records: what a surface looks like, as plain data for the
// renderer. A standard material covers the fixed lighting model; a shader
// material names a packaged GLSL program and the values of its uniforms.
// Materials are shared through shared_ptr; `duplicate` gives an independent
// copy to change.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/resource/resource_id.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {

enum class MaterialKind : std::uint8_t { standard, shader };
enum class Transparency : std::uint8_t { disabled, alpha, alpha_scissor };
enum class CullMode : std::uint8_t { back, front, disabled };
enum class ShadingMode : std::uint8_t { per_pixel, unshaded };
enum class TextureFilter : std::uint8_t {
    nearest,
    linear,
    nearest_mipmap,
    linear_mipmap,
    nearest_mipmap_anisotropic,
    linear_mipmap_anisotropic,  // "trilinear anisotropic"
};

class Material {
public:
    virtual ~Material() = default;
    virtual MaterialKind kind() const = 0;
    virtual std::shared_ptr<Material> duplicate() const = 0;

    std::uint64_t resource_id() const { return _id.value(); }

    std::string resource_name;
    // Draw order among transparent surfaces: higher draws later.
    int render_priority = 0;

private:
    ResourceId _id;
};

class StandardMaterial final : public Material {
public:
    MaterialKind kind() const override { return MaterialKind::standard; }
    std::shared_ptr<Material> duplicate() const override { return std::make_shared<StandardMaterial>(*this); }

    glm::vec4 albedo_color{1.0f};
    std::shared_ptr<Texture2D> albedo_texture;
    // The vertex colours multiply the albedo.
    bool vertex_color_use_as_albedo = false;
    Transparency transparency = Transparency::disabled;
    float alpha_scissor_threshold = 0.5f;
    CullMode cull_mode = CullMode::back;
    ShadingMode shading_mode = ShadingMode::per_pixel;
    bool no_depth_test = false;

    float metallic = 0.0f;
    float roughness = 1.0f;
    // Maps scale the values: roughness from the green channel, metallic from
    // the blue one, ambient occlusion from the red one (the glTF packing).
    std::shared_ptr<Texture2D> roughness_texture;
    std::shared_ptr<Texture2D> metallic_texture;
    // One map packing occlusion (red), roughness (green) and metallic
    // (blue); when set it stands in for the three maps above and switches
    // ambient occlusion on.
    std::shared_ptr<Texture2D> orm_texture;

    bool emission_enabled = false;
    glm::vec3 emission{0.0f};
    float emission_energy_multiplier = 1.0f;
    // Multiplies the emission colour (sRGB).
    std::shared_ptr<Texture2D> emission_texture;

    // Tangent-space normal map (OpenGL convention); the tangent frame comes
    // from the uvs, so meshes need no tangents.
    bool normal_enabled = false;
    std::shared_ptr<Texture2D> normal_texture;
    float normal_scale = 1.0f;

    bool ao_enabled = false;
    std::shared_ptr<Texture2D> ao_texture;
    // How much the occlusion also darkens direct light (it always darkens ambient).
    float ao_light_affect = 0.0f;

    TextureFilter texture_filter = TextureFilter::linear_mipmap;
    bool texture_repeat = true;
    glm::vec3 uv1_scale{1.0f};
    glm::vec3 uv1_offset{0.0f};

    bool is_transparent() const { return transparency == Transparency::alpha; }
};

using ShaderParam = std::variant<bool, int, float, glm::vec2, glm::vec3, glm::vec4, glm::mat4,
                                 std::shared_ptr<Texture2D>>;

class ShaderMaterial final : public Material {
public:
    MaterialKind kind() const override { return MaterialKind::shader; }
    std::shared_ptr<Material> duplicate() const override { return std::make_shared<ShaderMaterial>(*this); }

    // Packaged path of the GLSL program without extension, such as
    // "assets/shaders/authored_arena_v2_terrain"; the renderer reads the
    // stages beside it.
    std::string shader_path;

    void set_param(std::string_view name, ShaderParam value);
    const ShaderParam* param(std::string_view name) const;
    bool has_param(std::string_view name) const { return param(name) != nullptr; }
    void remove_param(std::string_view name);
    // Names in order, for uploads and inspection.
    const std::map<std::string, ShaderParam, std::less<>>& params() const { return _params; }

    Transparency transparency = Transparency::disabled;
    CullMode cull_mode = CullMode::back;

private:
    std::map<std::string, ShaderParam, std::less<>> _params;
};

}  // namespace qv::engine
