/*
 * Exercises AnalyticsSink as a bounded queue of events kept in a file: what may enter it, how it
 * is handed out and acknowledged, and what happens to old, oversized or unreadable files. Events
 * enter through record, leave in batches through pending_batch, and stay queued until acknowledge
 * is given their ids. The tests compare the queue in memory with the stored file, since changes
 * have to reach both. The clock is set by hand, which makes the age limits exact to the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/atomic_file.hpp"
#include "meta/profile/analytics_sink.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
// A fixed time, so that stamps can be compared for equality.
constexpr std::int64_t NOW = 1'800'000'000;

class AnalyticsSinkTest : public ProfileFolder {
protected:
    void SetUp() override {
        ProfileFolder::SetUp();
        path = (dir / "analytics_events.json").string();
        clock.set_unix_seconds(NOW);
    }
    // Reads the file anew on each call, so a second call behaves like a restart of the program.
    AnalyticsSink load() { return AnalyticsSink::load_or_create(path, clock); }
};

TEST_F(AnalyticsSinkTest, PropertyRules) {
    AnalyticsSink sink = load();
    struct Case {
        std::string name;
        std::string event;
        Json properties;
        std::string error;     // empty: recorded
        std::string property;  // the key named by the refusal
    };
    // Pairs of rows sit on either side of a limit: 64 and 65 characters, 2147483647 and
    // 2147483648. NaN has to be refused expressly, because comparisons with it are false and a
    // plain range test could let it through. Personal data such as an email gets a different error
    // from a key that is merely not on the list.
    const std::vector<Case> cases = {
        {"plain", "match_completed", {{"result", "win"}, {"online", false}, {"amount_bucket", 3}}, "", ""},
        {"unknown event", "purchase_made", Json::object(), "event_not_allowlisted", ""},
        {"email", "app_open", {{"email", "a@b.c"}}, "pii_property_rejected", "email"},
        {"hero", "app_open", {{"hero_id", "h1"}}, "property_not_allowlisted", "hero_id"},
        {"64 chars", "app_open", {{"source", std::string(64, 's')}}, "", ""},
        {"65 chars", "app_open", {{"source", std::string(65, 's')}}, "property_value_too_long", "source"},
        {"int max", "app_open", {{"amount_bucket", 2147483647}}, "", ""},
        {"int min", "app_open", {{"amount_bucket", -2147483647}}, "", ""},
        {"int over", "app_open", {{"amount_bucket", 2147483648LL}}, "property_value_out_of_range", "amount_bucket"},
        {"nan", "app_open", {{"amount_bucket", std::nan("")}}, "property_value_out_of_range", "amount_bucket"},
        {"real over", "app_open", {{"amount_bucket", 2147483648.5}}, "property_value_out_of_range", "amount_bucket"},
        {"list", "app_open", {{"source", Json::array({1})}}, "property_value_type_rejected", "source"},
        {"null", "app_open", {{"source", nullptr}}, "property_value_type_rejected", "source"},
        // Keys in order: "currency" fails before "source" is looked at.
        {"first failing key", "app_open", {{"source", Json::array()}, {"currency", Json::object()}},
         "property_value_type_rejected", "currency"},
    };
    std::size_t recorded = 0;
    for (const Case& c : cases) {
        // One sink serves all the rows, so a refused event that still slipped into the queue would
        // upset the totals checked after the loop.
        const Json answer = sink.record(c.event, c.properties);
        EXPECT_EQ(answer["recorded"].get<bool>(), c.error.empty()) << c.name;
        EXPECT_EQ(answer.value("error", std::string()), c.error) << c.name;
        EXPECT_EQ(answer.value("property", std::string()), c.property) << c.name;
        if (c.error.empty()) {
            ++recorded;
            EXPECT_TRUE(answer["saved"].get<bool>());
            EXPECT_EQ(answer["entry"]["event_id"].get<std::string>().size(), std::string("event_").size() + 32);
            EXPECT_EQ(answer["entry"]["created_at_unix"], NOW);
        }
    }
    EXPECT_EQ(sink.events().size(), recorded);
    EXPECT_EQ(stored()["events"].size(), recorded);
}

TEST_F(AnalyticsSinkTest, FullQueueBatchesAndAcknowledgement) {
    {
        // Filled in memory (each record writes the file; 512 syncs are slow).
        AnalyticsSink memory = AnalyticsSink::load_or_create("", clock);
        for (int i = 0; i < 512; ++i) {
            // day_slot records the order of entry, which lets later checks tell which end of the
            // queue a batch came from.
            ASSERT_TRUE(memory.record("match_started", {{"day_slot", i}})["recorded"].get<bool>());
        }
        ASSERT_TRUE(AtomicFile::write_text(path, JsonText::canonical(Json{{"schema", 2}, {"events", memory.events()}})));
    }
    AnalyticsSink sink = load();
    ASSERT_EQ(sink.events().size(), 512u);
    // A full queue refuses the new event and does not push out an old one. The next check shows
    // that the event name is judged before the space, as an unknown name still gets its own error.
    EXPECT_EQ(sink.record("match_started"), (Json{{"recorded", false}, {"error", "analytics_queue_full"}}));
    EXPECT_EQ(sink.record("not_an_event")["error"], "event_not_allowlisted");

    // The limit is held between 1 and 32: 0 gives one event, 5 gives five and 100 gives 32.
    for (const auto& [limit, expected] : std::vector<std::pair<std::int64_t, std::size_t>>{{0, 1}, {5, 5}, {100, 32}}) {
        const Json batch = sink.pending_batch(limit);
        ASSERT_EQ(batch.size(), expected) << limit;
        EXPECT_EQ(batch[0]["properties"]["day_slot"], 0) << "oldest first";
    }
    const Json batch = sink.pending_batch();
    Json ids = Json::array();
    for (const Json& e : batch) ids.push_back(e["event_id"]);
    ids.push_back("");
    ids.push_back("event_unknown");
    // 34 ids go in and 32 match, leaving 512 - 32 = 480. Ids that match nothing are passed over
    // without failing the call.
    EXPECT_EQ(sink.acknowledge(ids), (Json{{"applied", true}, {"removed", 32}, {"pending", 480}, {"saved", true}}));
    // A batch stays in the queue until it is acknowledged; only now does the oldest event move
    // from slot 0 to slot 32.
    EXPECT_EQ(sink.pending_batch()[0]["properties"]["day_slot"], 32);
    EXPECT_EQ(sink.acknowledge(Json::array({"nothing"}))["removed"], 0);
    EXPECT_EQ(sink.snapshot(), (Json{{"schema", 2}, {"pending", 480}, {"counts", {{"match_started", 480}}}}));
    EXPECT_EQ(sink.clear(), (Json{{"applied", true}, {"removed", 480}, {"saved", true}}));
    // Loading again shows that the file was emptied too, not just the memory.
    EXPECT_TRUE(load().events().empty());
}

TEST_F(AnalyticsSinkTest, PruneWindow) {
    AnalyticsSink sink = load();
    const std::int64_t month = AnalyticsSink::MAX_EVENT_AGE_SECONDS;
    // (stamp, kept at NOW)
    const std::vector<std::pair<std::int64_t, bool>> stamps = {
        {NOW - month - 1, false}, {NOW - month, true}, {NOW, true}, {NOW + 300, true}, {NOW + 301, false}};
    for (const auto& [at, kept] : stamps) {
        // Events take their stamp from the clock, so it is moved for each one. The source property
        // repeats the stamp to identify the survivors.
        clock.set_unix_seconds(at);
        sink.record("app_open", {{"source", std::to_string(at)}});
    }
    // Age is judged when the batch is taken, against the clock at that moment. Recording must not
    // prune: with the clock at NOW + 301, the event stamped NOW - month would already be too old,
    // yet it is expected in the batch.
    clock.set_unix_seconds(NOW);
    const Json batch = sink.pending_batch();
    std::vector<std::string> sources;
    for (const Json& e : batch) sources.push_back(e["properties"]["source"]);
    EXPECT_EQ(sources, (std::vector<std::string>{std::to_string(NOW - month), std::to_string(NOW),
                                                 std::to_string(NOW + 300)}));
    EXPECT_EQ(stored()["events"].size(), 3u) << "pruning is saved";
}

TEST_F(AnalyticsSinkTest, LoadMigratesAndCuts) {
    // Two of the four entries survive. The first is given an id and the last has its negative
    // stamp raised to 0, while the entry with a forbidden property and the bare number are
    // dropped.
    Json events = Json::array();
    events.push_back({{"event", "app_open"}, {"properties", Json::object()}});  // no id, no stamp
    events.push_back({{"event", "app_open"}, {"properties", {{"email", "x"}}}, {"event_id", "bad"}});
    events.push_back(7);
    events.push_back({{"event", "match_started"}, {"event_id", "event_keep"}, {"created_at_unix", -5.0}});
    ASSERT_TRUE(AtomicFile::write_text(path, JsonText::canonical(Json{{"schema", 1}, {"events", events}})));
    AnalyticsSink sink = load();
    ASSERT_EQ(sink.events().size(), 2u);
    const std::string legacy = sink.events()[0]["event_id"];
    EXPECT_EQ(legacy.rfind("legacy_", 0), 0u);
    EXPECT_EQ(legacy.size(), std::string("legacy_").size() + 64);
    EXPECT_EQ(sink.events()[1]["created_at_unix"], 0);
    EXPECT_EQ(stored()["schema"], 2) << "a schema-1 file is rewritten";
    // The generated id has to be saved along with the entry, so that an acknowledgement after a
    // restart still finds it.
    EXPECT_EQ(stored()["events"][0]["event_id"], legacy);
    // Entries stamped 0 are dropped at the next batch.
    EXPECT_TRUE(sink.pending_batch().empty());

    Json many = Json::array();
    for (int i = 0; i < 600; ++i) {
        many.push_back({{"event", "app_open"}, {"event_id", "event_" + std::to_string(i)}, {"created_at_unix", NOW},
                        {"properties", {{"day_slot", i}}}});
    }
    ASSERT_TRUE(AtomicFile::write_text(path, JsonText::canonical(Json{{"schema", 2}, {"events", many}})));
    const AnalyticsSink cut = load();
    ASSERT_EQ(cut.events().size(), 512u);
    // Of 600 entries the oldest 88 are cut, so the first one left is number 88. Unlike record on a
    // full queue, loading favours the newest entries.
    EXPECT_EQ(cut.events()[0]["event_id"], "event_88");
    EXPECT_EQ(stored()["events"].size(), 512u);
}

TEST_F(AnalyticsSinkTest, RefusedFileIsMovedAside) {
    for (const std::string text : {"{broken", R"({"schema":3,"events":[]})"}) {
        ASSERT_TRUE(AtomicFile::write_text(path, text));
        ::testing::internal::CaptureStderr();
        // Loading happens while stderr is captured, because the notice about the refused file is
        // part of what is checked.
        const AnalyticsSink sink = load();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sink.events().empty());
        EXPECT_FALSE(fs::exists(path)) << text;
        // The second character tells the two texts apart: b in the broken one, a quotation mark in
        // the one with the newer schema.
        EXPECT_EQ(sink.last_load_error(),
                  text[1] == 'b' ? "analytics_queue_unreadable" : "analytics_queue_schema_unsupported");
        // The refused text is kept exactly as it was, so nothing is lost when the sink starts
        // empty.
        EXPECT_EQ(AtomicFile::read_text(sink.last_kept_path()).value_or(""), text);
        EXPECT_EQ(said, "analytics queue: refused " + path + " (" + sink.last_load_error() + "), kept at " +
                            sink.last_kept_path() + "\n");
    }
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(dir)) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    // Both refusals happen at the same clock time, so the names of the kept files must differ by
    // more than the second; otherwise the later one would replace the earlier.
    EXPECT_EQ(aside, 2u);
}

}  // namespace
}  // namespace qv
