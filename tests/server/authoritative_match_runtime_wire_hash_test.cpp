// The wire hash of a snapshot is what a peer computes from the canonical
// text it receives: parse, write canonically, hash. The runtime hashes the
// text once; these cases hold the two equal where a writer and a reader could
// disagree, and on the snapshots of a whole casual duel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/snapshot.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// What a peer hashes.
std::string peer_hash(const Json& snapshot) {
    // Parsing can fail, for instance on text nested too deeply. The peer then hashes a null value,
    // and the runtime has to arrive at that same hash.
    const std::optional<Json> wire = JsonText::parse(JsonText::canonical(snapshot));
    return Digest::canonical_digest(wire ? *wire : Json());
}

Json nested(int depth) {
    Json value = 1;
    // Each pass wraps the value in one more array, so nested(2) is [[1]] and the depth equals the
    // number of brackets opened.
    for (int i = 0; i < depth; ++i) value = Json::array({value});
    return value;
}

TEST(RuntimeWireHash, EqualsThePeersHashOfTheParsedText) {
    struct Case {
        const char* name;
        Json value;
    };
    // Each row is a value that may change between writing and reading. A whole real can come back
    // as an integer, but 1e19 lies above the int64 maximum of about 9.22e18 and -9.3e18 below its
    // minimum. NaN and infinity have no JSON form. The two nested rows sit on either side of the
    // reader's depth limit.
    const std::vector<Case> cases = {
        {"whole real", {{"x", 3.0}, {"y", -2.0}}},
        {"negative zero", {{"x", -0.0}}},
        {"short reals", {{"a", 0.1}, {"b", 1.5e-7}, {"c", 123456.789}, {"d", 1e300}, {"e", -2.5e-300}}},
        {"whole reals past int64", {{"a", 1e19}, {"b", 1e20}, {"c", -9.3e18}}},
        {"integers at the limits",
         {{"a", std::numeric_limits<std::int64_t>::min()}, {"b", std::numeric_limits<std::uint64_t>::max()}}},
        {"not a number", {{"a", std::nan("")}, {"b", std::numeric_limits<double>::infinity()}}},
        {"control and escaped text", {{"s", std::string("tab\there \"q\" \\ \x01 end")}}},
        {"valid UTF-8", {{"s", "Kr\xC3\xA4" "ftig \xE2\x9C\x93"}}},
        {"malformed UTF-8 values", {{"s", std::string("bad \xFF\xFE byte")}}},
        {"malformed UTF-8 keys that merge when read", {{std::string("k\xFF"), 1}, {std::string("k\xFE"), 2}}},
        {"as deep as a reader takes", nested(JsonText::MAX_DEPTH - 1)},
        {"deeper than a reader takes", nested(JsonText::MAX_DEPTH + 5)},
        {"empty containers", {{"a", Json::array()}, {"o", Json::object()}, {"n", nullptr}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthoritativeMatchRuntime::wire_state_hash(c.value), peer_hash(c.value)) << c.name;
    }
}

// The plain text is served as the canonical one only when no number in it
// has a fraction or an exponent; bytes inside strings and the letters of
// literals never count as one.
TEST(RuntimeWireHash, SplitFindsEveryTopLevelValueAndRefusesFractionsInPlainText) {
    using Stored = AuthoritativeMatchRuntime::StoredSnapshot;
    // Rows that fail in both modes keep an empty list and a nesting of 1 as fillers, which the
    // loop never compares.
    struct Case {
        const char* text;
        bool plain_ok;      // split without fractions
        bool canonical_ok;  // split with fractions
        // Raw text of the top-level values in key order; strings keep their quotes and escapes.
        std::vector<std::string> values;
        // Deepest level of brackets, with the outer object counted as 1. The first row gives 3:
        // the object, the array in b and the object inside that array.
        int nesting;
    };
    // Besides malformed text, split refuses keys that are out of order, repeated or escaped, and a
    // top level that is not an object. A fraction or exponent is refused only in plain mode, at
    // whatever depth it stands.
    const std::vector<Case> cases = {
        {R"({"a":1,"b":[2,{"c":3}],"d":"x"})", true, true, {"1", R"([2,{"c":3}])", R"("x")"}, 3},
        {R"({"t":true,"f":false,"n":null})", false, false, {}, 1},  // keys out of order
        {R"({"f":false,"n":null,"t":true})", true, true, {"false", "null", "true"}, 1},
        {R"({"a":1.5})", false, true, {"1.5"}, 1},
        {R"({"a":[1,2e5]})", false, true, {"[1,2e5]"}, 2},
        {R"({"a":-3E2})", false, true, {"-3E2"}, 1},
        {R"({"a":{"b":[0.25]}})", false, true, {R"({"b":[0.25]})"}, 3},
        {R"({"a":"1.5e3 E","b":"tree"})", true, true, {R"("1.5e3 E")", R"("tree")"}, 1},
        {R"({"a":"q\"1.5","b":-12})", true, true, {R"("q\"1.5")", "-12"}, 1},
        {R"({"a":[true,false],"e":1})", true, true, {"[true,false]", "1"}, 2},
        {R"({})", true, true, {}, 1},
        {R"({"a":1,"a":2})", false, false, {}, 1},
        {R"({"b\"":1})", false, false, {}, 1},
        {R"({"a":})", false, false, {}, 1},
        {R"({"a":[1,2})", false, false, {}, 1},
        {R"([1,2])", false, false, {}, 1},
    };
    for (const Case& c : cases) {
        for (const bool fractions : {false, true}) {
            std::vector<Stored::Span> spans;
            // Starts at a value no successful split should leave, so a nesting that was never set
            // shows up as a mismatch.
            int nesting = -1;
            const bool ok = Stored::split(c.text, spans, fractions, nesting);
            ASSERT_EQ(ok, fractions ? c.canonical_ok : c.plain_ok) << c.text << " fractions " << fractions;
            if (!ok) continue;
            EXPECT_EQ(nesting, c.nesting) << c.text;
            std::vector<std::string> values;
            // A span is an offset and a length into the text, not a copy, so it is useful only
            // while that text exists. In {"a":1.5} the value starts at 5 and is 3 long.
            for (const Stored::Span& span : spans) values.emplace_back(std::string_view(c.text).substr(span.value_at, span.value_size));
            EXPECT_EQ(values, c.values) << c.text;
        }
    }
}

TEST(RuntimeWireHash, EverySnapshotOfAWholeDuel) {
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
    ASSERT_TRUE(runtime.configure(test::casual_duel_vs_bot())["configured"].get<bool>());
    test::admit_all(runtime, clock);
    std::int64_t checked = 0;
    // The cap bounds the run to 400 snapshots, or 2800 ticks. The touch every 7 ticks keeps the
    // person from forfeiting by silence.
    while (runtime.status == "active" && checked < 400) {
        runtime.advance_ticks(7);
        runtime.touch("acct-0");
        // A base of -1 asks for the full projection, the kind that carries a snapshot to hash. The
        // pass in which the match ends is checked too, as the status is read only at the top of
        // the loop.
        const Json projection = runtime.snapshot_for("acct-0", -1);
        ASSERT_EQ(projection["state_hash"], peer_hash(projection["snapshot"])) << "tick " << projection["server_tick"];
        ++checked;
    }
    // Guards against a match that ends early and passes with hardly anything compared.
    EXPECT_GT(checked, 100);
}

// The texts a frame carries: the full snapshot is the canonical text of the
// state's snapshot, and a delta rebuilds it on the base a peer holds.
TEST(RuntimeWireHash, WireProjectionsRebuildEveryLatestSnapshot) {
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
    ASSERT_TRUE(runtime.configure(test::casual_duel_vs_bot())["configured"].get<bool>());
    test::admit_all(runtime, clock);
    std::optional<Json> held;
    std::int64_t held_tick = -1;
    std::int64_t deltas = 0;
    for (int step = 0; step < 300 && runtime.status == "active"; ++step) {
        // Steps of 1, 2 and 3 ticks in turn, so the deltas span bases of different ages.
        runtime.advance_ticks(step % 3 + 1);
        runtime.touch("acct-0");
        const auto delta = runtime.wire_projection_for("acct-0", held_tick);
        ASSERT_TRUE(delta);
        // No tick runs between the two requests, so the delta and the full text describe the same
        // moment and must carry the same hash.
        const auto full = runtime.wire_projection_for("acct-0", -1);
        ASSERT_TRUE(full);
        ASSERT_EQ(full->kind, "full");
        // Built from the simulation state directly, so the served text is compared with something
        // the runtime did not store.
        const std::string expected = JsonText::canonical(MatchSnapshot::from_state(runtime.sim->state, true));
        ASSERT_EQ(full->snapshot_text, expected) << "tick " << full->server_tick;
        ASSERT_EQ(full->state_hash, peer_hash(*JsonText::parse(expected)));
        ASSERT_EQ(delta->state_hash, full->state_hash);
        // Skipped on the first pass only: nothing is held yet, and the base of -1 gives a full
        // projection there.
        if (held) {
            ASSERT_EQ(delta->kind, "delta");
            Json rebuilt = *held;
            const std::optional<Json> changed = JsonText::parse(delta->changed_text);
            const std::optional<Json> removed = JsonText::parse(delta->removed_text);
            ASSERT_TRUE(changed && removed);
            // A changed key replaces its whole top-level value; nothing is merged inside it.
            for (const auto& [key, value] : changed->items()) rebuilt[key] = value;
            for (const Json& key : *removed) rebuilt.erase(key.get<std::string>());
            // Comparing canonical texts is stricter than comparing values, where 3 and 3.0 count
            // as equal.
            ASSERT_EQ(JsonText::canonical(rebuilt), expected) << "tick " << full->server_tick;
            ++deltas;
        }
        // The full text becomes the next base. It equals the rebuilt snapshot, as just asserted,
        // and its tick has to be stored with it or the next delta would be applied to the wrong
        // base.
        held = JsonText::parse(full->snapshot_text);
        held_tick = full->server_tick;
    }
    // At most 299 deltas are possible, since the first of the 300 passes has no base.
    EXPECT_GT(deltas, 100);
}

}  // namespace
}  // namespace qv
