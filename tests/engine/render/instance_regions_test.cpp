// Each draw's instances get a place in one buffer: the places of a frame
// never overlap, a draw that still fits keeps its place from the frame
// before, and the buffer stays within a bound of what the frame draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/instance_regions.hpp"

namespace qv::engine::render_gl {
namespace {

using Request = InstanceRegions::Request;

// The frame's places are inside the buffer and apart from each other.
void expect_apart(const std::vector<Request>& requests, std::size_t total, const std::string& what) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const Request& r : requests) {
        EXPECT_LE(r.first + r.count, total) << what;
        if (r.count > 0) spans.emplace_back(r.first, r.first + r.count);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i - 1].second, spans[i].first) << what << ": places overlap";
    }
}

TEST(InstanceRegions, DrawsKeepTheirPlacesWhileTheyFitAndNeverOverlap) {
    // Four vertex arrays; a frame lists (array, instances) in drawing order.
    // `kept`: the arrays expected at the place they had the frame before.
    struct Step {
        const char* what;
        std::vector<std::pair<int, std::size_t>> draws;
        std::vector<int> kept;
    };
    const Step steps[] = {
        {"first frame", {{0, 10}, {1, 20}, {2, 5}}, {}},
        {"the same counts", {{0, 10}, {1, 20}, {2, 5}}, {0, 1, 2}},
        {"fewer, in another order", {{2, 1}, {0, 3}, {1, 19}}, {0, 1, 2}},
        {"one outgrows its place", {{0, 10}, {1, 200}, {2, 5}}, {0, 2}},
        {"one not drawn", {{0, 12}, {1, 200}}, {0, 1}},
        {"it comes back", {{0, 12}, {1, 200}, {2, 4}}, {0, 1, 2}},
        {"an array drawn twice", {{0, 12}, {3, 7}, {0, 9}, {1, 150}}, {0, 1}},
        {"a new array", {{3, 7}, {0, 12}, {1, 150}, {2, 4}}, {0, 1, 2, 3}},
        {"empty draws", {{0, 0}, {1, 0}}, {0, 1}},
        // A frame of no draws leaves every place behind: laid out afresh.
        {"no draws", {}, {}},
        {"all back", {{0, 12}, {1, 150}, {2, 4}, {3, 7}}, {}},
        {"all as before", {{0, 12}, {1, 150}, {2, 4}, {3, 7}}, {0, 1, 2, 3}},
    };
    InstanceRegions regions;
    InstanceRegions::Region arrays[4];
    std::size_t before[4] = {};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<Request> requests;
        for (const auto& [array, count] : step.draws) requests.push_back({&arrays[array], count, 0});
        const std::size_t total = regions.place(requests);
        expect_apart(requests, total, step.what);
        for (const int k : step.kept) {
            const auto drawn = std::find_if(requests.begin(), requests.end(),
                                            [&](const Request& r) { return r.region == &arrays[k]; });
            ASSERT_NE(drawn, requests.end());
            EXPECT_EQ(drawn->first, before[k]) << "array " << k << " moved";
        }
        // The first draw of an array is where its array keeps its region.
        for (int k = 0; k < 4; ++k) {
            const auto drawn = std::find_if(requests.begin(), requests.end(),
                                            [&](const Request& r) { return r.region == &arrays[k]; });
            if (drawn != requests.end()) before[k] = drawn->first;
        }
    }
}

TEST(InstanceRegions, TheBufferStaysWithinABoundOfWhatAFrameDraws) {
    // Arrays that come and go and grow: places left behind are taken back
    // by a fresh layout, so the buffer never holds more than twice the room
    // of the arrays a frame draws (and a little), and no room outgrows the
    // largest count with its slack.
    InstanceRegions regions;
    std::vector<InstanceRegions::Region> arrays(40);
    for (int frame = 0; frame < 300; ++frame) {
        std::vector<Request> requests;
        for (int k = 0; k < 40; ++k) {
            if ((k * 7 + frame) % 5 == 0) continue;
            const auto count = static_cast<std::size_t>((k * 13 + frame * (k % 3 + 1)) % 97);
            requests.push_back({&arrays[static_cast<std::size_t>(k)], count, 0});
        }
        const std::size_t total = regions.place(requests);
        const std::string what = "frame " + std::to_string(frame);
        expect_apart(requests, total, what);
        std::size_t room = 0;
        for (const Request& r : requests) {
            EXPECT_EQ(r.first, r.region->first) << what;
            EXPECT_GE(r.region->capacity, r.count) << what;
            EXPECT_LE(r.region->capacity, 96u + 96u / 2 + 4) << what;
            room += r.region->capacity;
        }
        EXPECT_LE(total, 2 * room + 256) << what;
    }
}

TEST(InstanceRegions, AResetLaysEveryArrayOutAfresh) {
    InstanceRegions regions;
    InstanceRegions::Region a, b;
    std::vector<Request> first{{&a, 50, 0}, {&b, 3, 0}};
    regions.place(first);
    // Outgrown: b moves past a's room.
    std::vector<Request> grown{{&b, 80, 0}};
    regions.place(grown);
    EXPECT_GT(grown[0].first, first[1].first);
    regions.reset();
    std::vector<Request> again{{&b, 80, 0}, {&a, 50, 0}};
    regions.place(again);
    EXPECT_EQ(again[0].first, 0u) << "the first array of a fresh layout starts the buffer";
    expect_apart(again, again[1].first + 50, "after the reset");
}

}  // namespace
}  // namespace qv::engine::render_gl
