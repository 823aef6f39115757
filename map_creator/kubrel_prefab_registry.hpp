#pragma once
// The catalogue of prefabs a map document places: definitions read from a
// JSON data file, their ids in code-point order, the production model of a
// prefab per faction, and the visual that stands for a prefab in the 3D
// view (the model, or a coloured box or cylinder for an editor-only marker).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv::engine {
class GltfCache;
class Node3D;
class SceneTree;
}  // namespace qv::engine

namespace qv {

class KubrelPrefabRegistry {
public:
    static constexpr std::string_view DEFAULT_PATH = "data/map_creator/kvx_prefabs_v1.json";
    static inline const glm::vec4 DEFAULT_FACTION_COLOR{0.18f, 0.48f, 0.88f, 1.0f};
    static inline const glm::vec4 MARKER_GREY{0.55f, 0.55f, 0.55f, 1.0f};
    static constexpr float MARKER_ROUGHNESS = 0.82f;

    KubrelPrefabRegistry();
    ~KubrelPrefabRegistry();

    static std::shared_ptr<KubrelPrefabRegistry> load_default();
    // Never null: empty on every failure.
    static std::shared_ptr<KubrelPrefabRegistry> load_json(const std::string& path);

    std::vector<std::string> ids() const;
    // A copy of the definition, or an empty object for an unknown id.
    OrderedJson get_definition(const std::string& prefab_id) const;
    std::vector<std::string> validate() const;
    // The model path as the data gives it, possibly "".
    std::string runtime_glb_path(const std::string& prefab_id, const std::string& faction_id = "human") const;
    // The file a model path names inside the packaged data, or "" when the
    // path is refused (absolute, with a ".." segment, not a ".glb", leading
    // out of the data folder) or names no file.
    std::string resolve_model(const std::string& model_path) const;
    // A new detached node tree in `tree`, or null (with an error line).
    engine::Node3D* build_editor_visual(engine::SceneTree& tree, const std::string& prefab_id,
                                        const std::string& faction_id = "human",
                                        const glm::vec4& faction_color = DEFAULT_FACTION_COLOR);

    // The packaged data folder models are read from; "" (the default) finds
    // it the way every packaged file is found.
    void set_data_root(std::string root) { _data_root = std::move(root); }
    static glm::vec4 color_from(const OrderedJson& value, const glm::vec4& faction_color);

private:
    std::vector<std::string> _order;  // ids by their first appearance in the file
    std::map<std::string, OrderedJson, std::less<>> _definitions;
    std::string _data_root;
    std::unique_ptr<engine::GltfCache> _models;
};

}  // namespace qv
