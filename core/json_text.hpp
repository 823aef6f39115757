#pragma once
// The two JSON text forms every stored, hashed or sent document uses.
//
// Both are compact (no spaces or line breaks), write the keys of every object
// in ascending code-point order, write integers in decimal and a real without
// a fraction exactly like an integer (5.0 -> 5). They differ only in reals
// with a fraction: the plain form writes at most PLAIN_REAL_DIGITS significant
// digits, the canonical form the shortest digits that read the same real back.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

using Json = nlohmann::json;
// Keeps its keys in insertion order: only for reports read by people, whose
// order is part of their reading; never for a stored, hashed or sent document.
using OrderedJson = nlohmann::ordered_json;

class JsonText {
public:
    static constexpr int PLAIN_REAL_DIGITS = 6;
    // Deepest nesting of lists and maps a text may hold; every document of
    // the system stays far below it.
    static constexpr int MAX_DEPTH = 128;

    static std::string plain(const Json& value);
    static std::string canonical(const Json& value);
    // As the other forms, but a real with a fraction written with
    // (places_at_unit − ⌊log10 |x|⌋) places, never an exponent
    // (`RealText::fixed_by_magnitude`): the form some peers sign.
    static std::string fixed_places(const Json& value, int places_at_unit);
    // The plain text of a value, and a text as a JSON string literal, appended
    // to `out`: for writers that assemble one document from parts they keep.
    static void append_plain(std::string& out, const Json& value);
    static void append_string(std::string& out, std::string_view text);

    // Parses a JSON text; nullopt for malformed text, also for text nested
    // deeper than MAX_DEPTH. Never throws.
    static std::optional<Json> parse(std::string_view text);
    // Whether lists and maps of the text nest deeper than `max_depth`
    // (brackets inside strings do not count). A linear scan, no recursion.
    static bool nesting_exceeds(std::string_view text, int max_depth);
};

}  // namespace qv
