/*
 * The authority and the certificates it issues are built by the same routine, where a null issuer
 * means self-signed. The constructor makes the folder and writes the authority's certificate, so
 * issue() can be called at once. Each issue() makes a new key, has the authority sign for it and
 * writes both as PEM files. The destructor deletes the folder, so the paths handed out are good
 * only while this object lives.
 */
#pragma once
// A certificate authority made at test time (never stored in the repository)
// and the server certificates it issues, each for the subject names given
// ("IP:127.0.0.1", "DNS:other.invalid"). Tests point SSL_CERT_FILE at
// `ca_path` so that clients trust it through the platform's default roots.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_pki.hpp"

namespace qv::test {

class TestCa {
public:
    explicit TestCa(const std::string& name) {
        // The process id keeps test programs running side by side apart. Within one process, live
        // authorities need different names, or the first destroyed removes the other's files.
        dir = (std::filesystem::temp_directory_path() / ("qv_ca_" + name + "_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        ca_path = dir + "/ca.pem";
        _ca_cert = _make(_ca_key.get(), nullptr, "Quorv Test CA", "", true);
        _write_cert(_ca_cert, ca_path);
    }
    ~TestCa() {
        X509_free(_ca_cert);
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    struct Issued {
        std::string cert_path;
        std::string key_path;
    };
    // A server certificate and key under `stem` in the folder.
    Issued issue(const std::string& stem, const std::string& subject_alt_names) {
        TestKey key;
        // The stem is also the common name: "server" gives CN=server, server_cert.pem and
        // server_key.pem.
        X509* cert = _make(key.get(), _ca_cert, stem, subject_alt_names, false);
        Issued issued{dir + "/" + stem + "_cert.pem", dir + "/" + stem + "_key.pem"};
        _write_cert(cert, issued.cert_path);
        key.write_private(issued.key_path);
        X509_free(cert);
        return issued;
    }

    std::string dir;
    std::string ca_path;

private:
    X509* _make(EVP_PKEY* key, X509* issuer, const std::string& common_name, const std::string& san, bool ca) {
        X509* cert = X509_new();
        // Versions count from zero, so 2 means X.509 v3, which extensions require.
        X509_set_version(cert, 2);
        // The authority takes serial 1 and issued certificates 2, 3 and so on, never repeating
        // under one issuer.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(++_serial));
        // Starting an hour back tolerates small clock differences; validity ends 24 hours from
        // now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                   -1, -1, 0);
        X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
        const std::string basic = ca ? "critical,CA:TRUE" : "critical,CA:FALSE";
        const std::string usage = ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment";
        _add(cert, &ctx, "basicConstraints", basic);
        _add(cert, &ctx, "keyUsage", usage);
        if (!san.empty()) _add(cert, &ctx, "subjectAltName", san);
        if (!ca) _add(cert, &ctx, "extendedKeyUsage", "serverAuth");
        // Signing comes last because the signature covers every field and extension set above. Any
        // non-null issuer is signed for with `_ca_key`, so it must be `_ca_cert`.
        X509_sign(cert, issuer != nullptr ? _ca_key.get() : key, EVP_sha256());
        return cert;
    }
    static void _add(X509* cert, X509V3_CTX* ctx, const std::string& name, const std::string& value) {
        X509_EXTENSION* ext = X509V3_EXT_nconf(nullptr, ctx, name.c_str(), value.c_str());
        // X509_add_ext stores a copy, so the extension is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    static void _write_cert(X509* cert, const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }

    TestKey _ca_key;
    X509* _ca_cert = nullptr;
    int _serial = 0;
};

}  // namespace qv::test
