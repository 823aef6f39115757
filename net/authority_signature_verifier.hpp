#pragma once
// Checks a document signed by the online authority: the pinned-key trust
// store offers it, and the season manifest store asks it. The signed text of
// an envelope is `JsonText::canonical(envelope)`; the signature is the Base64
// text of an RSA PKCS #1 v1.5 signature over its SHA-256 digest.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class AuthoritySignatureVerifier {
public:
    virtual ~AuthoritySignatureVerifier() = default;
    // False for an empty signature, a missing key or a signature that does not
    // match; never throws.
    virtual bool verify(const Json& envelope, const std::string& signature_base64) const = 0;
};

}  // namespace qv
