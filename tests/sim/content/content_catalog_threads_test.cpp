// Kept apart from the other registry tests: the two threads must make the
// process's very first registry calls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// Results of one thread. The defaults are the failing values, so a field that the reader never
// sets makes the checks at the end fail.
struct Seen {
    bool loaded_at_start = true;
    bool storm_archive = false;
    bool arena = false;
    std::size_t races = 0;
    std::size_t maps = 0;
    std::size_t rulesets = 0;
};

TEST(ContentCatalogThreads, CoincidingFirstCallsBothSeeFullTables) {
    ASSERT_FALSE(ContentCatalog::is_loaded());
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes to its own element.
    std::vector<Seen> seen(2);
    const auto reader = [&](std::size_t index, bool race_first) {
        Seen& out = seen[index];
        out.loaded_at_start = ContentCatalog::is_loaded();
        // Announced after loaded_at_start is sampled. As go is set once both threads have
        // reported, neither sample can see the other thread's first registry call.
        ready.fetch_add(1);
        // Spins instead of sleeping so that both threads leave the loop as close together as
        // possible.
        while (!go.load()) {
        }
        // Different first calls: one reads a record, the other a table listing.
        if (race_first) {
            out.storm_archive = ContentCatalog::get_race("storm_archive") != nullptr;
            out.races = ContentCatalog::registered_race_ids().size();
            out.maps = ContentCatalog::map_ids().size();
        } else {
            out.maps = ContentCatalog::map_ids().size();
            out.races = ContentCatalog::registered_race_ids().size();
            out.storm_archive = ContentCatalog::get_race("storm_archive") != nullptr;
        }
        out.arena = ContentCatalog::get_map("kvx_arena_12") != nullptr;
        out.rulesets = ContentCatalog::ruleset_ids().size();
    };
    std::thread first(reader, 0, true);
    std::thread second(reader, 1, false);
    while (ready.load() < 2) {
    }
    go.store(true);
    // Joining makes the threads' writes visible here, so Seen needs no atomic fields.
    first.join();
    second.join();
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.loaded_at_start);
        EXPECT_TRUE(s.storm_archive);
        EXPECT_TRUE(s.arena);
        EXPECT_EQ(s.races, 9u);
        EXPECT_EQ(s.maps, 8u);
        EXPECT_EQ(s.rulesets, 3u);
    }
}

}  // namespace
}  // namespace qv
