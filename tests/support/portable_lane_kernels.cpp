#include "tests/support/portable_lane_kernels.hpp"

// The vector operations' own names, mapped to the portable implementation
// wherever this build does not target the instructions themselves.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#include <simde/x86/avx512.h>

#include "core/digest_lane_kernels.hpp"

namespace qv {

const DigestBatch::LaneKernel& PortableLaneKernels::sixteen() {
    // The few texts left go on in plain code, which the processor may lack
    // nothing for: that path is tested here too.
    static const DigestBatch::LaneKernel kernel{"portable sixteen lanes", 16, lane_kernels::compress16, false};
    return kernel;
}

const DigestBatch::LaneKernel& PortableLaneKernels::eight() {
    static const DigestBatch::LaneKernel kernel{"portable eight lanes", 8, lane_kernels::compress8, false};
    return kernel;
}

std::vector<PortableLaneKernels::Way> PortableLaneKernels::every_way() {
    std::vector<Way> ways = {{sixteen().name, &sixteen()}, {eight().name, &eight()}};
    for (const DigestBatch::Kernel kind :
         {DigestBatch::Kernel::SIXTEEN_LANES, DigestBatch::Kernel::EIGHT_LANES, DigestBatch::Kernel::SHA_STREAMS}) {
        if (const DigestBatch::LaneKernel* own = DigestBatch::processor_kernel(kind)) {
            ways.push_back({std::string("this processor's ") + own->name, own});
        }
    }
    ways.push_back({"one by one", nullptr});
    return ways;
}

}  // namespace qv
