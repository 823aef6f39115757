#include "meta/records/state_hash_batch.hpp"

#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

StateHashBatch::StateHashBatch(DigestBatch::Lanes lanes)
    : _lanes(lanes), _side_by_side(lanes == DigestBatch::Lanes::WHERE_AVAILABLE && DigestBatch::side_by_side_available()) {}

void StateHashBatch::add(const MatchState& state) {
    _sync_log(state);
    Taken taken;
    taken.begin = _texts.size();
    taken.log_bytes = _log.covered_text().size();
    taken.events_at = state.write_hashed_text(_texts, _written_config(state.config), &_records);
    taken.end = _texts.size();
    if (!_side_by_side) {
        _hash_now(taken);
        return;
    }
    if (!_taken.empty()) {
        const Taken& last = _taken.back();
        const std::string_view texts = _texts;
        if (last.log_bytes == taken.log_bytes && last.events_at - last.begin == taken.events_at - taken.begin &&
            texts.substr(last.begin, last.end - last.begin) == texts.substr(taken.begin, taken.end - taken.begin)) {
            _texts.resize(taken.begin);
            taken = last;
            taken.repeats_previous = true;
        }
    }
    _taken.push_back(taken);
}

void StateHashBatch::_hash_now(const Taken& taken) {
    // The text just written is the whole of `_texts`; the last one hashed
    // waits in `_last_text` with its answer, for a repeat.
    const std::string_view text = _texts;
    if (_last_valid && _last.log_bytes == taken.log_bytes && _last.events_at == taken.events_at &&
        std::string_view(_last_text) == text) {
        _hashes.push_back(_last_hash);
    } else {
        const std::string_view log = _log.covered_text();
        const std::vector<DigestBatch::Pieces> texts = {{text.substr(0, taken.events_at), "[",
                                                         log.substr(0, taken.log_bytes), "]",
                                                         text.substr(taken.events_at)}};
        _last_hash = DigestBatch::sha256_hex(texts, DigestBatch::Lanes::ONE_BY_ONE).front();
        _hashes.push_back(_last_hash);
        _last = taken;
        _last_valid = true;
        _texts.swap(_last_text);
    }
    _texts.clear();  // the room stays for the next state
}

std::string_view StateHashBatch::_written_config(const MatchConfig& config) {
    if (!_config || !(*_config == config)) {
        _config = config;
        _config_text.clear();
        JsonText::append_plain(_config_text, config.to_dict());
    }
    return _config_text;
}

void StateHashBatch::_sync_log(const MatchState& state) {
    // A log cut or replaced (never in play): the texts taken so far are
    // hashed before the kept text is written afresh.
    if (!_log.covers(state.events)) _settle();
    _log.sync(state.events, state.event_log_text());
}

void StateHashBatch::_settle() {
    // The kept log may change under the last text hashed one by one.
    _last_valid = false;
    if (_taken.empty()) return;
    const std::string_view log = _log.covered_text();
    const std::string_view texts_view = _texts;
    std::vector<DigestBatch::Pieces> texts;
    texts.reserve(_taken.size());
    std::vector<std::size_t> digest_of(_taken.size(), 0);  // the digest answering each taken state
    for (std::size_t i = 0; i < _taken.size(); ++i) {
        const Taken& taken = _taken[i];
        if (taken.repeats_previous) {
            digest_of[i] = digest_of[i - 1];
            continue;
        }
        digest_of[i] = texts.size();
        texts.push_back({texts_view.substr(taken.begin, taken.events_at - taken.begin), "[",
                         log.substr(0, taken.log_bytes), "]",
                         texts_view.substr(taken.events_at, taken.end - taken.events_at)});
    }
    const std::vector<std::string> digests = DigestBatch::sha256_hex(texts);
    for (const std::size_t d : digest_of) _hashes.push_back(digests[d]);
    _taken.clear();
    _texts.clear();  // the room stays for the next batch
}

void StateHashBatch::clear() {
    _taken.clear();
    _texts.clear();
    _last_text.clear();
    _last_valid = false;
    _hashes.clear();
    _log.sync({});  // a log that covers nothing: the kept text is emptied in place
    _config.reset();
    _config_text.clear();
    _records.clear();
    // The lanes the digest takes may have changed since (a test's choice).
    _side_by_side = _lanes == DigestBatch::Lanes::WHERE_AVAILABLE && DigestBatch::side_by_side_available();
}

std::vector<std::string> StateHashBatch::take_hashes() {
    _settle();
    return std::exchange(_hashes, {});
}

}  // namespace qv
