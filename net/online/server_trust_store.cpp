/*
 * Accepts an RSA public key whose normalised PEM text hashes to a given pin, then checks
 * signatures with it. Loading compares the pin before OpenSSL parses the text, and replaces the
 * stored key and fingerprint together once every check has passed. verify() turns a JSON value
 * into text and hands it to verify_bytes(), which does the cryptographic work; both answer false
 * until a key is loaded.
 */
#include "net/online/server_trust_store.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "net/online/authority_json_text.hpp"
#include "core/base64_standard.hpp"

namespace qv {

struct ServerTrustStore::Key {
    EVP_PKEY* pkey = nullptr;
    // EVP_PKEY_free accepts null, so a Key that was never filled can be destroyed too.
    ~Key() { EVP_PKEY_free(pkey); }
};

ServerTrustStore::ServerTrustStore() = default;
ServerTrustStore::~ServerTrustStore() = default;

// A CR LF pair and a lone CR both become one LF, so "A\r\nB\rC" gives "A\nB\nC\n". The pin is a
// hash of this text, so any change to the rule makes existing pins fail.
std::string ServerTrustStore::normalised_pem(std::string_view pem) {
    std::string text;
    text.reserve(pem.size() + 1);
    for (std::size_t i = 0; i < pem.size(); ++i) {
        if (pem[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < pem.size() && pem[i + 1] == '\n') ++i;
        } else {
            text.push_back(pem[i]);
        }
    }
    text = PlainText::trimmed(text);
    text.push_back('\n');
    return text;
}

Json ServerTrustStore::load_pinned_public_key(std::string_view pem, const std::string& expected_pin) {
    const std::string text = normalised_pem(pem);
    if (text.find("PRIVATE KEY") != std::string::npos) return {{"loaded", false}, {"error", "private_key_forbidden"}};
    if (text.find("PUBLIC KEY") == std::string::npos) return {{"loaded", false}, {"error", "public_key_invalid"}};
    const std::string fingerprint = Digest::sha256_hex(text);
    if (fingerprint != PlainText::lower_ascii(PlainText::trimmed(expected_pin))) {
        return {{"loaded", false}, {"error", "public_key_pin_mismatch"}, {"actual_fingerprint", fingerprint}};
    }
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    EVP_PKEY* pkey = bio != nullptr ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    // A failed parse leaves entries in the thread's OpenSSL error queue, where a later TLS call
    // could take them for its own.
    ERR_clear_error();
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return {{"loaded", false}, {"error", "public_key_parse_failed"}};
    }
    auto key = std::make_unique<Key>();
    key->pkey = pkey;
    _key = std::move(key);
    _fingerprint = fingerprint;
    return {{"loaded", true}, {"fingerprint", fingerprint}};
}

bool ServerTrustStore::verify_bytes(std::string_view payload, const std::string& signature_base64) const {
    if (!_key || signature_base64.empty() || payload.empty()) return false;
    const std::optional<std::string> signature = Base64Standard::decode_strict(signature_base64);
    if (!signature || signature->empty()) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return false;
    EVP_PKEY_CTX* pctx = nullptr;
    bool verified = false;
    // The padding can be set only after the init call has filled pctx, which belongs to ctx and is
    // freed with it.
    if (EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, _key->pkey) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1) {
        verified = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                                    reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
    }
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();  // a refused signature leaves nothing queued for other callers
    return verified;
}

bool ServerTrustStore::verify(const Json& value, const std::string& signature_base64) const {
    if (!_key || signature_base64.empty()) return false;
    // A value that the writer cannot turn into text counts as not verified.
    const std::optional<std::string> text = AuthorityJsonText::write(value);
    return text && verify_bytes(*text, signature_base64);
}

Json ServerTrustStore::status() const {
    return {{"configured", _key != nullptr}, {"fingerprint", _fingerprint}, {"private_key_present", false}};
}

}  // namespace qv
