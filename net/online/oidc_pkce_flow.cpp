/*
 * Takes one sign-in through three calls in a fixed order, holding the one-time values in members
 * between them. begin_desktop_login stores the redirect URI, state, nonce and verifier;
 * consume_callback tests the returned URL against them and marks the callback as consumed;
 * consume_token_response refuses to run without that mark and then clears the flow. Refusals are
 * returned as Json with a false flag and an error code. The caller sends the requests and receives
 * the replies; the code here builds and judges text.
 */
#include "net/online/oidc_pkce_flow.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <map>

#include "core/base64_url.hpp"
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "net/online/runtime_environment.hpp"

namespace qv {
namespace {

// Drops one slash at most, so "a/b/" becomes "a/b" and "a//" becomes "a/". The endpoint paths
// appended to the issuer begin with their own slash.
std::string without_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The key is the success flag of the calling method: "ready", "started" or "valid".
Json refusal(std::string_view key, std::string_view error) { return Json{{key, false}, {"error", error}}; }

// Turns each pair of hex digits into one byte: "4a6f" gives 0x4a, 0x6f. Writing the bound as i + 1
// < size avoids an unsigned underflow on empty text and ignores an odd last digit. std::stoi
// throws on a pair that starts with no hex digit, so the input must be real hex.
std::string hex_bytes_to_raw(const std::string& hex) {
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return raw;
}

}  // namespace

// Trimming happens here and nowhere later. The three fields are public, so a value assigned
// afterwards is used exactly as given.
OidcPkceFlow::OidcPkceFlow(const std::string& issuer_text, const std::string& client_id_text,
                           const std::string& audience_text)
    : issuer(without_trailing_slash(PlainText::trimmed(issuer_text))),
      client_id(PlainText::trimmed(client_id_text)),
      authority_audience(PlainText::trimmed(audience_text)) {}

// Evaluated afresh from the public fields on each call; the first failing field decides the error.
Json OidcPkceFlow::configuration_status() const {
    // Endpoint paths are appended to the issuer as plain text, so a '?' or '#' in it would push
    // them into the query or fragment, and an '@' could make the visible host mere user info.
    if (issuer.rfind("https://", 0) != 0 || issuer.find_first_of("@?#") != std::string::npos) {
        return refusal("ready", "oidc_issuer_invalid");
    }
    if (!RuntimeEnvironment::safe_identifier(client_id, 160)) return refusal("ready", "oidc_client_id_invalid");
    if (!RuntimeEnvironment::safe_identifier(authority_audience, 160)) return refusal("ready", "oidc_audience_invalid");
    return Json{{"ready", true}};
}

bool OidcPkceFlow::redirect_uri_valid(const std::string& redirect_uri) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    constexpr std::string_view path = "/callback";
    if (redirect_uri.find_first_of("?#@") != std::string::npos) return false;
    // The size test leaves room for at least one port character, so prefix and path cannot overlap
    // and the subtraction below cannot wrap.
    if (redirect_uri.rfind(prefix, 0) != 0 || redirect_uri.size() <= prefix.size() + path.size()) return false;
    if (redirect_uri.compare(redirect_uri.size() - path.size(), path.size(), path) != 0) return false;
    const std::string port = redirect_uri.substr(prefix.size(), redirect_uri.size() - prefix.size() - path.size());
    // Five digits at most keep std::stoi from overflowing; 70000 gets through here and fails the
    // range test below.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int number = std::stoi(port);
    // Ports under 1024 are refused: 8080 passes, 80 does not.
    return number >= 1024 && number <= 65535;
}

Json OidcPkceFlow::begin_desktop_login(const std::string& redirect_uri) {
    // Clearing first means a new attempt drops the previous login even when the new one is then
    // refused.
    clear();
    const Json status = configuration_status();
    // A configuration refusal is passed on unchanged, so it carries "ready" and not "started".
    if (!Dict::get_bool(status, "ready", false)) return status;
    if (!redirect_uri_valid(redirect_uri)) return refusal("started", "oidc_redirect_invalid");
    const auto state = random_base64url(32);
    const auto nonce = random_base64url(32);
    // 64 bytes make 86 base64url characters, padding aside, within the 43 to 128 that PKCE allows
    // for a verifier.
    const auto verifier = random_base64url(64);
    // Members are assigned after all three draws have succeeded, so a failed draw leaves active()
    // false.
    if (!state || !nonce || !verifier) return refusal("started", "oidc_random_unavailable");
    _redirect_uri = redirect_uri;
    _state = *state;
    _nonce = *nonce;
    _verifier = *verifier;
    std::string scope;
    for (const auto s : DEFAULT_SCOPES) {
        if (!scope.empty()) scope.push_back(' ');
        scope.append(s);
    }
    // Only the challenge travels here; the verifier is held back for the token request, where the
    // server can hash it and compare.
    const std::string url = issuer + "/protocol/openid-connect/auth?" +
                            form_encoded({{"client_id", client_id},
                                          {"code_challenge", code_challenge(_verifier)},
                                          {"code_challenge_method", "S256"},
                                          {"kc_idp_hint", std::string(GOOGLE_IDP_ALIAS)},
                                          {"nonce", _nonce},
                                          {"redirect_uri", _redirect_uri},
                                          {"response_type", "code"},
                                          {"scope", scope},
                                          {"state", _state}});
    return Json{{"started", true}, {"authorization_url", url}, {"redirect_uri", _redirect_uri}, {"nonce", _nonce}};
}

// A refusal for an inactive flow or a URL of the wrong shape leaves the login waiting, so a stray
// request does not end it. A provider error, a wrong state or a bad code clears the flow, and a
// new login is needed.
Json OidcPkceFlow::consume_callback(const std::string& callback_url) {
    if (!active() || _callback_consumed) return refusal("valid", "oidc_flow_not_active");
    // Including the "?" in the compared prefix fixes the whole path: "/callbackx?code=1" does not
    // match.
    if (callback_url.size() > MAX_CALLBACK_BYTES || callback_url.rfind(_redirect_uri + "?", 0) != 0) {
        return refusal("valid", "oidc_callback_invalid");
    }
    std::string query = callback_url.substr(callback_url.find('?') + 1);
    // Anything from a second '?' on is cut off: "code=a?b" is read as "code=a".
    query = query.substr(0, query.find('?'));
    std::map<std::string, std::string> params;
    bool malformed = false;
    std::size_t start = 0;
    // Each round takes the text up to the next '&' or the end. Empty pieces are skipped, so
    // "a=1&&b=2" yields two parameters.
    while (start <= query.size() && !malformed) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            if (end == query.size()) break;
            continue;
        }
        // Splits at the first '=', so "a=b=c" has the value "b=c"; a piece without '=' has an
        // empty value.
        const std::size_t eq = piece.find('=');
        const auto key = percent_decoded(piece.substr(0, eq));
        const auto value = percent_decoded(eq == std::string::npos ? "" : piece.substr(eq + 1));
        // A repeated key counts as malformed, which leaves no doubt about which code or state is
        // meant.
        if (!key || !value || key->empty() || params.count(*key) > 0) {
            malformed = true;
        } else {
            params[*key] = *value;
        }
        if (end == query.size()) break;
    }
    // With the map emptied, a malformed query fails the state comparison below, as _state is not
    // empty in an active flow.
    if (malformed) params.clear();
    if (!params["error"].empty()) {
        clear();
        return refusal("valid", "oidc_provider_denied");
    }
    // The comparison time should not tell how much of the state was right. A missing key reads as
    // an empty string through operator[].
    if (!Digest::constant_time_equal(params["state"], _state)) {
        clear();
        return refusal("valid", "oidc_state_mismatch");
    }
    const std::string code = params["code"];
    if (code.empty() || code.size() > MAX_CODE_BYTES) {
        clear();
        return refusal("valid", "oidc_code_invalid");
    }
    // Blocks a second callback while keeping the nonce for consume_token_response.
    _callback_consumed = true;
    const Json token_request = {{"url", issuer + "/protocol/openid-connect/token"},
                                {"method", "POST"},
                                {"headers", {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}},
                                {"body", form_encoded({{"client_id", client_id},
                                                       {"code", code},
                                                       {"code_verifier", _verifier},
                                                       {"grant_type", "authorization_code"},
                                                       {"redirect_uri", _redirect_uri}})}};
    return Json{{"valid", true}, {"nonce", _nonce}, {"token_request", token_request}};
}

// Works once per callback: the flow is cleared whether the response is accepted or not.
Json OidcPkceFlow::consume_token_response(const Json& payload) {
    if (!_callback_consumed) return refusal("valid", "oidc_callback_required");
    const std::string id_token = Dict::get_string(payload, "id_token");
    const std::string access_token = Dict::get_string(payload, "access_token");
    const std::string token_type = PlainText::lower_ascii(Dict::get_string(payload, "token_type"));
    const std::int64_t expires_in = Dict::get_int(payload, "expires_in", 0);
    // Tests the shape only: two dots mean the three parts of a compact JWT, and the lifetime must
    // be 1 to 86400 seconds. The nonce is returned for comparison with the token's own.
    const bool valid = std::count(id_token.begin(), id_token.end(), '.') == 2 && !access_token.empty() &&
                       token_type == "bearer" && expires_in >= 1 && expires_in <= 86400;
    // Copied out before clear() empties it.
    const std::string nonce = _nonce;
    clear();
    if (!valid) return refusal("valid", "oidc_token_response_invalid");
    return Json{{"valid", true}, {"id_token", id_token}, {"nonce", nonce}};
}

// Omits the state, nonce, verifier and redirect URI.
Json OidcPkceFlow::redacted_snapshot() const {
    return Json{{"configured", Dict::get_bool(configuration_status(), "ready", false)},
                {"active", active()},
                {"callback_consumed", _callback_consumed},
                {"issuer", issuer},
                {"client_id", client_id},
                {"authority_audience", authority_audience}};
}

void OidcPkceFlow::clear() {
    _redirect_uri.clear();
    _state.clear();
    _nonce.clear();
    _verifier.clear();
    _callback_consumed = false;
}

// Encodes the 32 raw digest bytes; encoding their 64 hex digits instead would give a challenge the
// server could not match.
std::string OidcPkceFlow::code_challenge(const std::string& verifier) {
    return Base64Url::encode(hex_bytes_to_raw(Digest::sha256_hex(verifier)));
}

std::optional<std::string> OidcPkceFlow::random_base64url(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // RAND_bytes reports success as 1; any other result discards the buffer.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return std::nullopt;
    return Base64Url::encode(raw);
}

std::string OidcPkceFlow::percent_encoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // As a signed char, a byte above 127 would be negative and c >> 4 would index outside HEX.
        // A space, 0x20, becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> OidcPkceFlow::percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be present: "%41" gives 4 * 16 + 1 = 65, 'A', while "%4" is refused. A
        // '+' is left as it is.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// Takes its own copy to sort, so the caller's order has no effect on the output and equal keys
// keep their relative order.
std::string OidcPkceFlow::form_encoded(std::vector<std::pair<std::string, std::string>> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += "&";
        out += percent_encoded(key) + "=" + percent_encoded(value);
    }
    return out;
}

}  // namespace qv
