#pragma once
// RSASSA-PKCS1-v1_5 with SHA-256 over exact bytes, in standard base64: how the
// authority signs, for the fake authority and the tests that sign as it does.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

#include "core/base64_standard.hpp"

namespace qv::test {

inline std::string rsa_sha256_signature(EVP_PKEY* key, const std::string& bytes) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, key);
    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
    std::size_t length = 0;
    EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string signature(length, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    signature.resize(length);
    EVP_MD_CTX_free(ctx);
    return Base64Standard::encode(signature);
}

}  // namespace qv::test
