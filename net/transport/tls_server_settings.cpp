/*
 * Prepares one TLS server context from a certificate chain and key. `load` runs its steps in order
 * and returns nullptr at the first that fails, so a caller never gets a half-configured object.
 * `Impl` holds the Asio context, which the header only forward-declares.
 */
#include "net/transport/tls_server_settings.hpp"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

namespace qv {
namespace {

// Order matters, since the server's preference is switched on in `load`: with an RSA certificate,
// a TLS 1.2 client offering both AES256-GCM and AES128-GCM gets AES128.
constexpr const char* TLS12_CIPHERS =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

}  // namespace

struct TlsServerSettings::Impl {
    boost::asio::ssl::context context{boost::asio::ssl::context::tls_server};
};

TlsServerSettings::TlsServerSettings() : _impl(std::make_unique<Impl>()) {}
// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
TlsServerSettings::~TlsServerSettings() = default;

std::shared_ptr<TlsServerSettings> TlsServerSettings::load(const std::string& cert_path,
                                                           const std::string& key_path) {
    // `make_shared` could not reach the private constructor.
    std::shared_ptr<TlsServerSettings> settings(new TlsServerSettings());
    auto& ctx = settings->_impl->context;
    boost::system::error_code ec;
    ctx.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                        boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                        boost::asio::ssl::context::no_tlsv1_1,
                    ec);
    if (ec) return nullptr;
    // TLS 1.2 with ECDHE key exchange and AEAD ciphers only: no static RSA,
    // no CBC, no SHA-1. TLS 1.3 keeps the library's suites, all of that kind.
    if (SSL_CTX_set_cipher_list(ctx.native_handle(), TLS12_CIPHERS) != 1) return nullptr;
    SSL_CTX_set_options(ctx.native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    ctx.use_certificate_chain_file(cert_path, ec);
    if (ec) return nullptr;
    ctx.use_private_key_file(key_path, boost::asio::ssl::context::pem, ec);
    if (ec) return nullptr;
    // Both files may load and still not match; this compares the key with the certificate.
    if (SSL_CTX_check_private_key(ctx.native_handle()) != 1) return nullptr;
    return settings;
}

// The reference is valid only while the settings object lives.
boost::asio::ssl::context& TlsServerSettings::context() { return _impl->context; }

}  // namespace qv
