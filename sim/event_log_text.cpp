#include "sim/event_log_text.hpp"

#include <cstdint>
#include <cstring>

#include "core/json_plain_ascii.hpp"
#include "core/json_text.hpp"

namespace qv {

void EventLogText::_append_entry(std::string& out, std::string_view entry, bool first) {
    // The log's texts are printable ASCII written by the rules, copied as they are.
    if (JsonPlainAscii::copied_as_is(entry)) {
        // Sized once, then the entry copied between the quotes.
        const std::size_t head = first ? 1 : 2;
        const std::size_t at = out.size();
        out.append(entry.size() + head + 1, '"');
        char* const text = out.data() + at;
        text[0] = first ? '"' : ',';
        std::memcpy(text + head, entry.data(), entry.size());
        return;
    }
    if (!first) {
        out += ',';
    }
    JsonText::append_string(out, entry);
}
void EventLogText::sync(const std::vector<std::string>& events) {
    if (!covers(events)) {
        _text.clear();
        _count = 0;
    }
    if (_count == events.size()) {
        return;
    }
    // The usual case: the one entry just logged, with no sum over a range.
    if (_count + 1 == events.size()) {
        const std::string& entry = events.back();
        if (_text.size() + entry.size() + 3 > _text.capacity()) {
            _make_room(entry.size() + 3);
        }
        _append_entry(_text, entry, _count == 0);
        _count += 1;
        _last_entry.assign(entry);
        return;
    }
    std::size_t adding = 0;
    for (std::size_t i = _count; i < events.size(); ++i) {
        adding += events[i].size() + 3;  // quotes and comma, escapes aside
    }
    _make_room(adding);
    for (std::size_t i = _count; i < events.size(); ++i) {
        _append_entry(_text, events[i], i == 0);
    }
    _count = events.size();
    _last_entry = events.back();
}

void EventLogText::_make_room(std::size_t adding) {
    // The text grows by an entry at a time over a whole match. Doubling would
    // copy it into ever new memory, and fresh memory costs a page fault per
    // page on first touch: growing fourfold copies and touches less, and room
    // that is never written is never touched.
    constexpr std::size_t FIRST_ROOM = 64 * 1024;
    const std::size_t needed = _text.size() + adding;
    if (needed <= _text.capacity()) return;
    std::size_t room = _text.capacity() < FIRST_ROOM / 4 ? FIRST_ROOM : _text.capacity() * 4;
    if (room < needed) room = needed;
    _text.reserve(room);
}

void EventLogText::sync(const std::vector<std::string>& events, const EventLogText& written) {
    if (!covers(events)) {
        _text.clear();
        _count = 0;
    }
    // While the log only grows, the other text starts with this one.
    if (written._count == events.size() && written._count >= _count && written.covers(events)) {
        _make_room(written._text.size() - _text.size());
        _text.append(written._text, _text.size());
        _count = written._count;
        _last_entry = written._last_entry;
        return;
    }
    sync(events);
}

}  // namespace qv
