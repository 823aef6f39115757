/*
 * Splits a URL into a secure flag, host, port and request target by plain text scanning, and tells
 * whether a host names the local machine. Nothing is looked up or percent-decoded. Parsing stops
 * with an empty optional at the first part it refuses, so a caller never gets a half-filled
 * result.
 */
#include "net/transport/websocket_url.hpp"

#include <cstdlib>

namespace qv {

std::optional<WebSocketUrl> WebSocketUrl::parse(std::string_view url) {
    WebSocketUrl out;
    std::string_view rest;
    const auto starts = [&](std::string_view prefix) { return url.substr(0, prefix.size()) == prefix; };
    if (starts("wss://")) { out.secure = true; out.port = "443"; rest = url.substr(6); }
    else if (starts("ws://")) { out.port = "80"; rest = url.substr(5); }
    else if (starts("https://")) { out.secure = true; out.port = "443"; rest = url.substr(8); }
    else if (starts("http://")) { out.port = "80"; rest = url.substr(7); }
    else return std::nullopt;
    const std::size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (!out.target.empty() && out.target[0] == '?') out.target = "/" + out.target;
    // Without this check "user@host" would be taken whole as the host name.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        out.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (out.host.empty()) return std::nullopt;
    if (!port.empty() || authority.find(':') != std::string_view::npos) {
        // Five digits at most cannot overflow strtol, and the digit check keeps out the signs and
        // spaces it would accept; "70000" gets past both and fails the range check.
        if (port.empty() || port.size() > 5) return std::nullopt;
        for (const char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        const long value = std::strtol(std::string(port).c_str(), nullptr, 10);
        if (value < 1 || value > 65535) return std::nullopt;
        out.port = std::string(port);
    }
    return out;
}

// Judges the text alone, with IPv6 unbracketed as parse() leaves it; "127.example.com" fails at
// its first letter.
bool WebSocketUrl::is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    if (host.substr(0, 4) != "127.") return false;
    int dots = 0;
    for (const char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

}  // namespace qv
