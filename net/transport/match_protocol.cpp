#include "net/transport/match_protocol.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/digest.hpp"

namespace qv {

bool MatchProtocol::leaves_number_unspent(std::string_view reason) {
    return std::find(UNSPENT_NUMBER_REASONS.begin(), UNSPENT_NUMBER_REASONS.end(), reason) !=
           UNSPENT_NUMBER_REASONS.end();
}

bool MatchProtocol::is_hash_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string MatchProtocol::snapshot_hash(const Json& snapshot) { return Digest::canonical_digest(snapshot); }

Json MatchProtocol::message(std::string_view type, std::string_view match_id) {
    Json m = Json::object();
    m["schema"] = SCHEMA;
    m["type"] = std::string(type);
    if (!match_id.empty()) m["match_id"] = std::string(match_id);
    return m;
}

namespace {

// Takes `prefix` at `at`.
bool take_text(std::string_view text, std::size_t& at, std::string_view prefix) {
    if (text.substr(at, prefix.size()) != prefix) return false;
    at += prefix.size();
    return true;
}

// A string's content after its opening quote, up to its closing one, on the
// flat reader's terms: printable ASCII, no escape.
bool take_plain_string(std::string_view text, std::size_t& at, std::string_view& out) {
    const std::size_t start = at;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            out = text.substr(start, at - start);
            ++at;
            return true;
        }
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
    }
    return false;
}

// An integer on the flat reader's terms: an optional minus, at most 18
// digits, no leading zero, no fraction or exponent after it.
bool take_integer(std::string_view text, std::size_t& at, bool& negative, std::uint64_t& magnitude) {
    negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    const std::size_t start = at;
    magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    const std::size_t digits = at - start;
    if (digits == 0 || digits > 18 || (text[start] == '0' && (digits > 1 || negative))) return false;
    return at == text.size() || (text[at] != '.' && text[at] != 'e' && text[at] != 'E');
}

bool take_integer(std::string_view text, std::size_t& at, std::int64_t& out) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!take_integer(text, at, negative, magnitude)) return false;
    const auto value = static_cast<std::int64_t>(magnitude);
    out = negative ? -value : value;
    return true;
}

// The common message shape, read without the general parser: a flat object
// of printable ASCII strings without escapes, whole numbers of at most 18
// digits, booleans and nulls, with no white space. Fills `out` and answers
// true only for such a text, with the value the general parser gives
// (a later duplicate key wins there too); anything else is left to it.
class FlatObjectReader {
public:
    explicit FlatObjectReader(std::string_view text) : _text(text) {}

    bool read(Json& out) {
        if (!_take('{')) return false;
        out = Json::object();
        if (_take('}')) return _at == _text.size();
        while (true) {
            std::string_view key;
            if (!_string(key) || !_take(':')) return false;
            Json value;
            if (!_value(value)) return false;
            out[std::string(key)] = std::move(value);
            if (_take('}')) return _at == _text.size();
            if (!_take(',')) return false;
        }
    }

private:
    bool _take(char c) {
        if (_at >= _text.size() || _text[_at] != c) return false;
        ++_at;
        return true;
    }
    bool _string(std::string_view& out) { return _take('"') && take_plain_string(_text, _at, out); }
    bool _word(std::string_view word) { return take_text(_text, _at, word); }
    bool _value(Json& out) {
        if (_at >= _text.size()) return false;
        const char c = _text[_at];
        if (c == '"') {
            std::string_view text;
            if (!_string(text)) return false;
            out = std::string(text);
            return true;
        }
        if (c == 't' || c == 'f') {
            const bool value = c == 't';
            if (!_word(value ? "true" : "false")) return false;
            out = value;
            return true;
        }
        if (c == 'n') {
            if (!_word("null")) return false;
            out = nullptr;
            return true;
        }
        return _integer(out);
    }
    // The general parser keeps a number without a sign unsigned.
    bool _integer(Json& out) {
        bool negative = false;
        std::uint64_t value = 0;
        if (!take_integer(_text, _at, negative, value)) return false;
        if (negative) {
            out = -static_cast<std::int64_t>(value);
        } else {
            out = value;
        }
        return true;
    }

    std::string_view _text;
    std::size_t _at = 0;
};

}  // namespace

std::optional<Json> MatchProtocol::parse_object(std::string_view text) {
    // Most client messages are flat: read those directly.
    if (Json flat; FlatObjectReader(text).read(flat)) return flat;
    auto parsed = JsonText::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<MatchProtocol::SnapshotAck> MatchProtocol::read_snapshot_ack(std::string_view text) {
    SnapshotAck ack;
    std::size_t at = 0;
    if (!take_text(text, at, "{\"match_id\":\"") || !take_plain_string(text, at, ack.match_id) ||
        !take_text(text, at, ",\"schema\":") || !take_integer(text, at, ack.schema) ||
        !take_text(text, at, ",\"server_tick\":") || !take_integer(text, at, ack.server_tick) ||
        !take_text(text, at, ",\"state_hash\":\"") || !take_plain_string(text, at, ack.state_hash) ||
        !take_text(text, at, ",\"type\":\"snapshot_ack\"}") || at != text.size()) {
        return std::nullopt;
    }
    return ack;
}

std::optional<Json> MatchProtocol::apply_delta(const Json& base, const Json& changed, const Json& removed) {
    Json out = base.is_object() ? base : Json::object();
    for (auto it = changed.begin(); it != changed.end(); ++it) out[it.key()] = it.value();
    for (const Json& key : removed) {
        if (!key.is_string()) return std::nullopt;
        out.erase(key.get<std::string>());
    }
    return out;
}

}  // namespace qv
