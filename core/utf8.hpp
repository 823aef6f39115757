#pragma once
// Unicode code points of UTF-8 text. Hashes and mixers take texts one code
// point at a time, so that every platform's string type gives the same value.
#include <cstdint>
#include <string_view>

namespace qv {

class Utf8 {
public:
    static constexpr std::uint32_t REPLACEMENT = 0xFFFD;

    // Calls fn(code_point) for each code point in order; a malformed or
    // truncated sequence yields one REPLACEMENT per offending byte.
    template <typename Fn>
    static void for_each_code_point(std::string_view text, Fn&& fn) {
        std::size_t i = 0;
        const std::size_t n = text.size();
        while (i < n) {
            std::size_t used = 0;
            fn(decode_one(text, i, used));
            i += used;
        }
    }

    // Decodes the code point starting at byte i; `used` receives its length.
    static std::uint32_t decode_one(std::string_view text, std::size_t i, std::size_t& used);
};

}  // namespace qv
