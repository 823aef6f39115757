#pragma once
// The round constants and the plain round of SHA-256, shared by every way of
// computing its rounds.
#include <cstdint>

namespace qv {

alignas(64) inline constexpr std::uint32_t SHA256_ROUND[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The eight working words a to h of one block's rounds.
struct Sha256Words {
    std::uint32_t a, b, c, d, e, f, g, h;
};

inline std::uint32_t sha256_rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline std::uint32_t sha256_small_sigma0(std::uint32_t x) {
    return sha256_rotr(x, 7) ^ sha256_rotr(x, 18) ^ (x >> 3);
}
inline std::uint32_t sha256_small_sigma1(std::uint32_t x) {
    return sha256_rotr(x, 17) ^ sha256_rotr(x, 19) ^ (x >> 10);
}

// One round, one word at a time; `word_and_constant` is the round's message
// word plus its round constant.
inline void sha256_round(Sha256Words& v, std::uint32_t word_and_constant) {
    const std::uint32_t t1 = v.h + (sha256_rotr(v.e, 6) ^ sha256_rotr(v.e, 11) ^ sha256_rotr(v.e, 25)) +
                             ((v.e & v.f) ^ (~v.e & v.g)) + word_and_constant;
    const std::uint32_t t2 =
        (sha256_rotr(v.a, 2) ^ sha256_rotr(v.a, 13) ^ sha256_rotr(v.a, 22)) + ((v.a & v.b) ^ (v.a & v.c) ^ (v.b & v.c));
    v = {t1 + t2, v.a, v.b, v.c, v.d + t1, v.e, v.f, v.g};
}

}  // namespace qv
