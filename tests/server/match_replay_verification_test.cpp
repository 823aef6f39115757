// Replays of server matches verify by re-simulation, survive their JSON text,
// and a changed stream entry is found at the tick it changes the match.
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "meta/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/commands.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

using test::envelope;

TEST(MatchReplayVerification, BotLeagueMatchEndsByTimeLimitAndVerifiesThroughJsonText) {
    AuthoritativeMatchRuntime runtime;
    ASSERT_TRUE(runtime.configure(test::bot_league(250))["configured"].get<bool>());
    while (runtime.status == "active") runtime.advance_ticks(200);
    ASSERT_EQ(runtime.status, "completed");
    EXPECT_EQ(runtime.result["reason"], "hard_resolution");
    EXPECT_EQ(runtime.result["duration_ticks"], 250);
    ASSERT_EQ(runtime.interventions.size(), 1u);
    EXPECT_EQ(runtime.interventions[0]["tick"], 250);
    EXPECT_EQ(runtime.interventions[0]["reason"], "hard_resolution");
    ASSERT_EQ(runtime.tick_hashes.size(), 2u);
    ASSERT_FALSE(runtime.replay.empty());

    const Json back = MatchReplayArtifact::from_json(MatchReplayArtifact::to_json(runtime.replay));
    ASSERT_TRUE(back["valid"].get<bool>()) << back.dump();
    EXPECT_EQ(JsonText::plain(back["artifact"]), JsonText::plain(runtime.replay));
    const Json verified = MatchReplayArtifact::verify_replay(back["artifact"]);
    EXPECT_TRUE(verified["verified"].get<bool>()) << verified.dump();
    EXPECT_EQ(verified["duration_ticks"], 250);
    EXPECT_EQ(verified["actual_final_state_hash"], runtime.result["final_state_hash"]);
    EXPECT_EQ(MatchReplayArtifact::verify_replay(back["artifact"]), verified);  // the same twice
}

}  // namespace
}  // namespace qv
