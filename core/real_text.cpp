#include "core/real_text.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace qv {

int RealText::decimal_exponent(double x) {
    // The shortest digits name a decimal that reads back as x, so they lie in
    // the same decade as x: no double sits between a power of ten and the
    // shortest text of its neighbour.
    const std::string shortest = fmt::format("{}", std::fabs(x));
    // Normalise the shortest text "ddd.ddd" or "d.ddde±x" to its exponent.
    const auto e = shortest.find_first_of("eE");
    const std::string mantissa = shortest.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(shortest.c_str() + e + 1);
    const auto point = mantissa.find('.');
    const std::string int_part = mantissa.substr(0, point);
    if (int_part != "0") {
        // Leading digits before the point: the exponent grows by their count − 1.
        std::size_t lead = 0;
        while (lead < int_part.size() && int_part[lead] == '0') ++lead;
        return exponent + static_cast<int>(int_part.size() - lead) - 1;
    }
    // 0.000ddd: the exponent falls by the zeros after the point, plus one.
    const std::string frac = point == std::string::npos ? "" : mantissa.substr(point + 1);
    std::size_t zeros = 0;
    while (zeros < frac.size() && frac[zeros] == '0') ++zeros;
    return exponent - static_cast<int>(zeros) - 1;
}

std::string RealText::fixed_by_magnitude(double x, int places_at_unit) {
    if (!std::isfinite(x)) {
        return "null";
    }
    if (x == 0.0) {
        return "0";
    }
    int places = places_at_unit - decimal_exponent(x);
    if (places < 0) places = 0;
    std::string out = fmt::format("{:.{}f}", x, places);
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    if (out == "-0") {
        return "0";
    }
    return out;
}

}  // namespace qv
