#pragma once
// A heap of small and medium blocks for a short-lived, single-threaded
// program: the blocks of every size are cut one after another from one
// reserved range of address space, and a freed block waits on the list of its
// size class for the next request of that class. Memory is never handed back.
//
// A command-line match lives for a few tens of milliseconds; a general
// allocator's loading, set-up and per-size pages cost it more than its
// allocations do, and every page first touched costs a fault. Here the blocks
// lie packed in the order they were asked for, so a run touches few pages.
//
// Not thread-safe: the owner serialises calls. Sizes above LARGEST_REQUEST,
// and every request once the range is used up (or could not be reserved),
// answer nullptr for the owner to serve elsewhere; `owns` tells the blocks of
// this heap from those.
#include <cstddef>
#include <cstdint>

namespace qv {

class SmallBlockHeap {
    static constexpr std::size_t HEAD = 8;  // each block's size class, ahead of what it holds
    static constexpr std::size_t SMALL_LIMIT = 1024;
    static constexpr std::size_t SMALL_CLASSES = SMALL_LIMIT / 16;
    static constexpr std::size_t CLASSES = SMALL_CLASSES + 10 * 4 + 1;

public:
    // Requests up to this size are served (a block with its 8-byte head is at most 1 MiB).
    static constexpr std::size_t LARGEST_REQUEST = (std::size_t{1} << 20) - HEAD;

    // Reserves nothing yet: the range of `range_bytes` is reserved on the first request.
    constexpr explicit SmallBlockHeap(std::size_t range_bytes) : _range_bytes(range_bytes) {}

    // A block of at least `size` bytes aligned to 16, or nullptr (see above).
    void* allocate(std::size_t size) {
        if (size > LARGEST_REQUEST) return nullptr;
        std::size_t block = 0;
        const std::uint32_t size_class = class_of(size, block);
        if (FreeBlock* const free = _free[size_class]) {
            _free[size_class] = free->next;
            return free;
        }
        if (_top == 0 && !_reserve()) return nullptr;
        if (block > _end - _top) return nullptr;
        const std::uintptr_t at = _top;
        _top += block;
        *reinterpret_cast<std::uint64_t*>(at) = size_class;
        return reinterpret_cast<void*>(at + HEAD);
    }
    // Whether `block` was given out by this heap.
    bool owns(const void* block) const {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        return at >= _first && at < _top;
    }
    // Takes back a block this heap gave out (see `owns`).
    void release(void* block) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const auto size_class = static_cast<std::uint32_t>(*reinterpret_cast<const std::uint64_t*>(at - HEAD));
        auto* const free = static_cast<FreeBlock*>(block);
        free->next = _free[size_class];
        _free[size_class] = free;
    }

    // The size class of a request and the bytes of its block, head included:
    // 16-byte steps up to 1 KiB, then four steps to each doubling.
    static constexpr std::uint32_t class_of(std::size_t size, std::size_t& block) {
        const std::size_t with_head = size + HEAD;
        if (with_head <= SMALL_LIMIT) {
            const std::size_t steps = (with_head + 15) >> 4;
            block = steps << 4;
            return static_cast<std::uint32_t>(steps);
        }
        const int log = 63 - __builtin_clzll(static_cast<unsigned long long>(with_head - 1));  // 10 .. 19
        const std::size_t quarter = std::size_t{1} << (log - 2);
        const std::size_t quarters = (with_head - 1) >> (log - 2);  // 4 .. 7
        block = (quarters + 1) * quarter;
        return static_cast<std::uint32_t>(SMALL_CLASSES + (log - 10) * 4 + (quarters - 4) + 1);
    }
    // Bytes reserved so far for blocks (given out or waiting on a list).
    std::size_t used_bytes() const { return _top == 0 ? 0 : static_cast<std::size_t>(_top - _first); }
    // Hands the reserved range back. Only for a heap none of whose blocks is
    // still in use (tests); a program's heap is never torn down.
    void unmap();

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // Reserves the range; false (for good) when the system refuses it.
    bool _reserve();

    std::size_t _range_bytes;
    bool _refused = false;
    std::uintptr_t _mapped = 0;  // the start of the reserved range
    std::uintptr_t _first = 0;   // the first block
    std::uintptr_t _top = 0;     // where the next new block starts; 0 before the range is reserved
    std::uintptr_t _end = 0;
    FreeBlock* _free[CLASSES] = {};
};

}  // namespace qv
