#pragma once
// The one fixed string hash of the system: 32-bit djb2 over the Unicode code
// points of a text (start 5381, h = h * 33 + c modulo 2^32). It is the same on
// every device, build and run; never replace it with std::hash.
#include <cstdint>
#include <string_view>

namespace qv {

class StringHash {
public:
    static std::uint32_t hash(std::string_view utf8_text);
};

}  // namespace qv
