#pragma once
// A stand-in for the online authority in tests: a fresh RSA key made at test
// time (never stored) that signs admission tickets the way the authority does.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "core/base64_url.hpp"
#include "core/json_text.hpp"

namespace qv::test {

class TicketAuthority {
public:
    TicketAuthority() : _key(EVP_RSA_gen(2048), EVP_PKEY_free) {}

    std::string public_key_pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, _key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return pem;
    }

    std::string sign_bytes(const std::string& bytes) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, _key.get());
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
        EVP_DigestSignUpdate(ctx, bytes.data(), bytes.size());
        std::size_t length = 0;
        EVP_DigestSignFinal(ctx, nullptr, &length);
        std::string signature(length, '\0');
        EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length);
        signature.resize(length);
        EVP_MD_CTX_free(ctx);
        return signature;
    }

    // "<claims>.<signature>" over the claims' JSON text.
    std::string ticket(const Json& claims) const {
        const std::string bytes = JsonText::plain(claims);
        return Base64Url::encode(bytes) + "." + Base64Url::encode(sign_bytes(bytes));
    }

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> _key;
};

}  // namespace qv::test
