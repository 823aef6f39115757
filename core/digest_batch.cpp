#include "core/digest_batch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/digest.hpp"
#include "core/sha256_rounds.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_DIGEST_LANES 1
#include <cpuid.h>
// g++ 12 warns inside its own 512-bit intrinsics, which start from an
// undefined vector on purpose.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define QV_TARGET_LANES16 __attribute__((target("avx512f,avx512bw")))
#define QV_TARGET_LANES8 __attribute__((target("avx2")))
#define QV_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#include "core/digest_lane_kernels.hpp"
#endif

namespace qv {
namespace {

constexpr std::size_t BLOCK = 64;
// A text that starts as the one before it for at least this many whole
// blocks goes on from that one's state there instead of digesting them again.
constexpr std::size_t MIN_SHARED_BLOCKS = 16;
constexpr std::uint64_t NO_FORK = UINT64_MAX;

constexpr std::array<std::uint32_t, 8> INITIAL = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using State = std::array<std::uint32_t, 8>;

std::string state_hex(const State& state) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const std::uint32_t word : state) {
        for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(word >> shift) & 15u];
    }
    return out;
}

// The 64-byte blocks of one text, padded as SHA-256 pads it: a block that
// lies inside one piece is read where it lies, one across pieces or the end
// is gathered into the cursor's own buffer. A block inside the piece at hand
// is a pointer step: the lanes ask for sixteen blocks per pass.
class BlockCursor {
public:
    // From byte `from` of the text on (a multiple of BLOCK at most its
    // length): the blocks before it were digested elsewhere.
    explicit BlockCursor(const DigestBatch::Pieces& pieces, std::size_t from = 0) : _pieces(&pieces), _bytes(from) {
        while (from > 0 && _piece < pieces.size()) {
            _load_next_piece();
            const std::size_t n = std::min(from, _left);
            _at += n;
            _left -= n;
            from -= n;
        }
    }

    // The next block; `last` is set on the text's final block.
    const unsigned char* next(bool& last) {
        last = false;
        if (_left >= BLOCK) return _step();
        return _next_across(last);
    }
    // The blocks `next` hands out one after another from where the cursor
    // stands, none of them the last: whole blocks left in the piece at hand.
    std::size_t blocks_in_place() const { return _tail_blocks > 0 ? 0 : _left / BLOCK; }
    const unsigned char* place() const { return _at; }
    // The text's bytes handed out so far in whole blocks.
    std::uint64_t bytes() const { return _bytes; }
    // Moves on by `n` of the blocks in place, as `n` calls of `next` would.
    void skip(std::size_t n) {
        _at += n * BLOCK;
        _left -= n * BLOCK;
        _bytes += n * BLOCK;
    }

private:
    const unsigned char* _step() {
        const unsigned char* block = _at;
        _at += BLOCK;
        _left -= BLOCK;
        _bytes += BLOCK;
        return block;
    }
    void _load_next_piece() {
        const std::string_view piece = (*_pieces)[_piece++];
        _at = reinterpret_cast<const unsigned char*>(piece.data());
        _left = piece.size();
    }
    const unsigned char* _next_across(bool& last) {
        if (_tail_blocks > 0) {
            const unsigned char* block = _buffer + BLOCK * (_tail_at++);
            last = _tail_at == _tail_blocks;
            return block;
        }
        while (_left == 0 && _piece < _pieces->size()) _load_next_piece();
        if (_left >= BLOCK) return _step();
        std::size_t filled = 0;
        while (filled < BLOCK) {
            if (_left == 0) {
                if (_piece == _pieces->size()) break;
                _load_next_piece();
                continue;
            }
            const std::size_t n = std::min(BLOCK - filled, _left);
            std::memcpy(_buffer + filled, _at, n);
            filled += n;
            _at += n;
            _left -= n;
        }
        _bytes += filled;
        if (filled == BLOCK) return _buffer;
        _pad(filled);
        return _next_across(last);
    }
    // Closes the text after `filled` gathered bytes: the 0x80 byte, zeros and
    // the length in bits, big-endian, in one block or two.
    void _pad(std::size_t filled) {
        _tail_blocks = filled + 9 <= BLOCK ? 1 : 2;
        const std::size_t end = BLOCK * _tail_blocks;
        _buffer[filled] = 0x80;
        std::memset(_buffer + filled + 1, 0, end - filled - 1);
        const std::uint64_t bits = _bytes * 8;
        for (int i = 0; i < 8; ++i) _buffer[end - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
        _tail_at = 0;
    }

    const DigestBatch::Pieces* _pieces;
    std::size_t _piece = 0;  // the next piece to read
    const unsigned char* _at = nullptr;  // the unread rest of the piece at hand
    std::size_t _left = 0;
    std::uint64_t _bytes = 0;
    std::size_t _tail_blocks = 0;
    std::size_t _tail_at = 0;
    alignas(64) unsigned char _buffer[2 * BLOCK] = {};
};

// The whole blocks at the start of text `b` that are those of text `a`:
// their joined pieces agree up to there. Pieces of the same memory agree
// unread; the others are compared a run at a time.
std::size_t shared_blocks(const DigestBatch::Pieces& a, const DigestBatch::Pieces& b) {
    constexpr std::size_t RUN = 4096;
    std::size_t piece_a = 0, piece_b = 0;
    std::size_t at_a = 0, at_b = 0;
    std::size_t same = 0;
    for (;;) {
        while (piece_a < a.size() && at_a == a[piece_a].size()) {
            ++piece_a;
            at_a = 0;
        }
        while (piece_b < b.size() && at_b == b[piece_b].size()) {
            ++piece_b;
            at_b = 0;
        }
        if (piece_a == a.size() || piece_b == b.size()) break;
        std::size_t n = std::min(a[piece_a].size() - at_a, b[piece_b].size() - at_b);
        const char* x = a[piece_a].data() + at_a;
        const char* y = b[piece_b].data() + at_b;
        if (x != y) {
            n = std::min(n, RUN);
            if (std::memcmp(x, y, n) != 0) {
                std::size_t k = 0;
                while (x[k] == y[k]) ++k;
                same += k;
                break;
            }
        }
        same += n;
        at_a += n;
        at_b += n;
    }
    return same / BLOCK;
}

// One block into one state, the plain way: finishes a text whose lane
// neighbours are done.
void compress_scalar(State& state, const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        w[i] = w[i - 16] + sha256_small_sigma0(w[i - 15]) + w[i - 7] + sha256_small_sigma1(w[i - 2]);
    }
    Sha256Words v{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
    for (int i = 0; i < 64; ++i) sha256_round(v, SHA256_ROUND[i] + w[i]);
    const std::uint32_t out[8] = {v.a, v.b, v.c, v.d, v.e, v.f, v.g, v.h};
    for (std::size_t k = 0; k < 8; ++k) state[k] += out[k];
}

#ifdef QV_DIGEST_LANES

struct Features {
    bool lanes16 = false;  // AVX-512 F and BW, with the system saving their registers
    bool lanes8 = false;   // AVX2, with the system saving its registers
    bool sha = false;      // the SHA extensions
};

Features detect_features() {
    Features found;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return found;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool xsave_enabled = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    found.sha = (ebx & (1u << 29)) != 0;
    const bool avx2 = avx && (ebx & (1u << 5)) != 0;
    const bool avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0;
    if (xsave_enabled) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        found.lanes8 = avx2 && (lo & 0x6u) == 0x6u;        // SSE and AVX registers
        found.lanes16 = avx512 && (lo & 0xE6u) == 0xE6u;  // and opmask and both halves of the zmm registers
    }
    return found;
}

const Features& features() {
    static const Features found = detect_features();
    return found;
}

#endif  // QV_DIGEST_LANES

// Up to MAX_STREAMS states, each taking one block: through the SHA
// extensions where allowed and present, else one after another.
constexpr std::size_t MAX_STREAMS = 3;
void compress_streams(State* const* states, const unsigned char* const* blocks, std::size_t count,
                      bool sha_allowed) {
#ifdef QV_DIGEST_LANES
    if (sha_allowed && features().sha) {
        switch (count) {
            case 1: lane_kernels::compress_sha_streams<1>(states, blocks); break;
            case 2: lane_kernels::compress_sha_streams<2>(states, blocks); break;
            default: lane_kernels::compress_sha_streams<3>(states, blocks); break;
        }
        return;
    }
#else
    (void)sha_allowed;
#endif
    for (std::size_t s = 0; s < count; ++s) compress_scalar(*states[s], blocks[s]);
}

#ifdef QV_DIGEST_LANES
constexpr DigestBatch::LaneKernel SIXTEEN_LANES{"avx512", 16, lane_kernels::compress16, true};
constexpr DigestBatch::LaneKernel EIGHT_LANES{"avx2", 8, lane_kernels::compress8, true};
constexpr std::size_t SHA_LANES = 4;
constexpr DigestBatch::LaneKernel SHA_STREAMS{"sha", SHA_LANES, lane_kernels::compress_sha_lanes<SHA_LANES>, true};
#endif

// Stands for "the processor's own lanes" in the choice below.
constexpr DigestBatch::LaneKernel PROCESSOR_LANES{"processor", 0, nullptr, true};
std::atomic<const DigestBatch::LaneKernel*> chosen_kernel{&PROCESSOR_LANES};

const DigestBatch::LaneKernel* widest_processor_kernel() {
#ifdef QV_DIGEST_LANES
    if (features().lanes16) return &SIXTEEN_LANES;
    if (features().sha) return &SHA_STREAMS;
    if (features().lanes8) return &EIGHT_LANES;
#endif
    return nullptr;
}

}  // namespace

const DigestBatch::LaneKernel* DigestBatch::processor_kernel(Kernel kernel) {
#ifdef QV_DIGEST_LANES
    switch (kernel) {
        case Kernel::SIXTEEN_LANES: return features().lanes16 ? &SIXTEEN_LANES : nullptr;
        case Kernel::EIGHT_LANES: return features().lanes8 ? &EIGHT_LANES : nullptr;
        case Kernel::SHA_STREAMS: return features().sha ? &SHA_STREAMS : nullptr;
    }
#else
    (void)kernel;
#endif
    return nullptr;
}

const DigestBatch::LaneKernel* DigestBatch::lane_kernel() {
    const LaneKernel* chosen = chosen_kernel.load(std::memory_order_relaxed);
    return chosen == &PROCESSOR_LANES ? widest_processor_kernel() : chosen;
}

void DigestBatch::use_lane_kernel(const LaneKernel* kernel) {
    chosen_kernel.store(kernel, std::memory_order_relaxed);
}

void DigestBatch::use_processor_lanes() { chosen_kernel.store(&PROCESSOR_LANES, std::memory_order_relaxed); }

bool DigestBatch::side_by_side_available() { return lane_kernel() != nullptr; }

std::vector<std::string> DigestBatch::sha256_hex(const std::vector<Pieces>& texts, Lanes lanes) {
    const LaneKernel* kernel = lanes == Lanes::WHERE_AVAILABLE ? lane_kernel() : nullptr;
    if (kernel == nullptr) return _one_by_one(texts);
    return sha256_hex(texts, *kernel);
}

std::vector<std::string> DigestBatch::sha256_hex(const std::vector<Pieces>& texts, const LaneKernel& kernel) {
    // Below half the lanes in flight a pass costs more than hashing the texts
    // one by one (one pass of sixteen lanes costs about eight single blocks).
    if (kernel.compress == nullptr || kernel.lanes < 2 || kernel.lanes > MAX_LANES ||
        texts.size() < kernel.lanes / 2 || texts.size() < 2) {
        return _one_by_one(texts);
    }
    return _side_by_side(texts, kernel);
}

std::vector<std::string> DigestBatch::_one_by_one(const std::vector<Pieces>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const Pieces& pieces : texts) {
        Digest::Sha256 digest;
        for (const std::string_view piece : pieces) digest.update(piece);
        out.push_back(digest.hex());
    }
    return out;
}

std::vector<std::string> DigestBatch::_side_by_side(const std::vector<Pieces>& texts, const LaneKernel& kernel) {
    std::vector<std::string> out(texts.size());
    const std::size_t count = texts.size();
    const std::size_t lane_count = kernel.lanes;
    const std::size_t min_busy_lanes = lane_count / 2;  // fewer go on a few streams at a time
    // A text whose start is the one's before it (a match's last check and
    // its final state, which differ only after the event log) begins where
    // that one's lane stood at the end of the shared blocks. A text that
    // begins so lends its own start to none.
    std::vector<std::uint64_t> fork_bytes(count, 0);  // of text i, taken from text i - 1
    for (std::size_t i = 1; i < count; ++i) {
        if (fork_bytes[i - 1] > 0) continue;
        const std::size_t shared = shared_blocks(texts[i - 1], texts[i]);
        if (shared >= MIN_SHARED_BLOCKS) fork_bytes[i] = std::uint64_t{shared} * BLOCK;
    }
    std::vector<State> fork_state(count);
    // Where text i's lane or stream hands its state to text i + 1.
    const auto fork_of = [&](std::size_t text) {
        return text + 1 < count && fork_bytes[text + 1] > 0 ? fork_bytes[text + 1] : NO_FORK;
    };

    // Longest first (counted from where each begins), so that the lanes run
    // out of work together and the short texts fill the gaps at the end. A
    // text that begins from another's state joins the queue at its place
    // once that state is there.
    std::vector<std::size_t> order;
    std::vector<std::uint64_t> work(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::string_view piece : texts[i]) work[i] += piece.size();
        work[i] -= fork_bytes[i];
        if (fork_bytes[i] == 0) order.push_back(i);
    }
    const auto longer = [&work](std::size_t x, std::size_t y) { return work[x] > work[y]; };
    std::stable_sort(order.begin(), order.end(), longer);

    alignas(64) static constexpr unsigned char IDLE_BLOCK[BLOCK] = {};
    // Word k of lane s at words[lane_count * k + s].
    alignas(64) std::uint32_t words[8 * MAX_LANES] = {};
    const auto word = [&words, lane_count](std::size_t k, std::size_t lane) -> std::uint32_t& { return words[lane_count * k + lane]; };
    std::vector<BlockCursor> cursors(lane_count, BlockCursor(texts[0]));
    std::array<std::size_t, MAX_LANES> text_of{};
    std::array<std::uint64_t, MAX_LANES> fork_at{};
    std::array<bool, MAX_LANES> busy{};
    std::size_t queued = 0;
    std::size_t busy_count = 0;
    const auto waiting = [&] { return queued < order.size(); };
    const auto start = [&](std::size_t lane) {
        const std::size_t text = order[queued++];
        text_of[lane] = text;
        cursors[lane] = BlockCursor(texts[text], fork_bytes[text]);
        const State& from = fork_bytes[text] > 0 ? fork_state[text] : INITIAL;
        for (std::size_t k = 0; k < 8; ++k) word(k, lane) = from[k];
        fork_at[lane] = fork_of(text);
        busy[lane] = true;
        ++busy_count;
    };
    for (;;) {
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            if (!busy[lane] || cursors[lane].bytes() != fork_at[lane]) continue;
            const std::size_t next = text_of[lane] + 1;
            for (std::size_t k = 0; k < 8; ++k) fork_state[next][k] = word(k, lane);
            const auto place = order.begin() + static_cast<std::ptrdiff_t>(queued);
            order.insert(std::upper_bound(place, order.end(), next, longer), next);
            fork_at[lane] = NO_FORK;
        }
        for (std::size_t lane = 0; lane < lane_count && waiting(); ++lane) {
            if (!busy[lane]) start(lane);
        }
        if (busy_count < min_busy_lanes && !(busy_count > 0 && waiting())) break;
        // While every busy lane's next blocks lie in place, the passes go on
        // by pointer steps without asking the cursors block by block, up to
        // the next state another text begins from.
        std::size_t run = SIZE_MAX;
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            if (!busy[lane]) continue;
            run = std::min(run, cursors[lane].blocks_in_place());
            if (fork_at[lane] != NO_FORK) {
                run = std::min(run, static_cast<std::size_t>((fork_at[lane] - cursors[lane].bytes()) / BLOCK));
            }
        }
        if (run >= 2) {
            const unsigned char* blocks[MAX_LANES];
            std::size_t step[MAX_LANES];
            for (std::size_t lane = 0; lane < lane_count; ++lane) {
                blocks[lane] = busy[lane] ? cursors[lane].place() : IDLE_BLOCK;
                step[lane] = busy[lane] ? BLOCK : 0;
            }
            kernel.compress(words, blocks, run, step);
            for (std::size_t lane = 0; lane < lane_count; ++lane) {
                if (busy[lane]) cursors[lane].skip(run);
            }
            continue;
        }
        const unsigned char* blocks[MAX_LANES];
        bool last[MAX_LANES] = {};
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            blocks[lane] = busy[lane] ? cursors[lane].next(last[lane]) : IDLE_BLOCK;
        }
        static constexpr std::size_t IN_PLACE[MAX_LANES] = {};
        kernel.compress(words, blocks, 1, IN_PLACE);
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            if (!last[lane]) continue;
            State state;
            for (std::size_t k = 0; k < 8; ++k) state[k] = word(k, lane);
            out[text_of[lane]] = state_hex(state);
            busy[lane] = false;
            --busy_count;
            if (waiting()) start(lane);
        }
    }
    // The few texts left go on from where their lanes stand, a few streams
    // side by side, each stream taking the next text left when it ends.
    struct Left {
        State state;
        BlockCursor cursor;
        std::size_t text;
        std::uint64_t fork_at;
    };
    std::vector<Left> left;
    for (std::size_t lane = 0; lane < lane_count; ++lane) {
        if (!busy[lane]) continue;
        State state;
        for (std::size_t k = 0; k < 8; ++k) state[k] = word(k, lane);
        left.push_back({state, cursors[lane], text_of[lane], fork_at[lane]});
    }
    std::size_t next_left = 0;
    std::array<std::size_t, MAX_STREAMS> stream_left{};
    std::size_t streams = 0;
    while (streams < MAX_STREAMS && next_left < left.size()) stream_left[streams++] = next_left++;
    while (streams > 0) {
        for (std::size_t s = 0; s < streams; ++s) {
            Left& at = left[stream_left[s]];
            if (at.cursor.bytes() != at.fork_at) continue;
            at.fork_at = NO_FORK;
            const std::size_t next = at.text + 1;
            left.push_back({at.state, BlockCursor(texts[next], fork_bytes[next]), next, fork_of(next)});
        }
        while (streams < MAX_STREAMS && next_left < left.size()) stream_left[streams++] = next_left++;
        State* stream_states[MAX_STREAMS];
        const unsigned char* stream_blocks[MAX_STREAMS];
        bool last[MAX_STREAMS] = {};
        for (std::size_t s = 0; s < streams; ++s) {
            stream_states[s] = &left[stream_left[s]].state;
            stream_blocks[s] = left[stream_left[s]].cursor.next(last[s]);
        }
        compress_streams(stream_states, stream_blocks, streams, kernel.sha_streams);
        for (std::size_t s = streams; s-- > 0;) {
            if (!last[s]) continue;
            out[left[stream_left[s]].text] = state_hex(left[stream_left[s]].state);
            if (next_left < left.size()) {
                stream_left[s] = next_left++;
            } else {
                stream_left[s] = stream_left[--streams];
            }
        }
    }
    return out;
}

}  // namespace qv
