/*
 * Computes the MAC with one HMAC call into a stack buffer sized for the largest digest, then
 * hex-encodes just the len bytes that call reports.
 */
#include "core/hmac_sha256.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/digest.hpp"

namespace qv {

std::string HmacSha256::hex(std::string_view key, std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
             bytes.size(), md, &len) == nullptr) {
        return {};
    }
    return Digest::lower_hex(md, len);
}

}  // namespace qv
