#pragma once
// The event log's "name key=value key=value" texts, built without formatting
// strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class EventText {
public:
    explicit EventText(std::string_view name);
    EventText& add(std::string_view key, std::int64_t value);
    EventText& add(std::string_view key, std::string_view value);
    // For names the caller composes (such as "<structure kind>_destroyed").
    EventText& append(std::string_view words);
    const std::string& text() const { return _text; }

private:
    void _begin(std::string_view key);

    std::string _text;
};

}  // namespace qv
