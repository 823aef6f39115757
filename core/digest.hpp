#pragma once
// Lower-case hexadecimal SHA-256 digests.
#include <cstddef>
#include <memory>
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
    // Equality that takes the same time wherever the texts differ, for
    // comparing signatures and tokens an outsider presents.
    static bool constant_time_equal(std::string_view a, std::string_view b);
    // Bytes as lower-case hexadecimal, two digits each (the digests' form).
    static std::string lower_hex(const unsigned char* bytes, std::size_t size);

    // The digest of a text fed in parts, so that a writer can hash a document
    // from parts it keeps without joining them first: the digest is that of
    // the joined text.
    class Sha256 {
    public:
        Sha256();
        ~Sha256();
        Sha256(const Sha256&) = delete;
        Sha256& operator=(const Sha256&) = delete;

        void update(std::string_view bytes);
        // The digest of everything fed so far; the stream is finished after it.
        std::string hex();

    private:
        struct State;
        std::unique_ptr<State> _state;
        bool _ok;
    };
};

}  // namespace qv
