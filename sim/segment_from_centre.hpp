#pragma once
// A segment seen from a circle's centre, for the exact clearance test of the
// plateau rules; one value serves both circles of a plot, and the step test
// and the routing share it so that neither works the geometry out twice.
#include <algorithm>
#include <cstdint>

#include "sim/fixed_math.hpp"
#include "sim/mu_point.hpp"

namespace qv {

class SegmentFromCentre {
public:
    SegmentFromCentre(const MuPoint& center, std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty,
                      std::int64_t clearance)
        : _sx(fx - center.x), _sy(fy - center.y), _dx(tx - fx), _dy(ty - fy), _clearance(clearance) {
        const std::int64_t ex = tx - center.x;
        const std::int64_t ey = ty - center.y;
        const std::int64_t start_sq = _sx * _sx + _sy * _sy;
        const std::int64_t end_sq = ex * ex + ey * ey;
        _far_sq = std::max(start_sq, end_sq);
        _near_sq = std::min(start_sq, end_sq);
    }

    // The same, from the squared distances of both ends that the caller already holds.
    SegmentFromCentre(const MuPoint& center, std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty,
                      std::int64_t clearance, std::int64_t start_sq, std::int64_t end_sq)
        : _sx(fx - center.x), _sy(fy - center.y), _dx(tx - fx), _dy(ty - fy), _clearance(clearance),
          _far_sq(std::max(start_sq, end_sq)), _near_sq(std::min(start_sq, end_sq)) {}

    // Exact integer test. Every crossing of the line lies at least the
    // clearance beyond an end of a segment that keeps that far from
    // the circle; the single-precision rounding moves a crossing by well under
    // 20 mu (near tangency included), so none can land on the segment.
    bool clear_of(std::int64_t radius) const {
        const std::int64_t inner = radius - _clearance;
        const std::int64_t outer = radius + _clearance;
        // The disc is convex: both ends well inside keeps the whole segment inside.
        if (_far_sq <= inner * inner) {
            return true;
        }
        if (_near_sq < outer * outer) {
            return false;
        }
        // Both ends well outside: the nearest point of the segment decides.
        const std::int64_t length_sq = _dx * _dx + _dy * _dy;
        const std::int64_t toward = -(_sx * _dx + _sy * _dy);
        if (toward <= 0 || toward >= length_sq) {
            return true;  // the nearest point is an end
        }
        const std::int64_t cross = _sx * _dy - _sy * _dx;
        const std::int64_t outer_sq = outer * outer;
        // Map-sized segments keep both products inside 64 bits; others take the wide form.
        if ((cross < 0 ? -cross : cross) <= LARGEST_SQUARABLE && length_sq <= INT64_MAX / outer_sq) {
            return cross * cross >= outer_sq * length_sq;
        }
        return FixedMath::compare_wide(FixedMath::mul_wide(cross, cross), FixedMath::mul_wide(outer_sq, length_sq)) >=
               0;
    }

private:
    // floor(sqrt(2^63 - 1)): the largest value whose square fits 64 bits.
    static constexpr std::int64_t LARGEST_SQUARABLE = 3037000499;

    std::int64_t _sx;
    std::int64_t _sy;
    std::int64_t _dx;
    std::int64_t _dy;
    std::int64_t _clearance;
    std::int64_t _far_sq = 0;
    std::int64_t _near_sq = 0;
};

}  // namespace qv
