/*
 * Encoding packs three bytes into 24 bits and writes them as four letters; decoding maps each
 * letter back through a table built at compile time from the same alphabet, so the two directions
 * cannot drift apart. Decoding refuses each text that encoding would not write.
 */
#include "core/base64_url.hpp"

#include <array>
#include <cstdint>

namespace qv {
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of the alphabet, with -1 for bytes outside it. The cast to unsigned char keeps the index
// within 0 to 255 where plain char is signed.
constexpr std::array<std::int8_t, 256> decode_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) table[static_cast<unsigned char>(ALPHABET[i])] = std::int8_t(i);
    return table;
}
constexpr std::array<std::int8_t, 256> DECODE = decode_table();

}  // namespace

std::string Base64Url::encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += ALPHABET[(n >> 6) & 63];
        out += ALPHABET[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two letters and two give three, the missing low bits being zero:
        // "M" (0x4D) becomes "TQ".
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        if (rest == 2) out += ALPHABET[(n >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64Url::decode(std::string_view text) {
    // A single letter after the last full group carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const std::int8_t v = DECODE[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // At most six bits wait between letters, so what shifts out of the top was already
        // written.
        buffer = (buffer << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // The bits of the last letter that carry no byte must be zero: any other
    // value would be a second spelling of the same bytes.
    if ((buffer & ((1u << bits) - 1u)) != 0) return std::nullopt;
    return out;
}

}  // namespace qv
