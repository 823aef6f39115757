#pragma once
// Standard base64 (RFC 4648, "+" and "/", "=" padding), as signatures and the
// Android plugin's bodies travel. Decoding takes the canonical form only.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Base64Standard {
public:
    static std::string encode(std::string_view bytes);
    // nullopt unless the text is exactly what `encode` gives for some bytes:
    // length a multiple of 4, only the alphabet, at most two "=" at the very
    // end, zero spare bits. An empty text is no bytes.
    static std::optional<std::string> decode_strict(std::string_view text);
};

}  // namespace qv
