#pragma once
// printf-style text for event lines and messages: the whole text, however long.
#include <string>
#include <string_view>

namespace qv {

class TextFormat {
public:
#if defined(__GNUC__)
    static std::string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
    static std::string printf(const char* format, ...);
#endif
    // "food_cap" -> "Food Cap": underscores become spaces, each word starts
    // with a capital and goes on in lower case.
    static std::string title_words(std::string_view id);
};

}  // namespace qv
