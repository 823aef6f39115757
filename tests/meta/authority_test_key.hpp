#pragma once
// A stand-in for the online authority: the throw-away RSA-2048 key of the
// ticket authority signs envelopes over their canonical text, and a verifier
// checks them with the public half the way the pinned-key trust store does.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "core/json_text.hpp"
#include "meta/season_manifest.hpp"
#include "net/authority_signature_verifier.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv::test {

class AuthorityTestKey : public AuthoritySignatureVerifier {
public:
    AuthorityTestKey() : _public_key(load_public(_authority.public_key_pem()), EVP_PKEY_free) {}

    // The Base64 text of the signature over the envelope's canonical text.
    std::string sign(const Json& envelope) const {
        return base64(_authority.sign_bytes(JsonText::canonical(envelope)));
    }

    // The check the pinned-key trust store makes, with the public half only.
    bool verify(const Json& envelope, const std::string& signature_base64) const override {
        if (signature_base64.empty() || !_public_key) return false;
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
        const bool ready = EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, _public_key.get()) == 1 &&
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

    static EVP_PKEY* load_public(const std::string& pem) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return key;
    }

    TicketAuthority _authority;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> _public_key;
};

}  // namespace qv::test
