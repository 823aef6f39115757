#pragma once
// Boolean project settings packaged with the program ("data/project_settings.json",
// a flat object of "section/key": bool). Device-test builds turn run modes on
// through them; a missing file, a missing key or a value that is not a bool
// reads as false.
#include <map>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class ProjectSettings {
public:
    static constexpr std::string_view PACKAGED_PATH = "data/project_settings.json";

    ProjectSettings() = default;
    // Only the bool entries of an object are kept.
    static ProjectSettings from_dict(const Json& dict);
    // The packaged file; empty settings when it is missing or unreadable.
    static ProjectSettings load_packaged();

    bool get_bool(std::string_view key) const;
    void set_bool(std::string key, bool value) { _values[std::move(key)] = value; }

private:
    std::map<std::string, bool, std::less<>> _values;
};

}  // namespace qv
