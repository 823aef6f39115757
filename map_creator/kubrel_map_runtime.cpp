/*
 * Turns the records of a map document into child visuals and keeps a list from instance id to node
 * handle, so one record can be redone without touching the rest. setup stores its inputs and runs
 * a full rebuild; later edits go through instantiate_record, remove_instance and refresh_instance.
 * The document has to be changed before refresh_instance runs, since that reads the record back
 * from it. Visuals are kept as handles and looked up in the scene tree at each use. Outside a tree
 * nothing is built or removed.
 */
#include "map_creator/kubrel_map_runtime.hpp"

#include <glm/gtc/constants.hpp>

#include "engine/base/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/kubrel_json_file.hpp"

namespace qv {

void KubrelMapRuntime::setup(std::shared_ptr<KubrelMapDocument> doc, std::shared_ptr<KubrelPrefabRegistry> reg,
                             const std::string& faction, bool markers) {
    document = std::move(doc);
    registry = std::move(reg);
    faction_id = faction;
    include_markers = markers;
    rebuild();
}

// Without a tree this returns before it touches anything, so a setup made that early keeps its
// inputs but shows nothing until rebuild runs again inside the tree.
void KubrelMapRuntime::rebuild() {
    if (tree() == nullptr) return;
    // At once, so a rebuilt visual never meets the name of the one it replaces.
    while (child_count() > 0) tree()->free_node(child(child_count() - 1));
    nodes_by_id.clear();
    // The old visuals are gone by now, so a missing document or registry leaves an empty view.
    if (!document || !registry) return;
    for (const OrderedJson& record : document->instances) instantiate_record(record);
}

engine::Node3D* KubrelMapRuntime::instantiate_record(const OrderedJson& record) {
    if (!registry || tree() == nullptr) return nullptr;
    const std::string instance_id = KubrelJsonFile::text_of(record, "id");
    const std::string prefab_id = KubrelJsonFile::text_of(record, "prefab_id");
    const OrderedJson def = registry->get_definition(prefab_id);
    // An unknown prefab ends here without a log line; the error below is kept for a known prefab
    // whose visual could not be built.
    if (def.empty()) return nullptr;
    if (!include_markers && KubrelJsonFile::text_of(def, "runtime_factory") == "marker_only") return nullptr;
    engine::Node3D* visual = registry->build_editor_visual(*tree(), prefab_id, faction_id);
    if (visual == nullptr) {
        engine::Log::error("Required production prefab failed to instantiate: " + prefab_id);
        return nullptr;
    }
    // The name is picked before add_child, so the search for a free one does not meet this visual
    // itself.
    visual->set_name(_unique_child_name("Kubrel_" + instance_id));
    const auto position = record.find("position");
    visual->set_position(position == record.end() ? glm::vec3(0.0f) : KubrelMapDocument::vector_from(*position));
    // Counter-clockwise seen from above; the model's own x and z turns stay.
    glm::vec3 euler = visual->rotation();
    // Degrees in the record, radians on the node: 90 becomes about 1.5708.
    euler.y = static_cast<float>(KubrelJsonFile::real_of(record, "rotation_y_deg", 0.0) * glm::pi<double>() / 180.0);
    visual->set_rotation(euler);
    const auto scale = record.find("scale");
    visual->set_scale(scale == record.end() ? glm::vec3(1.0f) : KubrelMapDocument::vector_from(*scale));
    visual->set_meta("kubrel_instance_id", instance_id);
    visual->set_meta("kubrel_prefab_id", prefab_id);
    // The node's meta takes Json rather than OrderedJson, so the properties cross over as text.
    // With exceptions switched off, a failed parse gives a value that is no object, and the next
    // line stores {} instead.
    Json properties = Json::parse(KubrelJsonFile::compact(KubrelJsonFile::object_of(record, "properties")), nullptr, false);
    visual->set_meta("kubrel_properties", properties.is_object() ? std::move(properties) : Json::object());
    add_child(visual);
    // Keeps one entry per id: the newest visual replaces an older one in the list and goes to its
    // end. The older node itself stays a child.
    for (auto it = nodes_by_id.begin(); it != nodes_by_id.end(); ++it) {
        if (it->first == instance_id) {
            nodes_by_id.erase(it);
            break;
        }
    }
    nodes_by_id.emplace_back(instance_id, visual->handle());
    return visual;
}

void KubrelMapRuntime::remove_instance(const std::string& instance_id) {
    if (tree() == nullptr) return;
    for (auto it = nodes_by_id.begin(); it != nodes_by_id.end(); ++it) {
        if (it->first != instance_id) continue;
        // The handle may no longer lead to a node; the entry is dropped either way. The free is
        // only queued, yet visual_for stops finding the visual at once.
        if (engine::Node3D* visual = tree()->get(it->second)) visual->queue_free();
        nodes_by_id.erase(it);
        return;
    }
}

// The old visual still holds its name while it waits to be freed, so the new one for "a" becomes
// "Kubrel_a#2"; a refresh in a later frame can get the plain name back.
engine::Node3D* KubrelMapRuntime::refresh_instance(const std::string& instance_id) {
    remove_instance(instance_id);
    if (!document) return nullptr;
    const OrderedJson record = document->instance_by_id(instance_id);
    if (record.empty()) return nullptr;
    return instantiate_record(record);
}

// Looks for the model files without building visuals. The result has one entry per record, so a
// prefab without a model that is placed three times is listed three times.
std::vector<std::string> KubrelMapRuntime::production_asset_failures() const {
    if (!document || !registry) return {"runtime_not_configured"};
    std::vector<std::string> failures;
    for (const OrderedJson& record : document->instances) {
        const std::string prefab_id = KubrelJsonFile::text_of(record, "prefab_id");
        const OrderedJson def = registry->get_definition(prefab_id);
        if (KubrelJsonFile::text_of(def, "runtime_factory") == "marker_only") continue;
        const std::string path = registry->runtime_glb_path(prefab_id, faction_id);
        if (path.empty() || registry->resolve_model(path).empty()) {
            failures.push_back("missing_production_glb:" + prefab_id + ":" + path);
        }
    }
    return failures;
}

engine::Node3D* KubrelMapRuntime::visual_for(const std::string& instance_id) const {
    if (tree() == nullptr) return nullptr;
    for (const auto& [id, handle] : nodes_by_id) {
        if (id == instance_id) return tree()->get(handle);
    }
    return nullptr;
}

std::string KubrelMapRuntime::_unique_child_name(const std::string& wanted) const {
    // Two records with one id, or a visual awaiting its end-of-frame free,
    // may hold the name: the newcomer takes the first free "#n" suffix.
    if (get_child_by_name(wanted) == nullptr) return wanted;
    for (int n = 2;; ++n) {
        std::string candidate = wanted + "#" + std::to_string(n);
        if (get_child_by_name(candidate) == nullptr) return candidate;
    }
}

}  // namespace qv
