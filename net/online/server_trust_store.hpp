#pragma once
// The online authority's public key, pinned by the SHA-256 of its PEM file's
// normalised text, and the verification of the authority's signatures
// (RSASSA-PKCS1-v1_5 with SHA-256, standard base64). It never holds a private
// key; a failed load keeps whatever key was loaded before.
#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "net/online/response_verifier.hpp"

namespace qv {

class ServerTrustStore final : public ResponseVerifier {
public:
    ServerTrustStore();
    ~ServerTrustStore() override;
    ServerTrustStore(const ServerTrustStore&) = delete;
    ServerTrustStore& operator=(const ServerTrustStore&) = delete;

    // Line ends made LF, both ends trimmed, one final LF: the text the pin covers.
    static std::string normalised_pem(std::string_view pem);

    // {"loaded": true, "fingerprint"} or {"loaded": false, "error"[, "actual_fingerprint"]}.
    Json load_pinned_public_key(std::string_view pem, const std::string& expected_pin);
    bool verify(const Json& value, const std::string& signature_base64) const override;
    bool verify_bytes(std::string_view payload, const std::string& signature_base64) const override;
    Json status() const;

private:
    struct Key;
    std::unique_ptr<Key> _key;
    std::string _fingerprint;
};

}  // namespace qv
