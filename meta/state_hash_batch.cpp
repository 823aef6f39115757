#include "meta/state_hash_batch.hpp"

#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

StateHashBatch::StateHashBatch(DigestBatch::Lanes lanes)
    : _side_by_side(lanes == DigestBatch::Lanes::WHERE_AVAILABLE && DigestBatch::side_by_side_available()) {}

void StateHashBatch::add(const MatchState& state) {
    if (!_side_by_side) {
        _hashes.push_back(state.state_hash());
        return;
    }
    _sync_log(state);
    // Texts are written into the room of earlier ones: a state's text is
    // some hundred kilobytes, and fresh memory costs more than the writing.
    const auto room = [this] {
        std::string text;
        if (!_spare.empty()) {
            text = std::move(_spare.back());
            _spare.pop_back();
        }
        text.clear();
        return text;
    };
    Taken taken;
    taken.tail = room();  // the room of an earlier tail (spares alternate head, tail)
    taken.head = room();
    taken.tail.reserve(_taken.empty() ? 64 * 1024 : _taken.back().tail.size() + 4096);
    taken.log_bytes = _log_text.size();
    state.write_hashed_text(taken.head, taken.tail);
    _held_bytes += taken.head.size() + taken.tail.size();
    _taken.push_back(std::move(taken));
}

void StateHashBatch::_sync_log(const MatchState& state) {
    const std::vector<std::string>& events = state.events;
    const bool covered =
        _log_entries <= events.size() && (_log_entries == 0 || events[_log_entries - 1] == _log_last);
    if (!covered) {  // a log cut or replaced (never in play)
        _settle();
        _log_text.clear();
        _log_entries = 0;
    }
    if (_log_entries == events.size()) return;
    // Both texts are written from the same first entries the same way, so
    // the batch's is the start of the state's.
    const EventLogText& kept = state.event_log_text();
    if (kept.covered_entries() == events.size() && kept.covers(events)) {
        _log_text.append(kept.covered_text(), _log_text.size());
    } else {
        for (std::size_t i = _log_entries; i < events.size(); ++i) {
            if (i > 0) _log_text += ',';
            JsonText::append_string(_log_text, events[i]);
        }
    }
    _log_entries = events.size();
    _log_last = events.back();
}

void StateHashBatch::_settle() {
    if (_taken.empty()) return;
    const std::string_view log = _log_text;
    std::vector<DigestBatch::Pieces> texts;
    texts.reserve(_taken.size());
    for (const Taken& taken : _taken) {
        texts.push_back({taken.head, "[", log.substr(0, taken.log_bytes), "]", taken.tail});
    }
    for (std::string& hash : DigestBatch::sha256_hex(texts)) _hashes.push_back(std::move(hash));
    for (Taken& taken : _taken) {
        _spare.push_back(std::move(taken.head));
        _spare.push_back(std::move(taken.tail));
    }
    _taken.clear();
    _held_bytes = 0;
}

std::vector<std::string> StateHashBatch::take_hashes() {
    _settle();
    return std::exchange(_hashes, {});
}

}  // namespace qv
