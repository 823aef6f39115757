#include "meta/state_hash_batch.hpp"

#include <string_view>
#include <utility>

#include "core/text_fields.hpp"

namespace qv {
namespace {

// A record list as the state hash writes it.
template <class Records>
void put_records(TextFields& out, std::string_view key, const Records& records) {
    std::string& text = out.begin_value(key);
    text += '[';
    bool first = true;
    for (const auto& record : records) {
        if (!first) text += ',';
        first = false;
        TextFields fields(text);
        record.write_fields(fields);
        fields.finish();
    }
    text += ']';
}

}  // namespace

StateHashBatch::StateHashBatch(DigestBatch::Lanes lanes)
    : _side_by_side(lanes == DigestBatch::Lanes::WHERE_AVAILABLE && DigestBatch::side_by_side_available()) {}

void StateHashBatch::add(const MatchState& state) {
    if (!_side_by_side) {
        _hashes.push_back(state.state_hash());
        return;
    }
    if (!_log.covers(state.events)) _settle();  // a log cut or replaced (never in play)
    _log.sync(state.events);
    // The fields of the stored form in ascending key order, as `state_hash`
    // writes them; the tests hold the two to the same digest.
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
    taken.head = room();  // the room of an earlier tail (spares alternate head, tail)
    std::string text = room();
    TextFields out(text);
    put_records(out, "barricades", state.barricades);
    put_records(out, "bases", state.bases);
    out.put_value("config", state.config.to_dict());
    out.begin_value("events");
    std::swap(taken.head, text);  // the writer goes on in `text`, now the larger room
    text.reserve(_taken.empty() ? 64 * 1024 : _taken.back().tail.size() + 4096);
    taken.log_bytes = _log.covered_text().size();
    out.put("next_barricade_id", state.next_barricade_id);
    out.put("next_unit_id", state.next_unit_id);
    out.put("over", state.over);
    put_records(out, "players", state.players);
    out.put("rng_state", state.rng.state);
    out.put("schema", MatchState::SCHEMA_VERSION);
    put_records(out, "spruckeries", state.spruckeries);
    out.put("tick", state.tick);
    put_records(out, "traders", state.traders);
    put_records(out, "units", state.units);
    out.put("winner", state.winner);
    out.put("winner_team", state.winner_team);
    out.finish();
    taken.tail = std::move(text);
    _held_bytes += taken.head.size() + taken.tail.size();
    _taken.push_back(std::move(taken));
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
