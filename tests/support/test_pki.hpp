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

#include "core/json_text.hpp"

namespace qv::test {

inline std::string base64url(const unsigned char* data, std::size_t size) {
    std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), data, static_cast<int>(size));
    std::string text(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

class TestKey {
public:
    TestKey() : _key(EVP_RSA_gen(2048)) {
        if (!_key) throw std::runtime_error("key generation failed");
    }
    ~TestKey() { EVP_PKEY_free(_key); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    EVP_PKEY* get() const { return _key; }

    void write_public(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        PEM_write_PUBKEY(f, _key);
        std::fclose(f);
    }
    void write_private(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        PEM_write_PrivateKey(f, _key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }

    // RSA PKCS#1 v1.5 over SHA-256 of the bytes.
    std::vector<unsigned char> sign(const std::string& bytes) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t len = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, _key);
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        std::vector<unsigned char> sig(len);
        EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        sig.resize(len);
        EVP_MD_CTX_free(ctx);
        return sig;
    }

    // An admission ticket: base64url(claims) "." base64url(signature).
    std::string ticket(const Json& claims) const {
        const std::string bytes = claims.dump();
        const auto sig = sign(bytes);
        return base64url(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) + "." +
               base64url(sig.data(), sig.size());
    }

private:
    EVP_PKEY* _key;
};

// A directory under the build's temp area holding a server certificate and
// key for "localhost" / 127.0.0.1 and the authority's public key.
class TestPki {
public:
    explicit TestPki(const std::string& name) {
        dir = (std::filesystem::temp_directory_path() / ("qv_pki_" + name + "_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        cert_path = dir + "/server_cert.pem";
        key_path = dir + "/server_key.pem";
        authority_public_path = dir + "/authority_public.pem";
        server_key.write_private(key_path);
        authority.write_public(authority_public_path);
        _write_certificate();
    }
    ~TestPki() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    std::string cert_path;
    std::string key_path;
    std::string authority_public_path;
    TestKey server_key;
    TestKey authority;

private:
    void _write_certificate() {
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, server_key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const char* exts[][2] = {{"subjectAltName", "DNS:localhost,IP:127.0.0.1"},
                                 {"basicConstraints", "critical,CA:TRUE"}};
        for (const auto& e : exts) {
            X509_EXTENSION* ext = X509V3_EXT_nconf(nullptr, &ctx, e[0], e[1]);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, server_key.get(), EVP_sha256());
        std::FILE* f = std::fopen(cert_path.c_str(), "wb");
        PEM_write_X509(f, cert);
        std::fclose(f);
        X509_free(cert);
    }
};

}  // namespace qv::test
