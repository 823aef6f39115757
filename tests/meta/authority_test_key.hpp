#pragma once
// A stand-in for the online authority: a throw-away RSA-2048 key made at test
// time that signs envelopes over their canonical text, and a verifier that
// checks them with the public half the way the pinned-key trust store does.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "core/json_text.hpp"
#include "meta/season_manifest.hpp"
#include "net/authority_signature_verifier.hpp"

namespace qv::test {

class AuthorityTestKey : public AuthoritySignatureVerifier {
public:
    AuthorityTestKey() : _key(EVP_RSA_gen(2048), EVP_PKEY_free) {}

    std::string sign(const Json& envelope) const {
        const std::string text = JsonText::canonical(envelope);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, _key.get());
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
        EVP_DigestSignUpdate(ctx, text.data(), text.size());
        std::size_t length = 0;
        EVP_DigestSignFinal(ctx, nullptr, &length);
        std::string signature(length, '\0');
        EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length);
        signature.resize(length);
        EVP_MD_CTX_free(ctx);
        return base64(signature);
    }

    bool verify(const Json& envelope, const std::string& signature_base64) const override {
        if (signature_base64.empty()) return false;
        std::string raw((signature_base64.size() / 4 + 1) * 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                      reinterpret_cast<const unsigned char*>(signature_base64.data()),
                                      static_cast<int>(signature_base64.size()));
        if (n < 0) return false;
        std::size_t size = static_cast<std::size_t>(n);
        for (std::size_t i = signature_base64.size(); i > 0 && signature_base64[i - 1] == '='; --i) --size;
        const std::string text = JsonText::canonical(envelope);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        const bool ready = EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, _key.get()) == 1 &&
                           EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
        const bool ok = ready && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(raw.data()), size,
                                                  reinterpret_cast<const unsigned char*>(text.data()),
                                                  text.size()) == 1;
        EVP_MD_CTX_free(ctx);
        return ok;
    }

    // A local QA manifest re-issued as the authority would sign it.
    Json authority_manifest(Json manifest) const {
        manifest["signature_kind"] = "rsa_pkcs1_sha256";
        manifest["manifest_id"] = "authority_" + std::to_string(manifest.value("revision", 0));
        manifest.erase("server_signature");
        manifest["server_signature"] = sign(signable(manifest));
        return manifest;
    }
    // What the authority signs: the manifest as the client normalises it.
    static Json signable(const Json& manifest) {
        Json payload = SeasonManifest::_normalized(manifest);
        payload.erase("server_signature");
        return payload;
    }

private:
    static std::string base64(const std::string& bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> _key;
};

}  // namespace qv::test
