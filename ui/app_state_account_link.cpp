// Linking the guest account to an outside identity: a proof that a platform
// sign-in kit has verified, or the ID token of an OpenID Connect sign-in.
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/competitive_api_client.hpp"
#include "ui/app_state.hpp"

namespace qv {
namespace {

// Has the shape of a request's start result, so callers read local refusals through the same
// "started" and "error" fields.
Json refused(std::string_view error) { return Json{{"started", false}, {"error", error}}; }

}  // namespace

// Checks go from service availability to input to key, and nothing is dispatched unless all pass.
// The outcome arrives later in _on_account_link_result.
Json AppState::link_remote_account(const std::string& provider, const std::string& provider_subject,
                                   const std::string& provider_proof) {
    if (!public_services_online || !remote_service_client) return refused("account_authority_offline");
    // Trimming serves only the check: a provider of spaces is refused, but accepted values are
    // sent as given.
    if (PlainText::trimmed(provider).empty() || PlainText::trimmed(provider_subject).empty() || provider_proof.empty()) {
        return refused("provider_proof_required");
    }
    // Each attempt gets a fresh random key; if none can be made, the request is not sent.
    const std::optional<std::string> key = SecureRandom::id("account_link", 12);
    if (!key) return refused("account_link_key_unavailable");
    return _dispatch_remote(
        "account_link",
        Json{{"provider", provider}, {"provider_subject", provider_subject}, {"provider_proof", provider_proof}}, *key);
}

Json AppState::link_remote_oidc_account(const std::string& id_token, const std::string& nonce) {
    if (!public_services_online || !remote_service_client) return refused("account_authority_offline");
    // The nonce length is inclusive at both ends: 31 bytes are refused, 32 and 128 pass.
    if (id_token.empty() || nonce.size() < 32 || nonce.size() > 128) return refused("oidc_proof_required");
    const std::optional<std::string> key = SecureRandom::id("account_link_oidc", 12);
    if (!key) return refused("account_link_key_unavailable");
    return _dispatch_remote("account_link_oidc", Json{{"id_token", id_token}, {"nonce", nonce}}, *key);
}

// Handles both link operations. Only the OpenID Connect one keeps a login state and emits the
// identity change; the other just updates the status entries.
void AppState::_on_account_link_result(const std::string& operation, const Json& result) {
    const bool oidc = operation == "account_link_oidc";
    if (!Dict::get_bool(result, "ok", false)) {
        const std::string error = Dict::get_string(result, "error").empty() ? std::string("account_link_failed")
                                                                             : Dict::get_string(result, "error");
        // Stays in the status until a later link succeeds, which erases it below.
        remote_service_status["account_link_error"] = error;
        if (oidc) {
            remote_service_status["oidc_login_state"] = "failed";
            remote_service_status["oidc_login_error"] = error;
            remote_identity_state_changed.emit(Json(remote_service_status));
        }
        return;
    }
    const Json& data = Dict::get_object(result, "data");
    const std::string token = Dict::get_string(data, "session_token");
    // Installed before the sync at the end starts. An answer without a token leaves the current
    // session token in place.
    if (!token.empty() && remote_service_client) remote_service_client->set_session_token(token);
    const std::string account_id = Dict::get_string(data, "account_id");
    if (!account_id.empty()) remote_service_status["account_id"] = account_id;
    remote_service_status.erase("account_link_error");
    if (oidc) {
        remote_service_status["oidc_login_state"] = "linked";
        remote_service_status.erase("oidc_login_error");
        remote_identity_state_changed.emit(Json(remote_service_status));
    }
    // Reached only on success, once the status already shows the linked account.
    _sync_progression_then_profile();
}

}  // namespace qv
