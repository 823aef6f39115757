#pragma once
// The server side of TLS: one certificate chain and its private key, loaded
// once at start-up and shared by every accepted connection.
#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace qv {

class TlsServerSettings {
public:
    // Loads a PEM certificate (chain) and its private key; nullptr when
    // either does not load, the key file holds no private key, or the two do
    // not belong together.
    static std::shared_ptr<TlsServerSettings> load(const std::string& cert_path, const std::string& key_path);
    ~TlsServerSettings();

    boost::asio::ssl::context& context();

private:
    TlsServerSettings();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace qv
