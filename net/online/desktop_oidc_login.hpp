#pragma once
// One OpenID Connect sign-in on the player's device: listens on a random
// loopback port (127.0.0.1 only) for the provider's redirect, opens the system
// browser on the authorization URL of an `OidcPkceFlow`, answers the browser's
// callback with a small page, exchanges the code for tokens over HTTPS through
// a transport of its own, and reports the ID token with its nonce on
// `login_completed`, or an error id on `login_failed`.
//
// On the desktop the listener is polled in `process_frame` on the main loop;
// on Android it runs on a thread of its own that hands the callback URL over
// under one mutex (a semaphore tells that it is listening). Either way the
// flow, the signals and the transport are touched only on the main loop.
// The wait for the callback is measured on the monotonic clock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"

namespace qv {

class BrowserLauncher;
class HttpTransport;
class NetContext;
class OidcPkceFlow;
class ProductionHttpTransport;

class DesktopOidcLogin {
public:
    static constexpr std::string_view CALLBACK_PATH = "/callback";
    static constexpr int FIRST_EPHEMERAL_PORT = 49152;
    static constexpr int EPHEMERAL_PORT_COUNT = 12000;
    static constexpr int PORT_ATTEMPTS = 32;
    static constexpr std::int64_t FLOW_TIMEOUT_MSEC = 180000;
    static constexpr std::int64_t MAX_TOKEN_RESPONSE_BYTES = 65536;
    static constexpr std::size_t MAX_REQUEST_BYTES = 8192;
    // Connections served side by side while waiting (a browser pre-connects
    // and asks for an icon besides the callback); a new one beyond them takes
    // the place of the oldest, and one left idle this long is dropped.
    static constexpr std::size_t MAX_CONNECTIONS = 8;
    static constexpr std::int64_t IDLE_CONNECTION_MSEC = 5000;
    static constexpr std::string_view ANDROID_RETURN_URI = "doravezerero://auth-complete";

    DesktopOidcLogin(NetContext& context, const Clock& clock = SystemClock::instance());
    ~DesktopOidcLogin();
    DesktopOidcLogin(const DesktopOidcLogin&) = delete;
    DesktopOidcLogin& operator=(const DesktopOidcLogin&) = delete;

    // Set before `start_login`; the defaults are this build's platform, a
    // transport of its own and the system browser.
    std::string platform_name;
    HttpTransport* transport_override = nullptr;
    BrowserLauncher* browser_override = nullptr;

    Json start_login(const std::string& issuer, const std::string& client_id, const std::string& authority_audience);
    void cancel();
    // Once a frame on the main loop (the I/O context is polled before).
    void process_frame(double delta_seconds);

    static bool supports_platform(std::string_view platform);
    static std::string build_platform_name();
    static Json callback_url_from_http_request(const std::string& request_text, int port);
    // The whole HTTP reply with the page for a message.
    static std::string http_reply(int status, const std::string& message, bool android_return = false);
    static std::string html_escaped(std::string_view text);

    bool waiting() const { return _waiting; }
    bool exchanging() const { return !_token_request_id.empty(); }
    int listening_port() const { return _port; }

    Signal<Json> login_completed;
    Signal<std::string> login_failed;

    struct Listener;

private:
    void _fail(const std::string& error);
    void _handle_callback_url(const std::string& callback_url);
    void _start_token_exchange(const Json& token_request);
    void _on_request_finished(const std::string& request_id, const Json& result);
    HttpTransport* _transport();
    bool _android() const { return platform_name == "Android"; }
    Json _start_android_listener();
    void _stop_android_listener();
    void _android_thread_main();
    void _poll_android_result();

    NetContext& _context;
    const Clock& _clock;
    std::unique_ptr<OidcPkceFlow> _flow;
    std::unique_ptr<Listener> _listener;
    std::unique_ptr<ProductionHttpTransport> _own_transport;
    std::unique_ptr<BrowserLauncher> _system_browser;
    HttpTransport* _connected_transport = nullptr;
    std::uint64_t _finished_connection = 0;
    std::string _token_request_id;
    bool _waiting = false;
    std::int64_t _wait_started_ms = 0;
    int _port = 0;

    // Android: the listener thread and what it shares with the main loop.
    std::thread _thread;
    std::mutex _mutex;
    std::counting_semaphore<1> _listening{0};
    Json _thread_result = Json::object();  // guarded by _mutex
    bool _thread_stop = false;             // guarded by _mutex
    int _thread_port = 0;                  // guarded by _mutex
};

}  // namespace qv
