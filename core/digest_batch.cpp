#include "core/digest_batch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/digest.hpp"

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
#endif

namespace qv {
namespace {

// Below this many texts in flight a pass of the lanes costs more than
// hashing the texts one by one (one pass of sixteen lanes costs about eight
// single blocks).
constexpr std::size_t MIN_SIDE_BY_SIDE_TEXTS = 8;

#ifdef QV_DIGEST_LANES

constexpr std::size_t BLOCK = 64;
constexpr std::size_t LANES = 16;
constexpr std::size_t MIN_BUSY_LANES = MIN_SIDE_BY_SIDE_TEXTS;
// A text that starts as the one before it for at least this many whole
// blocks goes on from that one's state there instead of digesting them again.
constexpr std::size_t MIN_SHARED_BLOCKS = 16;
constexpr std::uint64_t NO_FORK = UINT64_MAX;

constexpr std::array<std::uint32_t, 8> INITIAL = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
alignas(64) constexpr std::uint32_t ROUND[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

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

std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One block into one state, the plain way: finishes a text whose lane
// neighbours are done.
void compress_scalar(State& state, const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + ROUND[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

struct Features {
    bool lanes = false;  // AVX-512 F and BW, with the system saving their registers
    bool sha = false;    // the SHA extensions
};

Features detect_features() {
    Features found;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return found;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool xsave_enabled = (ecx & (1u << 27)) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    found.sha = (ebx & (1u << 29)) != 0;
    const bool avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0;
    if (avx512 && xsave_enabled) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        found.lanes = (lo & 0xE6u) == 0xE6u;  // SSE, AVX, opmask and both halves of the zmm registers
    }
    return found;
}

const Features& features() {
    static const Features found = detect_features();
    return found;
}

#define QV_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#define QV_TARGET_LANES __attribute__((target("avx512f,avx512bw")))

// N states, each taking one block, with the SHA extensions. One stream
// waits on every round it computes; two or three side by side keep the
// round unit busy (about 1.5 times the bytes of one stream here).
template <std::size_t N>
QV_TARGET_SHA void compress_sha_streams(State* const* states, const unsigned char* const* blocks) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abef[N];
    __m128i cdgh[N];
    __m128i abef_start[N];
    __m128i cdgh_start[N];
    for (std::size_t s = 0; s < N; ++s) {
        __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[s]->data()));
        __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[s]->data() + 4));
        dcba = _mm_shuffle_epi32(dcba, 0xB1);
        hgfe = _mm_shuffle_epi32(hgfe, 0x1B);
        abef[s] = _mm_alignr_epi8(dcba, hgfe, 8);
        cdgh[s] = _mm_blend_epi16(hgfe, dcba, 0xF0);
        abef_start[s] = abef[s];
        cdgh_start[s] = cdgh[s];
    }
    __m128i w[N][4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
        const __m128i round = _mm_load_si128(reinterpret_cast<const __m128i*>(ROUND + 4 * g));
#pragma GCC unroll 4
        for (std::size_t s = 0; s < N; ++s) {
            __m128i& slot = w[s][g % 4];
            if (g < 4) {
                slot = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[s] + 16 * g)),
                                        byte_swap);
            } else {
                const __m128i later = _mm_alignr_epi8(w[s][(g + 3) % 4], w[s][(g + 2) % 4], 4);
                slot = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(slot, w[s][(g + 1) % 4]), later),
                                            w[s][(g + 3) % 4]);
            }
            const __m128i message = _mm_add_epi32(slot, round);
            cdgh[s] = _mm_sha256rnds2_epu32(cdgh[s], abef[s], message);
            abef[s] = _mm_sha256rnds2_epu32(abef[s], cdgh[s], _mm_shuffle_epi32(message, 0x0E));
        }
    }
    for (std::size_t s = 0; s < N; ++s) {
        const __m128i feba = _mm_shuffle_epi32(_mm_add_epi32(abef[s], abef_start[s]), 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(_mm_add_epi32(cdgh[s], cdgh_start[s]), 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[s]->data()), _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[s]->data() + 4), _mm_alignr_epi8(dchg, feba, 8));
    }
}

template <int N>
QV_TARGET_LANES inline __m512i ror(__m512i x) {
    return _mm512_ror_epi32(x, N);
}

// Sixteen states, word k of lane s at words[k][s], each taking `passes`
// blocks one after another: lane s's block of pass p at blocks[s] + p *
// step[s]. The states stay in registers from one pass to the next.
QV_TARGET_LANES void compress_lanes(std::uint32_t (&words)[8][LANES], const unsigned char* const (&blocks)[LANES],
                                    std::size_t passes, const std::size_t (&step)[LANES]) {
    const __m512i byte_swap = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    // The round constants through a pointer the compiler does not see
    // through, so that each is added from memory, broadcast by the load,
    // rather than moved into a register and broadcast by a vector operation.
    const std::uint32_t* round_constants = ROUND;
    __asm__("" : "+r"(round_constants));
    __m512i v[8];
    for (std::size_t k = 0; k < 8; ++k) v[k] = _mm512_loadu_si512(words[k]);
    for (std::size_t pass = 0; pass < passes; ++pass) {
        __m512i rows[LANES];
        for (std::size_t s = 0; s < LANES; ++s) {
            rows[s] = _mm512_shuffle_epi8(_mm512_loadu_si512(blocks[s] + pass * step[s]), byte_swap);
        }
        // Transposed, so that vector i holds message word i of every lane.
        __m512i t[LANES];
        for (std::size_t i = 0; i < LANES; i += 2) {
            t[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
            t[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
        }
        for (std::size_t i = 0; i < LANES; i += 4) {
            rows[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
            rows[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
            rows[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
            rows[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            t[i] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0x88);
            t[i + 4] = _mm512_shuffle_i32x4(rows[i], rows[i + 4], 0xDD);
            t[i + 8] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0x88);
            t[i + 12] = _mm512_shuffle_i32x4(rows[i + 8], rows[i + 12], 0xDD);
        }
        __m512i w[16];
        for (std::size_t i = 0; i < 4; ++i) {
            w[i] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0x88);
            w[i + 8] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0xDD);
            w[i + 4] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0x88);
            w[i + 12] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0xDD);
        }
        __m512i a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
        constexpr int XOR3 = 0x96, CHOOSE = 0xCA, MAJORITY = 0xE8;  // ternary-logic tables
        // Unrolled whole, so that the message words stay in registers; each round
        // adds what does not wait for `e` first, which shortens its longest chain.
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            __m512i word = w[i & 15];
            if (i >= 16) {
                const __m512i w15 = w[(i - 15) & 15];
                const __m512i w2 = w[(i - 2) & 15];
                const __m512i s0 =
                    _mm512_ternarylogic_epi32(ror<7>(w15), ror<18>(w15), _mm512_srli_epi32(w15, 3), XOR3);
                const __m512i s1 =
                    _mm512_ternarylogic_epi32(ror<17>(w2), ror<19>(w2), _mm512_srli_epi32(w2, 10), XOR3);
                word = _mm512_add_epi32(_mm512_add_epi32(word, s0), _mm512_add_epi32(w[(i - 7) & 15], s1));
                w[i & 15] = word;
            }
            const __m512i constant = _mm512_set1_epi32(static_cast<int>(round_constants[i]));
            const __m512i h_word = _mm512_add_epi32(h, _mm512_add_epi32(word, constant));
            const __m512i partial = _mm512_add_epi32(h_word, _mm512_ternarylogic_epi32(e, f, g, CHOOSE));
            const __m512i big_sigma1 = _mm512_ternarylogic_epi32(ror<6>(e), ror<11>(e), ror<25>(e), XOR3);
            const __m512i t1 = _mm512_add_epi32(partial, big_sigma1);
            const __m512i big_sigma0 = _mm512_ternarylogic_epi32(ror<2>(a), ror<13>(a), ror<22>(a), XOR3);
            const __m512i majority = _mm512_ternarylogic_epi32(a, b, c, MAJORITY);
            h = g;
            g = f;
            f = e;
            e = _mm512_add_epi32(_mm512_add_epi32(d, partial), big_sigma1);
            d = c;
            c = b;
            b = a;
            a = _mm512_add_epi32(t1, _mm512_add_epi32(big_sigma0, majority));
        }
        const __m512i out[8] = {a, b, c, d, e, f, g, h};
        for (std::size_t k = 0; k < 8; ++k) v[k] = _mm512_add_epi32(v[k], out[k]);
    }
    for (std::size_t k = 0; k < 8; ++k) _mm512_storeu_si512(words[k], v[k]);
}

// Up to MAX_STREAMS states, each taking one block.
constexpr std::size_t MAX_STREAMS = 3;
void compress_streams(State* const* states, const unsigned char* const* blocks, std::size_t count) {
    if (!features().sha) {
        for (std::size_t s = 0; s < count; ++s) compress_scalar(*states[s], blocks[s]);
        return;
    }
    switch (count) {
        case 1: compress_sha_streams<1>(states, blocks); break;
        case 2: compress_sha_streams<2>(states, blocks); break;
        default: compress_sha_streams<3>(states, blocks); break;
    }
}

#endif  // QV_DIGEST_LANES

}  // namespace

bool DigestBatch::side_by_side_available() {
#ifdef QV_DIGEST_LANES
    return features().lanes;
#else
    return false;
#endif
}

std::vector<std::string> DigestBatch::sha256_hex(const std::vector<Pieces>& texts, Lanes lanes) {
    if (lanes == Lanes::ONE_BY_ONE || texts.size() < MIN_SIDE_BY_SIDE_TEXTS || !side_by_side_available()) {
        return _one_by_one(texts);
    }
    return _side_by_side(texts);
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

std::vector<std::string> DigestBatch::_side_by_side(const std::vector<Pieces>& texts) {
    std::vector<std::string> out(texts.size());
#ifdef QV_DIGEST_LANES
    const std::size_t count = texts.size();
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
    alignas(64) std::uint32_t words[8][LANES];
    std::vector<BlockCursor> cursors(LANES, BlockCursor(texts[0]));
    std::array<std::size_t, LANES> text_of{};
    std::array<std::uint64_t, LANES> fork_at{};
    std::array<bool, LANES> busy{};
    std::size_t queued = 0;
    std::size_t busy_count = 0;
    const auto waiting = [&] { return queued < order.size(); };
    const auto start = [&](std::size_t lane) {
        const std::size_t text = order[queued++];
        text_of[lane] = text;
        cursors[lane] = BlockCursor(texts[text], fork_bytes[text]);
        const State& from = fork_bytes[text] > 0 ? fork_state[text] : INITIAL;
        for (std::size_t k = 0; k < 8; ++k) words[k][lane] = from[k];
        fork_at[lane] = fork_of(text);
        busy[lane] = true;
        ++busy_count;
    };
    for (;;) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            if (!busy[lane] || cursors[lane].bytes() != fork_at[lane]) continue;
            const std::size_t next = text_of[lane] + 1;
            for (std::size_t k = 0; k < 8; ++k) fork_state[next][k] = words[k][lane];
            const auto place = order.begin() + static_cast<std::ptrdiff_t>(queued);
            order.insert(std::upper_bound(place, order.end(), next, longer), next);
            fork_at[lane] = NO_FORK;
        }
        for (std::size_t lane = 0; lane < LANES && waiting(); ++lane) {
            if (!busy[lane]) start(lane);
        }
        if (busy_count < MIN_BUSY_LANES && !(busy_count > 0 && waiting())) break;
        // While every busy lane's next blocks lie in place, the passes go on
        // by pointer steps without asking the cursors block by block, up to
        // the next state another text begins from.
        std::size_t run = SIZE_MAX;
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            if (!busy[lane]) continue;
            run = std::min(run, cursors[lane].blocks_in_place());
            if (fork_at[lane] != NO_FORK) {
                run = std::min(run, static_cast<std::size_t>((fork_at[lane] - cursors[lane].bytes()) / BLOCK));
            }
        }
        if (run >= 2) {
            const unsigned char* blocks[LANES];
            std::size_t step[LANES];
            for (std::size_t lane = 0; lane < LANES; ++lane) {
                blocks[lane] = busy[lane] ? cursors[lane].place() : IDLE_BLOCK;
                step[lane] = busy[lane] ? BLOCK : 0;
            }
            compress_lanes(words, blocks, run, step);
            for (std::size_t lane = 0; lane < LANES; ++lane) {
                if (busy[lane]) cursors[lane].skip(run);
            }
            continue;
        }
        const unsigned char* blocks[LANES];
        bool last[LANES] = {};
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            blocks[lane] = busy[lane] ? cursors[lane].next(last[lane]) : IDLE_BLOCK;
        }
        static constexpr std::size_t IN_PLACE[LANES] = {};
        compress_lanes(words, blocks, 1, IN_PLACE);
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            if (!last[lane]) continue;
            State state;
            for (std::size_t k = 0; k < 8; ++k) state[k] = words[k][lane];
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
    for (std::size_t lane = 0; lane < LANES; ++lane) {
        if (!busy[lane]) continue;
        State state;
        for (std::size_t k = 0; k < 8; ++k) state[k] = words[k][lane];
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
        compress_streams(stream_states, stream_blocks, streams);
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
#else
    out = _one_by_one(texts);
#endif
    return out;
}

}  // namespace qv
