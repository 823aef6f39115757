#include "sim/event_text.hpp"

#include <charconv>

namespace qv {

EventText& EventText::add(std::string_view key, std::int64_t value) {
    _begin(key);
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    _text.append(digits, result.ptr);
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
