#pragma once
// Equality of the short ids the rules look up by name (heroes, maps, races)
// many times a tick. Inline word compares instead of a call to memcmp, which
// for a text of a dozen bytes costs more in its call and set-up than in the
// comparing; the answer is that of ==.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
                if (_word(p + i) != _word(q + i)) return false;
            }
            return _word(p + n - 8) == _word(q + n - 8);
        }
        if (n >= 4) return _half(p) == _half(q) && _half(p + n - 4) == _half(q + n - 4);
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] != q[i]) return false;
        }
        return true;
    }

private:
    static std::uint64_t _word(const char* at) {
        std::uint64_t w = 0;
        std::memcpy(&w, at, sizeof w);
        return w;
    }
    static std::uint32_t _half(const char* at) {
        std::uint32_t w = 0;
        std::memcpy(&w, at, sizeof w);
        return w;
    }
};

}  // namespace qv
