/*
 * Answers setting lookups from a flat JSON object, trying the tagged names in tag order before the
 * plain one.
 */
#include "net/online/runtime_project_settings.hpp"

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"

namespace qv {

RuntimeProjectSettings RuntimeProjectSettings::from_dict(const Json& values) {
    RuntimeProjectSettings settings;
    // Anything but an object leaves the default empty object in place, so lookups find nothing.
    if (values.is_object()) settings._values = values;
    return settings;
}

RuntimeProjectSettings RuntimeProjectSettings::packaged() {
    const std::optional<std::string> text = AtomicFile::read_text(DataPath::resolve("data/project_settings.json"));
    if (!text) return {};
    return from_dict(JsonText::parse(*text).value_or(Json()));
}

bool RuntimeProjectSettings::has(const std::string& name, const std::vector<std::string>& feature_tags) const {
    return !get(name, feature_tags).is_null();
}

Json RuntimeProjectSettings::get(const std::string& name, const std::vector<std::string>& feature_tags) const {
    for (const auto& tag : feature_tags) {
        // An override stored as null still ends the search: it hides the plain value, and has()
        // reports the setting as absent.
        const auto it = _values.find(name + "." + tag);
        if (it != _values.end()) return *it;
    }
    const auto it = _values.find(name);
    return it == _values.end() ? Json() : *it;
}

}  // namespace qv
