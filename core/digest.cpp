#include "core/digest.hpp"

#include <openssl/evp.h>

namespace qv {

std::string Digest::sha256_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += HEX[md[i] >> 4];
        out += HEX[md[i] & 15];
    }
    return out;
}

std::string Digest::plain_digest(const Json& value) { return sha256_hex(JsonText::plain(value)); }

std::string Digest::canonical_digest(const Json& value) { return sha256_hex(JsonText::canonical(value)); }

}  // namespace qv
