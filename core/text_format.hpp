#pragma once
// printf-style text for event lines and messages: the whole text, however long.
#include <string>

namespace qv {

class TextFormat {
public:
#if defined(__GNUC__)
    static std::string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
    static std::string printf(const char* format, ...);
#endif
};

}  // namespace qv
