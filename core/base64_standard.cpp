#include "core/base64_standard.hpp"

#include <openssl/evp.h>

#include <climits>
#include <vector>

namespace qv {

std::string Base64Standard::encode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) return std::string();
    std::vector<unsigned char> out((bytes.size() + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    return written > 0 ? std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written))
                       : std::string();
}

std::optional<std::string> Base64Standard::decode_strict(std::string_view text) {
    if (text.empty()) return std::string();
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    // OpenSSL's decoder skips blanks at the ends and reads the padding as
    // zero bytes; the re-encoding below refuses every text but the one
    // `encode` writes, so none of that leniency gets through.
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) <= padding) return std::nullopt;
    std::string bytes(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written) - padding);
    if (encode(bytes) != text) return std::nullopt;
    return bytes;
}

}  // namespace qv
