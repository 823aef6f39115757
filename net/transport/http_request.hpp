#pragma once
// One HTTP or HTTPS request at a time, run on a NetContext that the main loop
// polls: a time limit for the whole exchange, and a completion callback that
// runs inside that poll. HTTPS checks the certificate against the platform's
// roots (or the given ones) and the host name, always.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class NetContext;
class TlsClientSettings;
struct WebSocketUrl;

struct HttpResponse {
    // Completion codes of the exchange.
    static constexpr int RESULT_SUCCESS = 0;
    static constexpr int RESULT_CANT_RESOLVE = 1;
    static constexpr int RESULT_CANT_CONNECT = 2;
    static constexpr int RESULT_TLS_HANDSHAKE_ERROR = 3;
    static constexpr int RESULT_CONNECTION_ERROR = 4;
    static constexpr int RESULT_TIMEOUT = 5;
    static constexpr int RESULT_BODY_SIZE_LIMIT_EXCEEDED = 6;

    int result = RESULT_SUCCESS;
    int status = 0;
    std::string body;

    bool ok() const { return result == RESULT_SUCCESS && status >= 200 && status <= 299; }
};

class HttpRequest {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Completion = std::function<void(const HttpResponse&)>;

    // Error numbers of `start` (0 is success).
    static constexpr int ERR_BUSY = 1;
    static constexpr int ERR_URL_INVALID = 2;
    static constexpr int ERR_TLS_SETUP = 3;

    static constexpr std::size_t MAX_RESPONSE_BYTES = 1024 * 1024;

    // The Host header of a request to the URL: the host, and its port when
    // that is not the scheme's default.
    static std::string host_header(const WebSocketUrl& url);

    explicit HttpRequest(NetContext& context);
    ~HttpRequest();

    void set_timeout_ms(std::int64_t ms) { _timeout_ms = ms; }
    void set_tls(const TlsClientSettings* tls) { _tls = tls; }

    int start(const std::string& method, const std::string& url, const Headers& headers, const std::string& body,
              Completion on_complete);
    bool in_flight() const;
    void cancel();

private:
    struct Exchange;
    NetContext& _context;
    std::int64_t _timeout_ms = 2000;
    const TlsClientSettings* _tls = nullptr;
    std::shared_ptr<Exchange> _exchange;
};

}  // namespace qv
