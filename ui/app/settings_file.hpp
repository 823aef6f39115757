#pragma once
// The text form of "settings.cfg": sections in square brackets, each followed
// by one empty line, then one "key=value" line per key, an empty line between
// sections. Values are quoted texts (backslash escapes for the quote, the
// backslash and control characters, so a value can neither end early nor
// start a new line), true or false, or decimal integers. Sections and keys
// keep the order they were set in.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class SettingsFile {
public:
    // Null for a text that is not in this form.
    static std::optional<SettingsFile> parse(std::string_view text);
    std::string text() const;

    // A string, boolean or integer; nullptr when absent.
    const Json* find(std::string_view section, std::string_view key) const;
    // Only strings, booleans and integers are stored; anything else is ignored.
    void set(std::string_view section, std::string_view key, const Json& value);

    static std::string quoted(std::string_view value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, Json>> keys;
    };
    std::vector<Section> _sections;
};

}  // namespace qv
