// The ranked duel service on the device's own competitive authority: it
// reads accounts and duel profiles through the backend interface.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/profile/player_progression.hpp"
#include "net/hosts/ranked_duel_service_mock.hpp"

namespace qv {
namespace {

TEST(RankedDuelOnCompetitiveBackend, QueueReadsLevelsAndRatingsOfTheLocalAuthority) {
    ManualClock clock(0, 1'800'000'000);
    CompetitiveBackendMock backend("", clock);
    for (const char* id : {"ana", "bo", "novice"}) backend.create_guest(std::string("dev:") + id, id);
    const Json veteran = {{"command_xp", PlayerProgression::total_xp_for_level(8)}};
    backend.sync_permanent_profile("ana", veteran);
    backend.sync_permanent_profile("bo", veteran);
    backend.record_ranked_placement("warm_up", "ranked_duel_v1", {"ana", "bo"}, 1'800'000'000);

    RankedDuelServiceMock duels("", &backend, "test-signing-key");
    EXPECT_EQ(duels.enqueue("novice", "human", 40)["error"], "ranked_locked_until_velkane_level_8");
    EXPECT_EQ(duels.enqueue("ghost", "human", 40)["error"], "unknown_account");
    const Json queued = duels.enqueue("ana", "human", 40);
    ASSERT_TRUE(queued["queued"].get<bool>()) << queued.dump();
    // The repeat answers with the whole stored ticket, rating included.
    const Json again = duels.enqueue("ana", "human", 40);
    ASSERT_TRUE(again.value("duplicate", false)) << again.dump();
    EXPECT_DOUBLE_EQ(again["ticket"].value("hidden_mmr", 0.0),
                     backend.season_profile("ana", "ranked_duel_v1")["hidden_mmr"].get<double>());
    EXPECT_DOUBLE_EQ(again["ticket"].value("hidden_mmr", 0.0), 1532.0);
}

}  // namespace
}  // namespace qv
