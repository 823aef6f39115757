/*
 * Reads prefab definitions from JSON, finds the model file of each and builds the node that stands
 * for a prefab in the editor. Loading fills an id list in file order and a map of definitions
 * together, so an id in one is also in the other. A visual starts as a path from runtime_glb_path,
 * which resolve_model turns into a file on disk or refuses. Only when no model comes of that does
 * the definition decide between a simple marker shape and an error.
 */
#include "map_creator/kubrel_prefab_registry.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/data_path.hpp"
#include "engine/base/log.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/kubrel_json_file.hpp"

namespace qv {
namespace {

// The size test has to come first: with a text shorter than the tail the subtraction would wrap
// around and substr would throw.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Model paths come from a data file: only plain relative paths to GLB files.
bool acceptable_model_path(const std::string& model_path) {
    // The ending is compared exactly, so "hut.GLB" is refused.
    if (model_path.empty() || !ends_with(model_path, ".glb")) return false;
    const std::filesystem::path p(model_path);
    // A backslash separates folders on Windows but is a plain character elsewhere; refusing it
    // makes a path mean the same on each platform.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory() || model_path.find('\\') != std::string::npos) {
        return false;
    }
    // Whole segments are compared: "a/../b.glb" is refused while "a..b.glb" passes.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

// Both are defined here because the header only declares GltfCache, and a unique_ptr needs the
// full type to destroy it.
KubrelPrefabRegistry::KubrelPrefabRegistry() = default;
KubrelPrefabRegistry::~KubrelPrefabRegistry() = default;

std::shared_ptr<KubrelPrefabRegistry> KubrelPrefabRegistry::load_default() {
    return load_json(DataPath::resolve(std::string(DEFAULT_PATH)));
}

std::shared_ptr<KubrelPrefabRegistry> KubrelPrefabRegistry::load_json(const std::string& path) {
    auto registry = std::make_shared<KubrelPrefabRegistry>();
    const std::optional<OrderedJson> data = KubrelJsonFile::read_object(path);
    if (!data) return registry;
    const auto list = data->find("prefabs");
    if (list == data->end() || !list->is_array()) return registry;
    for (const OrderedJson& entry : *list) {
        // A bad entry is skipped by itself and the rest of the list still loads.
        if (!entry.is_object()) continue;
        const std::string id = KubrelJsonFile::text_of(entry, "id");
        if (id.empty()) continue;
        // A repeated id replaces the definition and keeps the first place.
        if (registry->_definitions.find(id) == registry->_definitions.end()) registry->_order.push_back(id);
        registry->_definitions[id] = entry;
    }
    return registry;
}

std::vector<std::string> KubrelPrefabRegistry::ids() const {
    // Sorts a copy; _order keeps the file order that validate reports in.
    std::vector<std::string> out = _order;
    // UTF-8 bytes compared as unsigned sort as code points do.
    std::sort(out.begin(), out.end());
    return out;
}

OrderedJson KubrelPrefabRegistry::get_definition(const std::string& prefab_id) const {
    const auto it = _definitions.find(prefab_id);
    return it == _definitions.end() ? OrderedJson::object() : it->second;
}

std::vector<std::string> KubrelPrefabRegistry::validate() const {
    std::vector<std::string> codes;
    if (_order.empty()) codes.emplace_back("prefab_registry_empty");
    for (const std::string& id : _order) {
        // at() finds each id, because load_json adds to _order and _definitions together.
        const OrderedJson& def = _definitions.at(id);
        if (KubrelJsonFile::text_of(def, "display_name").empty()) codes.push_back("prefab_display_name_required:" + id);
        if (KubrelJsonFile::text_of(def, "category").empty()) codes.push_back("prefab_category_required:" + id);
        // Only the presence of the key is checked, not its value.
        if (def.find("editor_shape") == def.end()) codes.push_back("prefab_editor_shape_required:" + id);
    }
    return codes;
}

// A fixed "runtime_glb" wins over the pattern. With the pattern "models/{faction}_hut.glb" and
// "human" the result is "models/human_hut.glb". An unknown prefab has neither key and gives "".
std::string KubrelPrefabRegistry::runtime_glb_path(const std::string& prefab_id, const std::string& faction_id) const {
    const OrderedJson def = get_definition(prefab_id);
    std::string path = KubrelJsonFile::text_of(def, "runtime_glb");
    if (!path.empty()) return path;
    path = KubrelJsonFile::text_of(def, "runtime_glb_pattern");
    static constexpr std::string_view TOKEN = "{faction}";
    // The search goes on behind the inserted text, so a faction id that itself held the token
    // could not keep the loop running forever.
    for (std::size_t at = path.find(TOKEN); at != std::string::npos; at = path.find(TOKEN, at + faction_id.size())) {
        path.replace(at, TOKEN.size(), faction_id);
    }
    return path;
}

std::string KubrelPrefabRegistry::resolve_model(const std::string& model_path) const {
    if (!acceptable_model_path(model_path)) return "";
    std::filesystem::path root;
    std::filesystem::path file;
    if (!_data_root.empty()) {
        root = _data_root;
        file = root / model_path;
    } else {
        // The packaged root is what DataPath put in front of the relative path.
        file = DataPath::resolve(model_path);
        // The climb below needs an absolute path; from a relative one it could end on an empty
        // root.
        if (!file.is_absolute()) return "";
        root = file;
        const std::filesystem::path relative(model_path);
        // Goes up one folder per segment of the model path: "a/b.glb" found at "/data/a/b.glb" has
        // two segments, which leads back to "/data".
        for (auto it = relative.begin(); it != relative.end(); ++it) root = root.parent_path();
    }
    std::error_code ec;
    // With an error code is_regular_file answers false instead of throwing, so a file that cannot
    // be examined counts as absent.
    if (!std::filesystem::is_regular_file(file, ec) || !KubrelJsonFile::lies_inside(root.string(), file.string())) return "";
    return file.string();
}

glm::vec4 KubrelPrefabRegistry::color_from(const OrderedJson& value, const glm::vec4& faction_color) {
    if (value.is_string() && value.get<std::string>() == "faction") return faction_color;
    if (value.is_array() && value.size() >= 3) {
        // Starts at 1 so that a list of three numbers is opaque: [0.2, 0.4, 0.6] gives (0.2, 0.4,
        // 0.6, 1). Entries after the fourth are ignored and values are not clamped.
        glm::vec4 c(1.0f);
        const std::size_t n = std::min<std::size_t>(value.size(), 4);
        for (std::size_t i = 0; i < n; ++i) {
            // A list with an entry that is not a number falls back to grey as a whole.
            if (!value[i].is_number()) return MARKER_GREY;
            c[static_cast<int>(i)] = static_cast<float>(value[i].get<double>());
        }
        return c;
    }
    return MARKER_GREY;
}

// The model is tried first even for a "marker_only" prefab, so a marker appears only when no model
// could be made. The caller has to add the returned node to a parent.
engine::Node3D* KubrelPrefabRegistry::build_editor_visual(engine::SceneTree& tree, const std::string& prefab_id,
                                                          const std::string& faction_id,
                                                          const glm::vec4& faction_color) {
    const std::string path = runtime_glb_path(prefab_id, faction_id);
    const std::string file = resolve_model(path);
    if (!file.empty()) {
        // Made at the first model and kept as long as the registry, so later visuals go through
        // the same cache.
        if (!_models) _models = std::make_unique<engine::GltfCache>();
        engine::Node3D* root = _models->instantiate(file, tree);
        // A file that exists but gives no node falls through to the marker test, just like a
        // missing file.
        if (root != nullptr) {
            root->set_name("Prefab_" + prefab_id);
            root->set_meta("kubrel_prefab_id", prefab_id);
            root->set_meta("kubrel_runtime_glb", path);
            root->set_meta("kubrel_production_asset", true);
            return root;
        }
    }
    const OrderedJson def = get_definition(prefab_id);
    // An unknown prefab has an empty definition, so it also ends here with the error line and
    // null.
    if (KubrelJsonFile::text_of(def, "runtime_factory") != "marker_only") {
        engine::Log::error("Required production prefab GLB failed to load: " + prefab_id + " (" + path + ")");
        return nullptr;
    }
    const std::string shape = KubrelJsonFile::text_of(def, "editor_shape", "box");
    glm::vec3 size(1.0f);
    const auto size_it = def.find("editor_size");
    // The size counts only when its first three entries are all numbers; otherwise the whole unit
    // size stays, with no mix of the two.
    if (size_it != def.end() && size_it->is_array() && size_it->size() >= 3 && (*size_it)[0].is_number() &&
        (*size_it)[1].is_number() && (*size_it)[2].is_number()) {
        size = glm::vec3((*size_it)[0].get<double>(), (*size_it)[1].get<double>(), (*size_it)[2].get<double>());
    }
    const auto color_it = def.find("color");
    // A definition without a colour gets the same grey that color_from falls back to.
    const glm::vec4 color = color_from(color_it == def.end() ? OrderedJson::array({0.55, 0.55, 0.55}) : *color_it,
                                       faction_color);

    auto* marker = tree.create<engine::Node3D>("Prefab_" + prefab_id);
    marker->set_meta("kubrel_prefab_id", prefab_id);
    marker->set_meta("kubrel_marker_only", true);
    auto* mesh = tree.create<engine::MeshInstance3D>("EditorMesh");
    // Any shape name other than "cylinder" gives a box. For a cylinder, x and z are widths and are
    // halved: a size of (2, 3, 2) passes 1, 1 and a height of 3.
    if (shape == "cylinder") {
        mesh->set_mesh(engine::PrimitiveMesh::cylinder(size.x / 2.0f, size.z / 2.0f, size.y));
    } else {
        mesh->set_mesh(engine::PrimitiveMesh::box(size));
    }
    auto material = std::make_shared<engine::StandardMaterial>();
    material->albedo_color = color;
    material->roughness = MARKER_ROUGHNESS;
    mesh->set_material_override(material);
    // Lifts the mesh by half its height so that the marker's own origin lies at its foot: a height
    // of 3 puts the middle at 1.5. A record's position then means the point on the ground.
    mesh->set_position(glm::vec3(0.0f, size.y / 2.0f, 0.0f));
    marker->add_child(mesh);
    return marker;
}

}  // namespace qv
