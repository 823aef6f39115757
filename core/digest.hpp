#pragma once
// Lower-case hexadecimal SHA-256 digests.
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class Digest {
public:
    static std::string sha256_hex(std::string_view bytes);
    // SHA-256 of the plain JSON text: the state hash and the replay hashes.
    static std::string plain_digest(const Json& value);
    // SHA-256 of the canonical JSON text (reals at full precision).
    static std::string canonical_digest(const Json& value);
};

}  // namespace qv
