#pragma once
// Reads the fields of one stored record and notes whether every required key
// was present with a value of its kind; optional keys fall back silently.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class DictReader {
public:
    explicit DictReader(const Json& dict) : _dict(dict) {}

    // False once a required key was missing or of the wrong kind.
    bool ok() const { return _ok; }
    // Refuses the record for a field the caller checks itself.
    void refuse() { _ok = false; }

    std::int64_t required_int(std::string_view key, std::int64_t fallback);
    bool required_bool(std::string_view key, bool fallback);
    std::int64_t optional_int(std::string_view key, std::int64_t fallback) const;
    bool optional_bool(std::string_view key, bool fallback) const;
    // A value that is not a text reads as the fallback, as an absent key does.
    std::string optional_string(std::string_view key, std::string_view fallback) const;

private:
    const Json& _dict;
    bool _ok = true;
};

}  // namespace qv
