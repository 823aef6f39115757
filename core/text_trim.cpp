/*
 * Cuts a text to the span between its first and last non-blank bytes.
 */
#include "core/text_trim.hpp"

namespace qv {

std::string TextTrim::trim(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(BLANKS);
    // Empty or all-blank text stops here.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(BLANKS);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace qv
