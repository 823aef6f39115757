/*
 * Rebuilds a JSON value from the leaves up with near-whole reals turned into integers, then hands
 * the result to the general canonical digest, so 3 and 3.0 give the same hash.
 */
#include "meta/profile/integrity_digest.hpp"

#include <algorithm>
#include <cmath>

#include "core/digest.hpp"
#include "core/rounding.hpp"

namespace qv {

Json IntegrityDigest::canonical(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = canonical(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& e : value) out.push_back(canonical(e));
        return out;
    }
    if (value.is_number_float()) {
        const double x = value.get<double>();
        // Past the 64-bit range a real stays as it is.
        if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return value;
        const std::int64_t nearest = Rounding::to_int(x);
        // The tolerance grows with the value: 20000.1 has 0.2 and becomes 20000, while 2.1 has
        // about 0.00002 and stays 2.1.
        const double tolerance = std::max(0.00001, 0.00001 * std::fabs(x));
        if (std::fabs(x - static_cast<double>(nearest)) < tolerance) return Json(nearest);
    }
    return value;
}

std::string IntegrityDigest::of(const Json& value) { return Digest::canonical_digest(canonical(value)); }

}  // namespace qv
