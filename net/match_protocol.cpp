#include "net/match_protocol.hpp"

#include "core/digest.hpp"
#include "core/utf8.hpp"

namespace qv {

std::string MatchProtocol::cut(std::string_view text, std::size_t max_chars) {
    std::size_t offset = 0;
    std::size_t chars = 0;
    while (offset < text.size() && chars < max_chars) {
        std::size_t used = 0;
        Utf8::decode_one(text, offset, used);
        offset += used == 0 ? 1 : used;
        ++chars;
    }
    return std::string(text.substr(0, offset));
}

bool MatchProtocol::is_hash_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string MatchProtocol::lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string MatchProtocol::snapshot_hash(const Json& snapshot) { return Digest::canonical_digest(snapshot); }

Json MatchProtocol::message(std::string_view type, std::string_view match_id) {
    Json m = Json::object();
    m["schema"] = SCHEMA;
    m["type"] = std::string(type);
    if (!match_id.empty()) m["match_id"] = std::string(match_id);
    return m;
}

std::optional<Json> MatchProtocol::parse_object(std::string_view text) {
    auto parsed = JsonText::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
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
