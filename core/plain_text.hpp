#pragma once
// Small text rules for ids and reasons taken from peers and files: blanks
// trimmed, ASCII lower-casing, and lengths counted and cut in characters
// (Unicode code points), never in bytes, so a cut never splits a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

class PlainText {
public:
    // Without leading and trailing spaces, tabs and line breaks.
    static std::string trimmed(std::string_view text);
    static std::string lower_ascii(std::string_view text);
    static std::size_t char_count(std::string_view text);
    // The first `limit` characters.
    static std::string cut_chars(std::string_view text, std::size_t limit);
};

}  // namespace qv
