// The largest snapshot frame of a twelve-player match must fit the frame limit
// that clients read, and is far above the 64 KiB of the client's own frames.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "net/transport/match_protocol.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/balance.hpp"
#include "sim/snapshot.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

TEST(SnapshotFrameSize, LargestTwelvePlayerSnapshotFitsTheServerFrameLimit) {
    ManualClock clock;
    AuthoritativeMatchRuntime runtime(clock);
    ASSERT_TRUE(runtime.configure(test::bot_league(6600, "frame-size-lane"))["configured"].get<bool>());
    std::size_t largest = 0;
    std::int64_t largest_tick = 0;
    std::size_t largest_units = 0;
    std::size_t largest_unit_bytes = 0;
    for (std::int64_t tick = 0; tick < 4000 && runtime.status == "active"; tick += 20) {
        runtime.advance_ticks(20);
        Json frame = MatchProtocol::message(MatchProtocol::TYPE_SNAPSHOT, runtime.match_id);
        frame["snapshot"] = MatchSnapshot::from_state(runtime.sim->state, true);
        frame["tick"] = runtime.server_tick();
        frame["snapshot_kind"] = "full";
        frame["base_tick"] = -1;
        frame["state_hash"] = std::string(64, '0');
        frame["server_sequence"] = 1000000;
        const std::size_t size = JsonText::canonical(frame).size();
        if (size > largest) {
            largest = size;
            largest_tick = runtime.server_tick();
            largest_units = Dict::get_array(frame["snapshot"], "units").size();
        }
        for (const Json& unit : Dict::get_array(frame["snapshot"], "units")) {
            largest_unit_bytes = std::max(largest_unit_bytes, JsonText::canonical(unit).size() + 1);
        }
    }
    // The bots field smaller armies than the rules allow: project the frame
    // with every player at the largest army capacity the upgrades give.
    const std::size_t unit_bytes = largest_unit_bytes;
    const std::int64_t max_army = Balance::FOOD_CAP_BASE + Balance::FOOD_CAP_PER_TIER * 10 + 10 + 2;
    const std::size_t projected = largest + static_cast<std::size_t>(12 * max_army) * unit_bytes;
    std::printf("projected with %lld units a player of %zu bytes: %zu bytes\n", static_cast<long long>(max_army),
                unit_bytes, projected);
    EXPECT_LT(projected, MatchProtocol::MAX_SERVER_FRAME_BYTES);
    RecordProperty("largest_snapshot_frame_bytes", static_cast<int>(largest));
    std::printf("largest 12-player snapshot frame: %zu bytes at tick %lld with %zu units\n", largest,
                static_cast<long long>(largest_tick), largest_units);
    EXPECT_GT(largest, MatchProtocol::MAX_PACKET_BYTES);  // why the server's frames have their own limit
}

}  // namespace
}  // namespace qv
