// The loopback sign-in against the fake provider over real TLS: a user agent
// opens the authorization URL, follows the 302 to the plain-HTTP callback and
// records the page; the token exchange goes through the real transport.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/dict.hpp"
#include "net/online/browser_launcher.hpp"
#include "net/online/desktop_oidc_login.hpp"
#include "net/online/oidc_pkce_flow.hpp"
#include "tests/net/online/authority_fixture.hpp"
#include "tests/support/fake_user_agent.hpp"
#include "tests/support/raw_tcp_client.hpp"

namespace qv {
namespace {

using test::callback_request;
using test::follow_authorization;
using test::port_of;
using test::RecordingBrowser;


class DesktopOidcLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to happen before a login opens its TLS connection: the fake provider is reached over
        // TLS, under the same test CA whose path is given to follow_authorization.
        material.trust_test_ca();
    }
    // The oidc object changes how the provider behaves, for example to deny access, forge the
    // state or inflate the token body. Left empty, the sign-in succeeds.
    void start_provider(const Json& oidc = Json::object()) {
        authority = material.start(Json{{"routes", Json::object()}, {"default", {{"data", Json::object()}}}, {"oidc", oidc}});
        // A fatal assertion leaves just the function it stands in and requires a void return type,
        // which is why this helper returns nothing.
        ASSERT_GT(authority->port, 0);
    }
    // Platform and browser are replaced before the login starts. The slots write into the
    // fixture's vectors, so tests that use more than one login must clear these in between.
    std::unique_ptr<DesktopOidcLogin> make(const std::string& platform = "Linux") {
        auto login = std::make_unique<DesktopOidcLogin>(context, clock);
        login->platform_name = platform;
        login->browser_override = &browser;
        login->login_completed.connect([this](Json r) { completed.push_back(r); });
        login->login_failed.connect([this](std::string e) { failed.push_back(e); });
        return login;
    }
    Json start(DesktopOidcLogin& login) {
        // Needs start_provider first, because the issuer URL is taken from the running authority.
        return login.start_login(authority->base_url() + "/realms/test", "quorv-desktop-test", "quorv-authority-test");
    }
    // Frames until `done`, reading the page as it arrives.
    bool frames(DesktopOidcLogin& login, const std::function<bool()>& done, test::RawTcpClient* page = nullptr,
                int limit_ms = 8000) {
        // The limit is measured in real time, whereas the login reads the manual clock. Waiting
        // here therefore does not bring the login's own timeouts any nearer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            context.poll();
            login.process_frame(0.016);
            // Picks up what has arrived on the page's socket in each round, so a condition on its
            // closed flag or received text can come true.
            if (page != nullptr) page->read_available();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Checks once more after the last sleep. A condition that returns false turns the whole
        // call into running frames for limit_ms.
        return done();
    }
    // Returns the first POST whose target contains /token, or a null value if there was none;
    // callers must check for an object before reading fields.
    Json token_request_log() {
        for (const Json& r : authority->requests()) {
            if (r["method"] == "POST" && r["target"].get<std::string>().find("/token") != std::string::npos) return r;
        }
        return Json();
    }

    // One authority material serves the whole test program, while the provider started from it
    // belongs to a single test.
    test::AuthorityMaterial& material = test::AuthorityMaterial::shared();
    std::unique_ptr<test::FakeAuthority> authority;
    NetContext context;
    // Stands still unless a test calls advance_ms, so timeouts happen exactly where a test asks
    // for them.
    ManualClock clock{0, 1'800'000'000};
    // Shared by the logins of a test, so opened grows with each start and the newest URL is at the
    // back.
    RecordingBrowser browser;
    std::vector<Json> completed;
    std::vector<std::string> failed;
};

TEST_F(DesktopOidcLoginTest, SignsInEndToEndAfterAPreConnect) {
    start_provider();
    auto login = make();
    const Json started = start(*login);
    ASSERT_EQ(started["started"], true) << started;
    EXPECT_EQ(started["platform"], "Linux");
    EXPECT_EQ(started["browser_opened"], true);
    // The callback port is chosen at start, so it has to be read from the redirect URI.
    const int port = port_of(started["redirect_uri"]);
    EXPECT_GE(port, DesktopOidcLogin::FIRST_EPHEMERAL_PORT);
    ASSERT_EQ(browser.opened.size(), 1u);

    // The browser pre-connects and asks for an icon before the callback.
    test::RawTcpClient preconnect(port);
    test::RawTcpClient icon(port);
    icon.send("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // A request for another path is answered with 404 and its connection closed, but it must not
    // use up the sign-in, as the check of waiting shows.
    ASSERT_TRUE(frames(*login, [&] { return icon.closed; }, &icon));
    EXPECT_EQ(icon.received.rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_TRUE(login->waiting());

    const std::string location = follow_authorization(browser.opened[0], material.ca.ca_path);
    // Searching backwards from position 0 is a test for a prefix: the provider must send the user
    // agent to exactly the announced redirect URI, followed by a query.
    ASSERT_EQ(location.rfind(started["redirect_uri"].get<std::string>() + "?", 0), 0u) << location;
    test::RawTcpClient callback(port);
    ASSERT_TRUE(callback.send(callback_request(location)));
    // Also stops on failure, so a broken sign-in shows its error at once instead of running into
    // the time limit.
    ASSERT_TRUE(frames(*login, [&] { return !completed.empty() || !failed.empty(); }, &callback));
    ASSERT_TRUE(failed.empty()) << failed[0];
    // The login may complete before its page has fully arrived. The result is not checked here
    // because the page checks below decide.
    frames(*login, [&] { return callback.closed; }, &callback, 2000);
    EXPECT_EQ(callback.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << callback.received;
    EXPECT_NE(callback.received.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(callback.body().find("<p>Sign in complete. You can return to Quorv Velkane.</p>"), std::string::npos);

    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["valid"], true);
    const std::string id_token = completed[0]["id_token"];
    // Two dots separate the three parts of a signed token in compact form.
    EXPECT_EQ(std::count(id_token.begin(), id_token.end(), '.'), 2);
    EXPECT_EQ(completed[0]["nonce"].get<std::string>().size(), 43u);
    const Json token = token_request_log();
    ASSERT_TRUE(token.is_object());
    std::vector<std::string> fields;
    const std::string body = token["body"];
    // Collects the field names of the form body. In client_id=a&code=b the first name runs up to
    // the equals sign at 9, the next field starts at 12 after the ampersand, and with no further
    // ampersand the position jumps to the end and stops the loop.
    for (std::size_t at = 0; at < body.size();) {
        fields.push_back(body.substr(at, body.find('=', at) - at));
        at = body.find('&', at) == std::string::npos ? body.size() : body.find('&', at) + 1;
    }
    // Compares the exact list in order, so an extra field in the exchange would fail the test as
    // well as a missing one.
    EXPECT_EQ(fields, (std::vector<std::string>{"client_id", "code", "code_verifier", "grant_type", "redirect_uri"}));
    EXPECT_EQ(test::FakeAuthority::header(token, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(login->waiting());
}

// Browsers open speculative connections and leave them open or drop them: the
// callback is answered however many came before it.
TEST_F(DesktopOidcLoginTest, TheCallbackIsServedAfterManyBrowserConnections) {
    start_provider();
    // A small and a larger number of connections, so that a fixed number of slots filled by idle
    // ones would show up.
    for (const int opened : {8, 50}) {
        SCOPED_TRACE(opened);
        completed.clear();
        failed.clear();
        auto login = make();
        const Json started = start(*login);
        ASSERT_EQ(started["started"], true);
        const int port = port_of(started["redirect_uri"]);
        // Held by pointer so that single connections can be closed while the others stay open.
        std::vector<std::unique_ptr<test::RawTcpClient>> idle;
        for (int i = 0; i < opened; ++i) {
            idle.push_back(std::make_unique<test::RawTcpClient>(port));
            if (i % 5 == 0) idle.back()->send("GET /cal");  // a request that never ends
            // Lets the login run for 2 ms after each connection, so it meets them one after
            // another rather than as one burst.
            frames(*login, [] { return false; }, nullptr, 2);
        }
        // Closes the even positions: 4 of 8, or 25 of 50. The unfinished request at position 0 is
        // dropped while the one at 5 stays open, so both kinds are present when the callback
        // comes.
        for (int i = 0; i < opened; i += 2) idle[std::size_t(i)].reset();  // half of them closed
        frames(*login, [] { return false; }, nullptr, 20);

        // The browser list spans both rounds, so the last entry is the URL of this one.
        const std::string location = follow_authorization(browser.opened.back(), material.ca.ca_path);
        test::RawTcpClient callback(port);
        ASSERT_TRUE(callback.send(callback_request(location)));
        ASSERT_TRUE(frames(*login, [&] { return !completed.empty() || !failed.empty(); }, &callback));
        // The streamed message is evaluated only when the check fails, so reading failed[0] from
        // an empty list does not happen.
        EXPECT_TRUE(failed.empty()) << failed[0];
        frames(*login, [&] { return callback.closed; }, &callback, 2000);
        EXPECT_EQ(callback.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << callback.received.substr(0, 80);
    }
}

// A connection left idle is dropped after a short time; a quiet one before
// that keeps its place.
TEST_F(DesktopOidcLoginTest, AnIdleConnectionIsDroppedAfterAShortTime) {
    start_provider();
    auto login = make();
    const Json started = start(*login);
    test::RawTcpClient early(port_of(started["redirect_uri"]));
    // These 50 ms are real time. The manual clock has not moved, so the connection may not be
    // dropped yet.
    frames(*login, [] { return false; }, &early, 50);
    EXPECT_FALSE(early.closed);
    // One millisecond past the limit is enough to expire the connection. The limit must also stay
    // below that of the whole flow, or the login would end here too.
    clock.advance_ms(DesktopOidcLogin::IDLE_CONNECTION_MSEC + 1);
    ASSERT_TRUE(frames(*login, [&] { return early.closed; }, &early, 2000));
    // The connection is closed without any reply, since it never sent a request to answer.
    EXPECT_TRUE(early.received.empty());
    EXPECT_TRUE(login->waiting());
    EXPECT_TRUE(failed.empty());
}

TEST_F(DesktopOidcLoginTest, CallbackRefusalsFailTheSignIn) {
    start_provider();
    struct Case {
        std::function<std::string(const std::string& redirect)> request;
        const char* status_line;
        const char* page;
        const char* error;
    };
    // Each row ends the sign-in, unlike a request for another path. The third sends 16 + 8193 =
    // 8209 bytes without a line end, so it has to be refused by size before the request is
    // complete. The last has no state at all and is still reported as a denial, not as a mismatch.
    const std::vector<Case> cases = {
        {[](const std::string&) { return std::string("POST /callback?state=x&code=y HTTP/1.1\r\n\r\n"); },
         "HTTP/1.1 400 Bad Request", "Invalid callback.", "oidc_callback_invalid"},
        {[](const std::string&) { return std::string("GET /callback?state=x&code=y HTTP/2\r\n\r\n"); },
         "HTTP/1.1 400 Bad Request", "Invalid callback.", "oidc_callback_invalid"},
        {[](const std::string&) { return "GET /callback?x=" + std::string(8193, 'a'); }, "HTTP/1.1 400 Bad Request",
         "Invalid callback.", "oidc_callback_too_large"},
        {[](const std::string&) { return std::string("GET /callback?state=wrong&code=y HTTP/1.1\r\n\r\n"); },
         "HTTP/1.1 400 Bad Request", "Sign in could not be verified.", "oidc_state_mismatch"},
        {[](const std::string&) { return std::string("GET /callback?error=access_denied HTTP/1.1\r\n\r\n"); },
         "HTTP/1.1 400 Bad Request", "Sign in could not be verified.", "oidc_provider_denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        completed.clear();
        failed.clear();
        auto login = make();
        const Json started = start(*login);
        ASSERT_EQ(started["started"], true);
        test::RawTcpClient client(port_of(started["redirect_uri"]));
        client.send(c.request(started["redirect_uri"]));
        // Waits for both the signal and the closed connection, because the page is checked below
        // and may arrive after the failure is announced.
        ASSERT_TRUE(frames(*login, [&] { return !failed.empty() && client.closed; }, &client));
        // Comparing the whole list also proves that the failure is signalled exactly once.
        EXPECT_EQ(failed, std::vector<std::string>{c.error});
        EXPECT_TRUE(completed.empty());
        EXPECT_EQ(client.received.rfind(c.status_line, 0), 0u) << client.received.substr(0, 80);
        EXPECT_NE(client.body().find(std::string("<p>") + c.page + "</p>"), std::string::npos);
        EXPECT_FALSE(login->waiting());
    }
}

TEST_F(DesktopOidcLoginTest, ProviderDenialAndASilentConnectionTimeOut) {
    // Here the denial comes from the provider through the real redirect, not from a hand-written
    // request as in the table of refusals.
    start_provider(Json{{"error", "access_denied"}});
    auto login = make();
    const Json started = start(*login);
    const std::string location = follow_authorization(browser.opened.at(0), material.ca.ca_path);
    test::RawTcpClient callback(port_of(started["redirect_uri"]));
    callback.send(callback_request(location));
    ASSERT_TRUE(frames(*login, [&] { return !failed.empty(); }, &callback));
    EXPECT_EQ(failed, std::vector<std::string>{"oidc_provider_denied"});

    failed.clear();
    auto silent = make();
    const Json again = start(*silent);
    // Connects and sends nothing, so an open connection cannot keep the login from timing out.
    test::RawTcpClient held(port_of(again["redirect_uri"]));
    frames(*silent, [] { return false; }, &held, 50);
    EXPECT_TRUE(failed.empty());
    // Passes the limit of the whole flow, which ends the login with a signal, whereas the idle
    // limit merely drops a connection.
    clock.advance_ms(DesktopOidcLogin::FLOW_TIMEOUT_MSEC + 1);
    ASSERT_TRUE(frames(*silent, [&] { return !failed.empty(); }, &held));
    EXPECT_EQ(failed, std::vector<std::string>{"oidc_login_timeout"});
}

TEST_F(DesktopOidcLoginTest, OversizedTokenBodyFailsAndCancelDuringTheExchangeIsSilent) {
    // One byte more than 65536, which makes the exchange fail although the callback itself was
    // good.
    start_provider(Json{{"token_body_size", 65537}});
    auto login = make();
    Json started = start(*login);
    std::string location = follow_authorization(browser.opened.at(0), material.ca.ca_path);
    test::RawTcpClient callback(port_of(started["redirect_uri"]));
    callback.send(callback_request(location));
    ASSERT_TRUE(frames(*login, [&] { return !failed.empty() || !completed.empty(); }, &callback));
    EXPECT_EQ(failed, std::vector<std::string>{"oidc_token_exchange_failed"});

    failed.clear();
    // The same object is started again: a failed login must leave nothing behind that blocks the
    // next one.
    started = start(*login);
    location = follow_authorization(browser.opened.at(1), material.ca.ca_path);
    test::RawTcpClient second(port_of(started["redirect_uri"]));
    second.send(callback_request(location));
    // Stops once the callback has been accepted and the token request is under way, so the cancel
    // falls into the middle of the exchange.
    ASSERT_TRUE(frames(*login, [&] { return login->exchanging(); }, &second));
    login->cancel();
    // Runs on for half a second so that a late answer has time to arrive. The provider still sends
    // its oversized body, which would raise a failure signal if the cancel had not detached the
    // exchange.
    frames(*login, [] { return false; }, nullptr, 500);
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(completed.empty());
}

TEST_F(DesktopOidcLoginTest, AndroidThreadHandsTheCallbackOverWithANeutralPage) {
    // The provider returns a state the login did not issue, so the callback is well formed but
    // must fail the check.
    start_provider(Json{{"state", "forged_state"}});
    auto login = make("Android");
    const Json started = start(*login);
    ASSERT_EQ(started["started"], true) << started;
    EXPECT_EQ(started["platform"], "Android");
    const std::string location = follow_authorization(browser.opened.at(0), material.ca.ca_path);
    test::RawTcpClient callback(port_of(started["redirect_uri"]));
    callback.send(callback_request(location));
    ASSERT_TRUE(frames(*login, [&] { return !failed.empty() && callback.closed; }, &callback));
    EXPECT_EQ(failed, std::vector<std::string>{"oidc_state_mismatch"});
    // The page says 200 although the sign-in fails. It goes out before the outcome is known, so
    // its text may promise nothing and merely leads back to the app.
    EXPECT_EQ(callback.received.rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_NE(callback.body().find("<p>Returning to Quorv Velkane.</p>"), std::string::npos);
    EXPECT_EQ(callback.body().find("Sign in complete"), std::string::npos);
    EXPECT_NE(callback.body().find("doravezerero://auth-complete"), std::string::npos);

    // A start while the thread waits ends the first one without a signal.
    failed.clear();
    auto other = make("Android");
    ASSERT_EQ(start(*other)["started"], true);
    // The second start runs on the same object while the first is still waiting, and must succeed
    // without reporting the first as failed.
    ASSERT_EQ(start(*other)["started"], true);
    other->cancel();
    EXPECT_TRUE(failed.empty());
}

TEST_F(DesktopOidcLoginTest, PagesAreEscapedAndPlatformsChecked) {
    // The ampersands that belong to the new entities are not escaped a second time; replacing the
    // ampersand after the angle brackets would give &amp;lt; instead.
    EXPECT_EQ(DesktopOidcLogin::html_escaped("a<b>&c"), "a&lt;b&gt;&amp;c");
    // http_reply escapes the message itself, so callers pass plain text; escaping it beforehand
    // would show the entities to the user.
    const std::string reply = DesktopOidcLogin::http_reply(400, "<x>&");
    EXPECT_NE(reply.find("<p>&lt;x&gt;&amp;</p>"), std::string::npos);
    EXPECT_NE(reply.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_FALSE(DesktopOidcLogin::supports_platform("Web"));
    NetContext ctx;
    DesktopOidcLogin login(ctx);
    login.platform_name = "Web";
    EXPECT_EQ(login.start_login("https://id.example.test", "c", "a")["error"], "oidc_native_platform_required");
    // The same request is judged by its port as well: 1023 is refused and 50000 accepted. The URL
    // is rebuilt from the loopback host and that port, so the request needs no Host header.
    EXPECT_EQ(DesktopOidcLogin::callback_url_from_http_request("GET /callback?a=1 HTTP/1.1\r\n\r\n", 1023)["valid"], false);
    EXPECT_EQ(DesktopOidcLogin::callback_url_from_http_request("GET /callback?a=1 HTTP/1.1\r\n\r\n", 50000)["callback_url"],
              "http://127.0.0.1:50000/callback?a=1");
}

}  // namespace
}  // namespace qv
