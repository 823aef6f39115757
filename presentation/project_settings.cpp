/*
 * Sorts the entries of a flat JSON object into one map per value type, and answers lookups from
 * the map of the type asked for. Failures end in empty settings or a default value.
 */
#include "presentation/project_settings.hpp"

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"

namespace qv {

ProjectSettings ProjectSettings::from_dict(const Json& dict) {
    ProjectSettings settings;
    if (!dict.is_object()) return settings;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        const Json& value = it.value();
        if (value.is_boolean()) {
            settings._values[it.key()] = value.get<bool>();
        } else if (value.is_string()) {
            // Other kinds, such as 1.5, null or a nested object, match no branch and are dropped.
            settings._texts[it.key()] = value.get<std::string>();
        } else if (value.is_number_integer()) {
            settings._numbers[it.key()] = value.get<std::int64_t>();
        }
    }
    return settings;
}

ProjectSettings ProjectSettings::load_packaged() {
    const auto text = AtomicFile::read_text(DataPath::resolve(std::string(PACKAGED_PATH)));
    if (!text) return {};
    const auto dict = JsonText::parse(*text);
    return dict ? from_dict(*dict) : ProjectSettings{};
}

bool ProjectSettings::get_bool(std::string_view key) const {
    const auto it = _values.find(key);
    // A stored false and an absent key give the same answer, so callers can't tell them apart.
    return it != _values.end() && it->second;
}

std::string ProjectSettings::get_string(std::string_view key) const {
    const auto it = _texts.find(key);
    return it != _texts.end() ? it->second : std::string();
}

std::int64_t ProjectSettings::get_int(std::string_view key) const {
    const auto it = _numbers.find(key);
    return it != _numbers.end() ? it->second : 0;
}

}  // namespace qv
