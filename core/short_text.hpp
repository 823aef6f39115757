#pragma once
// Equality of the short ids the rules look up by name (heroes, maps, races)
// many times a tick. Inline word compares instead of a call to memcmp, which
// for a text of a dozen bytes costs more in its call and set-up than in the
// comparing; the answer is that of ==.
#include <cstddef>
#include <string_view>

#include "core/text_words.hpp"

namespace qv {

class ShortText {
public:
    static bool equal(std::string_view a, std::string_view b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        if (n >= 8) {
            // Whole words, then the last eight bytes (which may overlap the
            // words already compared).
            for (std::size_t i = 0; i + 8 < n; i += 8) {
                if (TextWords::load64(p + i) != TextWords::load64(q + i)) return false;
            }
            return TextWords::load64(p + n - 8) == TextWords::load64(q + n - 8);
        }
        if (n >= 4) {
            return TextWords::load32(p) == TextWords::load32(q) &&
                   TextWords::load32(p + n - 4) == TextWords::load32(q + n - 4);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] != q[i]) return false;
        }
        return true;
    }
};

}  // namespace qv
