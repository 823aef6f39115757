#pragma once
// The digest's lanes for a bench: 0 the processor's own choice, 16 or 8
// lanes of 512- or 256-bit vectors, 4 streams through the SHA extensions (as
// a processor without 512-bit vectors takes), 1 none (one text after
// another, as a processor with neither). False, with the bench's error set,
// where this processor cannot run them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/digest_batch.hpp"

namespace qv_bench {

inline bool use_lanes(benchmark::State& bench, std::int64_t lanes) {
    if (lanes == 0) {
        qv::DigestBatch::use_processor_lanes();
        return true;
    }
    if (lanes == 1) {
        qv::DigestBatch::use_lane_kernel(nullptr);
        return true;
    }
    using Kernel = qv::DigestBatch::Kernel;
    const Kernel kind = lanes == 16 ? Kernel::SIXTEEN_LANES : lanes == 8 ? Kernel::EIGHT_LANES : Kernel::SHA_STREAMS;
    const qv::DigestBatch::LaneKernel* kernel = qv::DigestBatch::processor_kernel(kind);
    if (kernel == nullptr) {
        bench.SkipWithError("this processor has no such lanes");
        return false;
    }
    qv::DigestBatch::use_lane_kernel(kernel);
    return true;
}

}  // namespace qv_bench
