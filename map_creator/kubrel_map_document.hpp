#pragma once
// A modular arena map: its id, title, edit counter, extent, two free-form
// sections (environment and roles) and the ordered list of placed prefab
// instances, with the "zurezaziz_kubrel_map" file format it is stored in.
// Records are JSON objects whose keys keep their insertion order; a record
// read from a file keeps every key it had.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {

class KubrelMapDocument {
public:
    static constexpr std::string_view SCHEMA = "zurezaziz_kubrel_map";
    static constexpr std::int64_t SCHEMA_VERSION = 1;
    static constexpr int SAVE_OK = 0;

    std::string id = "untitled_map";
    std::string display_name = "Untitled Map";
    std::int64_t revision = 1;
    glm::vec2 map_size{64.0f, 64.0f};
    OrderedJson environment = OrderedJson::object();
    OrderedJson roles = OrderedJson::object();
    std::vector<OrderedJson> instances;

    static std::shared_ptr<KubrelMapDocument> create_empty(const std::string& map_id, const std::string& title,
                                                           const glm::vec2& size);
    // Null on every failure; `error`, when given, receives why ("map_unreadable",
    // "map_schema_unknown" or "map_size_invalid") and is cleared on success.
    static std::shared_ptr<KubrelMapDocument> load_json(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<KubrelMapDocument> from_dict(const OrderedJson& data, std::string* error = nullptr);

    // SAVE_OK, or the system error number of the failed write; the file
    // that was there stays whole on failure.
    int save_json(const std::string& path) const;
    OrderedJson to_dict() const;
    // The file's text: two blanks per level, keys in order, no final line break.
    std::string to_text() const;

    std::string add_instance(const std::string& prefab_id, const glm::vec3& position, double rotation_y_deg = 0.0,
                             const glm::vec3& scale = glm::vec3(1.0f),
                             const OrderedJson& properties = OrderedJson::object());
    bool remove_instance(const std::string& instance_id);
    // A copy of the first record with the id, or an empty object.
    OrderedJson instance_by_id(const std::string& instance_id) const;
    bool update_transform(const std::string& instance_id, const glm::vec3& position, double rotation_y_deg,
                          const glm::vec3& scale);
    // The copy's id, or "" for an unknown source.
    std::string duplicate_instance(const std::string& instance_id, const glm::vec3& offset = glm::vec3(1.0f, 0.0f, 1.0f));
    // Error codes in a fixed order; empty when valid. An empty known list
    // skips the prefab check.
    std::vector<std::string> validate(const std::vector<std::string>& known_prefabs = {}) const;

    // A list of at least three entries gives its first three as reals
    // (entries that are not numbers read as 0); anything else the origin.
    static glm::vec3 vector_from(const OrderedJson& value);
    static OrderedJson vector_list(const glm::vec3& v);

private:
    std::string _next_instance_id(const std::string& prefab_id) const;
    int _find(const std::string& instance_id) const;
    void _bump_revision();
};

}  // namespace qv
