#pragma once
// The event log's "name key=value key=value" texts, built without formatting
// strings.
//
// A match logs thousands of events, each built, copied into the log and
// dropped at once: the text is written into room inside the builder, with no
// allocation, and only a text that outgrows the room moves to the heap. The
// appends are in this header so that each key's length is known where it is
// written.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

class EventText {
public:
    explicit EventText(std::string_view name) { append(name); }
    EventText(const EventText&) = delete;
    EventText& operator=(const EventText&) = delete;

    EventText& add(std::string_view key, std::int64_t value) {
        // " key=" and the longest number ("-9223372036854775808").
        if (char* at = _room_for(key.size() + 2 + MAX_DIGITS)) {
            at = _key(at, key);
            _size = static_cast<std::size_t>(std::to_chars(at, _room + ROOM, value).ptr - _room);
            return *this;
        }
        return _add_spilled(key, value);
    }
    EventText& add(std::string_view key, std::string_view value) {
        if (char* at = _room_for(key.size() + 2 + value.size())) {
            at = _key(at, key);
            _copy(at, value);
            return *this;
        }
        return _add_spilled(key, value);
    }
    // For names the caller composes (such as "<structure kind>_destroyed").
    EventText& append(std::string_view words) {
        if (char* at = _room_for(words.size())) {
            _copy(at, words);
            return *this;
        }
        return _append_spilled(words);
    }
    // Valid while the builder lives (to the end of the statement that logs it).
    std::string_view text() const { return _spilled ? std::string_view(_spill) : std::string_view(_room, _size); }

private:
    // Room for every event the rules log; longer texts (long ids) spill.
    static constexpr std::size_t ROOM = 232;
    static constexpr std::size_t MAX_DIGITS = 20;

    // Where `adding` more bytes go in the room, or nullptr once they do not fit.
    char* _room_for(std::size_t adding) {
        return !_spilled && adding <= ROOM - _size ? _room + _size : nullptr;
    }
    static char* _key(char* at, std::string_view key) {
        *at++ = ' ';
        std::memcpy(at, key.data(), key.size());
        at += key.size();
        *at++ = '=';
        return at;
    }
    void _copy(char* at, std::string_view words) {
        std::memcpy(at, words.data(), words.size());
        _size = static_cast<std::size_t>(at + words.size() - _room);
    }
    EventText& _add_spilled(std::string_view key, std::int64_t value);
    EventText& _add_spilled(std::string_view key, std::string_view value);
    EventText& _append_spilled(std::string_view words);
    // Moves the room's text to the heap; every later append goes there.
    void _spill_room();

    char _room[ROOM];
    std::size_t _size = 0;
    bool _spilled = false;
    std::string _spill;
};

}  // namespace qv
