#pragma once
// A safe reference to a node: the slot index in its scene tree and the slot's
// generation. A freed node's slot gets a new generation, so an old handle
// never reaches whatever node later reuses the slot.
#include <cstdint>

namespace qv::engine {

struct NodeHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 only in the null handle

    bool is_null() const { return generation == 0; }
    // Unique over the whole run of one tree: no two nodes ever share it.
    std::uint64_t id() const { return (static_cast<std::uint64_t>(generation) << 32) | index; }
    static NodeHandle from_id(std::uint64_t id) {
        return NodeHandle{static_cast<std::uint32_t>(id & 0xffffffffu), static_cast<std::uint32_t>(id >> 32)};
    }
    friend bool operator==(const NodeHandle& a, const NodeHandle& b) {
        return a.index == b.index && a.generation == b.generation;
    }
    friend bool operator!=(const NodeHandle& a, const NodeHandle& b) { return !(a == b); }
    friend bool operator<(const NodeHandle& a, const NodeHandle& b) { return a.id() < b.id(); }
};

}  // namespace qv::engine
