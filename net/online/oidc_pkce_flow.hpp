#pragma once
// The protocol core of one OpenID Connect sign-in by the authorization-code
// flow with PKCE (challenge method "S256"): draws the one-time state, nonce
// and code verifier, builds the authorization URL, checks the callback URL on
// the loopback redirect, builds the token request and checks the token
// response. No input or output of its own; the one-time values never leave
// it except the nonce, which the account link needs.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class OidcPkceFlow {
public:
    static constexpr std::size_t MAX_CALLBACK_BYTES = 8192;
    static constexpr std::size_t MAX_CODE_BYTES = 2048;
    static constexpr std::array<std::string_view, 3> DEFAULT_SCOPES = {"openid", "profile", "email"};
    static constexpr std::string_view GOOGLE_IDP_ALIAS = "google";

    explicit OidcPkceFlow(const std::string& issuer = "", const std::string& client_id = "",
                          const std::string& authority_audience = "");

    std::string issuer;
    std::string client_id;
    std::string authority_audience;

    Json configuration_status() const;
    Json begin_desktop_login(const std::string& redirect_uri);
    Json consume_callback(const std::string& callback_url);
    Json consume_token_response(const Json& payload);
    Json redacted_snapshot() const;
    void clear();
    bool active() const { return !_state.empty() && !_verifier.empty(); }

    // Building blocks, public for their own checks.
    static std::string code_challenge(const std::string& verifier);
    // Base64url of `bytes` fresh secure random bytes; nullopt without a source.
    static std::optional<std::string> random_base64url(std::size_t bytes);
    static std::string percent_encoded(std::string_view text);
    static std::optional<std::string> percent_decoded(std::string_view text);
    // Sorted by key, each side percent-encoded, joined by "&".
    static std::string form_encoded(std::vector<std::pair<std::string, std::string>> pairs);
    static bool redirect_uri_valid(const std::string& redirect_uri);

private:
    std::string _redirect_uri;
    std::string _state;
    std::string _nonce;
    std::string _verifier;
    bool _callback_consumed = false;
};

}  // namespace qv
