/*
 * Carries on the builder's appends once a piece no longer fits the fixed room: the first such
 * append moves the text so far to a heap string, and later ones extend that string.
 */
#include "sim/event_text.hpp"

namespace qv {

EventText& EventText::_add_spilled(std::string_view key, std::int64_t value) {
    _spill_room();
    char digits[MAX_DIGITS + 1];
    // The longest 64-bit number takes 20 characters, so this conversion always fits.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    _spill.push_back(' ');
    _spill.append(key);
    _spill.push_back('=');
    _spill.append(digits, result.ptr);
    return *this;
}

EventText& EventText::_add_spilled(std::string_view key, std::string_view value) {
    _spill_room();
    _spill.push_back(' ');
    _spill.append(key);
    _spill.push_back('=');
    _spill.append(value);
    return *this;
}

EventText& EventText::_append_spilled(std::string_view words) {
    _spill_room();
    _spill.append(words);
    return *this;
}

void EventText::_spill_room() {
    if (_spilled) return;
    _spilled = true;
    _spill.reserve(2 * ROOM);
    _spill.assign(_room, _size);
}

}  // namespace qv
