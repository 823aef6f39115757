#pragma once
// printf-style text for event lines and messages: the whole text, however long.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TextFormat {
public:
    // The argument a "%lld" takes for a 64-bit integer, on every platform
    // (std::int64_t is long on some and long long on others).
    static constexpr long long lld(std::int64_t value) { return static_cast<long long>(value); }

#if defined(__GNUC__)
    static std::string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
    static std::string printf(const char* format, ...);
#endif
    // "food_cap" -> "Food Cap": underscores become spaces, each word starts
    // with a capital and goes on in lower case.
    static std::string title_words(std::string_view id);
    // How season names and reward labels are shown: underscores become
    // spaces, words are also split between a letter and a following digit
    // and between a digit and a following run of two or more lower-case
    // letters, each word is capitalised and runs of spaces collapse to one
    // ("spring_clash2" -> "Spring Clash 2").
    static std::string title_case(std::string_view text);
};

}  // namespace qv
