/*
 * Adds a sticky verdict to the lookups of `Dict`: a failed required read clears `_ok` and still
 * returns the fallback, so a caller can read every field and test `ok()` once at the end.
 */
#include "core/dict_reader.hpp"

#include "core/dict.hpp"

namespace qv {

std::int64_t DictReader::required_int(std::string_view key, std::int64_t fallback) {
    const Json* v = Dict::find(_dict, key);
    // A real counts as present: 4.9 reads as 4 and leaves `_ok` alone.
    const auto n = v ? Dict::to_int64(*v) : std::nullopt;
    if (!n) {
        _ok = false;
        return fallback;
    }
    return *n;
}

bool DictReader::required_bool(std::string_view key, bool fallback) {
    const Json* v = Dict::find(_dict, key);
    // No conversion here: the number 1 is refused.
    if (!v || !v->is_boolean()) {
        _ok = false;
        return fallback;
    }
    return v->get<bool>();
}

std::int64_t DictReader::optional_int(std::string_view key, std::int64_t fallback) const {
    return Dict::get_int(_dict, key, fallback);
}

bool DictReader::optional_bool(std::string_view key, bool fallback) const {
    return Dict::get_bool(_dict, key, fallback);
}

std::string DictReader::optional_string(std::string_view key, std::string_view fallback) const {
    return Dict::get_string(_dict, key, fallback);
}

}  // namespace qv
