// Linking the guest account to an outside identity: a proof that a platform
// sign-in kit has verified, or the ID token of an OpenID Connect sign-in.
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/online/desktop_oidc_login.hpp"
#include "net/online/production_http_transport.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
Json AppState::link_remote_account(const std::string& provider, const std::string& provider_subject,
                                   const std::string& provider_proof) {
    if (!public_services_online || !remote_service_client) return RemoteAnswers::refused("account_authority_offline");
    // Whitespace alone counts as missing for the provider and its subject. The trimmed copies
    // serve just this test; the request carries the values as they were passed.
    if (PlainText::trimmed(provider).empty() || PlainText::trimmed(provider_subject).empty() || provider_proof.empty()) {
        return RemoteAnswers::refused("provider_proof_required");
    }
    const std::optional<std::string> key = SecureRandom::id("account_link", 12);
    // Without a random id the link is refused instead of being sent under an empty or predictable
    // key.
    if (!key) return RemoteAnswers::refused("account_link_key_unavailable");
    return _dispatch_remote(
        "account_link",
        Json{{"provider", provider}, {"provider_subject", provider_subject}, {"provider_proof", provider_proof}}, *key);
}

Json AppState::link_remote_oidc_account(const std::string& id_token, const std::string& nonce) {
    if (!public_services_online || !remote_service_client) return RemoteAnswers::refused("account_authority_offline");
    // Both bounds of the nonce are inclusive: lengths 32 and 128 pass, 31 and 129 are refused
    // before a key is drawn.
    if (id_token.empty() || nonce.size() < 32 || nonce.size() > 128) return RemoteAnswers::refused("oidc_proof_required");
    const std::optional<std::string> key = SecureRandom::id("account_link_oidc", 12);
    if (!key) return RemoteAnswers::refused("account_link_key_unavailable");
    return _dispatch_remote("account_link_oidc", Json{{"id_token", id_token}, {"nonce", nonce}}, *key);
}

Json AppState::begin_native_oidc_login() {
    if (!public_services_online) return RemoteAnswers::refused("account_authority_offline");
    // There is one login at a time: an earlier attempt is cancelled before the new one takes its
    // place.
    _release_oidc_login();
    // The transport is created once and kept for later logins. A login borrows it as a plain
    // pointer, so it has to outlive desktop_oidc_login.
    if (!oidc_token_transport) {
        oidc_token_transport = std::make_unique<ProductionHttpTransport>(net_context(), const_cast<Clock&>(*_clock));
        oidc_token_transport->response_body_size_limit = DesktopOidcLogin::MAX_TOKEN_RESPONSE_BYTES;
    }
    desktop_oidc_login = std::make_unique<DesktopOidcLogin>(net_context(), *_clock);
    desktop_oidc_login->transport_override = oidc_token_transport.get();
    if (oidc_login_configurator) oidc_login_configurator(*desktop_oidc_login);
    // The handlers release the object, so they run after its signal returns.
    // A late report of a sign-in that has since been replaced is dropped.
    const DesktopOidcLogin* login = desktop_oidc_login.get();
    desktop_oidc_login->login_completed.connect([this, login](Json result) {
        _frame.call_deferred([this, login, result]() mutable {
            if (desktop_oidc_login.get() == login) _on_desktop_oidc_completed(result);
        });
    });
    desktop_oidc_login->login_failed.connect([this, login](std::string error) {
        _frame.call_deferred([this, login, error] {
            if (desktop_oidc_login.get() == login) _on_desktop_oidc_failed(error);
        });
    });
    // Both signals are connected before the start, so a report raised while start_login runs is
    // not lost. Its handling is deferred, so it does not interrupt this function.
    const Json started = desktop_oidc_login->start_login(Dict::get_string(runtime_environment, "oidc_issuer"),
                                                         Dict::get_string(runtime_environment, "oidc_client_id"),
                                                         Dict::get_string(runtime_environment, "oidc_audience"));
    if (!Dict::get_bool(started, "started", false)) {
        // A failed start leaves the published status as it was and emits nothing; the caller
        // learns of it from the returned answer.
        _release_oidc_login();
        return started;
    }
    // The state goes from "browser_open" to "linking" once the token has arrived and the link
    // request has started, and from there to "linked" or to "failed" with its error.
    remote_service_status["oidc_login_state"] = "browser_open";
    remote_service_status.erase("oidc_login_error");
    // The signal is given a copy, so a handler that leads to a change of the status does not alter
    // the value being handed round.
    remote_identity_state_changed.emit(Json(remote_service_status));
    return started;
}

void AppState::_release_oidc_login() {
    // Does nothing without a login, so it can be called twice in a row, as happens when a
    // completed login fails at the link step. The cancel comes first, while the object still
    // exists.
    if (!desktop_oidc_login) return;
    desktop_oidc_login->cancel();
    desktop_oidc_login.reset();
}

void AppState::_on_desktop_oidc_completed(Json& token_result) {
    _release_oidc_login();
    const Json link = link_remote_oidc_account(Dict::get_string(token_result, "id_token"),
                                               Dict::get_string(token_result, "nonce"));
    // No copy of the ID token outlives the request.
    token_result = Json::object();
    // "started" says that the link request is under way, not that the account is linked. The
    // outcome comes later through _on_account_link_result.
    if (!Dict::get_bool(link, "started", false)) {
        const std::string error = Dict::get_string(link, "error");
        return _on_desktop_oidc_failed(error.empty() ? "oidc_account_link_failed" : error);
    }
    remote_service_status["oidc_login_state"] = "linking";
    remote_identity_state_changed.emit(Json(remote_service_status));
}

void AppState::_on_desktop_oidc_failed(const std::string& error) {
    _release_oidc_login();
    remote_service_status["oidc_login_state"] = "failed";
    remote_service_status["oidc_login_error"] = error;
    remote_identity_state_changed.emit(Json(remote_service_status));
}

void AppState::_on_account_link_result(const std::string& operation, const Json& result) {
    // Both kinds of link end in this handler, but just the OIDC one has a login state to update
    // and to announce with the signal.
    const bool oidc = operation == "account_link_oidc";
    if (!Dict::get_bool(result, "ok", false)) {
        const std::string error = Dict::get_string(result, "error").empty() ? std::string("account_link_failed")
                                                                             : Dict::get_string(result, "error");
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
    // The new session token is set before the sync at the end, so that the requests made there go
    // out under the linked account's session. An answer without a token or an account id keeps the
    // present value.
    if (!token.empty() && remote_service_client) remote_service_client->set_session_token(token);
    const std::string account_id = Dict::get_string(data, "account_id");
    if (!account_id.empty()) remote_service_status["account_id"] = account_id;
    remote_service_status.erase("account_link_error");
    if (oidc) {
        remote_service_status["oidc_login_state"] = "linked";
        remote_service_status.erase("oidc_login_error");
        remote_identity_state_changed.emit(Json(remote_service_status));
    }
    _sync_progression_then_profile();
}

}  // namespace qv
