#pragma once
// The SHA-256 rounds of many states side by side, in 512-bit vectors
// (sixteen lanes), in 256-bit ones (eight lanes) and through the SHA
// extensions (a few streams), written once in the operations' own names. The file that includes this one has made
// those names mean something first: the processor's instructions (with
// QV_TARGET_LANES16, QV_TARGET_LANES8 and QV_TARGET_SHA naming their targets), or a portable
// build of the same operations, so that the very same lane code runs where
// the processor has no such vectors. Everything here is private to the file
// that includes it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/sha256_rounds.hpp"

#ifndef QV_TARGET_LANES16
#define QV_TARGET_LANES16
#endif
#ifndef QV_TARGET_LANES8
#define QV_TARGET_LANES8
#endif
#ifndef QV_TARGET_SHA
#define QV_TARGET_SHA
#endif

namespace qv {
namespace {
namespace lane_kernels {

using State = std::array<std::uint32_t, 8>;

template <int N>
QV_TARGET_LANES16 inline __m512i ror16(__m512i x) {
    return _mm512_ror_epi32(x, N);
}

// Sixteen states, word k of lane s at words[16 * k + s], each taking
// `passes` blocks one after another: lane s's block of pass p at blocks[s] +
// p * step[s]. The states stay in registers from one pass to the next.
QV_TARGET_LANES16 void compress16(std::uint32_t* words, const unsigned char* const* blocks, std::size_t passes,
                                  const std::size_t* step) {
    constexpr std::size_t LANES = 16;
    const __m512i byte_swap = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    // The round constants through a pointer the compiler does not see
    // through, so that each is added from memory, broadcast by the load,
    // rather than moved into a register and broadcast by a vector operation.
    const std::uint32_t* round_constants = SHA256_ROUND;
    __asm__("" : "+r"(round_constants));
    __m512i v[8];
    for (std::size_t k = 0; k < 8; ++k) v[k] = _mm512_loadu_si512(words + LANES * k);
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
                    _mm512_ternarylogic_epi32(ror16<7>(w15), ror16<18>(w15), _mm512_srli_epi32(w15, 3), XOR3);
                const __m512i s1 =
                    _mm512_ternarylogic_epi32(ror16<17>(w2), ror16<19>(w2), _mm512_srli_epi32(w2, 10), XOR3);
                word = _mm512_add_epi32(_mm512_add_epi32(word, s0), _mm512_add_epi32(w[(i - 7) & 15], s1));
                w[i & 15] = word;
            }
            const __m512i constant = _mm512_set1_epi32(static_cast<int>(round_constants[i]));
            const __m512i h_word = _mm512_add_epi32(h, _mm512_add_epi32(word, constant));
            const __m512i partial = _mm512_add_epi32(h_word, _mm512_ternarylogic_epi32(e, f, g, CHOOSE));
            const __m512i big_sigma1 = _mm512_ternarylogic_epi32(ror16<6>(e), ror16<11>(e), ror16<25>(e), XOR3);
            const __m512i t1 = _mm512_add_epi32(partial, big_sigma1);
            const __m512i big_sigma0 = _mm512_ternarylogic_epi32(ror16<2>(a), ror16<13>(a), ror16<22>(a), XOR3);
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
    for (std::size_t k = 0; k < 8; ++k) _mm512_storeu_si512(words + LANES * k, v[k]);
}

template <int N>
QV_TARGET_LANES8 inline __m256i ror8(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, N), _mm256_slli_epi32(x, 32 - N));
}

template <int A, int B, int C>
QV_TARGET_LANES8 inline __m256i sigma8(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(ror8<A>(x), ror8<B>(x)), ror8<C>(x));
}

template <int A, int B, int SHIFT>
QV_TARGET_LANES8 inline __m256i small_sigma8(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(ror8<A>(x), ror8<B>(x)), _mm256_srli_epi32(x, SHIFT));
}

// Eight rows of eight words into eight vectors, vector i holding word i of
// every row.
QV_TARGET_LANES8 inline void transpose8(const __m256i (&rows)[8], __m256i* out) {
    __m256i t[8];
    for (std::size_t i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
    }
    __m256i u[8];
    for (std::size_t i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        out[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// As compress16, with eight lanes: word k of lane s at words[8 * k + s].
QV_TARGET_LANES8 void compress8(std::uint32_t* words, const unsigned char* const* blocks, std::size_t passes,
                                const std::size_t* step) {
    constexpr std::size_t LANES = 8;
    const __m256i byte_swap = _mm256_set_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203, 0x0c0d0e0f,
                                               0x08090a0b, 0x04050607, 0x00010203);
    const std::uint32_t* round_constants = SHA256_ROUND;
    __asm__("" : "+r"(round_constants));
    __m256i v[8];
    for (std::size_t k = 0; k < 8; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + LANES * k));
    for (std::size_t pass = 0; pass < passes; ++pass) {
        __m256i low[LANES];
        __m256i high[LANES];
        for (std::size_t s = 0; s < LANES; ++s) {
            const unsigned char* block = blocks[s] + pass * step[s];
            low[s] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)), byte_swap);
            high[s] =
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32)), byte_swap);
        }
        // The message words stay in memory, each round reading its own from
        // there: sixteen 256-bit registers cannot hold them beside the state
        // and its temporaries, and the compiler's spills of those cost more.
        alignas(32) __m256i w[16];
        transpose8(low, w);
        transpose8(high, w + 8);
        __asm__("" : : "r"(w) : "memory");
        __m256i a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            __m256i word = w[i & 15];
            if (i >= 16) {
                const __m256i s0 = small_sigma8<7, 18, 3>(w[(i - 15) & 15]);
                const __m256i s1 = small_sigma8<17, 19, 10>(w[(i - 2) & 15]);
                word = _mm256_add_epi32(_mm256_add_epi32(word, s0), _mm256_add_epi32(w[(i - 7) & 15], s1));
                w[i & 15] = word;
            }
            __asm__("" : : "r"(w) : "memory");
            const __m256i constant = _mm256_set1_epi32(static_cast<int>(round_constants[i]));
            const __m256i h_word = _mm256_add_epi32(h, _mm256_add_epi32(word, constant));
            // (e & f) ^ (~e & g) as ((f ^ g) & e) ^ g, and the majority as
            // (a & b) | (c & (a | b)): one operation fewer each.
            const __m256i choose = _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(f, g), e), g);
            const __m256i partial = _mm256_add_epi32(h_word, choose);
            // Bound first: where the names are macros, a template's commas would split them.
            const __m256i big_sigma1 = sigma8<6, 11, 25>(e);
            const __m256i t1 = _mm256_add_epi32(partial, big_sigma1);
            const __m256i majority =
                _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
            h = g;
            g = f;
            f = e;
            e = _mm256_add_epi32(d, t1);
            d = c;
            c = b;
            b = a;
            const __m256i big_sigma0 = sigma8<2, 13, 22>(a);
            a = _mm256_add_epi32(t1, _mm256_add_epi32(big_sigma0, majority));
        }
        const __m256i out[8] = {a, b, c, d, e, f, g, h};
        for (std::size_t k = 0; k < 8; ++k) v[k] = _mm256_add_epi32(v[k], out[k]);
    }
    for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + LANES * k), v[k]);
}

// N states with the SHA extensions, each through `passes` blocks, stream s's
// block of pass p at blocks[s] + p * step[s]. One stream waits on every
// round it computes; a few side by side keep the round unit busy (four:
// about 1.7 times the bytes of one stream here). The states stay in the
// rounds' word order from the first block to the last.
template <std::size_t N>
QV_TARGET_SHA void compress_sha_run(State* const* states, const unsigned char* const* blocks, std::size_t passes,
                                    const std::size_t* step) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abef[N];
    __m128i cdgh[N];
    for (std::size_t s = 0; s < N; ++s) {
        __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[s]->data()));
        __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[s]->data() + 4));
        dcba = _mm_shuffle_epi32(dcba, 0xB1);
        hgfe = _mm_shuffle_epi32(hgfe, 0x1B);
        abef[s] = _mm_alignr_epi8(dcba, hgfe, 8);
        cdgh[s] = _mm_blend_epi16(hgfe, dcba, 0xF0);
    }
    for (std::size_t pass = 0; pass < passes; ++pass) {
        __m128i abef_start[N];
        __m128i cdgh_start[N];
        for (std::size_t s = 0; s < N; ++s) {
            abef_start[s] = abef[s];
            cdgh_start[s] = cdgh[s];
        }
        __m128i w[N][4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            const __m128i round = _mm_load_si128(reinterpret_cast<const __m128i*>(SHA256_ROUND + 4 * g));
#pragma GCC unroll 4
            for (std::size_t s = 0; s < N; ++s) {
                __m128i& slot = w[s][g % 4];
                if (g < 4) {
                    const unsigned char* block = blocks[s] + pass * step[s];
                    slot = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * g)),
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
            abef[s] = _mm_add_epi32(abef[s], abef_start[s]);
            cdgh[s] = _mm_add_epi32(cdgh[s], cdgh_start[s]);
        }
    }
    for (std::size_t s = 0; s < N; ++s) {
        const __m128i feba = _mm_shuffle_epi32(abef[s], 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdgh[s], 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[s]->data()), _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[s]->data() + 4), _mm_alignr_epi8(dchg, feba, 8));
    }
}

// N states, each taking one block, with the SHA extensions.
template <std::size_t N>
QV_TARGET_SHA void compress_sha_streams(State* const* states, const unsigned char* const* blocks) {
    static constexpr std::size_t IN_PLACE[N] = {};
    compress_sha_run<N>(states, blocks, 1, IN_PLACE);
}

// As a lane kernel: N states through the SHA extensions side by side. On a
// processor with these but no 512-bit vectors, a few interleaved streams
// hash more bytes a second than eight lanes of 256-bit vectors.
template <std::size_t N>
QV_TARGET_SHA void compress_sha_lanes(std::uint32_t* words, const unsigned char* const* blocks, std::size_t passes,
                                      const std::size_t* step) {
    State states[N];
    State* state_of[N];
    for (std::size_t s = 0; s < N; ++s) {
        for (std::size_t k = 0; k < 8; ++k) states[s][k] = words[N * k + s];
        state_of[s] = &states[s];
    }
    compress_sha_run<N>(state_of, blocks, passes, step);
    for (std::size_t s = 0; s < N; ++s) {
        for (std::size_t k = 0; k < 8; ++k) words[N * k + s] = states[s][k];
    }
}

}  // namespace lane_kernels
}  // namespace
}  // namespace qv
