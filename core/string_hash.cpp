/*
 * Folds the code points Utf8 decodes into one number; empty text gives 5381.
 */
#include "core/string_hash.hpp"

#include "core/utf8.hpp"

namespace qv {

std::uint32_t StringHash::hash(std::string_view utf8_text) {
    std::uint32_t h = 5381;
    Utf8::for_each_code_point(utf8_text, [&](std::uint32_t c) { h = h * 33u + c; });
    return h;
}

}  // namespace qv
