#include "sim/event_log_text.hpp"

#include "core/json_text.hpp"

namespace qv {

void EventLogText::_append_entry(std::string& out, std::string_view entry, bool first) {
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
    for (std::size_t i = _count; i < events.size(); ++i) {
        _append_entry(_text, events[i], i == 0);
    }
    _count = events.size();
    _last_entry = events.back();
}

void EventLogText::sync(const std::vector<std::string>& events, const EventLogText& written) {
    if (!covers(events)) {
        _text.clear();
        _count = 0;
    }
    // While the log only grows, the other text starts with this one.
    if (written._count == events.size() && written._count >= _count && written.covers(events)) {
        _text.append(written._text, _text.size());
        _count = written._count;
        _last_entry = written._last_entry;
        return;
    }
    sync(events);
}

}  // namespace qv
