// The ranked timing applied after every tick of a duel session.
#include <gtest/gtest.h>

#include <string>

#include "net/hosts/ranked_duel_service_mock.hpp"
#include "tests/net/hosts/fake_competitive_backend.hpp"

namespace qv {
namespace {

using Service = RankedDuelServiceMock;

TEST(RankedDuelRules, ConstantsInTicks) {
    EXPECT_EQ(Service::ESCALATION_TICK, 4800);
    EXPECT_EQ(Service::SUDDEN_FORGE_TICK, 5700);
    EXPECT_EQ(Service::SUDDEN_FORGE_PULSE_TICKS, 100);
    EXPECT_EQ(Service::HARD_RESOLUTION_TICK, 6600);
    EXPECT_EQ(Service::RECONNECT_GRACE_TICKS, 200);
    EXPECT_EQ(Service::JOIN_TIMEOUT_TICKS, 300);
    EXPECT_EQ(Service::DEFAULT_SIGNING_KEY.size(), 43U);
    // 4200 gives 42, a hundredth. A hundredth of 50 would be less than 1, yet the answer is 1, so
    // a nearly fallen garage still loses something on each pulse.
    EXPECT_EQ(Service::_garage_decay(4200), 42);
    EXPECT_EQ(Service::_garage_decay(50), 1);
}

class RankedTiming : public ::testing::Test {
protected:
    void SetUp() override {
        backend.add_account("ana");
        backend.add_account("bo");
        service.enqueue("ana", "human", 40);
        service.enqueue("bo", "elf", 40);
        id = service.run_matchmaker()[0]["session_id"];
        sim = service.live_simulation(id);
        ASSERT_NE(sim, nullptr);
    }
    // Writes the tick straight into the state and applies the timing without stepping the
    // simulation, so any change between two calls comes from the timing alone.
    void at_tick(std::int64_t tick) {
        sim->state.tick = tick;
        service._apply_ranked_timing(id);
    }

    test::FakeCompetitiveBackend backend;
    Service service{"", &backend, "k"};
    std::string id;
    SimMatch* sim = nullptr;
};

TEST_F(RankedTiming, EscalationRaisesIncomeOnceTruncating) {
    sim->state.players[0].income_gold = 5;
    sim->state.players[0].income_lumber = 7;
    sim->state.players[1].income_gold = 10;
    at_tick(4799);
    EXPECT_EQ(sim->state.players[0].income_gold, 5);
    at_tick(4950);  // a large step still escalates, once
    EXPECT_EQ(sim->state.players[0].income_gold, 6);
    // The figures fit a raise of one fifth cut to whole numbers: 5 becomes 6, 7 would be 8.4 and
    // becomes 8, 10 becomes 12.
    EXPECT_EQ(sim->state.players[0].income_lumber, 8);
    EXPECT_EQ(sim->state.players[1].income_gold, 12);
    at_tick(4951);
    EXPECT_EQ(sim->state.players[1].income_gold, 12);
    EXPECT_EQ(service.sessions[id]["escalation_applied"], true);
}

TEST_F(RankedTiming, SuddenForgeShortensLongCountdownsOnce) {
    sim->state.bases[0].spawn_cooldown = 30;
    sim->state.bases[1].spawn_cooldown = 83;
    at_tick(5700);
    EXPECT_EQ(sim->state.bases[0].spawn_cooldown, 30);
    EXPECT_EQ(sim->state.bases[1].spawn_cooldown, 62);
    // Put back to 83 so that a second shortening would show up as another 62.
    sim->state.bases[1].spawn_cooldown = 83;
    at_tick(5701);
    EXPECT_EQ(sim->state.bases[1].spawn_cooldown, 83);
}

TEST_F(RankedTiming, DecayPulsesFallEveryTenSecondsAndOnlyMarkTheGarage) {
    const std::int64_t full = sim->state.bases[0].hp;
    at_tick(5699);
    EXPECT_EQ(sim->state.bases[0].hp, full);
    at_tick(5700);
    EXPECT_EQ(sim->state.bases[0].hp, full - 42);
    at_tick(5750);
    EXPECT_EQ(sim->state.bases[0].hp, full - 42);
    sim->state.bases[1].hp = 30;
    // The jump from 5750 passes several 100-tick marks, yet only one more 42 is taken (42 + 42 =
    // 84). A call makes at most one pulse and does not catch up on missed ones.
    at_tick(6600);
    EXPECT_EQ(sim->state.bases[0].hp, full - 84);
    EXPECT_EQ(sim->state.bases[1].hp, 0);
    EXPECT_TRUE(sim->state.bases[1].destroyed);
    // 30 less 42 stops at 0, not at -12. The timing marks the base destroyed but leaves the player
    // alive and the match running; ending the match is left to the simulation's own checks.
    EXPECT_TRUE(sim->state.players[1].alive);
    EXPECT_FALSE(sim->state.over);
}

}  // namespace
}  // namespace qv
