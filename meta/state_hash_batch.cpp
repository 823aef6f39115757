/*
 * Holds the hashed texts of match states until their answers are asked for. add() appends the
 * state's own text to one shared string and notes how much of the common event log belongs to it;
 * take_hashes() settles, joining each text with its log prefix. Without side-by-side hashing add()
 * stores the finished hash.
 */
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
    Taken taken;
    taken.begin = _texts.size();
    // Read after _sync_log: logs of 100 and then 150 bytes share one text, and the first state
    // keeps the prefix of 100.
    taken.log_bytes = _log.covered_text().size();
    taken.events_at = state.write_hashed_text(_texts);
    taken.end = _texts.size();
    _taken.push_back(taken);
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
    const std::string_view texts_view = _texts;
    std::vector<DigestBatch::Pieces> texts;
    texts.reserve(_taken.size());
    for (const Taken& taken : _taken) {
        texts.push_back({texts_view.substr(taken.begin, taken.events_at - taken.begin), "[",
                         log.substr(0, taken.log_bytes), "]",
                         texts_view.substr(taken.events_at, taken.end - taken.events_at)});
    }
    // The pieces are views into _texts and the log, so both stay untouched until the digests are
    // done.
    for (std::string& hash : DigestBatch::sha256_hex(texts)) _hashes.push_back(std::move(hash));
    _taken.clear();
    _texts.clear();  // the room stays for the next batch
}

std::vector<std::string> StateHashBatch::take_hashes() {
    _settle();
    return std::exchange(_hashes, {});
}

}  // namespace qv
