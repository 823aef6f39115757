/*
 * Builds and checks the parts of match messages: typed envelopes, snapshot digests, parsed objects
 * and snapshots rebuilt from a base and its changes.
 */
#include "net/match_protocol.hpp"

#include <algorithm>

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

std::optional<Json> MatchProtocol::parse_object(std::string_view text) {
    auto parsed = JsonText::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// Merges top-level keys only, so a changed nested object replaces the old one whole. Removals come
// last: {a:1, b:2} with b changed to 3 and a removed gives {b:3}, and a key in both lists ends up
// absent. The base is copied and stays intact when a removal that is not a string fails the merge.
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
