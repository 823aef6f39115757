/*
 * Produces throwaway key material on disk for tests that need real PEM files. Constructing the
 * directory object makes an RSA key, then writes the private key, the ticket authority's public
 * key and a certificate signed with that same RSA key, so certificate and key on disk belong
 * together. The files live exactly as long as the object: its destructor removes the whole
 * directory, so the paths it exposes must not be used afterwards.
 */
#pragma once
// Keys and certificates made at test time, never stored in the repository:
// a self-signed server certificate for "localhost" and 127.0.0.1, and an
// authority key that signs admission tickets the way the online authority does.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_text.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv::test {

class TestKey {
public:
    // EVP_RSA_gen returns null on failure; throwing here means no object exists with a null key.
    TestKey() : _key(EVP_RSA_gen(2048)) {
        if (!_key) throw std::runtime_error("key generation failed");
    }
    ~TestKey() { EVP_PKEY_free(_key); }
    // Two copies would free the same EVP_PKEY twice.
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    EVP_PKEY* get() const { return _key; }

    void write_private(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The null cipher writes the PEM unencrypted, so a reader needs no passphrase.
        PEM_write_PrivateKey(f, _key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }

private:
    EVP_PKEY* _key;
};

// A temporary directory holding a server certificate and key for
// "localhost" / 127.0.0.1 and the public key of a test authority that signs
// admission tickets.
class TestPki {
public:
    explicit TestPki(const std::string& name) {
        // The process id keeps parallel test processes apart; within one process the name must
        // differ.
        dir = (std::filesystem::temp_directory_path() / ("qv_pki_" + name + "_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        cert_path = dir + "/server_cert.pem";
        key_path = dir + "/server_key.pem";
        authority_public_path = dir + "/authority_public.pem";
        server_key.write_private(key_path);
        AtomicFile::write_text(authority_public_path, authority.public_key_pem());
        _write_certificate();
    }
    ~TestPki() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    std::string cert_path;
    std::string key_path;
    std::string authority_public_path;
    TestKey server_key;
    TicketAuthority authority;

private:
    void _write_certificate() {
        X509* cert = X509_new();
        // The field counts from zero: 2 means X.509 v3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, server_key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        // Issuer equal to subject makes the certificate self-issued.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const char* exts[][2] = {{"subjectAltName", "DNS:localhost,IP:127.0.0.1"},
                                 {"basicConstraints", "critical,CA:TRUE"}};
        for (const auto& e : exts) {
            X509_EXTENSION* ext = X509V3_EXT_nconf(nullptr, &ctx, e[0], e[1]);
            // X509_add_ext stores a copy, so the original is freed here.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // The signature covers all fields set above, so signing comes last.
        X509_sign(cert, server_key.get(), EVP_sha256());
        std::FILE* f = std::fopen(cert_path.c_str(), "wb");
        PEM_write_X509(f, cert);
        std::fclose(f);
        X509_free(cert);
    }
};

}  // namespace qv::test
