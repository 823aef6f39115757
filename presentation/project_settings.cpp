#include "presentation/project_settings.hpp"

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"

namespace qv {

ProjectSettings ProjectSettings::from_dict(const Json& dict) {
    ProjectSettings settings;
    if (!dict.is_object()) return settings;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (it.value().is_boolean()) settings._values[it.key()] = it.value().get<bool>();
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
    return it != _values.end() && it->second;
}

}  // namespace qv
