#pragma once
// The median of a run of figures: the middle one, or the mean of the two in
// the middle of an even count; 0 for none.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv_bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

}  // namespace qv_bench
