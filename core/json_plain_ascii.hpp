#pragma once
// Whether the JSON writer copies a string as it is: printable ASCII without a
// quote or a backslash. Nearly every string the state writes (ids, kinds, the
// log's entries) is such a text, told apart from the rare one that needs the
// escaping writer eight bytes at a time instead of byte by byte.
#include <cstdint>
#include <string_view>

#include "core/text_words.hpp"

namespace qv {

class JsonPlainAscii {
public:
    // The escaping writer's own test, byte by byte: a control character, a
    // quote, a backslash or a byte outside ASCII needs it.
    static constexpr bool byte_needs_writer(unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }

    // True when no byte of `text` needs the writer; the same answer as
    // `byte_needs_writer` over every byte.
    static bool copied_as_is(std::string_view text) {
        const char* const at = text.data();
        const std::size_t n = text.size();
        if (n >= sizeof(std::uint64_t)) {
            // Whole words, then the last eight bytes (which may overlap the last word).
            for (std::size_t i = 0; i + sizeof(std::uint64_t) < n; i += sizeof(std::uint64_t)) {
                if (word_needs_writer(TextWords::load64(at + i))) return false;
            }
            return !word_needs_writer(TextWords::load64(at + n - sizeof(std::uint64_t)));
        }
        if (n >= sizeof(std::uint32_t)) {
            // Two four-byte reads that overlap when the text is shorter than eight.
            const std::uint64_t low = TextWords::load32(at);
            const std::uint64_t high = TextWords::load32(at + n - sizeof(std::uint32_t));
            return !word_needs_writer(low | (high << 32));
        }
        if (n == 0) return true;
        // One to three bytes: the first, the middle and the last, the rest of the word spaces.
        const std::uint64_t word = (ONES * ' ' & ~std::uint64_t{0xFFFFFF}) | static_cast<unsigned char>(at[0]) |
                                   (std::uint64_t{static_cast<unsigned char>(at[n / 2])} << 8) |
                                   (std::uint64_t{static_cast<unsigned char>(at[n - 1])} << 16);
        return !word_needs_writer(word);
    }

    // Whether any byte of `word` needs the writer (exact as a yes or no: a
    // borrow can mark a later byte only after an earlier one was marked).
    static constexpr bool word_needs_writer(std::uint64_t word) {
        const bool control = ((word - ONES * 0x20) & ~word & HIGHS) != 0;
        return (word & HIGHS) != 0 || control || _has_zero_byte(word ^ (ONES * '"')) ||
               _has_zero_byte(word ^ (ONES * '\\'));
    }

private:
    static constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    static constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

    static constexpr bool _has_zero_byte(std::uint64_t word) { return ((word - ONES) & ~word & HIGHS) != 0; }
};

}  // namespace qv
