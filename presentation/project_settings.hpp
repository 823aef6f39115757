#pragma once
// Project settings packaged with the program ("data/project_settings.json",
// a flat object of "section/key": value). Device-test builds turn run modes on
// through the bool entries; the display entries are texts and numbers. A
// missing file or key, or a value of another type, reads as false, "" or 0.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class ProjectSettings {
public:
    static constexpr std::string_view PACKAGED_PATH = "data/project_settings.json";

    ProjectSettings() = default;
    // The bool, text and whole-number entries of an object are kept.
    static ProjectSettings from_dict(const Json& dict);
    // The packaged file; empty settings when it is missing or unreadable.
    static ProjectSettings load_packaged();

    bool get_bool(std::string_view key) const;
    void set_bool(std::string key, bool value) { _values[std::move(key)] = value; }
    std::string get_string(std::string_view key) const;
    void set_string(std::string key, std::string value) { _texts[std::move(key)] = std::move(value); }
    std::int64_t get_int(std::string_view key) const;
    void set_int(std::string key, std::int64_t value) { _numbers[std::move(key)] = value; }

private:
    std::map<std::string, bool, std::less<>> _values;
    std::map<std::string, std::string, std::less<>> _texts;
    std::map<std::string, std::int64_t, std::less<>> _numbers;
};

}  // namespace qv
