#pragma once
// A 3D node that shows a map document's instance records as child visuals
// built by the prefab registry, each placed by its record's position, turn
// about y and scale, and kept in step with edits one record at a time. It
// does nothing per frame.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "engine/scene/node3d.hpp"
#include "map_creator/kubrel_map_document.hpp"
#include "map_creator/kubrel_prefab_registry.hpp"

namespace qv {

class KubrelMapRuntime : public engine::Node3D {
public:
    explicit KubrelMapRuntime(std::string name = "KubrelMapRuntime") : engine::Node3D(std::move(name)) {}

    std::shared_ptr<KubrelMapDocument> document;
    std::shared_ptr<KubrelPrefabRegistry> registry;
    std::string faction_id = "human";
    bool include_markers = false;
    // Instance id to visual, in the order the visuals were made.
    std::vector<std::pair<std::string, engine::NodeHandle>> nodes_by_id;

    void setup(std::shared_ptr<KubrelMapDocument> doc, std::shared_ptr<KubrelPrefabRegistry> reg,
               const std::string& faction = "human", bool markers = false);
    void rebuild();
    engine::Node3D* instantiate_record(const OrderedJson& record);
    void remove_instance(const std::string& instance_id);
    engine::Node3D* refresh_instance(const std::string& instance_id);
    std::vector<std::string> production_asset_failures() const;

    // The tracked visual of an instance, or null.
    engine::Node3D* visual_for(const std::string& instance_id) const;

private:
    std::string _unique_child_name(const std::string& wanted) const;
};

}  // namespace qv
