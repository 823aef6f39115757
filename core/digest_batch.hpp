#pragma once
// SHA-256 of many texts at once, each given as the pieces that joined make
// it. The answers are those of Digest::sha256_hex of each joined text; where
// the processor has 512-bit integer vectors, sixteen texts are hashed side by
// side, which on such a machine costs well under the time of hashing them one
// after another (a single stream of SHA-256 cannot be split). Side by side, a
// text that starts as the one given before it goes on from that one's state at
// the end of their shared whole blocks instead of digesting them again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class DigestBatch {
public:
    using Pieces = std::vector<std::string_view>;
    enum class Lanes : std::uint8_t { WHERE_AVAILABLE, ONE_BY_ONE };

    // Lower-case hexadecimal SHA-256 of each text, in the order given. The
    // pieces are only read, during the call.
    static std::vector<std::string> sha256_hex(const std::vector<Pieces>& texts,
                                               Lanes lanes = Lanes::WHERE_AVAILABLE);
    // Whether this processor hashes texts side by side.
    static bool side_by_side_available();

private:
    static std::vector<std::string> _one_by_one(const std::vector<Pieces>& texts);
    static std::vector<std::string> _side_by_side(const std::vector<Pieces>& texts);
};

}  // namespace qv
