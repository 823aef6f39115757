#pragma once
// A loopback TCP relay a test puts between a client and a server: bytes pass
// both ways untouched (TLS included) until `cut()`, which drops every relayed
// connection at once, as a lost network would. New connections are relayed
// again after a cut. Runs on a thread of its own.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

namespace qv::test {

class TcpCutProxy {
public:
    explicit TcpCutProxy(unsigned short target_port)
        : _target(boost::asio::ip::make_address("127.0.0.1"), target_port),
          _acceptor(_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port = _acceptor.local_endpoint().port();
        _accept();
        _thread = std::thread([this] { _io.run(); });
    }
    ~TcpCutProxy() {
        _io.stop();
        _thread.join();
    }
    TcpCutProxy(const TcpCutProxy&) = delete;
    TcpCutProxy& operator=(const TcpCutProxy&) = delete;

    // Drops every connection relayed so far.
    void cut() {
        boost::asio::post(_io, [this] {
            for (auto& link : _links) link->close();
            _links.clear();
        });
    }
    int connections() const { return _connections.load(); }

    unsigned short port = 0;

private:
    struct Link : std::enable_shared_from_this<Link> {
        explicit Link(boost::asio::io_context& io) : client(io), server(io) {}
        boost::asio::ip::tcp::socket client;
        boost::asio::ip::tcp::socket server;
        std::array<char, 16384> up{};
        std::array<char, 16384> down{};
        void close() {
            boost::system::error_code ec;
            client.close(ec);
            server.close(ec);
        }
        void pipe(boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to, std::array<char, 16384>& buffer) {
            auto self = shared_from_this();
            from.async_read_some(boost::asio::buffer(buffer), [self, &from, &to, &buffer](auto ec, std::size_t n) {
                if (ec) return self->close();
                boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n), [self, &from, &to, &buffer](auto write_ec, std::size_t) {
                    if (write_ec) return self->close();
                    self->pipe(from, to, buffer);
                });
            });
        }
    };

    void _accept() {
        auto link = std::make_shared<Link>(_io);
        _acceptor.async_accept(link->client, [this, link](boost::system::error_code ec) {
            if (ec) return;
            ++_connections;
            link->server.async_connect(_target, [this, link](boost::system::error_code connect_ec) {
                if (connect_ec) return link->close();
                _links.push_back(link);
                link->pipe(link->client, link->server, link->up);
                link->pipe(link->server, link->client, link->down);
            });
            _accept();
        });
    }

    boost::asio::io_context _io;
    boost::asio::ip::tcp::endpoint _target;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::vector<std::shared_ptr<Link>> _links;
    std::atomic<int> _connections{0};
    std::thread _thread;
};

}  // namespace qv::test
