#pragma once
// Ids and keys that must not be guessable, from the system's cryptographic
// random source.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class SecureRandom {
public:
    // `bytes` random bytes as 2 * bytes lower-case hexadecimal digits.
    static std::string hex(std::size_t bytes);
    // The same from OpenSSL's source alone: nullopt when it gives no bytes,
    // so that the caller answers an error instead of a weaker id.
    static std::optional<std::string> checked_hex(std::size_t bytes);
    // An id: the prefix, "_" and the lower-case hex of `bytes` random bytes;
    // nullopt when the source gives no bytes.
    static std::optional<std::string> id(std::string_view prefix, std::size_t bytes = 16);
};

}  // namespace qv
