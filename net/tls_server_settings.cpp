/*
 * Builds a server-side TLS context from a certificate chain file and a PEM private key file.
 * load() returns null at the first step that fails, so a caller never receives a half-configured
 * context. The context lives as long as the settings object that context() is called on.
 */
#include "net/tls_server_settings.hpp"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

namespace qv {

struct TlsServerSettings::Impl {
    boost::asio::ssl::context context{boost::asio::ssl::context::tls_server};
};

TlsServerSettings::TlsServerSettings() : _impl(std::make_unique<Impl>()) {}
TlsServerSettings::~TlsServerSettings() = default;

std::shared_ptr<TlsServerSettings> TlsServerSettings::load(const std::string& cert_path,
                                                           const std::string& key_path) {
    std::shared_ptr<TlsServerSettings> settings(new TlsServerSettings());
    auto& ctx = settings->_impl->context;
    boost::system::error_code ec;
    // With the older protocols switched off, TLS 1.2 is the lowest version a client can negotiate.
    ctx.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                        boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                        boost::asio::ssl::context::no_tlsv1_1,
                    ec);
    if (ec) return nullptr;
    ctx.use_certificate_chain_file(cert_path, ec);
    if (ec) return nullptr;
    ctx.use_private_key_file(key_path, boost::asio::ssl::context::pem, ec);
    if (ec) return nullptr;
    // Both files can be readable and still not belong together; this confirms that the key matches
    // the certificate.
    if (SSL_CTX_check_private_key(ctx.native_handle()) != 1) return nullptr;
    return settings;
}

boost::asio::ssl::context& TlsServerSettings::context() { return _impl->context; }

}  // namespace qv
