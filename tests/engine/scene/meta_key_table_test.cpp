#include "engine/scene/meta_key_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qv::engine {
namespace {

// Names no other test stores, so that "never stored" holds.
std::string name_of(const char* group, int i) { return std::string("meta_key_table_test.") + group + "." + std::to_string(i); }

TEST(MetaKeyTable, NumbersEachNameOnceAndKeepsEveryNumberThroughGrowth) {
    EXPECT_EQ(MetaKeyTable::find(name_of("solo", 0)), MetaKeyTable::NONE);
    const std::uint32_t first = MetaKeyTable::intern(name_of("solo", 0));
    EXPECT_NE(first, MetaKeyTable::NONE);
    EXPECT_EQ(MetaKeyTable::intern(name_of("solo", 0)), first);
    EXPECT_EQ(MetaKeyTable::find(name_of("solo", 0)), first);
    EXPECT_EQ(MetaKeyTable::name(first), name_of("solo", 0));
    EXPECT_EQ(MetaKeyTable::name(MetaKeyTable::NONE), "");
    // A prefix or an extension of a name is another name.
    EXPECT_EQ(MetaKeyTable::find(name_of("solo", 0).substr(0, 10)), MetaKeyTable::NONE);
    EXPECT_EQ(MetaKeyTable::find(name_of("solo", 0) + "x"), MetaKeyTable::NONE);

    // Far more names than the first table holds: the table grows several times.
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < 5000; ++i) numbers.push_back(MetaKeyTable::intern(name_of("many", i)));
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(MetaKeyTable::find(name_of("many", i)), numbers[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(MetaKeyTable::name(numbers[static_cast<std::size_t>(i)]), name_of("many", i));
    }
    EXPECT_EQ(MetaKeyTable::find(name_of("solo", 0)), first);
}

// Lookups take no lock: threads numbering names while others look them up
// must agree on one number per name and never see a wrong one.
TEST(MetaKeyTable, ThreadsNumberingAndFindingAtOnceAgreeOnOneNumberPerName) {
    constexpr int THREADS = 4;
    constexpr int NAMES = 3000;
    std::vector<std::vector<std::uint32_t>> seen(THREADS, std::vector<std::uint32_t>(NAMES, MetaKeyTable::NONE));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &seen, &wrong] {
            // Each thread walks the same names from another start.
            for (int k = 0; k < NAMES; ++k) {
                const int i = (k + t * NAMES / THREADS) % NAMES;
                const std::string name = name_of("shared", i);
                const std::uint32_t n = MetaKeyTable::intern(name);
                seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = n;
                const std::uint32_t found = MetaKeyTable::find(name);
                if (found != n) wrong = true;
                // A name numbered earlier by anyone stays found.
                const std::uint32_t earlier = MetaKeyTable::find(name_of("shared", (i + NAMES - 1) % NAMES));
                if (earlier != MetaKeyTable::NONE &&
                    MetaKeyTable::name(earlier) != name_of("shared", (i + NAMES - 1) % NAMES)) {
                    wrong = true;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_FALSE(wrong.load());
    for (int i = 0; i < NAMES; ++i) {
        for (int t = 1; t < THREADS; ++t) {
            ASSERT_EQ(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], seen[0][static_cast<std::size_t>(i)]) << i;
        }
        ASSERT_EQ(MetaKeyTable::name(seen[0][static_cast<std::size_t>(i)]), name_of("shared", i));
    }
}

}  // namespace
}  // namespace qv::engine
