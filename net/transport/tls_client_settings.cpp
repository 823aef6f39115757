/*
 * Builds the two kinds of trust settings, where an empty root path stands for the platform's
 * roots, and test-loads a custom root file first.
 */
#include "net/transport/tls_client_settings.hpp"

#include <cstdio>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace qv {

TlsClientSettings TlsClientSettings::platform_default(const std::string& expected_name) {
    TlsClientSettings settings;
    settings._expected_name = expected_name;
    return settings;
}

std::optional<TlsClientSettings> TlsClientSettings::custom_root(const std::string& pem_path,
                                                               const std::string& expected_name) {
    // An empty path must be refused here: `custom()` would read it as the platform's roots.
    if (pem_path.empty() || !certificate_file_loads(pem_path)) return std::nullopt;
    TlsClientSettings settings;
    settings._trust_root_path = pem_path;
    settings._expected_name = expected_name;
    return settings;
}

bool TlsClientSettings::certificate_file_loads(const std::string& pem_path) {
    std::FILE* file = std::fopen(pem_path.c_str(), "rb");
    if (!file) return false;
    // Only a probe: the first certificate found decides, and it is freed, as the settings keep
    // just the path.
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!cert) return false;
    X509_free(cert);
    return true;
}

}  // namespace qv
