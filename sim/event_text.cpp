#include "sim/event_text.hpp"

#include <charconv>
#include <cstring>

namespace qv {

namespace {

// Room for a typical event's whole text, so that it is allocated once.
constexpr std::size_t TYPICAL_TEXT = 96;
// Keys longer than this are written in three appends instead of one.
constexpr std::size_t SHORT_KEY = 40;

}  // namespace

EventText::EventText(std::string_view name) {
    _text.reserve(name.size() < TYPICAL_TEXT ? TYPICAL_TEXT : name.size() + TYPICAL_TEXT);
    _text.append(name);
}

EventText& EventText::add(std::string_view key, std::int64_t value) {
    if (key.size() > SHORT_KEY) {
        _begin(key);
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        _text.append(digits, result.ptr);
        return *this;
    }
    // " key=value" put together first, then appended at once.
    char piece[SHORT_KEY + 2 + 24];
    piece[0] = ' ';
    std::memcpy(piece + 1, key.data(), key.size());
    char* at = piece + 1 + key.size();
    *at++ = '=';
    at = std::to_chars(at, piece + sizeof piece, value).ptr;
    _text.append(piece, static_cast<std::size_t>(at - piece));
    return *this;
}

EventText& EventText::add(std::string_view key, std::string_view value) {
    _begin(key);
    _text.append(value);
    return *this;
}

EventText& EventText::append(std::string_view words) {
    _text.append(words);
    return *this;
}

void EventText::_begin(std::string_view key) {
    _text.push_back(' ');
    _text.append(key);
    _text.push_back('=');
}

}  // namespace qv
