#pragma once
// The project settings the client reads at start-up: a flat map of setting
// name -> value, where "name.tag" overrides "name" on a build that carries
// the feature tag (the first carried tag with an override wins, in the order
// the tags are given).
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class RuntimeProjectSettings {
public:
    RuntimeProjectSettings() = default;
    // A settings object; anything else gives no settings.
    static RuntimeProjectSettings from_dict(const Json& values);
    // The packaged "data/project_settings.json" when it holds an object, else none.
    static RuntimeProjectSettings packaged();

    bool has(const std::string& name, const std::vector<std::string>& feature_tags) const;
    // The value with the overrides of the feature tags applied; null when absent.
    Json get(const std::string& name, const std::vector<std::string>& feature_tags) const;

private:
    Json _values = Json::object();
};

}  // namespace qv
