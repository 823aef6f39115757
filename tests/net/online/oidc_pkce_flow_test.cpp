// The sign-in protocol core: PKCE values against RFC 7636, the authorization
// URL, the callback checks and the token response checks.
#include <gtest/gtest.h>

#include <set>

#include "core/base64_url.hpp"
#include "net/online/oidc_pkce_flow.hpp"

namespace qv {
namespace {

// Drives the desktop sign-in flow through its public calls and checks the JSON it answers with. A
// flow moves in one order: begin_desktop_login gives the URL, consume_callback turns the browser's
// return into a token request, and consume_token_response checks the payload. Issuer and redirect
// are fixed here, while state, nonce and verifier are drawn at run time, so the tests read the
// state back out of the URL with query_value. The OidcCallback fixture begins a flow before its
// test body runs.
constexpr const char* ISSUER = "https://id.example.test/realms/quorv";
constexpr const char* REDIRECT = "http://127.0.0.1:50123/callback";

// Returns the decoded value of one query key. Searching with the separator and the equals sign
// keeps "state" from matching inside "session_state". For "?state=ab&x=1", at is 1, start is 7 and
// the next '&' is at 9, so "ab" is cut out. The key must be present: a failed find plus one wraps
// to 0, and text from the front of the URL would be read.
std::string query_value(const std::string& url, const std::string& key) {
    const std::size_t at = url.find("&" + key + "=") != std::string::npos ? url.find("&" + key + "=") + 1
                                                                           : url.find("?" + key + "=") + 1;
    const std::size_t start = at + key.size() + 1;
    // With no further '&' the count is npos minus start, which substr cuts to the end of the URL.
    // The decoded result is dereferenced unchecked, so the value must be validly percent-encoded.
    return *OidcPkceFlow::percent_decoded(url.substr(start, url.find('&', start) - start));
}

TEST(OidcPkceFlow, MatchesTheRfc7636Example) {
    // Appendix B: the verifier is the base64url text of these 32 octets.
    const std::vector<int> octets = {116, 24,  223, 180, 151, 153, 224, 37, 79, 250, 96,  125, 216, 173, 187, 186,
                                     22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
    std::string raw;
    for (const int octet : octets) raw.push_back(static_cast<char>(octet));
    // 32 octets are 256 bits, which need 43 characters of 6 bits each; no padding is added.
    EXPECT_EQ(Base64Url::encode(raw), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(OidcPkceFlow::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OidcPkceFlow, AuthorizationUrlListsItsNineParametersSorted) {
    OidcPkceFlow flow(std::string(ISSUER) + "/", " quorv-desktop ", "quorv-authority");
    // The issuer loses its trailing slash, so the paths appended to it do not start with a double
    // slash.
    EXPECT_EQ(flow.issuer, ISSUER);
    const Json begun = flow.begin_desktop_login(REDIRECT);
    ASSERT_EQ(begun["started"], true) << begun;
    const std::string url = begun["authorization_url"];
    const std::string prefix = std::string(ISSUER) + "/protocol/openid-connect/auth?client_id=quorv-desktop&code_challenge=";
    EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
    std::vector<std::string> keys;
    // Steps from '?' to each '&' and takes the text up to the next '='. This relies on '&' inside
    // values being percent-encoded. Comparing the whole vector also proves that no key is extra or
    // repeated.
    for (std::size_t at = url.find('?'); at != std::string::npos; at = url.find('&', at + 1)) {
        keys.push_back(url.substr(at + 1, url.find('=', at) - at - 1));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "kc_idp_hint", "nonce",
                                              "redirect_uri", "response_type", "scope", "state"}));
    EXPECT_NE(url.find("&scope=openid%20profile%20email&"), std::string::npos);
    EXPECT_NE(url.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback&"), std::string::npos);
    EXPECT_NE(url.find("&kc_idp_hint=google&"), std::string::npos);
    EXPECT_EQ(query_value(url, "nonce"), begun["nonce"]);
    EXPECT_EQ(query_value(url, "state").size(), 43u);
    EXPECT_EQ(begun["nonce"].get<std::string>().size(), 43u);
    // No one-time value shows in the snapshot.
    const std::string snapshot = flow.redacted_snapshot().dump();
    EXPECT_EQ(snapshot.find(query_value(url, "state")), std::string::npos);
    EXPECT_EQ(snapshot.find(begun["nonce"].get<std::string>()), std::string::npos);
}

TEST(OidcPkceFlow, DrawnValuesHaveTheirLengthsAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const auto state = OidcPkceFlow::random_base64url(32);
        const auto verifier = OidcPkceFlow::random_base64url(64);
        // Both draws are optional and are dereferenced below, so an empty one has to end the test
        // here.
        ASSERT_TRUE(state && verifier);
        EXPECT_EQ(state->size(), 43u);
        // 64 bytes are 512 bits, so 86 characters.
        EXPECT_EQ(verifier->size(), 86u);
        EXPECT_EQ(state->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_TRUE(seen.insert(*state).second);
        // The challenge encodes a SHA-256 digest of 32 bytes, so its length does not depend on the
        // verifier's.
        EXPECT_EQ(OidcPkceFlow::code_challenge(*verifier).size(), 43u);
    }
}

TEST(OidcPkceFlow, RefusesConfigurationsAndRedirectsOutsideItsForm) {
    EXPECT_EQ(OidcPkceFlow("http://id.example.test", "c", "a").configuration_status()["error"], "oidc_issuer_invalid");
    EXPECT_EQ(OidcPkceFlow("https://u@id.example.test", "c", "a").configuration_status()["error"], "oidc_issuer_invalid");
    EXPECT_EQ(OidcPkceFlow(ISSUER, "bad id", "a").configuration_status()["error"], "oidc_client_id_invalid");
    EXPECT_EQ(OidcPkceFlow(ISSUER, "c", "").configuration_status()["error"], "oidc_audience_invalid");
    const Json refused = OidcPkceFlow("", "c", "a").begin_desktop_login(REDIRECT);
    // A configuration refusal has no "started" key at all, while the redirect refusal below
    // carries it as false.
    EXPECT_FALSE(refused.contains("started"));
    for (const char* redirect : {"http://127.0.0.1:1023/callback", "http://127.0.0.1:65536/callback",
                                 "http://localhost:50123/callback", "https://127.0.0.1:50123/callback",
                                 "http://127.0.0.1:50123/other", "http://127.0.0.1:50123/callback?x=1",
                                 "http://127.0.0.1:/callback"}) {
        OidcPkceFlow flow(ISSUER, "c", "a");
        EXPECT_EQ(flow.begin_desktop_login(redirect), (Json{{"started", false}, {"error", "oidc_redirect_invalid"}}))
            << redirect;
    }
    EXPECT_EQ(OidcPkceFlow(ISSUER, "c", "a").begin_desktop_login("http://127.0.0.1:1024/callback")["started"], true);
    EXPECT_EQ(OidcPkceFlow(ISSUER, "c", "a").begin_desktop_login("http://127.0.0.1:65535/callback")["started"], true);
}

class OidcCallback : public ::testing::Test {
protected:
    void SetUp() override {
        begun = flow.begin_desktop_login(REDIRECT);
        state = query_value(begun["authorization_url"], "state");
    }
    OidcPkceFlow flow{ISSUER, "quorv-desktop", "quorv-authority"};
    Json begun;
    std::string state;
};

TEST_F(OidcCallback, AValidCallbackGivesTheTokenRequestOnce) {
    // Asking too early is refused but leaves the flow intact, since it still accepts its callback
    // below.
    EXPECT_EQ(flow.consume_token_response(Json::object())["error"], "oidc_callback_required");
    // Another port or path leaves the flow waiting for the right one.
    EXPECT_EQ(flow.consume_callback("http://127.0.0.1:50124/callback?state=" + state + "&code=abc")["error"],
              "oidc_callback_invalid");
    EXPECT_EQ(flow.consume_callback(std::string(REDIRECT) + "?" + std::string(8200, 'x'))["error"], "oidc_callback_invalid");
    // %2F is decoded and then encoded again in the token body. The empty pair and session_state
    // are passed over; session_state must not count as a second state, which would be refused.
    const Json accepted = flow.consume_callback(std::string(REDIRECT) + "?state=" + state + "&code=a%2Fb&&session_state=1");
    ASSERT_EQ(accepted["valid"], true) << accepted;
    EXPECT_EQ(accepted["nonce"], begun["nonce"]);
    const Json& request = accepted["token_request"];
    EXPECT_EQ(request["url"], std::string(ISSUER) + "/protocol/openid-connect/token");
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"], (Json{"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}));
    const std::string body = request["body"];
    // The verifier is random, so the prefix stops at its '=' and the text after it is checked
    // separately.
    EXPECT_EQ(body.rfind("client_id=quorv-desktop&code=a%2Fb&code_verifier=", 0), 0u) << body;
    EXPECT_NE(body.find("&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback"),
              std::string::npos);
    EXPECT_EQ(body.find("client_secret"), std::string::npos);
    EXPECT_EQ(flow.consume_callback(std::string(REDIRECT) + "?state=" + state + "&code=abc")["error"], "oidc_flow_not_active");
}

TEST_F(OidcCallback, RefusalsEndTheFlow) {
    struct Case {
        std::string query;
        const char* error;
    };
    // S stands for the real state, put in below. A state given twice is a mismatch even when both
    // copies are right, and a missing code shares its error with one of 2049 characters.
    const std::vector<Case> cases = {{"error=access_denied&state=S", "oidc_provider_denied"},
                                     {"state=wrong&code=abc", "oidc_state_mismatch"},
                                     {"state=S&state=S&code=abc", "oidc_state_mismatch"},
                                     {"state=S", "oidc_code_invalid"},
                                     {"state=S&code=" + std::string(2049, 'c'), "oidc_code_invalid"}};
    for (const Case& c : cases) {
        OidcPkceFlow fresh(ISSUER, "quorv-desktop", "quorv-authority");
        const Json b = fresh.begin_desktop_login(REDIRECT);
        std::string query = c.query;
        const std::string s = query_value(b["authorization_url"], "state");
        // Replaces S only where it is a whole value, at the end or before '&'. In
        // "state=S&code=..." the match is at 5 and index 7 is '&', so index 6 gives way to the 43
        // characters. Searching on from inside the inserted state is fine because base64url text
        // without padding has no '='.
        for (std::size_t at = query.find("=S"); at != std::string::npos; at = query.find("=S", at + 1)) {
            if (at + 2 == query.size() || query[at + 2] == '&') query.replace(at + 1, 1, s);
        }
        EXPECT_EQ(fresh.consume_callback(std::string(REDIRECT) + "?" + query)["error"], c.error) << c.query;
        // Unlike a callback on the wrong port, these refusals are final and a new login has to
        // begin.
        EXPECT_FALSE(fresh.active());
    }
}

TEST_F(OidcCallback, TokenResponsesAreChecked) {
    // Takes a flow up to the point where it awaits a token response.
    const auto consumed = [&](OidcPkceFlow& f) {
        const Json b = f.begin_desktop_login(REDIRECT);
        return f.consume_callback(std::string(REDIRECT) + "?state=" + query_value(b["authorization_url"], "state") +
                                  "&code=abc")["valid"] == true;
    };
    const Json good = {{"id_token", "h.p.s"}, {"access_token", "at"}, {"token_type", "Bearer"}, {"expires_in", 86400}};
    struct Case {
        const char* key;
        Json value;
        bool valid;
    };
    // Each case sets one field of the good payload. A lifetime of 86400 passes while 86401 and 0
    // do not, and an id_token of two parts is refused.
    const std::vector<Case> cases = {{"token_type", "Bearer", true},       {"expires_in", 86400, true},
                                     {"expires_in", 86401, false},         {"expires_in", 0, false},
                                     {"id_token", "h.p", false},           {"access_token", "", false},
                                     {"token_type", "mac", false}};
    for (const Case& c : cases) {
        OidcPkceFlow f(ISSUER, "quorv-desktop", "quorv-authority");
        ASSERT_TRUE(consumed(f));
        Json payload = good;
        payload[c.key] = c.value;
        const Json answer = f.consume_token_response(payload);
        EXPECT_EQ(answer["valid"], c.valid) << c.key << " " << c.value;
        EXPECT_EQ(answer.value(c.valid ? "id_token" : "error", ""), c.valid ? "h.p.s" : "oidc_token_response_invalid");
        // A token response ends the flow whether it was valid or not, which is why each case needs
        // its own.
        EXPECT_FALSE(f.active());
    }
}

}  // namespace
}  // namespace qv
