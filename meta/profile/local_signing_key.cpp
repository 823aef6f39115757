/*
 * Returns an environment variable's text only if its length and every character pass; an unset,
 * wrong-length or otherwise malformed value silently yields the shipped one.
 */
#include "meta/profile/local_signing_key.hpp"

#include <cstdlib>

namespace qv {

std::string LocalSigningKey::setting(const char* variable, std::size_t length, std::string_view shipped) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::string(shipped);
    const std::string_view text(value);
    if (text.size() != length) return std::string(shipped);
    for (const char c : text) {
        if (!((c >= 'A' && c <= 'Z') || c == '_')) return std::string(shipped);
    }
    return std::string(text);
}

}  // namespace qv
