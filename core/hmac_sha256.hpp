#pragma once
// HMAC-SHA-256 signatures, lower-case hexadecimal.
//
// Apart from Digest: HMAC goes through libcrypto's EVP layer, and a program
// that carries libcrypto inside and only hashes (quorv_sim) then links the
// SHA-256 block functions alone, not the providers, configuration loading
// and network helpers that EVP brings along.
#include <string>
#include <string_view>

namespace qv {

class HmacSha256 {
public:
    // The signature of the bytes under the key; empty if libcrypto fails.
    static std::string hex(std::string_view key, std::string_view bytes);
};

}  // namespace qv
