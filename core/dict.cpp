/*
 * Reads typed values out of JSON whose shape is not known beforehand. The keyed getters go through
 * `find`, which points into the caller's document or is null, then check or convert the type and
 * hand back the fallback if that fails. The array and object getters return references instead,
 * falling back to two shared empty containers.
 */
#include "core/dict.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {
namespace {
// A function-local static outlives the call, so getters can return a reference to it; it is built
// once, on first use.
const Json& empty_array() {
    static const Json value = Json::array();
    return value;
}
const Json& empty_object() {
    static const Json value = Json::object();
    return value;
}
}  // namespace

std::optional<std::int64_t> Dict::to_int64(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // The cast would turn 2^63 into a negative number, so anything above
            // 9223372036854775807 is refused first.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            // Truncation comes before the range test, so -2.7 becomes -2.
            const double t = std::trunc(d);
            // -2^63 is exact in a double; 2^63 is the first value out of range.
            if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
            return static_cast<std::int64_t>(t);
        }
        default:
            return std::nullopt;
    }
}

// Integers are accepted too, but beyond 2^53 they may round: 9007199254740993 reads as
// 9007199254740992.
std::optional<double> Dict::to_real(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

const Json* Dict::find(const Json& dict, std::string_view key) {
    if (!dict.is_object()) return nullptr;
    const auto it = dict.find(key);
    if (it == dict.end()) return nullptr;
    // Points into `dict`, so it is valid only while that document lives and the member is not
    // removed.
    return &*it;
}

std::int64_t Dict::get_int(const Json& dict, std::string_view key, std::int64_t fallback) {
    const Json* v = find(dict, key);
    if (!v) return fallback;
    return to_int64(*v).value_or(fallback);
}

double Dict::get_real(const Json& dict, std::string_view key, double fallback) {
    const Json* v = find(dict, key);
    if (!v) return fallback;
    return to_real(*v).value_or(fallback);
}

bool Dict::get_bool(const Json& dict, std::string_view key, bool fallback) {
    const Json* v = find(dict, key);
    if (!v || !v->is_boolean()) return fallback;
    return v->get<bool>();
}

std::string Dict::get_string(const Json& dict, std::string_view key, std::string_view fallback) {
    const Json* v = find(dict, key);
    if (!v || !v->is_string()) return std::string(fallback);
    return v->get<std::string>();
}

// The result may refer into `dict`, so a temporary passed here must not be read through it
// afterwards.
const Json& Dict::get_array(const Json& dict, std::string_view key) {
    const Json* v = find(dict, key);
    if (!v || !v->is_array()) return empty_array();
    return *v;
}

const Json& Dict::get_object(const Json& dict, std::string_view key) {
    const Json* v = find(dict, key);
    if (!v || !v->is_object()) return empty_object();
    return *v;
}

std::vector<std::string> Dict::string_list(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    out.reserve(list.size());
    for (const Json& v : list) {
        if (v.is_string()) out.push_back(v.get<std::string>());
    }
    return out;
}

std::vector<std::string> Dict::get_string_list(const Json& dict, std::string_view key) {
    return string_list(get_array(dict, key));
}

// The fallback is clamped as well: a missing key with fallback 0 and range 1 to 8 gives 1. `lo`
// must not exceed `hi`.
std::int64_t Dict::get_int_clamped(const Json& dict, std::string_view key, std::int64_t fallback, std::int64_t lo,
                                   std::int64_t hi) {
    return std::clamp(get_int(dict, key, fallback), lo, hi);
}

bool Dict::depth_within(const Json& value, std::size_t max_depth) {
    std::vector<std::pair<const Json*, std::size_t>> pending = {{&value, 0}};
    while (!pending.empty()) {
        // Copied out, since `pop_back` destroys the entry.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_array() && !node->is_object()) continue;
        // `depth` counts the containers around this node. With `max_depth` 1, `[[1]]` passes at
        // the outer list (1 > 1 is false) and fails at the inner one (2 > 1); with 0 only scalars
        // pass.
        if (depth + 1 > max_depth) return false;
        for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return true;
}

}  // namespace qv
