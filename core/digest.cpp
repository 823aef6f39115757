#include "core/digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace qv {
namespace {

std::string to_hex(const unsigned char* md, unsigned int len) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += HEX[md[i] >> 4];
        out += HEX[md[i] & 15];
    }
    return out;
}

// Fetched once: a lookup per digest costs as much as hashing a short text.
const EVP_MD* sha256_md() {
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return md;
}

}  // namespace

std::string Digest::sha256_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, sha256_md(), nullptr) != 1) return {};
    return to_hex(md, len);
}

std::string Digest::hmac_sha256_hex(std::string_view key, std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
             bytes.size(), md, &len) == nullptr) {
        return {};
    }
    return to_hex(md, len);
}

bool Digest::constant_time_equal(std::string_view a, std::string_view b) {
    // Only the length may leak, and signatures have a fixed one.
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Digest::plain_digest(const Json& value) { return sha256_hex(JsonText::plain(value)); }

std::string Digest::canonical_digest(const Json& value) { return sha256_hex(JsonText::canonical(value)); }

Digest::Sha256::Sha256() : _ctx(EVP_MD_CTX_new()), _ok(_ctx != nullptr) {
    _ok = _ok && EVP_DigestInit_ex(_ctx, sha256_md(), nullptr) == 1;
    _gathered.reserve(GATHER_BYTES);
}

Digest::Sha256::~Sha256() { EVP_MD_CTX_free(_ctx); }

void Digest::Sha256::_flush() {
    if (_ok && !_gathered.empty()) {
        _ok = EVP_DigestUpdate(_ctx, _gathered.data(), _gathered.size()) == 1;
    }
    _gathered.clear();
}

void Digest::Sha256::update(std::string_view bytes) {
    if (!_ok || bytes.empty()) return;
    if (_gathered.size() + bytes.size() > GATHER_BYTES) _flush();
    if (bytes.size() >= GATHER_BYTES) {
        _ok = _ok && EVP_DigestUpdate(_ctx, bytes.data(), bytes.size()) == 1;
        return;
    }
    _gathered.append(bytes);
}

std::string Digest::Sha256::hex() {
    _flush();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!_ok || EVP_DigestFinal_ex(_ctx, md, &len) != 1) {
        _ok = false;
        return {};
    }
    _ok = false;
    return to_hex(md, len);
}

}  // namespace qv
