/*
 * Decodes one UTF-8 sequence: the lead byte sets its length and smallest allowed value, the
 * following bytes add six bits each. The caller keeps i below the text's size.
 */
#include "core/utf8.hpp"

namespace qv {

std::uint32_t Utf8::decode_one(std::string_view text, std::size_t i, std::size_t& used) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    // Stays 1 on every failure, so decoding resumes at the next byte.
    used = 1;
    if (b0 < 0x80) return b0;
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return REPLACEMENT;
    if (i + len > text.size()) return REPLACEMENT;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return REPLACEMENT;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Bytes C0 80 decode to 0, below the minimum 0x80, and are rejected as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return REPLACEMENT;
    used = len;
    return cp;
}

}  // namespace qv
