#include "sim/event_log_text.hpp"

#include <cstdint>
#include <cstring>

#include "core/json_text.hpp"

namespace qv {
namespace {

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

// Whether any byte of `word` is zero (exact as a yes or no).
constexpr bool has_zero_byte(std::uint64_t word) { return ((word - ONES) & ~word & HIGHS) != 0; }

// Whether any byte of `word` is a control character, a quote, a backslash or
// outside ASCII: one the JSON writer escapes or checks as UTF-8.
constexpr bool word_needs_writer(std::uint64_t word) {
    const bool control = ((word - ONES * 0x20) & ~word & HIGHS) != 0;
    return (word & HIGHS) != 0 || control || has_zero_byte(word ^ (ONES * '"')) || has_zero_byte(word ^ (ONES * '\\'));
}

constexpr bool byte_needs_writer(unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }

// The log's texts are printable ASCII written by the rules, which the JSON
// writer copies as they are; a word at a time tells them apart from the rare
// text that needs the writer.
bool copied_as_is(std::string_view text) {
    const char* at = text.data();
    const std::size_t n = text.size();
    const auto word_at = [at](std::size_t i) {
        std::uint64_t word = 0;
        std::memcpy(&word, at + i, sizeof word);
        return word;
    };
    if (n < sizeof(std::uint64_t)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (byte_needs_writer(static_cast<unsigned char>(at[i]))) return false;
        }
        return true;
    }
    // Whole words, then the last eight bytes (which may overlap the last word).
    for (std::size_t i = 0; i + sizeof(std::uint64_t) < n; i += sizeof(std::uint64_t)) {
        if (word_needs_writer(word_at(i))) return false;
    }
    return !word_needs_writer(word_at(n - sizeof(std::uint64_t)));
}

}  // namespace

void EventLogText::_append_entry(std::string& out, std::string_view entry, bool first) {
    if (copied_as_is(entry)) {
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
