#pragma once
// URL-safe base64 ("-" and "_" in place of "+" and "/"), as tickets and
// signed tokens carry their parts.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Base64Url {
public:
    // Without "=" padding.
    static std::string encode(std::string_view bytes);
    // Accepts exactly the text `encode` writes: the URL-safe alphabet, no
    // "=" padding, and the unused low bits of the last letter zero; nullopt
    // for anything else, so that a signed text has one spelling only.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace qv
