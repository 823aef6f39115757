/*
 * One thread runs all socket work: each accepted connection becomes a Session that is read once,
 * recorded, answered by the handler and shut down. The test's thread shares only the handler and
 * the recorded requests with it, both under one mutex. The port is known when the constructor
 * returns, so url() can be used at once, and the destructor stops the loop before anything the
 * thread uses is destroyed.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for tests: it stands in for the
// orchestrator's sidecar and for the replay upload sink. It runs on a thread
// of its own, records every request in arrival order and answers through a
// handler the test gives.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace qv::test {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string host;
    std::string content_type;
    std::string authorization;
    std::string body;
};

// The defaults are also the reply when no handler is set. A negative status means that no answer
// is sent.
struct FakeReply {
    int status = 200;
    std::string body = "{}";
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    explicit FakeHttpServer(Handler handler = nullptr) : _handler(std::move(handler)), _acceptor(_io) {
        namespace asio = boost::asio;
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        _acceptor.open(endpoint.protocol());
        _acceptor.bind(endpoint);
        _acceptor.listen();
        // Readable only after the bind, which replaces port 0 with the one the system chose.
        port = _acceptor.local_endpoint().port();
        // Queued before the thread starts, because run() returns at once when it finds no work.
        _accept();
        _thread = std::thread([this] { _io.run(); });
    }
    ~FakeHttpServer() {
        // Stopping drops pending waits, such as the open accept, that would keep run() going; the
        // join then makes sure that no handler still uses this object.
        _io.stop();
        _thread.join();
    }

    void set_handler(Handler handler) {
        // Waits for a handler call in progress, so the old handler is not replaced while it runs.
        std::lock_guard<std::mutex> lock(_mutex);
        _handler = std::move(handler);
    }
    // Returns a copy, so the caller can walk it while new requests arrive.
    std::vector<RecordedRequest> requests() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _requests;
    }
    // "METHOD target" of every request, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        // requests() does the locking; taking the mutex here as well would deadlock, as it is not
        // recursive.
        for (const auto& r : requests()) out.push_back(r.method + " " + r.target);
        return out;
    }
    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    unsigned short port = 0;

private:
    // Holds all that the asynchronous steps point to, and the handlers' shared pointers keep it
    // alive between them.
    struct Session {
        explicit Session(boost::asio::ip::tcp::socket s) : socket(std::move(s)) {}
        boost::asio::ip::tcp::socket socket;
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::string_body> request;
        boost::beast::http::response<boost::beast::http::string_body> response;
    };

    void _accept() {
        _acceptor.async_accept([this](boost::beast::error_code ec, boost::asio::ip::tcp::socket socket) {
            // An accept error ends the chain, and no further connections are taken.
            if (ec) return;
            _serve(std::make_shared<Session>(std::move(socket)));
            _accept();
        });
    }

    void _serve(std::shared_ptr<Session> s) {
        namespace http = boost::beast::http;
        http::async_read(s->socket, s->buffer, s->request, [this, s](boost::beast::error_code ec, std::size_t) {
            if (ec) return;
            RecordedRequest r;
            r.method = std::string(s->request.method_string());
            r.target = std::string(s->request.target());
            r.host = std::string(s->request[http::field::host]);
            r.content_type = std::string(s->request[http::field::content_type]);
            r.authorization = std::string(s->request[http::field::authorization]);
            r.body = s->request.body();
            FakeReply reply;
            {
                // The request is stored before the handler runs, so it is recorded even when it is
                // never answered. The handler runs under the lock and must not call requests(),
                // calls() or set_handler() on this server, which would deadlock.
                std::lock_guard<std::mutex> lock(_mutex);
                _requests.push_back(r);
                if (_handler) reply = _handler(r);
            }
            if (reply.status < 0) {  // never answers, keeps the connection open
                std::lock_guard<std::mutex> lock(_mutex);
                // Without this reference the session would be destroyed on return and its socket
                // closed, which the client would notice.
                _hung.push_back(s);
                return;
            }
            s->response.result(static_cast<unsigned>(reply.status));
            s->response.version(11);
            s->response.set(http::field::content_type, "application/json");
            s->response.body() = reply.body;
            // Sets the content length from the body, so it has to follow the body's assignment.
            s->response.prepare_payload();
            http::async_write(s->socket, s->response, [s](boost::beast::error_code, std::size_t) {
                boost::beast::error_code ignored;
                s->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            });
        });
    }

    mutable std::mutex _mutex;
    Handler _handler;
    std::vector<RecordedRequest> _requests;
    std::vector<std::shared_ptr<Session>> _hung;
    boost::asio::io_context _io;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::thread _thread;
};

}  // namespace qv::test
