#pragma once
// SHA-256 of many texts at once, each given as the pieces that joined make
// it. The answers are those of Digest::sha256_hex of each joined text; where
// the processor has 512-bit integer vectors, sixteen texts are hashed side by
// side (else a few through its SHA extensions, or eight in 256-bit vectors),
// which costs well under the time
// of hashing them one after another (a single stream of SHA-256 cannot be
// split). Side by side, a text that starts as the one given before it goes
// on from that one's state at the end of their shared whole blocks instead of
// digesting them again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class DigestBatch {
public:
    using Pieces = std::vector<std::string_view>;
    enum class Lanes : std::uint8_t { WHERE_AVAILABLE, ONE_BY_ONE };

    // One way of taking states side by side: `compress` takes `lanes` states
    // (word k of lane s at words[lanes * k + s]) through `passes` blocks each,
    // lane s's block of pass p at blocks[s] + p * step[s]. The few texts left
    // once most lanes would idle go on through the SHA extensions where
    // `sha_streams` is set and the processor has them, or one block at a time.
    struct LaneKernel {
        const char* name;
        std::size_t lanes;  // at most MAX_LANES
        void (*compress)(std::uint32_t* words, const unsigned char* const* blocks, std::size_t passes,
                         const std::size_t* step);
        bool sha_streams;
    };
    static constexpr std::size_t MAX_LANES = 16;

    // Lower-case hexadecimal SHA-256 of each text, in the order given. The
    // pieces are only read, during the call.
    static std::vector<std::string> sha256_hex(const std::vector<Pieces>& texts,
                                               Lanes lanes = Lanes::WHERE_AVAILABLE);
    // The same through the given lanes, whatever this processor would choose.
    static std::vector<std::string> sha256_hex(const std::vector<Pieces>& texts, const LaneKernel& kernel);
    // Whether WHERE_AVAILABLE hashes texts side by side.
    static bool side_by_side_available();
    // The lanes WHERE_AVAILABLE takes: this processor's widest, or none.
    static const LaneKernel* lane_kernel();
    // This processor's kernels: 512-bit vectors, 256-bit ones, or a few
    // streams through the SHA extensions (taken where there are no 512-bit
    // vectors: faster there than eight lanes). None where the processor
    // lacks the instructions.
    enum class Kernel : std::uint8_t { SIXTEEN_LANES, EIGHT_LANES, SHA_STREAMS };
    static const LaneKernel* processor_kernel(Kernel kernel);
    // From here on WHERE_AVAILABLE takes `kernel` (none: one by one), so that
    // tests can run the lane code where the processor has no such vectors,
    // and benches can compare kernels on one machine.
    static void use_lane_kernel(const LaneKernel* kernel);
    // WHERE_AVAILABLE takes this processor's own lanes again.
    static void use_processor_lanes();

private:
    static std::vector<std::string> _one_by_one(const std::vector<Pieces>& texts);
    static std::vector<std::string> _side_by_side(const std::vector<Pieces>& texts, const LaneKernel& kernel);
};

}  // namespace qv
