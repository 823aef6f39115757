/*
 * Serves short HTTP exchanges without a thread: listen opens the socket, and each poll then takes
 * in new connections and moves the open peers on as far as they go without waiting. A peer gathers
 * its request, gets one call of the handler, then sends the answer until nothing is left of it.
 * Unfinished peers stay in the list, so progress depends on the owner polling again.
 */
#include "server/league_status_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cerrno>
#include <cstring>

namespace qv {

namespace {

bool set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

// A fresh parser reads the gathered text from its start on each call, so no parse state is kept
// between pieces. Text that stops inside the head gives need_more and false; a malformed start
// gives another error and so true, which gets it answered instead of waited on.
bool LeagueStatusServer::head_ready(const std::string& bytes) {
    namespace http = boost::beast::http;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(MAX_REQUEST_BYTES));
    parser.eager(false);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    return parser.is_header_done() || ec != http::error::need_more;
}

LeagueStatusServer::~LeagueStatusServer() {
    for (const Peer& peer : _peers) ::close(peer.fd);
    if (_listener >= 0) ::close(_listener);
}

std::string LeagueStatusServer::listen(const std::string& bind_address, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Takes a numeric IPv4 address only, so a host name is refused before any socket exists.
    if (::inet_pton(AF_INET, bind_address.c_str(), &address.sin_addr) != 1) return "invalid bind address";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::strerror(errno);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        !set_nonblocking(fd)) {
        // Copied before close, which may overwrite errno.
        const std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // Stored only once bind and listen have succeeded, so after a failed first call poll still
    // returns at once.
    _listener = fd;
    return "";
}

void LeagueStatusServer::poll(const Handler& handler, std::int64_t now_ms) {
    if (_listener < 0) return;
    // Asked first whether anyone waits: a refused accept still makes and
    // drops a socket in the kernel, and the owner polls before every step.
    pollfd waiting{_listener, POLLIN, 0};
    const bool anyone = ::poll(&waiting, 1, 0) != 0;
    while (anyone) {
        // The listener is non-blocking, so accept fails once the queue is empty and that ends the
        // loop; a blocking one would stall the owner here.
        const int fd = ::accept(_listener, nullptr, nullptr);
        if (fd < 0) break;
        if (!set_nonblocking(fd)) {
            ::close(fd);
            continue;
        }
        _peers.push_back({fd, now_ms, {}, {}, false});
    }
    std::vector<Peer> kept;
    for (Peer& peer : _peers) {
        bool done = false;
        if (!peer.answered) {
            // A head may come in several pieces: read what has arrived and
            // answer only once it is whole, cut at the size limit.
            bool closed = false;
            while (peer.received.size() < MAX_REQUEST_BYTES) {
                char buffer[MAX_REQUEST_BYTES];
                // The length shrinks by what is already held, so received never passes the limit:
                // with 8000 bytes held, at most 192 more are taken.
                const ssize_t n = ::recv(peer.fd, buffer, MAX_REQUEST_BYTES - peer.received.size(), 0);
                if (n > 0) {
                    peer.received.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            // A peer that closed after sending something is still answered, as it may have shut
            // only its sending side.
            const bool ready = !peer.received.empty() && (peer.received.size() >= MAX_REQUEST_BYTES ||
                                                          closed || head_ready(peer.received));
            if (ready) {
                peer.pending_out = handler(peer.received);
                peer.answered = true;
            } else if (closed) {
                done = true;  // closed or failed before it asked anything
            }
        }
        // A large answer may leave in several writes: keep what is left.
        while (!done && peer.answered && !peer.pending_out.empty()) {
            const ssize_t sent = ::send(peer.fd, peer.pending_out.data(), peer.pending_out.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                peer.pending_out.erase(0, static_cast<std::size_t>(sent));
            } else {
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) done = true;
                break;
            }
        }
        if (peer.answered && peer.pending_out.empty()) done = true;
        // Counted from the accept and not renewed by progress: accepted at 1000, a peer is kept at
        // 3000 and dropped at 3001.
        if (!done && now_ms - peer.accepted_ms > PEER_TIMEOUT_MS) done = true;
        if (done) {
            ::close(peer.fd);
        } else {
            kept.push_back(peer);
        }
    }
    _peers = std::move(kept);
}

}  // namespace qv
