#include "net/transport/tls_socket_stream.hpp"

#include <sys/socket.h>

#include <cerrno>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <boost/asio/error.hpp>

namespace qv {

// The socket end of a connection's SSL object: plain non-blocking send and
// recv on its descriptor (send without SIGPIPE), remembering an end of stream
// or a failure for the error the stream reports.
struct TlsSocketBio {
    static TlsSocketStream& stream(BIO* bio) { return *static_cast<TlsSocketStream*>(BIO_get_data(bio)); }

    static int write(BIO* bio, const char* data, int size) {
        BIO_clear_retry_flags(bio);
        TlsSocketStream& s = stream(bio);
        while (true) {
            const ssize_t n = ::send(s._socket.native_handle(), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            if (n >= 0) return static_cast<int>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                BIO_set_retry_write(bio);
            } else {
                s._last_errno = errno;
            }
            return -1;
        }
    }

    static int read(BIO* bio, char* data, int size) {
        BIO_clear_retry_flags(bio);
        TlsSocketStream& s = stream(bio);
        while (true) {
            const ssize_t n = ::recv(s._socket.native_handle(), data, static_cast<std::size_t>(size), 0);
            if (n > 0) return static_cast<int>(n);
            if (n == 0) {
                s._saw_eof = true;
                return 0;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                BIO_set_retry_read(bio);
            } else {
                s._last_errno = errno;
            }
            return -1;
        }
    }

    static long control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

    static int create(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }

    static const BIO_METHOD* method() {
        static BIO_METHOD* const m = [] {
            BIO_METHOD* out = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv tls socket");
            if (out == nullptr) return out;
            BIO_meth_set_write(out, &TlsSocketBio::write);
            BIO_meth_set_read(out, &TlsSocketBio::read);
            BIO_meth_set_ctrl(out, &TlsSocketBio::control);
            BIO_meth_set_create(out, &TlsSocketBio::create);
            return out;
        }();
        return m;
    }
};

TlsSocketStream::TlsSocketStream(socket_type socket, boost::asio::ssl::context& context)
    : _socket(std::move(socket)), _ssl(SSL_new(context.native_handle())) {
    if (_ssl == nullptr) return;
    // The modes Asio's stream sets, but for releasing the record buffers
    // between messages: a match connection carries one every few hundred
    // milliseconds, and freeing them only makes the next one allocate again.
    SSL_set_mode(_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const BIO_METHOD* method = TlsSocketBio::method();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr) {
        SSL_free(_ssl);
        _ssl = nullptr;
        return;
    }
    BIO_set_data(bio, this);
    SSL_set_bio(_ssl, bio, bio);
    SSL_set_accept_state(_ssl);
    boost::system::error_code ignored;
    _socket.non_blocking(true, ignored);
}

TlsSocketStream::~TlsSocketStream() {
    if (_ssl != nullptr) SSL_free(_ssl);
}

TlsSocketStream::Step TlsSocketStream::_result_of(int ssl_result, error_code& ec) {
    const int error = SSL_get_error(_ssl, ssl_result);
    if (error == SSL_ERROR_WANT_READ) return Step::WANT_READ;
    if (error == SSL_ERROR_WANT_WRITE) return Step::WANT_WRITE;
    const unsigned long queued = ERR_get_error();
    if (error == SSL_ERROR_ZERO_RETURN) {
        ec = boost::asio::error::eof;
    } else if (_saw_eof) {
        // The peer ended the TCP stream without close_notify.
        ec = boost::asio::ssl::error::stream_truncated;
    } else if (error == SSL_ERROR_SYSCALL) {
        ec = _last_errno != 0 ? error_code(_last_errno, boost::system::system_category())
                              : error_code(boost::asio::ssl::error::unspecified_system_error);
    } else if (error == SSL_ERROR_SSL) {
        ec = error_code(static_cast<int>(queued), boost::asio::error::get_ssl_category());
    } else {
        ec = boost::asio::ssl::error::unexpected_result;
    }
    return Step::FAILED;
}

TlsSocketStream::Step TlsSocketStream::handshake_step(error_code& ec) {
    if (_ssl == nullptr) {
        ec = boost::asio::error::no_memory;
        return Step::FAILED;
    }
    ERR_clear_error();
    const int r = SSL_do_handshake(_ssl);
    if (r == 1) {
        ec = {};
        return Step::DONE;
    }
    return _result_of(r, ec);
}

TlsSocketStream::Step TlsSocketStream::read_step(void* data, std::size_t size, std::size_t& done, error_code& ec) {
    done = 0;
    ec = {};
    if (size == 0) return Step::DONE;
    if (_ssl == nullptr) {
        ec = boost::asio::error::no_memory;
        return Step::FAILED;
    }
    // Most reads start right after a message, on an empty socket: a peek
    // tells so without a pass through the record layer. Anything else (a
    // byte, the end of the stream, an error, bytes OpenSSL holds) is read.
    if (SSL_has_pending(_ssl) == 0) {
        char byte = 0;
        if (::recv(_socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
            (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Step::WANT_READ;
        }
    }
    ERR_clear_error();
    const int r = SSL_read_ex(_ssl, data, size, &done);
    if (r == 1) return Step::DONE;
    done = 0;
    return _result_of(r, ec);
}

TlsSocketStream::Step TlsSocketStream::write_step(const void* data, std::size_t size, std::size_t& done,
                                                  error_code& ec) {
    done = 0;
    ec = {};
    if (size == 0) return Step::DONE;
    if (_ssl == nullptr) {
        ec = boost::asio::error::no_memory;
        return Step::FAILED;
    }
    ERR_clear_error();
    const int r = SSL_write_ex(_ssl, data, size, &done);
    if (r == 1) return Step::DONE;
    done = 0;
    return _result_of(r, ec);
}

TlsSocketStream::Step TlsSocketStream::shutdown_step(error_code& ec) {
    ec = {};
    if (_ssl == nullptr) {
        ec = boost::asio::error::no_memory;
        return Step::FAILED;
    }
    ERR_clear_error();
    // As Asio shuts down: close_notify out, then the peer's awaited.
    int r = SSL_shutdown(_ssl);
    if (r == 0) r = SSL_shutdown(_ssl);
    if (r == 1) return Step::DONE;
    return _result_of(r, ec);
}

void teardown(boost::beast::role_type role, TlsSocketStream& stream, boost::system::error_code& ec) {
    // Blocking use only: one close_notify, then the socket's own teardown.
    stream.shutdown_step(ec);
    boost::system::error_code socket_ec;
    boost::beast::websocket::teardown(role, stream.next_layer(), ec ? socket_ec : ec);
}

}  // namespace qv
