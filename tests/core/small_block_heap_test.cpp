#include "core/small_block_heap.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// A heap of the test's own, handed back at the end of the test.
struct OwnHeap {
    explicit OwnHeap(std::size_t range_bytes) : heap(range_bytes) {}
    ~OwnHeap() { heap.unmap(); }
    OwnHeap(const OwnHeap&) = delete;
    OwnHeap& operator=(const OwnHeap&) = delete;
    SmallBlockHeap heap;
};

std::size_t block_of(std::size_t size) {
    std::size_t block = 0;
    SmallBlockHeap::class_of(size, block);
    return block;
}

// The edges of the size classes: 16-byte steps up to 1 KiB with the 8-byte
// head, then four steps to each doubling, up to a 1 MiB block.
TEST(SmallBlockHeap, SizeClassesAtTheirEdges) {
    struct Case {
        std::size_t size;
        std::uint32_t size_class;
        std::size_t block;
    };
    const Case cases[] = {
        {0, 1, 16},           {8, 1, 16},           {9, 2, 32},
        {24, 2, 32},          {25, 3, 48},          {1016, 64, 1024},
        {1017, 65, 1280},     {1272, 65, 1280},     {1273, 66, 1536},
        {2040, 68, 2048},     {2041, 69, 2560},     {MIB / 2 - 8, 100, MIB / 2},
        {MIB / 2 - 7, 101, MIB / 2 + MIB / 8}, {SmallBlockHeap::LARGEST_REQUEST, 104, MIB},
    };
    for (const Case& c : cases) {
        std::size_t block = 0;
        EXPECT_EQ(SmallBlockHeap::class_of(c.size, block), c.size_class) << c.size;
        EXPECT_EQ(block, c.block) << c.size;
    }
}

// Over every request size: the block holds the request and its head, is a
// multiple of 16, wastes at most a quarter (or one step), and a class never
// names two block sizes.
TEST(SmallBlockHeap, EveryRequestSizeGetsARoomyTightBlock) {
    std::vector<std::size_t> block_of_class(200, 0);
    std::uint32_t last_class = 0;
    for (std::size_t size = 0; size <= SmallBlockHeap::LARGEST_REQUEST; ++size) {
        std::size_t block = 0;
        const std::uint32_t size_class = SmallBlockHeap::class_of(size, block);
        ASSERT_GE(block, size + 8) << size;
        ASSERT_EQ(block % 16, 0U) << size;
        ASSERT_LE(block, (size + 8) + (size + 8) / 4 + 16) << size;
        ASSERT_GE(size_class, last_class) << size;
        ASSERT_LT(size_class, block_of_class.size()) << size;
        if (block_of_class[size_class] == 0) block_of_class[size_class] = block;
        ASSERT_EQ(block_of_class[size_class], block) << size;
        last_class = size_class;
    }
}

// Blocks of mixed sizes are aligned to 16 and never overlap: each is filled to
// its full request and every fill is still whole at the end.
TEST(SmallBlockHeap, BlocksAreAlignedAndDisjoint) {
    OwnHeap own(64 * MIB);
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 100, 1016, 1017, 4000, 65536, 300000, 1000, 3, 900000};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : sizes) {
            auto* block = static_cast<unsigned char*>(own.heap.allocate(size));
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U) << size;
            EXPECT_TRUE(own.heap.owns(block));
            std::memset(block, static_cast<int>(blocks.size() & 0xff), size);
            blocks.emplace_back(block, size);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t at = 0; at < blocks[i].second; ++at) {
            ASSERT_EQ(blocks[i].first[at], static_cast<unsigned char>(i & 0xff)) << "block " << i << " byte " << at;
        }
    }
}

// A freed block serves the next request of its class (the last freed first),
// never a request of another class.
TEST(SmallBlockHeap, FreedBlocksServeTheirOwnClassAgain) {
    OwnHeap own(MIB);
    void* a = own.heap.allocate(100);
    void* b = own.heap.allocate(100);
    void* other = own.heap.allocate(200);
    own.heap.release(a);
    own.heap.release(b);
    const std::size_t used = own.heap.used_bytes();
    void* bigger = own.heap.allocate(block_of(100));  // the next class up: a new block
    EXPECT_NE(bigger, a);
    EXPECT_NE(bigger, b);
    EXPECT_GT(own.heap.used_bytes(), used);
    EXPECT_EQ(own.heap.allocate(90), b);  // same class as 100
    EXPECT_EQ(own.heap.allocate(100), a);
    EXPECT_NE(own.heap.allocate(100), a);  // the list is empty again
    own.heap.release(other);
    EXPECT_EQ(own.heap.allocate(200), other);
}

// What the heap does not serve answers nullptr, and only its own blocks are
// owned: requests above the largest, every request once the range is used
// up (freed blocks still come back), and a range the system refuses.
TEST(SmallBlockHeap, RequestsItCannotServeAnswerNull) {
    OwnHeap own(64 * 1024);
    EXPECT_EQ(own.heap.allocate(SmallBlockHeap::LARGEST_REQUEST + 1), nullptr);
    EXPECT_EQ(own.heap.allocate(SIZE_MAX), nullptr);
    int on_stack = 0;
    void* elsewhere = std::malloc(16);
    EXPECT_FALSE(own.heap.owns(nullptr));
    EXPECT_FALSE(own.heap.owns(&on_stack));
    EXPECT_FALSE(own.heap.owns(elsewhere));
    std::free(elsewhere);

    std::vector<void*> blocks;
    while (void* block = own.heap.allocate(1000)) blocks.push_back(block);
    EXPECT_EQ(blocks.size(), (64 * 1024 - 8) / 1008 / 1);  // 1000 + head rounds to 1008
    EXPECT_LE(own.heap.used_bytes(), 64U * 1024U);
    EXPECT_EQ(own.heap.allocate(1), nullptr);
    own.heap.release(blocks.back());
    EXPECT_EQ(own.heap.allocate(1000), blocks.back());
    EXPECT_FALSE(own.heap.owns(static_cast<char*>(blocks.back()) + 64 * 1024));

    SmallBlockHeap refused(16);  // below a page: never reserved
    EXPECT_EQ(refused.allocate(8), nullptr);
    EXPECT_EQ(refused.allocate(8), nullptr);
    EXPECT_FALSE(refused.owns(&on_stack));
    EXPECT_EQ(refused.used_bytes(), 0U);
}

}  // namespace
}  // namespace qv
