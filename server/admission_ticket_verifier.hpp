#pragma once
// Checks the signature of an admission ticket before any of its claims is
// trusted: "<claims>.<signature>", both parts URL-safe base64, the signature
// the authority's RSA PKCS#1 v1.5 signature over the SHA-256 of the claims
// bytes, checked with the authority's PEM public key.
#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class AdmissionTicketVerifier {
public:
    static constexpr std::size_t MAX_PART_CHARS = 4096;

    // A verifier without a key verifies nothing.
    AdmissionTicketVerifier();
    ~AdmissionTicketVerifier();
    AdmissionTicketVerifier(AdmissionTicketVerifier&&) noexcept;
    AdmissionTicketVerifier& operator=(AdmissionTicketVerifier&&) noexcept;

    // {"loaded": true} or {"loaded": false, "error": "authority_key_invalid"
    // | "authority_key_unreadable"}; an RSA public key only.
    Json load_public_key_pem(std::string_view pem);
    Json load_public_key_file(const std::string& path);
    bool has_key() const;

    // {"verified": true, "claims": object} or {"verified": false, "error":
    // "ticket_format_invalid" | "ticket_encoding_invalid" | "ticket_hash_failed"
    // | "ticket_signature_invalid" | "ticket_claims_invalid"}.
    Json verify(std::string_view token) const;

private:
    struct Key;
    std::unique_ptr<Key> _key;
};

}  // namespace qv
