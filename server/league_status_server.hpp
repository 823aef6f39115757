#pragma once
// A small read-only HTTP/1.1 listener driven by its owner's loop, no thread:
// each poll accepts waiting connections, gathers a peer's bytes until its
// request head is whole (or the size limit is reached), answers it and closes
// it once its answer is sent, and drops a peer whose head is still not whole
// (or that leaves its answer unread) past the time limit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class LeagueStatusServer {
public:
    static constexpr std::size_t MAX_REQUEST_BYTES = 8192;
    static constexpr std::int64_t PEER_TIMEOUT_MS = 2000;

    // The whole response for the text of one request.
    using Handler = std::function<std::string(const std::string& request_text)>;

    LeagueStatusServer() = default;
    ~LeagueStatusServer();
    LeagueStatusServer(const LeagueStatusServer&) = delete;
    LeagueStatusServer& operator=(const LeagueStatusServer&) = delete;

    // Listens on the address and port (0 picks a free port); "" on success,
    // else the platform's text for the error.
    std::string listen(const std::string& bind_address, int port);
    bool listening() const { return _listener >= 0; }
    // The listening socket (-1 when not listening), for an owner that waits
    // on it beside descriptors of its own.
    int listener_fd() const { return _listener; }
    int port() const { return _port; }
    void poll(const Handler& handler, std::int64_t now_ms);
    std::size_t peer_count() const { return _peers.size(); }
    // Whether `bytes` hold a whole request head, or a start that no more
    // bytes can make one (then it is answered as it stands).
    static bool head_ready(const std::string& bytes);

private:
    struct Peer {
        int fd = -1;
        std::int64_t accepted_ms = 0;
        std::string received;
        std::string pending_out;
        bool answered = false;
    };
    int _listener = -1;
    int _port = 0;
    std::vector<Peer> _peers;
};

}  // namespace qv
