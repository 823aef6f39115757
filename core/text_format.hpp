#pragma once
// printf-style text for event lines and messages: the whole text, however long.
#include <cstdint>
#include <string>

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
};

}  // namespace qv
