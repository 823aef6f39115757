#pragma once
// The online authority's public key, pinned, and the checks of the
// authority's signatures made with it: over the exact bytes of a response, or
// over the canonical text of a document such as a season manifest. The store
// never holds private key material. Loaded once at start-up, then only read.
#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

struct evp_pkey_st;

namespace qv {

class ServerTrustStore {
public:
    // Places at the unit of a real in the canonical text: 17 − ⌊log10 |x|⌋
    // digits after the point.
    static constexpr int CANONICAL_REAL_PLACES = 17;

    ServerTrustStore();
    ~ServerTrustStore();
    ServerTrustStore(const ServerTrustStore&) = delete;
    ServerTrustStore& operator=(const ServerTrustStore&) = delete;

    // The text the authority signs for a document: compact, keys sorted at
    // every level, reals in plain decimal with CANONICAL_REAL_PLACES.
    static std::string canonical_text(const Json& value);
    // The pin of a PEM text: SHA-256 of it with line-feed line ends, trimmed,
    // and one final line feed.
    static std::string fingerprint_of(std::string_view pem);

    // {"loaded": true, "fingerprint"} or {"loaded": false, "error"} (with
    // "actual_fingerprint" on a pin mismatch); a failed load keeps the key
    // loaded before it.
    Json load_pinned_public_key(std::string_view pem, std::string_view expected_pin);
    // A standard base64 RSA PKCS #1 v1.5 SHA-256 signature over the canonical
    // text of the value; false without a key or a signature.
    bool verify(const Json& value, const std::string& signature_base64) const;
    // The same over exactly these bytes; false for empty bytes.
    bool verify_bytes(std::string_view payload, std::string_view signature_base64) const;
    // {"configured", "fingerprint", "private_key_present": false}.
    Json status() const;

    const std::string& fingerprint() const { return _fingerprint; }

private:
    struct KeyFree {
        void operator()(evp_pkey_st* key) const;
    };
    std::unique_ptr<evp_pkey_st, KeyFree> _public_key;
    std::string _fingerprint;
};

}  // namespace qv
