/*
 * Draws random bytes from OpenSSL and returns them as hex text. When OpenSSL fails, hex falls back
 * to std::random_device, whereas checked_hex, and id built on it, pass the failure on as nullopt.
 */
#include "core/secure_random.hpp"

#include <random>
#include <vector>

#include <openssl/rand.h>

#include "core/digest.hpp"

namespace qv {
namespace {

bool fill_from_openssl(std::vector<unsigned char>& raw) {
    // A request for zero bytes succeeds without calling OpenSSL.
    return raw.empty() || RAND_bytes(raw.data(), static_cast<int>(raw.size())) == 1;
}

}  // namespace

std::string SecureRandom::hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (!fill_from_openssl(raw)) {
        // The OS source behind std::random_device when OpenSSL has no entropy.
        std::random_device device;
        // One device call per byte, keeping its low eight bits and overwriting the whole buffer.
        for (unsigned char& b : raw) b = static_cast<unsigned char>(device() & 0xffU);
    }
    return Digest::lower_hex(raw.data(), raw.size());
}

std::optional<std::string> SecureRandom::checked_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (!fill_from_openssl(raw)) return std::nullopt;
    return Digest::lower_hex(raw.data(), raw.size());
}

std::optional<std::string> SecureRandom::id(std::string_view prefix, std::size_t bytes) {
    std::optional<std::string> digits = checked_hex(bytes);
    if (!digits) return std::nullopt;
    std::string out(prefix);
    out += '_';
    out += *digits;
    return out;
}

}  // namespace qv
