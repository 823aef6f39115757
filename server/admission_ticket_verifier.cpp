/*
 * Holds an RSA public key and checks signed tickets with it, reporting each outcome as JSON. A
 * load replaces the key or leaves none. verify goes from cheap checks on form to decoding, then to
 * the signature, and parses the claims last, so claims that fail the signature check are never
 * parsed.
 */
#include "server/admission_ticket_verifier.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/atomic_file.hpp"
#include "core/base64_url.hpp"

namespace qv {

struct AdmissionTicketVerifier::Key {
    EVP_PKEY* pkey = nullptr;
    // Key owns the handle; EVP_PKEY_free accepts null.
    ~Key() { EVP_PKEY_free(pkey); }
};

// Defaulted here, where Key is complete, because unique_ptr needs its full definition to delete
// it.
AdmissionTicketVerifier::AdmissionTicketVerifier() = default;
AdmissionTicketVerifier::~AdmissionTicketVerifier() = default;
AdmissionTicketVerifier::AdmissionTicketVerifier(AdmissionTicketVerifier&&) noexcept = default;
AdmissionTicketVerifier& AdmissionTicketVerifier::operator=(AdmissionTicketVerifier&&) noexcept = default;

bool AdmissionTicketVerifier::has_key() const { return _key != nullptr; }

Json AdmissionTicketVerifier::load_public_key_pem(std::string_view pem) {
    // Dropped first, so a failed load leaves no earlier key in force.
    _key.reset();
    // The BIO reads pem's memory without copying it, so it is used and freed within this call.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return {{"loaded", false}, {"error", "authority_key_invalid"}};
    EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ERR_clear_error();
    // A key of another type can parse well, for example an elliptic curve one, and is refused here
    // because verify sets RSA padding.
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return {{"loaded", false}, {"error", "authority_key_invalid"}};
    }
    _key = std::make_unique<Key>();
    _key->pkey = pkey;
    return {{"loaded", true}};
}

Json AdmissionTicketVerifier::load_public_key_file(const std::string& path) {
    const std::optional<std::string> pem = AtomicFile::read_text(path);
    if (!pem) {
        // An unreadable file also drops the earlier key, as a bad PEM does.
        _key.reset();
        return {{"loaded", false}, {"error", "authority_key_unreadable"}};
    }
    return load_public_key_pem(*pem);
}

Json AdmissionTicketVerifier::verify(std::string_view token) const {
    const auto fail = [](std::string_view error) { return Json{{"verified", false}, {"error", error}}; };
    // Exactly two non-empty parts around one dot: a token has one spelling.
    const std::size_t dot = token.find('.');
    if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) {
        return fail("ticket_format_invalid");
    }
    const std::string_view parts[2] = {token.substr(0, dot), token.substr(dot + 1)};
    // The length cap comes before decoding, which bounds the work an oversized token can cause.
    if (parts[0].empty() || parts[1].empty() || parts[0].size() > MAX_PART_CHARS || parts[1].size() > MAX_PART_CHARS) {
        return fail("ticket_format_invalid");
    }
    const std::optional<std::string> claims_bytes = Base64Url::decode(parts[0]);
    const std::optional<std::string> signature = Base64Url::decode(parts[1]);
    if (!claims_bytes || !signature || claims_bytes->empty() || signature->empty()) {
        return fail("ticket_encoding_invalid");
    }
    if (_key == nullptr) return fail("ticket_signature_invalid");

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return fail("ticket_hash_failed");
    EVP_PKEY_CTX* pctx = nullptr;
    // Init fills pctx, which ctx owns, so only ctx is freed. The && chain stops at the first
    // failure, and the final check is then skipped.
    bool hashed = EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, _key->pkey) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_DigestVerifyUpdate(ctx, claims_bytes->data(), claims_bytes->size()) == 1;
    const int verdict = hashed ? EVP_DigestVerifyFinal(ctx, reinterpret_cast<const unsigned char*>(signature->data()),
                                                       signature->size())
                               : -1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();  // a refused signature leaves nothing queued for other callers
    if (!hashed) return fail("ticket_hash_failed");
    // Final returns 1 only for a match; 0 and negative values are both refused.
    if (verdict != 1) return fail("ticket_signature_invalid");

    const std::optional<Json> claims = JsonText::parse(*claims_bytes);
    // Valid JSON that is not an object, such as a list, is refused even when signed.
    if (!claims || !claims->is_object()) return fail("ticket_claims_invalid");
    return {{"verified", true}, {"claims", *claims}};
}

}  // namespace qv
