#include "core/secure_random.hpp"

#include <random>
#include <vector>

#include <openssl/rand.h>

namespace qv {

std::string SecureRandom::hex(std::size_t bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    if (bytes > 0 && RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1) {
        // The OS source behind std::random_device when OpenSSL has no entropy.
        std::random_device device;
        for (unsigned char& b : raw) b = static_cast<unsigned char>(device() & 0xffU);
    }
    std::string out;
    out.reserve(bytes * 2);
    for (const unsigned char b : raw) {
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 0x0f]);
    }
    return out;
}

}  // namespace qv
