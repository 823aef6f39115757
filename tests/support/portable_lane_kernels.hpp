#pragma once
// The digest's lane code built from a portable implementation of the same
// vector operations (and of the SHA extensions' instructions), so that tests run the lanes and their scheduling on any
// processor, whether it has the vectors or not.
#include <string>
#include <vector>

#include "core/digest_batch.hpp"

namespace qv {

class PortableLaneKernels {
public:
    static const DigestBatch::LaneKernel& sixteen();
    static const DigestBatch::LaneKernel& eight();
    static const DigestBatch::LaneKernel& sha_streams();
    // Every way the digest can take a batch: both portable kernels, the
    // processor's own kernels where it has them, and none (one by one).
    struct Way {
        std::string name;
        const DigestBatch::LaneKernel* kernel;  // none: one text after another
    };
    static std::vector<Way> every_way();

    // While it lives, the digest's WHERE_AVAILABLE takes `kernel` (none: one
    // by one); after, the processor's own lanes again.
    class Using {
    public:
        explicit Using(const DigestBatch::LaneKernel* kernel) { DigestBatch::use_lane_kernel(kernel); }
        ~Using() { DigestBatch::use_processor_lanes(); }
        Using(const Using&) = delete;
        Using& operator=(const Using&) = delete;
    };
};

}  // namespace qv
