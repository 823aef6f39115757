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
    // Accepts the text with or without its "=" padding, and "+" and "/" of
    // the standard alphabet; nullopt for any other
    // character or a length no encoding has.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace qv
