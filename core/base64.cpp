#include "core/base64.hpp"

#include "core/base64_url.hpp"

namespace qv {

// The two alphabets differ only in their last two letters, so both forms share
// the URL-safe coder and its strict checks.
std::string Base64::encode(std::string_view bytes) {
    std::string text = Base64Url::encode(bytes);
    for (char& c : text) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (text.size() % 4 != 0) text += '=';
    return text;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string url(text.substr(0, text.size() - padding));
    for (char& c : url) {
        if (c == '-' || c == '_' || c == '=') return std::nullopt;
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    // With the length a multiple of four, at most two "=" and none inside,
    // the padding is exactly what the length needs.
    return Base64Url::decode(url);
}

}  // namespace qv
