#pragma once
// The JSON text the online authority signs over and reads request bodies in.
// Compact, keys sorted by code point at every level, integers in decimal, and
// reals in plain decimal with 17 - floor(log10 |x|) digits after the point,
// trailing zeros and then a bare point removed (0.1 -> "0.100000000000000006",
// 1.5 -> "1.5", 0.0 -> "0"). This is not the canonical form of core/json_text,
// whose reals take their shortest round-trip digits: the two must never be
// mixed up, or signatures and body digests stop matching the authority's.
#include <optional>
#include <string>

#include "core/json_text.hpp"

namespace qv {

class AuthorityJsonText {
public:
    // The text of a value; nullopt when it holds a NaN, an infinity or
    // binary data, which have no text both sides would agree on.
    static std::optional<std::string> write(const Json& value);
    // One finite real in the form above.
    static std::string real(double value);
    static bool all_finite(const Json& value);
};

}  // namespace qv
