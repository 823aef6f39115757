#pragma once
// TLS straight on a TCP socket, for the listener's connections: OpenSSL reads
// and writes the socket itself (through a small BIO that never raises
// SIGPIPE), and a read or write that cannot go on waits for the socket to be
// ready. It takes the place of Asio's SSL stream under the WebSocket, which
// passes every record through a memory BIO pair and a layered operation per
// step; the records on the wire are the same: one SSL_write of the same bytes
// per write (a write of a short header and its payload is flattened into one
// record below 16 KB, as Beast's flat stream does), handshake, close_notify
// and TCP teardown in the same order. Private to net/ sources.
#include <openssl/ssl.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace qv {

class TlsSocketStream {
public:
    using socket_type = boost::asio::ip::tcp::socket;
    using executor_type = socket_type::executor_type;
    using next_layer_type = socket_type;
    using lowest_layer_type = socket_type;
    using error_code = boost::system::error_code;

    // Beast's flat stream limit: a write of several buffers below it goes out
    // as one record.
    static constexpr std::size_t FLATTEN_LIMIT = 16 * 1024;

    TlsSocketStream(socket_type socket, boost::asio::ssl::context& context);
    ~TlsSocketStream();
    TlsSocketStream(const TlsSocketStream&) = delete;
    TlsSocketStream& operator=(const TlsSocketStream&) = delete;

    executor_type get_executor() { return _socket.get_executor(); }
    socket_type& next_layer() { return _socket; }
    socket_type& lowest_layer() { return _socket; }
    SSL* native_handle() { return _ssl; }

    // What one non-blocking OpenSSL call came to.
    enum class Step { DONE, WANT_READ, WANT_WRITE, FAILED };
    Step handshake_step(error_code& ec);
    Step read_step(void* data, std::size_t size, std::size_t& done, error_code& ec);
    Step write_step(const void* data, std::size_t size, std::size_t& done, error_code& ec);
    Step shutdown_step(error_code& ec);

    template <class Handler>
    auto async_handshake(boost::asio::ssl::stream_base::handshake_type type, Handler&& handler) {
        if (_ssl != nullptr && type == boost::asio::ssl::stream_base::client) SSL_set_connect_state(_ssl);
        return boost::asio::async_compose<Handler, void(error_code)>(
            Op<HandshakeStep, false>(*this, HandshakeStep{}), handler, _socket);
    }

    template <class Handler>
    auto async_shutdown(Handler&& handler) {
        return boost::asio::async_compose<Handler, void(error_code)>(
            Op<ShutdownStep, false>(*this, ShutdownStep{}), handler, _socket);
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        boost::asio::mutable_buffer first;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            if (boost::asio::mutable_buffer(*it).size() == 0) continue;
            first = *it;
            break;
        }
        return boost::asio::async_compose<Handler, void(error_code, std::size_t)>(
            Op<ReadStep, true>(*this, ReadStep{first}), handler, _socket);
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(error_code, std::size_t)>(
            Op<WriteStep, true>(*this, WriteStep{_flatten(buffers)}), handler, _socket);
    }

private:
    struct HandshakeStep {
        Step operator()(TlsSocketStream& s, std::size_t&, error_code& ec) const { return s.handshake_step(ec); }
    };
    struct ShutdownStep {
        Step operator()(TlsSocketStream& s, std::size_t&, error_code& ec) const { return s.shutdown_step(ec); }
    };
    struct ReadStep {
        boost::asio::mutable_buffer buffer;
        Step operator()(TlsSocketStream& s, std::size_t& n, error_code& ec) const {
            return s.read_step(buffer.data(), buffer.size(), n, ec);
        }
    };
    struct WriteStep {
        boost::asio::const_buffer buffer;
        Step operator()(TlsSocketStream& s, std::size_t& n, error_code& ec) const {
            return s.write_step(buffer.data(), buffer.size(), n, ec);
        }
    };

    // Tries the step at once; waits for the socket while OpenSSL wants it,
    // and completes through the executor, never inside the initiating call.
    template <class StepFn, bool WithSize>
    struct Op {
        Op(TlsSocketStream& s, StepFn f) : stream(s), step(f) {}
        TlsSocketStream& stream;
        StepFn step;
        bool finishing = false;
        error_code result;
        std::size_t done = 0;

        template <class Self>
        void operator()(Self& self) {
            if (finishing) return finish(self);
            const Step r = step(stream, done, result);
            if (r == Step::WANT_READ || r == Step::WANT_WRITE) {
                stream._socket.async_wait(r == Step::WANT_READ ? socket_type::wait_read : socket_type::wait_write,
                                          std::move(self));
                return;
            }
            finishing = true;
            boost::asio::post(stream.get_executor(), std::move(self));
        }

        // The socket became ready (or its wait ended with an error).
        template <class Self>
        void operator()(Self& self, error_code wait_error) {
            if (wait_error) {
                result = wait_error;
                return finish(self);
            }
            const Step r = step(stream, done, result);
            if (r == Step::WANT_READ || r == Step::WANT_WRITE) {
                stream._socket.async_wait(r == Step::WANT_READ ? socket_type::wait_read : socket_type::wait_write,
                                          std::move(self));
                return;
            }
            finish(self);
        }

        template <class Self>
        void finish(Self& self) {
            if constexpr (WithSize) {
                self.complete(result, done);
            } else {
                self.complete(result);
            }
        }
    };

    // The bytes one write sends: several buffers together up to the flatten
    // limit (copied into one), else the first buffer alone.
    template <class ConstBuffers>
    boost::asio::const_buffer _flatten(const ConstBuffers& buffers) {
        auto first = boost::asio::buffer_sequence_begin(buffers);
        const auto last = boost::asio::buffer_sequence_end(buffers);
        if (first == last) return {};
        const boost::asio::const_buffer head(*first);
        std::size_t size = head.size();
        if (size >= FLATTEN_LIMIT) return head;
        auto prev = first;
        for (auto it = std::next(first); it != last; ++it) {
            const std::size_t n = boost::asio::const_buffer(*it).size();
            if (size + n > FLATTEN_LIMIT) break;
            size += n;
            prev = it;
        }
        if (prev == first) return head;
        _flat.resize(size);
        std::size_t at = 0;
        for (auto it = first;; ++it) {
            const boost::asio::const_buffer b(*it);
            if (b.size() > 0) std::memcpy(_flat.data() + at, b.data(), b.size());
            at += b.size();
            if (it == prev) break;
        }
        return boost::asio::const_buffer(_flat.data(), _flat.size());
    }

    Step _result_of(int ssl_result, error_code& ec);

    socket_type _socket;
    SSL* _ssl = nullptr;
    std::vector<unsigned char> _flat;
    // What the socket BIO last met: the end of the stream, or an errno.
    bool _saw_eof = false;
    int _last_errno = 0;
    friend struct TlsSocketBio;
};

// The WebSocket's close: close_notify, the peer's answer (or its end of the
// stream), then the TCP teardown of the role, as Beast tears down its SSL stream.
void teardown(boost::beast::role_type role, TlsSocketStream& stream, boost::system::error_code& ec);

// The steps of the asynchronous teardown.
struct TlsSocketTeardownOp {
    TlsSocketTeardownOp(TlsSocketStream& s, boost::beast::role_type r) : stream(s), role(r) {}
    TlsSocketStream& stream;
    boost::beast::role_type role;
    int stage = 0;
    boost::system::error_code first;

    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}) {
        if (stage == 0) {
            stage = 1;
            stream.async_shutdown(std::move(self));
            return;
        }
        if (stage == 1) {
            stage = 2;
            first = ec;
            using boost::beast::websocket::async_teardown;
            async_teardown(role, stream.next_layer(), std::move(self));
            return;
        }
        self.complete(first ? first : ec);
    }
};

template <class Handler>
void async_teardown(boost::beast::role_type role, TlsSocketStream& stream, Handler&& handler) {
    boost::asio::async_compose<Handler, void(boost::system::error_code)>(TlsSocketTeardownOp(stream, role), handler,
                                                                         stream);
}

}  // namespace qv
