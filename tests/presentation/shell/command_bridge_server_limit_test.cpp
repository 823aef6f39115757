// A large order sent through the bridge to the game server's own match
// runtime: every piece must fit the runtime's per-player, per-tick limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/dict.hpp"
#include "net/hosts/match_host.hpp"
#include "presentation/shell/command_bridge.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/match.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// A host that hands each command to the runtime as the game server would
// (numbered, stamped with the current tick) and ticks it once per advance.
class RuntimeHost final : public MatchHost {
public:
    RuntimeHost(AuthoritativeMatchRuntime& runtime, std::string account) : _runtime(runtime), _account(std::move(account)) {}
    // Numbers start at 1 and rise by one per command, refused ones included. No tick passes during
    // the call, so the envelope and the Sent record carry the same tick. The whole ack is kept for
    // the test, while the bridge gets just accepted and reason.
    Json submit_command(const SimCommand& cmd) override {
        ++_sequence;
        Json envelope = test::envelope(_sequence, _runtime.server_tick(), cmd.to_dict());
        const Json ack = _runtime.submit_command(_account, envelope);
        sent.push_back({_runtime.server_tick(), cmd, ack});
        return Json{{"accepted", Dict::get_bool(ack, "accepted", false)}, {"reason", Dict::get_string(ack, "reason")}};
    }
    const Json& get_latest_snapshot() override {
        // Kept in a member because the caller receives a reference, which must stay valid after
        // the return. The tick is the one field the bridge can read here.
        _snapshot = Json{{"tick", _runtime.server_tick()}};
        return _snapshot;
    }
    // The seconds are ignored: one call is one tick, so advance(0.1) opens one fresh per-tick
    // allowance.
    void advance(double) override { _runtime.advance_ticks(1); }

    struct Sent {
        std::int64_t tick;
        SimCommand command;
        Json ack;
    };
    std::vector<Sent> sent;

private:
    AuthoritativeMatchRuntime& _runtime;
    std::string _account;
    std::int64_t _sequence = 0;
    Json _snapshot;
};

TEST(CommandBridgeServerLimit, FourHundredUnitsMoveWithoutARateRefusalAndInOrder) {
    // Compares the two limits at compile time, so if either constant changes alone the build stops
    // here.
    static_assert(CommandBridge::MAX_COMMANDS_PER_TICK == AuthoritativeMatchRuntime::MAX_COMMANDS_PER_PLAYER_TICK);
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
    ASSERT_TRUE(runtime.configure(test::casual_duel_vs_bot())["configured"].get<bool>());
    test::admit_all(runtime, clock);
    ASSERT_EQ(runtime.status, "active");
    auto& units = runtime.sim->state.units;
    auto own = [&] { return std::find_if(units.begin(), units.end(), [](const UnitState& u) { return u.owner_id == 0 && u.hp > 0 && !u.is_super; }); };
    // The match may have no such unit at the start, so up to 600 ticks are given for one to
    // appear. The assertion below ends the test if none did, before own() is dereferenced.
    for (int i = 0; i < 600 && own() == units.end(); ++i) runtime.advance_ticks(1);
    ASSERT_NE(own(), units.end());
    // An army of 400: copies of the player's first unit under fresh ids.
    const UnitState model = *own();
    std::vector<std::uint32_t> army;
    for (std::int64_t i = 0; i < 400; ++i) {
        // Copied from model and not from *own(), since push_back may move the units an iterator
        // points to.
        UnitState copy = model;
        copy.id = 1'000'000 + i;
        units.push_back(copy);
        army.push_back(static_cast<std::uint32_t>(copy.id));
    }

    RuntimeHost host(runtime, "acct-0");
    host.human_player_id = 0;
    std::vector<std::string> feedback;
    CommandBridgeHooks hooks;
    hooks.latest_snapshot = [&host]() -> const Json& { return host.get_latest_snapshot(); };
    hooks.selected_unit_ids = [&army] { return army; };
    hooks.play_sound = [&feedback](std::string_view s) { feedback.push_back("sound:" + std::string(s)); };
    CommandBridge bridge(&host, nullptr, std::move(hooks));
    CommandFeedback flashes;
    flashes.flash_reason = [&feedback](std::string_view r) { feedback.push_back("flash:" + std::string(r)); };
    bridge.set_feedback(flashes);

    // A buy in the same tick takes one of the tick's places.
    bridge.on_buy_peon();
    bridge.issue_move_order({20000.0, 20000.0});
    // The 400 ids make 10 pieces and a tick takes 8 commands. The buy used one place, so 7 pieces
    // went out and 3 wait.
    EXPECT_EQ(bridge.carried_order_count(), 10u - 7u);
    // One advance is enough for the 3 waiting pieces; the further frames show that nothing is sent
    // twice.
    for (int frame = 0; frame < 5; ++frame) {
        host.advance(0.1);
        bridge.send_carried_orders();
    }
    EXPECT_EQ(bridge.carried_order_count(), 0u);

    // Counts the buy too, since it shares the limit with the orders: 8 commands in the first tick
    // and 3 in the second, hence two entries.
    std::map<std::int64_t, int> per_tick;
    std::vector<std::int64_t> ordered;
    for (const auto& s : host.sent) {
        ++per_tick[s.tick];
        EXPECT_TRUE(Dict::get_bool(s.ack, "accepted", false)) << s.ack.dump();
        if (s.command.type != SimCommand::TYPE_ORDER_UNITS) continue;
        EXPECT_EQ(s.command.payload_int("x", -1), 20000);
        for (const Json& id : s.command.payload["unit_ids"]) ordered.push_back(id.get<std::int64_t>());
    }
    for (const auto& [tick, count] : per_tick) EXPECT_LE(count, CommandBridge::MAX_COMMANDS_PER_TICK) << tick;
    EXPECT_EQ(per_tick.size(), 2u);
    EXPECT_EQ(ordered, std::vector<std::int64_t>(army.begin(), army.end()));
    // One coin for the buy and one select for the whole order: the pieces carried into the next
    // tick add no sound, and no refusal is flashed.
    EXPECT_EQ(feedback, (std::vector<std::string>{"sound:coin", "sound:select"}));
}

TEST(CommandBridgeServerLimit, ANewOrderDropsTheCarriedRestOfTheOldOne) {
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
    ASSERT_TRUE(runtime.configure(test::casual_duel_vs_bot())["configured"].get<bool>());
    test::admit_all(runtime, clock);
    RuntimeHost host(runtime, "acct-0");
    std::vector<std::uint32_t> army;
    // These ids are not added to the match. The test looks at what the bridge sends and carries,
    // not at the acks.
    for (std::uint32_t i = 0; i < 400; ++i) army.push_back(1'000'000 + i);
    CommandBridgeHooks hooks;
    hooks.latest_snapshot = [&host]() -> const Json& { return host.get_latest_snapshot(); };
    hooks.selected_unit_ids = [&army] { return army; };
    CommandBridge bridge(&host, nullptr, std::move(hooks));
    bridge.issue_move_order({1000.0, 1000.0});
    ASSERT_EQ(bridge.carried_order_count(), 2u);
    host.advance(0.1);
    bridge.issue_move_order({5000.0, 5000.0});  // a fresh tick: 8 pieces go, 2 wait
    host.advance(0.1);
    bridge.send_carried_orders();
    host.advance(0.1);
    bridge.send_carried_orders();
    // 8 pieces of the first order, then 8 and 2 of the second make 18. Had the first order's 2
    // waiting pieces survived, they would have been sent as well.
    ASSERT_EQ(host.sent.size(), 18u);
    // After the second press nothing aims at the first target.
    for (std::size_t i = 8; i < host.sent.size(); ++i) EXPECT_EQ(host.sent[i].command.payload_int("x", -1), 5000) << i;
}

}  // namespace
}  // namespace qv
