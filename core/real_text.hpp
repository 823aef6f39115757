#pragma once
// Reals in plain decimal notation with a fixed number of digits after the
// point that depends on the real's magnitude: (digits − ⌊log10 |x|⌋) places,
// trailing zeros and a bare trailing point removed, never an exponent. The
// signed texts of some peers and the balance documents fix their reals this
// way. The decimal exponent is taken exactly (from the shortest round-trip
// digits), never from a floating log10.
#include <string>

namespace qv {

class RealText {
public:
    // ⌊log10 |x|⌋ for a finite, non-zero x.
    static int decimal_exponent(double x);
    // x written with max(0, places_at_unit − ⌊log10 |x|⌋) digits after the
    // point; 0 (either sign) is "0", a non-finite real "null".
    static std::string fixed_by_magnitude(double x, int places_at_unit);
};

}  // namespace qv
