#pragma once
// Standard base64 (RFC 4648: "+", "/" and "=" padding), as the authority's
// signatures and the recovery checkpoint's file payloads are written.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Base64 {
public:
    // Padded with "=" to a multiple of four letters.
    static std::string encode(std::string_view bytes);
    // Accepts exactly the text `encode` writes: the standard alphabet, the
    // padding a length needs and no more, and the unused low bits of the last
    // letter zero; nullopt for anything else.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace qv
