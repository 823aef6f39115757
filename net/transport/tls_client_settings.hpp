#pragma once
// How a client checks the server's certificate: which roots it trusts (the
// platform's or one PEM file) and which name the certificate must carry
// (empty: the host of the URL). Certificate checks are never switched off.
#include <optional>
#include <string>

namespace qv {

class TlsClientSettings {
public:
    static TlsClientSettings platform_default(const std::string& expected_name = {});
    // Trusts only the certificates of a PEM file; nullopt when the file
    // does not load as at least one certificate.
    static std::optional<TlsClientSettings> custom_root(const std::string& pem_path, const std::string& expected_name);
    static bool certificate_file_loads(const std::string& pem_path);

    bool custom() const { return !_trust_root_path.empty(); }
    const std::string& trust_root_path() const { return _trust_root_path; }
    const std::string& expected_name() const { return _expected_name; }

private:
    std::string _trust_root_path;
    std::string _expected_name;
};

}  // namespace qv
