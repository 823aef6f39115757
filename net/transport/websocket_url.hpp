#pragma once
// The parts of a "ws://", "wss://", "http://" or "https://" URL.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct WebSocketUrl {
    bool secure = false;
    std::string host;  // without brackets for an IPv6 literal
    std::string port;
    std::string target;  // path and query, "/" at least

    // nullopt for another scheme, an empty host or a port that is not 1-65535.
    static std::optional<WebSocketUrl> parse(std::string_view url);
    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool is_loopback_host(std::string_view host);
};

}  // namespace qv
