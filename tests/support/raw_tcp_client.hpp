#pragma once
// A plain TCP client on 127.0.0.1 that never blocks on reads, for servers
// that the test itself drives by polling on the same thread: connect, send
// raw bytes, and gather what arrives until the server closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qv::test {

class RawTcpClient {
public:
    explicit RawTcpClient(int port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        // Loopback connects complete from the listen backlog, before any accept.
        connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL, 0) | O_NONBLOCK);
    }
    ~RawTcpClient() {
        if (_fd >= 0) ::close(_fd);
    }
    RawTcpClient(const RawTcpClient&) = delete;
    RawTcpClient& operator=(const RawTcpClient&) = delete;

    bool send(const std::string& bytes) {
        return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads what has arrived; true once the server has closed the connection.
    bool read_available() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            return closed;
        }
    }
    // The body after the blank line of an HTTP answer.
    std::string body() const {
        const auto end = received.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : received.substr(end + 4);
    }

    bool connected = false;
    bool closed = false;
    std::string received;

private:
    int _fd = -1;
};

}  // namespace qv::test
