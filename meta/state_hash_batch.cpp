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
    taken.log_bytes = _log.covered_text().size();
    state.write_hashed_text(taken.head, taken.tail);
    _held_bytes += taken.head.size() + taken.tail.size();
    _taken.push_back(std::move(taken));
}

void StateHashBatch::_sync_log(const MatchState& state) {
    // A log cut or replaced (never in play): the texts taken so far are
    // hashed before the kept text is written afresh.
    if (!_log.covers(state.events)) _settle();
    _log.sync(state.events, state.event_log_text());
}

void StateHashBatch::_settle() {
    if (_taken.empty()) return;
    const std::string_view log = _log.covered_text();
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
