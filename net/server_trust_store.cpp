/*
 * Holds one pinned RSA public key and checks signatures over raw bytes or over the canonical text
 * of a JSON value. A load normalises the PEM text, compares its hash with the pin, parses it, and
 * replaces the key and fingerprint only when all of that succeeds. verify() reduces to
 * verify_bytes() on the canonical text, so both share the same signature check and the same
 * refusals.
 */
#include "net/server_trust_store.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"

namespace qv {
namespace {

// Shared by fingerprint_of() and the loader, so that a pin computed by the one matches in the
// other whatever line ends the file has: "A\r\nB" and "A\nB" both give "A\nB\n".
std::string normalized_pem(std::string_view pem) {
    std::string text;
    text.reserve(pem.size() + 1);
    for (std::size_t i = 0; i < pem.size(); ++i) {
        if (pem[i] == '\r') {
            text += '\n';
            if (i + 1 < pem.size() && pem[i + 1] == '\n') ++i;
        } else {
            text += pem[i];
        }
    }
    return PlainText::trimmed(text) + "\n";
}

}  // namespace

// Defined here so that the header needs no more than a forward declaration of the OpenSSL key
// type.
void ServerTrustStore::KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

ServerTrustStore::ServerTrustStore() = default;
ServerTrustStore::~ServerTrustStore() = default;

std::string ServerTrustStore::canonical_text(const Json& value) {
    return JsonText::fixed_places(value, CANONICAL_REAL_PLACES);
}

std::string ServerTrustStore::fingerprint_of(std::string_view pem) { return Digest::sha256_hex(normalized_pem(pem)); }

Json ServerTrustStore::load_pinned_public_key(std::string_view pem, std::string_view expected_pin) {
    const std::string text = normalized_pem(pem);
    if (text.find("PRIVATE KEY") != std::string::npos) return {{"loaded", false}, {"error", "private_key_forbidden"}};
    if (text.find("PUBLIC KEY") == std::string::npos) return {{"loaded", false}, {"error", "public_key_invalid"}};
    const std::string fingerprint = Digest::sha256_hex(text);
    // The pin may be written in upper-case hex, but it is not trimmed, so surrounding spaces make
    // it a mismatch.
    if (!Digest::constant_time_equal(fingerprint, PlainText::lower_ascii(std::string(expected_pin)))) {
        return {{"loaded", false}, {"error", "public_key_pin_mismatch"}, {"actual_fingerprint", fingerprint}};
    }
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    EVP_PKEY* key = bio != nullptr ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    // Other key types are refused because verify_bytes() sets an RSA padding. The free call also
    // covers the null case.
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return {{"loaded", false}, {"error", "public_key_parse_failed"}};
    }
    _public_key.reset(key);
    _fingerprint = fingerprint;
    return {{"loaded", true}, {"fingerprint", fingerprint}};
}

bool ServerTrustStore::verify(const Json& value, const std::string& signature_base64) const {
    if (!_public_key || signature_base64.empty()) return false;
    // The signature covers bytes, not values, so a change in how the canonical text writes keys or
    // reals makes existing signatures fail.
    return verify_bytes(canonical_text(value), signature_base64);
}

bool ServerTrustStore::verify_bytes(std::string_view payload, std::string_view signature_base64) const {
    if (!_public_key || signature_base64.empty() || payload.empty()) return false;
    const std::optional<std::string> signature = Base64::decode(signature_base64);
    if (!signature || signature->empty()) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return false;
    EVP_PKEY_CTX* pctx = nullptr;
    // The order matters: init fills pctx, the padding is set on it, then the check runs. Only a
    // result of 1 means a match; zero and negative results both count as a refusal.
    const bool ok = EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, _public_key.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                                     reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

Json ServerTrustStore::status() const {
    return {{"configured", _public_key != nullptr}, {"fingerprint", _fingerprint}, {"private_key_present", false}};
}

}  // namespace qv
