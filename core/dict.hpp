#pragma once
// Reading dictionaries that come from files and peers. A number that arrives
// as a real (after a trip through JSON text) is truncated toward zero; NaN,
// infinities and values outside the 64-bit range are refused, never undefined
// behaviour. A missing key or a value of the wrong type reads as the default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class Dict {
public:
    // Checked conversion of a JSON number to a 64-bit integer (booleans,
    // texts and other types are refused).
    // A record read by `reader(dict, ok)`, which clears `ok` for a field it
    // refuses: the record, or nullopt when any field was refused.
    template <class Record, class Reader>
    static std::optional<Record> read_checked(const Json& dict, Reader reader) {
        bool ok = true;
        Record record = reader(dict, ok);
        if (!ok) {
            return std::nullopt;
        }
        return record;
    }

    static std::optional<std::int64_t> to_int64(const Json& value);
    static std::optional<double> to_real(const Json& value);

    // The member `key` of `dict`, or nullptr when `dict` is not an object or
    // lacks the key.
    static const Json* find(const Json& dict, std::string_view key);
    static bool has(const Json& dict, std::string_view key) { return find(dict, key) != nullptr; }

    static std::int64_t get_int(const Json& dict, std::string_view key, std::int64_t fallback);
    static double get_real(const Json& dict, std::string_view key, double fallback);
    static bool get_bool(const Json& dict, std::string_view key, bool fallback);
    static std::string get_string(const Json& dict, std::string_view key, std::string_view fallback = {});
    // The member when it is an array (or object), else an empty one.
    static const Json& get_array(const Json& dict, std::string_view key);
    static const Json& get_object(const Json& dict, std::string_view key);

    // The texts of a list in order, entries of other types dropped; the
    // list form of `get_string_list` reads the member `key`.
    static std::vector<std::string> string_list(const Json& list);
    static std::vector<std::string> get_string_list(const Json& dict, std::string_view key);

    // True when no list or dictionary inside `value` lies more than
    // `max_depth` levels deep (a scalar has depth 0). Iterative, so a hostile
    // document is measured without deep recursion; copying or writing one
    // that is not within a bound would overflow the stack.
    static bool depth_within(const Json& value, std::size_t max_depth);

    // Integer clamped into [lo, hi] after the checked conversion.
    static std::int64_t get_int_clamped(const Json& dict, std::string_view key, std::int64_t fallback,
                                        std::int64_t lo, std::int64_t hi);
};

}  // namespace qv
