/*
 * Trims, lower-cases, counts and cuts text held in views; the functions that return text build a
 * new string, and the two that work in characters leave the decoding to Utf8.
 */
#include "core/plain_text.hpp"

#include "core/utf8.hpp"

namespace qv {

std::string PlainText::trimmed(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(BLANKS);
    // Empty or all-blank text ends here, so the length below is never computed from npos.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(BLANKS);
    return std::string(text.substr(first, last - first + 1));
}

std::string PlainText::lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::size_t PlainText::char_count(std::string_view text) {
    std::size_t n = 0;
    Utf8::for_each_code_point(text, [&n](std::uint32_t) { ++n; });
    return n;
}

std::string PlainText::cut_chars(std::string_view text, std::size_t limit) {
    std::size_t i = 0;
    std::size_t kept = 0;
    // With limit 2, "aéb" stops at i = 3, after one byte and then two, giving "aé".
    while (i < text.size() && kept < limit) {
        std::size_t used = 0;
        Utf8::decode_one(text, i, used);
        i += used;
        ++kept;
    }
    return std::string(text.substr(0, i));
}

}  // namespace qv
