#include "sim/event_log_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {
namespace {

std::string list_text(const EventLogText& kept, const std::vector<std::string>& events) {
    std::string out;
    kept.write_list(events, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

std::string plain_list(const std::vector<std::string>& events) { return JsonText::plain(Json(events)); }

TEST(EventLogText, WritesTheListExactlyAsThePlainWriterWhateverWasKept) {
    // Texts that need escaping and a malformed UTF-8 byte, which the writer replaces.
    std::vector<std::string> events = {"t0 a", "t1 \"quoted\" \\ back", "t2 line\nbreak\ttab", "t3 \xff bad", "t4 é"};
    EventLogText kept;
    EXPECT_EQ(list_text(kept, {}), "[]");
    EXPECT_EQ(list_text(kept, events), plain_list(events));  // nothing kept yet
    kept.sync(events);
    EXPECT_EQ(kept.covered_entries(), events.size());
    EXPECT_EQ(list_text(kept, events), plain_list(events));

    // Entries appended without a sync are written on the way.
    events.push_back("t5 later");
    EXPECT_EQ(list_text(kept, events), plain_list(events));
    kept.sync(events);
    EXPECT_EQ(kept.covered_entries(), events.size());
    EXPECT_EQ(list_text(kept, events), plain_list(events));
}

TEST(EventLogText, ALogCutOrReplacedBelowTheKeptTextIsWrittenAfresh) {
    const std::vector<std::string> first = {"t0 a", "t1 b", "t2 c"};
    EventLogText kept;
    kept.sync(first);

    const std::vector<std::string> shorter = {"t0 a"};
    EXPECT_EQ(list_text(kept, shorter), plain_list(shorter));
    const std::vector<std::string> other_last = {"t0 a", "t1 b", "t2 other", "t3 d"};
    EXPECT_EQ(list_text(kept, other_last), plain_list(other_last));
    EXPECT_EQ(list_text(kept, {}), "[]");

    kept.sync(other_last);
    EXPECT_EQ(kept.covered_entries(), other_last.size());
    EXPECT_EQ(list_text(kept, other_last), plain_list(other_last));
    kept.sync({});
    EXPECT_EQ(kept.covered_entries(), 0u);
}

// Syncs one entry at a time, as the match logs, between logs that were cut,
// replaced or grew by more: after each, the kept text is the plain list.
TEST(EventLogText, EachLogOfASequenceIsKeptExactly) {
    using Log = std::vector<std::string>;
    const std::vector<std::pair<const char*, std::vector<Log>>> cases = {
        {"grown one at a time", {{"t0 a"}, {"t0 a", "t1 \"b\""}, {"t0 a", "t1 \"b\"", "t2 c\n"}}},
        {"last entry replaced, then one more", {{"t0 a", "t1 b"}, {"t0 a", "t1 x", "t2 c"}}},
        {"only entry replaced", {{"t0 a"}, {"t0 b"}, {"t0 b", "t1 c"}}},
        {"emptied, then one", {{"t0 a", "t1 b"}, {}, {"t0 z"}}},
        {"two at once, then one", {{"t0 a"}, {"t0 a", "t1 b", "t2 c"}, {"t0 a", "t1 b", "t2 c", "t3 d"}}},
    };
    for (const auto& [name, logs] : cases) {
        EventLogText kept;
        for (const Log& log : logs) {
            kept.sync(log);
            EXPECT_EQ(kept.covered_entries(), log.size()) << name;
            EXPECT_EQ(list_text(kept, log), plain_list(log)) << name;
        }
    }
}

// A second kept text of the same log takes what the first already wrote,
// and writes its own entries where the first lags behind or was replaced.
TEST(EventLogText, ASyncFromAnotherKeptTextGivesTheSameText) {
    std::vector<std::string> events = {"t0 a", "t1 \"b\"", "t2 c"};
    EventLogText state;
    EventLogText batch;
    const auto check = [&](const char* step) {
        batch.sync(events, state);
        EXPECT_EQ(batch.covered_entries(), events.size()) << step;
        EXPECT_EQ(list_text(batch, events), plain_list(events)) << step;
    };
    state.sync(events);
    check("the other covers the log");
    events.push_back("t3 d");
    check("the other lags behind");
    state.sync(events);
    events.push_back("t4 e");
    state.sync(events);
    check("the other is further on");
    events = {"t0 a", "t1 other"};
    state.sync(events);
    check("the log was replaced");
}

// The kept text copies plain texts without the writer, a word of eight bytes
// at a time: every byte the writer escapes or checks is tried at every place
// of texts a little longer than two words, and between the bytes that are
// copied as they are.
TEST(EventLogText, EveryByteTheWriterTreatsIsFoundWhereverItStands) {
    const std::vector<std::string> special = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f",
                                              "\x80", "\xff", "\xc3\xa9", "\xe2\x82"};
    for (const std::string& odd : special) {
        for (std::size_t length = 1; length <= 19; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text.replace(at, 1, odd);
                const std::vector<std::string> events = {"t0 plain ~ !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", text};
                EventLogText kept;
                kept.sync(events);
                ASSERT_EQ(list_text(kept, events), plain_list(events)) << "length " << length << " at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace qv
