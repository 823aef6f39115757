#pragma once
// One HTTPS exchange on Beast over the main loop's I/O context: resolve,
// connect, TLS handshake, write, read. No thread of its own; the owner polls
// its connection status once per frame and hears its completion inside the
// I/O poll. The server certificate is checked against the TLS context's roots
// and the URL's host: an IP literal as an IP address, a name as a DNS name
// (and only a name is sent as SNI).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}  // namespace boost::asio

namespace qv {

class HttpsSession : public std::enable_shared_from_this<HttpsSession> {
public:
    enum class Status { IDLE, RESOLVING, CANT_RESOLVE, CONNECTING, CANT_CONNECT, CONNECTED, TLS_HANDSHAKE_ERROR,
                        REQUESTING, BODY, CONNECTION_ERROR, DISCONNECTED };
    enum class Outcome { SUCCESS, CHUNKED_BODY_SIZE_MISMATCH, CANT_RESOLVE, CANT_CONNECT, TLS_HANDSHAKE_ERROR,
                         CONNECTION_ERROR, NO_RESPONSE, TIMEOUT, BODY_SIZE_LIMIT_EXCEEDED, BODY_DECOMPRESS_FAILED,
                         FAILED };
    struct Completion {
        Outcome outcome = Outcome::FAILED;
        int status = 0;
        std::vector<std::string> headers;
        std::string body;
    };
    using Callback = std::function<void(HttpsSession&, const Completion&)>;
    using HeaderLines = std::vector<std::pair<std::string, std::string>>;

    // Start error codes.
    static constexpr int START_URL_INVALID = 1;
    static constexpr int START_TLS_SETUP_FAILED = 2;
    static constexpr int START_ALREADY_STARTED = 3;
    // A header name that is not an HTTP token, or a value holding CR, LF or
    // NUL: written out, it would add header lines of its own.
    static constexpr int START_HEADER_INVALID = 4;
    // Response headers are bounded as the body is.
    static constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

    static std::shared_ptr<HttpsSession> create(boost::asio::io_context& io, boost::asio::ssl::context& tls,
                                                std::size_t body_limit, std::int64_t timeout_ms);
    ~HttpsSession();

    void set_callback(Callback callback);
    // 0, or one of the start error codes.
    int start(const std::string& url, const HeaderLines& headers, const std::string& method, const std::string& body);
    Status status() const;
    static bool header_line_valid(const std::string& name, const std::string& value);
    // Stops the work; the completion then reports a failure (a late callback).
    void cancel();
    std::uint64_t identity() const { return _identity; }

    struct Impl;  // the Beast state, in the source file

private:
    HttpsSession();
    std::unique_ptr<Impl> _impl;
    std::uint64_t _identity;
};

}  // namespace qv
