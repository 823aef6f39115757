#pragma once
// Bytes of a text read as one machine word, wherever they lie: the loads the
// word-at-a-time text tests share. Every byte is tested the same way by those
// callers, so the order the bytes land in the word changes no answer.
#include <cstdint>
#include <cstring>

namespace qv {

class TextWords {
public:
    static std::uint64_t load64(const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    static std::uint32_t load32(const char* at) {
        std::uint32_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
};

}  // namespace qv
