#pragma once
// Ids and keys that must not be guessable, from the system's cryptographic
// random source.
#include <cstddef>
#include <string>

namespace qv {

class SecureRandom {
public:
    // `bytes` random bytes as 2 * bytes lower-case hexadecimal digits.
    static std::string hex(std::size_t bytes);
};

}  // namespace qv
