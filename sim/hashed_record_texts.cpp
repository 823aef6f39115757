#include "sim/hashed_record_texts.hpp"

#include <cstdint>
#include <utility>

#include "core/text_fields.hpp"

namespace qv {
namespace {

std::int64_t place_key(const BarricadeState& barricade) { return barricade.id; }
std::int64_t place_key(const BaseState& base) { return base.player_id; }
std::int64_t place_key(const SpruckeryState& spruckery) { return spruckery.player_id; }

// The room holds more than this many times the bytes still kept (plus a
// floor for short lists) before it is packed.
constexpr std::size_t PACK_RATIO = 4;
constexpr std::size_t PACK_FLOOR = 16 * 1024;

}  // namespace

template <class Record>
void HashedRecordTexts::List<Record>::write(std::string& out, const std::vector<Record>& records) {
    out += '[';
    _next.clear();
    std::size_t kept_bytes = 0;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        if (i > 0) out += ',';
        // Kept records whose key lies below this one's were removed since
        // (or stand elsewhere: a list whose keys do not rise only finds
        // fewer of its records kept).
        const std::int64_t key = place_key(record);
        while (cursor < _kept.size() && place_key(_kept[cursor].record) < key) ++cursor;
        if (cursor < _kept.size() && _kept[cursor].record == record) {
            Kept& kept = _kept[cursor++];
            out.append(_text, kept.begin, kept.end - kept.begin);
            kept_bytes += kept.end - kept.begin;
            _next.push_back(std::move(kept));
            continue;
        }
        const std::size_t at = out.size();
        TextFields fields(out);
        record.write_fields(fields);
        fields.finish();
        const std::size_t begin = _text.size();
        _text.append(out, at, out.size() - at);
        kept_bytes += _text.size() - begin;
        _next.push_back({record, begin, _text.size()});
    }
    out += ']';
    _kept.swap(_next);
    if (_text.size() > PACK_RATIO * kept_bytes + PACK_FLOOR) {
        _packed.clear();
        for (Kept& kept : _kept) {
            const std::size_t begin = _packed.size();
            _packed.append(_text, kept.begin, kept.end - kept.begin);
            kept.begin = begin;
            kept.end = _packed.size();
        }
        _text.swap(_packed);
    }
}

template <class Record>
void HashedRecordTexts::List<Record>::clear() {
    _kept.clear();
    _next.clear();
    _text.clear();
    _packed.clear();
}

void HashedRecordTexts::clear() {
    barricades.clear();
    bases.clear();
    spruckeries.clear();
}

template class HashedRecordTexts::List<BarricadeState>;
template class HashedRecordTexts::List<BaseState>;
template class HashedRecordTexts::List<SpruckeryState>;

}  // namespace qv
