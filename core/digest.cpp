// SHA-256 goes through libcrypto's own block functions where the library
// still has them: they need no library initialisation, whereas the first
// digest through EVP fetches the algorithm from a provider, which loads the
// OpenSSL configuration file and registers every algorithm (as much work as
// the first hundred ticks of a duel) and leaves a clean-up to run at exit.
// OpenSSL 3 marks them deprecated in favour of EVP; the mark is taken off
// before any of its headers is read.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "core/digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslconf.h>
#if !defined(OPENSSL_NO_DEPRECATED_3_0)
#define QV_SHA256_BLOCKS 1
#include <openssl/sha.h>
#endif

namespace qv {
namespace {

#ifndef QV_SHA256_BLOCKS
// Fetched once: a lookup per digest costs as much as hashing a short text.
const EVP_MD* sha256_md() {
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return md;
}
#endif

}  // namespace

#ifdef QV_SHA256_BLOCKS

struct Digest::Sha256::State {
    SHA256_CTX ctx;
};

Digest::Sha256::Sha256() : _state(std::make_unique<State>()), _ok(SHA256_Init(&_state->ctx) == 1) {}

void Digest::Sha256::update(std::string_view bytes) {
    if (!_ok || bytes.empty()) return;
    _ok = SHA256_Update(&_state->ctx, bytes.data(), bytes.size()) == 1;
}

std::string Digest::Sha256::hex() {
    unsigned char md[SHA256_DIGEST_LENGTH];
    const bool ok = _ok && SHA256_Final(md, &_state->ctx) == 1;
    _ok = false;
    return ok ? Digest::lower_hex(md, SHA256_DIGEST_LENGTH) : std::string();
}

std::string Digest::sha256_hex(std::string_view bytes) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, bytes.data(), bytes.size()) != 1 || SHA256_Final(md, &ctx) != 1) {
        return {};
    }
    return Digest::lower_hex(md, SHA256_DIGEST_LENGTH);
}

#else

struct Digest::Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Digest::Sha256::Sha256()
    : _state(std::make_unique<State>()),
      _ok(_state->ctx != nullptr && EVP_DigestInit_ex(_state->ctx, sha256_md(), nullptr) == 1) {}

void Digest::Sha256::update(std::string_view bytes) {
    if (!_ok || bytes.empty()) return;
    _ok = EVP_DigestUpdate(_state->ctx, bytes.data(), bytes.size()) == 1;
}

std::string Digest::Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const bool ok = _ok && EVP_DigestFinal_ex(_state->ctx, md, &len) == 1;
    _ok = false;
    return ok ? Digest::lower_hex(md, len) : std::string();
}

std::string Digest::sha256_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, sha256_md(), nullptr) != 1) return {};
    return Digest::lower_hex(md, len);
}

#endif

Digest::Sha256::~Sha256() = default;

bool Digest::constant_time_equal(std::string_view a, std::string_view b) {
    // Only the length may leak, and signatures have a fixed one.
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Digest::lower_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 15];
    }
    return out;
}

std::string Digest::plain_digest(const Json& value) { return sha256_hex(JsonText::plain(value)); }

std::string Digest::canonical_digest(const Json& value) { return sha256_hex(JsonText::canonical(value)); }

}  // namespace qv
