#pragma once
// The JSON text of a match's event log, kept as the log grows. Entries are
// only ever appended and never change once written, so each is escaped once
// and the state hash reads the kept text instead of writing the whole log
// again at every tick.
//
// The kept text covers the first `count` entries. It is trusted for a log
// that still has at least that many entries and the same last covered entry;
// a log cleared or cut below it is written afresh.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class EventLogText {
public:
    // Extends the kept text to every entry of `events` (rewriting it when the
    // log no longer starts with the entries it covers).
    void sync(const std::vector<std::string>& events);
    // The same, taking the entries `written` already holds (another kept
    // text of the same log, written the same way) instead of escaping them
    // again.
    void sync(const std::vector<std::string>& events, const EventLogText& written);

    // Calls `sink(piece)` with consecutive pieces of the log's JSON list text
    // ("[" entries separated by "," "]"), exactly as the plain JSON writer
    // writes the list. Entries the kept text does not cover are written on
    // the way, leaving the kept text as it is.
    template <class Sink>
    void write_list(const std::vector<std::string>& events, Sink&& sink) const {
        const std::size_t kept = covers(events) ? _count : 0;
        std::string tail = "[";
        if (kept > 0) {
            sink(std::string_view(tail));
            sink(std::string_view(_text));
            tail.clear();
        }
        for (std::size_t i = kept; i < events.size(); ++i) {
            _append_entry(tail, events[i], i == 0);
        }
        tail += ']';
        sink(std::string_view(tail));
    }

    std::size_t covered_entries() const { return _count; }
    // The covered entries as JSON strings joined by ",". While the log only
    // grows, the text of an earlier sync is the start of today's.
    const std::string& covered_text() const { return _text; }
    // Whether `events` still starts with the covered entries.
    bool covers(const std::vector<std::string>& events) const {
        return _count <= events.size() && (_count == 0 || events[_count - 1] == _last_entry);
    }

private:
    static void _append_entry(std::string& out, std::string_view entry, bool first);
    // Reserves room for `adding` more bytes of text, growing in large steps.
    void _make_room(std::size_t adding);

    std::string _text;  // the covered entries as JSON strings joined by ","
    std::size_t _count = 0;
    std::string _last_entry;
};

}  // namespace qv
