#pragma once
// A stand-in for the player's browser in sign-in tests: records the URL it is
// asked to open, fetches the authorization URL over TLS (trusting the test
// CA) and reads the provider's 302, and writes the callback request that the
// browser would send to the loopback listener.
#include <string>
#include <vector>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/online/browser_launcher.hpp"

namespace qv::test {

// Records the URL instead of opening a browser.
struct RecordingBrowser final : BrowserLauncher {
    bool open(const std::string& url) override {
        opened.push_back(url);
        return succeed;
    }
    std::vector<std::string> opened;
    bool succeed = true;
};

// GET over TLS to the fake provider; the answer's Location header.
inline std::string follow_authorization(const std::string& url, const std::string& ca_path) {
    const std::string rest = url.substr(std::string("https://").size());
    const std::string host_port = rest.substr(0, rest.find('/'));
    const std::string target = rest.substr(rest.find('/'));
    namespace beast = boost::beast;
    namespace http = boost::beast::http;
    namespace ssl = boost::asio::ssl;
    boost::asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    tls.load_verify_file(ca_path);
    tls.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    boost::asio::ip::tcp::resolver resolver(io);
    const std::size_t colon = host_port.find(':');
    beast::get_lowest_layer(stream).connect(resolver.resolve(host_port.substr(0, colon), host_port.substr(colon + 1)));
    stream.handshake(ssl::stream_base::client);
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, host_port);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    if (response.result_int() != 302) return "";
    return std::string(response[http::field::location]);
}

inline std::string callback_request(const std::string& location) {
    const std::string target = location.substr(location.find("/callback"));
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: fake\r\n\r\n";
}

inline int port_of(const std::string& redirect_uri) {
    return std::stoi(redirect_uri.substr(std::string("http://127.0.0.1:").size()));
}

}  // namespace qv::test
