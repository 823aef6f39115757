// Full and delta projections of the runtime's snapshots, checked the way a
// client rebuilds them from the wire.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "core/digest.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// A peer: rebuilds snapshots from the canonical text of each projection,
// holds the ones it accepted and checks every hash.
class Peer {
public:
    // The rebuilt snapshot's hash equals the projection's.
    bool accept(const Json& projection) {
        const Json wire = *JsonText::parse(JsonText::canonical(projection));
        Json snapshot;
        if (wire["kind"] == "full") {
            snapshot = wire["snapshot"];
        } else {
            const auto base = held.find(wire["base_tick"].get<std::int64_t>());
            if (base == held.end()) return false;
            snapshot = base->second;
            for (auto it = wire["changed"].begin(); it != wire["changed"].end(); ++it) snapshot[it.key()] = it.value();
            for (const Json& key : wire["removed"]) snapshot.erase(key.get<std::string>());
        }
        const std::int64_t tick = wire["server_tick"].get<std::int64_t>();
        const std::string hash = wire["state_hash"].get<std::string>();
        if (Digest::canonical_digest(snapshot) != hash) return false;
        if (const auto seen = hashes.find(tick); seen != hashes.end() && seen->second != hash) twice = true;
        hashes[tick] = hash;
        held[tick] = snapshot;
        last_tick = tick;
        return true;
    }
    std::map<std::int64_t, Json> held;
    std::map<std::int64_t, std::string> hashes;
    std::int64_t last_tick = -1;
    bool twice = false;  // one tick was seen with two different hashes
};

class RuntimeSnapshots : public ::testing::Test {
protected:
    void start(const Json& assignment) {
        ASSERT_TRUE(runtime.configure(assignment)["configured"].get<bool>());
        test::admit_all(runtime, clock);
    }
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
};

TEST_F(RuntimeSnapshots, EveryDeltaOfAWholeMatchRebuildsToItsWireHash) {
    start(test::casual_duel_vs_bot());
    Peer peer;
    ASSERT_TRUE(peer.accept(runtime.snapshot_for("acct-0", -1)));
    std::int64_t deltas = 0;
    while (runtime.status == "active") {
        runtime.advance_ticks(2);
        runtime.touch("acct-0");
        const Json projection = runtime.snapshot_for("acct-0", peer.last_tick);
        deltas += projection["kind"] == "delta" ? 1 : 0;
        ASSERT_TRUE(peer.accept(projection)) << "tick " << projection["server_tick"];
    }
    EXPECT_EQ(runtime.status, "completed");
    EXPECT_GT(deltas, 100);
    EXPECT_FALSE(peer.twice);
    const Json& last = peer.held.at(peer.last_tick);
    EXPECT_EQ(last["over"], true);
    EXPECT_EQ(last["winner"], runtime.result["winner_slot"]);
}

TEST_F(RuntimeSnapshots, FullProjectionsForUnusableBases) {
    start(test::ranked_duel());
    EXPECT_EQ(runtime.snapshot_for("stranger", -1), Json({{"error", "account_not_assigned"}}));
    runtime.advance_ticks(1);
    const std::int64_t first = runtime.server_tick();
    const Json same = runtime.snapshot_for("acct-1", first);
    EXPECT_EQ(same["kind"], "full");
    EXPECT_EQ(same["base_tick"], -1);
    EXPECT_EQ(same["local_player_slot"], 1);
    EXPECT_EQ(same["authoritative"], true);
    EXPECT_EQ(same["status"], "active");
    EXPECT_EQ(same["state_hash"], AuthoritativeMatchRuntime::wire_state_hash(same["snapshot"]));
    runtime.advance_ticks(1);
    const Json delta = runtime.snapshot_for("acct-1", first);
    EXPECT_EQ(delta["kind"], "delta");
    EXPECT_EQ(delta["base_tick"], first);
    EXPECT_TRUE(delta["changed"].contains("tick"));
    EXPECT_FALSE(delta.contains("snapshot"));
    for (int i = 0; i < 32; ++i) runtime.advance_ticks(1);  // the base falls out of the history
    EXPECT_EQ(runtime.snapshot_for("acct-1", first)["kind"], "full");
    EXPECT_EQ(runtime.snapshot_for("acct-1", -5)["kind"], "full");
}

TEST(RuntimeSnapshotDelta, ChangedKeysCarryWholeValuesAndMissingKeysAreRemoved) {
    const Json base = {{"tick", 4}, {"units", {{{"id", 1}, {"x", 5}}}}, {"gone", true}, {"same", "s"}, {"nil", nullptr}};
    const Json latest = {{"tick", 5}, {"units", {{{"id", 1}, {"x", 6}}}}, {"same", "s"}, {"new", 1}, {"nil", nullptr}};
    EXPECT_EQ(AuthoritativeMatchRuntime::snapshot_delta(base, latest),
              Json({{"changed", {{"tick", 5}, {"units", latest["units"]}, {"new", 1}}},
                    {"removed", Json::array({"gone"})}}));
    // A whole number written as a real compares equal to the integer.
    EXPECT_EQ(AuthoritativeMatchRuntime::snapshot_delta({{"x", 3}}, {{"x", 3.0}})["changed"], Json::object());
}

// The wire delta walks both key lists in order: keys that come, go, or sit
// first or last, next to each other or alone, give the same changes and
// removals as a comparison of every key (integers only, where the plain
// and the canonical texts agree).
TEST(RuntimeSnapshotDelta, WireDeltaFindsTheChangesOfEveryKeyLayout) {
    struct Case {
        const char* name;
        Json base;
        Json latest;
    };
    const std::vector<Case> cases = {
        {"same keys, one changed", {{"a", 1}, {"b", 2}, {"c", 3}}, {{"a", 1}, {"b", 5}, {"c", 3}}},
        {"first key gone", {{"a", 1}, {"b", 2}}, {{"b", 2}}},
        {"last key gone", {{"a", 1}, {"b", 2}}, {{"a", 1}}},
        {"keys gone on both sides of a kept one", {{"a", 1}, {"b", 2}, {"c", 3}}, {{"b", 2}}},
        {"key new before all", {{"m", 1}}, {{"a", 7}, {"m", 1}}},
        {"key new after all", {{"m", 1}}, {{"m", 1}, {"z", 7}}},
        {"keys swapped for others", {{"a", 1}, {"c", 3}}, {{"b", 2}, {"d", 4}}},
        {"a new key holding null is no change", {{"a", 1}}, {{"a", 1}, {"n", nullptr}}},
        {"a key that was null and goes", {{"a", 1}, {"n", nullptr}}, {{"a", 1}}},
        {"everything gone", {{"a", 1}, {"b", {{"x", 1}}}}, Json::object()},
        {"from nothing", Json::object(), {{"a", 1}, {"b", Json::array({1, 2})}}},
        {"prefix keys", {{"ab", 1}, {"abc", 2}}, {{"a", 0}, {"abc", 2}, {"abd", 3}}},
        {"nested values compared whole", {{"u", {{"x", 1}, {"y", 2}}}}, {{"u", {{"x", 1}, {"y", 3}}}}},
    };
    for (const Case& c : cases) {
        const std::optional<Json> wire =
            AuthoritativeMatchRuntime::wire_delta(JsonText::canonical(c.base), JsonText::canonical(c.latest));
        ASSERT_TRUE(wire.has_value()) << c.name;
        EXPECT_EQ(*wire, AuthoritativeMatchRuntime::snapshot_delta(c.base, c.latest)) << c.name;
    }
    // Keys out of order are no canonical text.
    EXPECT_FALSE(AuthoritativeMatchRuntime::wire_delta("{\"b\":1,\"a\":2}", "{\"a\":1}").has_value());
    EXPECT_FALSE(AuthoritativeMatchRuntime::wire_delta("{\"a\":1}", "{\"a\":1,\"a\":2}").has_value());
}

// The end of a match decided between ticks must not give a peer a second,
// different hash for a tick it already holds.
TEST_F(RuntimeSnapshots, EndDecidedAfterATickWasSentGoesOutAsTheNextTick) {
    start(test::ranked_duel());
    runtime.advance_ticks(10);
    Peer peer;
    ASSERT_TRUE(peer.accept(runtime.snapshot_for("acct-0", -1)));
    const std::int64_t sent = peer.last_tick;
    runtime.surrender("acct-1");
    ASSERT_EQ(runtime.status, "completed");
    const Json end = runtime.snapshot_for("acct-0", sent);
    EXPECT_EQ(end["server_tick"], sent + 1);
    EXPECT_EQ(end["kind"], "delta");
    ASSERT_TRUE(peer.accept(end));
    EXPECT_FALSE(peer.twice);
    EXPECT_EQ(peer.held.at(sent + 1)["over"], true);
    EXPECT_EQ(peer.held.at(sent + 1)["winner"], 0);
    EXPECT_EQ(runtime.result["duration_ticks"], sent);
    // A peer that joins only now gets the end in full.
    const Json full = runtime.snapshot_for("acct-1", -1);
    EXPECT_EQ(full["snapshot"]["over"], true);
    EXPECT_EQ(full["result"]["reason"], "surrender");
}

TEST_F(RuntimeSnapshots, EndWithinATickReplacesThatTicksUnsentSnapshot) {
    ASSERT_TRUE(runtime.configure(test::ranked_duel())["configured"].get<bool>());
    test::admit_all(runtime, clock);
    while (runtime.status == "active") {
        runtime.touch("acct-0");
        runtime.advance_ticks(50);  // acct-1 stays silent and forfeits at tick 900
    }
    const Json full = runtime.snapshot_for("acct-0", -1);
    EXPECT_EQ(full["server_tick"], 900);
    EXPECT_EQ(full["snapshot"]["over"], true);
}

}  // namespace
}  // namespace qv
