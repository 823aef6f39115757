#include "tests/support/portable_lane_kernels.hpp"

// Wide vectors pass only between functions of this file, so their calling
// convention without the instructions does not matter.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#endif

// The vector operations' own names, mapped to the portable implementation
// wherever this build does not target the instructions themselves.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#include <simde/x86/avx512.h>

#include <cstdint>

#include "core/sha256_rounds.hpp"

namespace {

// The three SHA-256 instructions of the SHA extensions, one word at a time
// as the processor's manual states them (the portable vector library has no
// such instructions). Word 0 of a vector is its lowest 32 bits.
struct Words {
    std::uint32_t w[4];
};
Words words_of(simde__m128i v) {
    Words out{};
    simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(out.w), v);
    return out;
}
simde__m128i vector_of(const Words& words) {
    return simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(words.w));
}

// Two rounds: CDGH and ABEF in, the new ABEF out, the two round inputs in
// words 0 and 1 of `wk`.
simde__m128i portable_sha256rnds2(simde__m128i cdgh, simde__m128i abef, simde__m128i wk) {
    const Words x = words_of(cdgh), y = words_of(abef), k = words_of(wk);
    qv::Sha256Words v{y.w[3], y.w[2], x.w[3], x.w[2], y.w[1], y.w[0], x.w[1], x.w[0]};
    for (int i = 0; i < 2; ++i) qv::sha256_round(v, k.w[i]);
    return vector_of({{v.f, v.e, v.b, v.a}});
}

simde__m128i portable_sha256msg1(simde__m128i first, simde__m128i second) {
    const Words x = words_of(first), y = words_of(second);
    return vector_of({{x.w[0] + qv::sha256_small_sigma0(x.w[1]), x.w[1] + qv::sha256_small_sigma0(x.w[2]),
                       x.w[2] + qv::sha256_small_sigma0(x.w[3]), x.w[3] + qv::sha256_small_sigma0(y.w[0])}});
}

simde__m128i portable_sha256msg2(simde__m128i first, simde__m128i second) {
    const Words x = words_of(first), y = words_of(second);
    const std::uint32_t w16 = x.w[0] + qv::sha256_small_sigma1(y.w[2]);
    const std::uint32_t w17 = x.w[1] + qv::sha256_small_sigma1(y.w[3]);
    const std::uint32_t w18 = x.w[2] + qv::sha256_small_sigma1(w16);
    const std::uint32_t w19 = x.w[3] + qv::sha256_small_sigma1(w17);
    return vector_of({{w16, w17, w18, w19}});
}

}  // namespace

#define _mm_sha256rnds2_epu32 portable_sha256rnds2
#define _mm_sha256msg1_epu32 portable_sha256msg1
#define _mm_sha256msg2_epu32 portable_sha256msg2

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

const DigestBatch::LaneKernel& PortableLaneKernels::sha_streams() {
    static const DigestBatch::LaneKernel kernel{"portable sha streams", 4, lane_kernels::compress_sha_lanes<4>, false};
    return kernel;
}

std::vector<PortableLaneKernels::Way> PortableLaneKernels::every_way() {
    std::vector<Way> ways = {
        {sixteen().name, &sixteen()}, {eight().name, &eight()}, {sha_streams().name, &sha_streams()}};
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
