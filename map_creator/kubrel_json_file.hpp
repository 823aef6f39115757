#pragma once
// Reading and writing the editor's JSON files, whose objects keep their keys
// in the order they were written (map documents and the prefab catalogue are
// read by people and diffed by hand). Map files sit in a folder the user can
// write, so a file is refused before parsing when it is too large or nested
// too deep.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class KubrelJsonFile {
public:
    static constexpr std::size_t MAX_FILE_BYTES = 4u * 1024u * 1024u;
    static constexpr int MAX_DEPTH = 64;

    // The object a file holds; nullopt for a missing, unreadable, oversized,
    // too deeply nested or malformed file, or one whose top is not an object.
    static std::optional<OrderedJson> read_object(const std::string& path);
    // The same for a text already in memory.
    static std::optional<OrderedJson> parse_object(std::string_view text);
    // Two blanks per level, keys in their stored order, no final line break.
    static std::string pretty(const OrderedJson& value);
    // One line; text that is not UTF-8 is replaced, never thrown over.
    static std::string compact(const OrderedJson& value);
    // Every number of the value turned into a real, in place.
    static void numbers_to_reals(OrderedJson& value);

    // Whether `path`, with its links followed as far as it exists, lies in
    // `folder` (or is it).
    static bool lies_inside(const std::string& folder, const std::string& path);

    // Typed reads of a member: the fallback when it is missing or of another kind.
    static std::string text_of(const OrderedJson& object, std::string_view key, std::string_view fallback = {});
    // A number cut toward zero; the fallback when it is not a finite number
    // within the 64-bit range.
    static std::int64_t integer_of(const OrderedJson& object, std::string_view key, std::int64_t fallback);
    static double real_of(const OrderedJson& object, std::string_view key, double fallback);
    // A member that is an object, deep-copied; an empty object otherwise.
    static OrderedJson object_of(const OrderedJson& object, std::string_view key);
};

}  // namespace qv
