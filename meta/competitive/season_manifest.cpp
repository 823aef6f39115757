/*
 * Builds, seals and checks season manifests. local_qa_manifest assembles a document and seals it;
 * verify recomputes that seal, while verify_authority hands the normalised payload to the trust
 * store. Both checks end in _validate_payload, which answers with the first reason that fails.
 * What gets signed comes from _normalized, so changing a coercion there changes the signed text
 * for both kinds. No state is held between calls, but the local seal depends on the key setting in
 * force.
 */
#include "meta/competitive/season_manifest.hpp"

#include <chrono>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "meta/balance/premium_faction_gate.hpp"
#include "meta/profile/local_signing_key.hpp"
#include "meta/profile/player_progression.hpp"
#include "net/hosts/ranked_duel_service_mock.hpp"
#include "net/online/authority_json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/hard_resolution.hpp"

namespace qv {
namespace {

constexpr std::string_view SHIPPED_LOCAL_QA_KEY = "QUORV_VELKANE_LOCAL_QA_SEASON_MANIFEST_KEY";
// Stops the build when the shipped key's length drifts from the length that local_qa_key passes
// along with it.
static_assert(SHIPPED_LOCAL_QA_KEY.size() == SeasonManifest::LOCAL_QA_KEY_LENGTH);

// Zero is a valid time here, so only a negative argument reads the clock: now_or(0) gives 0,
// now_or(-1) gives the current Unix seconds.
std::int64_t now_or(std::int64_t unix_time) {
    if (unix_time >= 0) return unix_time;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Json valid(const Json& manifest) { return {{"valid", true}, {"manifest_id", Dict::get_string(manifest, "manifest_id")}}; }
Json invalid(std::string_view reason) { return {{"valid", false}, {"reason", reason}}; }

// A number cut toward zero; anything that is no number counts as 0.
std::int64_t whole(const Json& value) { return Dict::to_int64(value).value_or(0); }
double real(const Json& value) { return Dict::to_real(value).value_or(0.0); }

// Order and duplicates are kept, since both are part of the signed text. An absent or non-array
// value becomes an empty list.
Json text_list(const Json* value) {
    Json out = Json::array();
    if (value == nullptr || !value->is_array()) return out;
    for (const Json& e : *value) out.push_back(e.is_string() ? e : Json(JsonText::plain(e)));
    return out;
}

// A member brought to a dictionary: a missing or foreign value becomes empty
// (validation refuses a manifest that held a foreign one).
Json& as_object(Json& doc, std::string_view key) {
    // Indexing a missing key inserts a null, which the next test turns into {}, so the member
    // exists afterwards in every case. The reference points into doc, and writes through it change
    // doc.
    Json& slot = doc[std::string(key)];
    if (!slot.is_object()) slot = Json::object();
    return slot;
}

// The members that must be dictionaries (or rows of dictionaries) when present.
bool structure_sound(const Json& manifest) {
    // Absent members pass. "ranked" is not listed because _validate_payload tests its presence and
    // type itself, with its own reason.
    for (const char* key : {"rewarded_ad", "premium_faction_candidate", "kill_switches", "matchmaking", "casual"}) {
        const Json* value = Dict::find(manifest, key);
        if (value != nullptr && !value->is_object()) return false;
    }
    if (const Json* rows = Dict::find(manifest, "division_thresholds")) {
        if (!rows->is_array()) return false;
        for (const Json& row : *rows) {
            if (!row.is_object()) return false;
        }
    }
    return true;
}

}  // namespace

std::string SeasonManifest::local_qa_key() {
    return LocalSigningKey::setting(LOCAL_QA_KEY_SETTING, LOCAL_QA_KEY_LENGTH, SHIPPED_LOCAL_QA_KEY);
}

Json SeasonManifest::local_qa_manifest(std::int64_t revision, std::int64_t unix_time) {
    const std::int64_t now = now_or(unix_time);
    Json divisions = Json::array();
    for (const Division& d : DIVISION_THRESHOLDS) divisions.push_back({{"id", d.id}, {"min_lp", d.min_lp}});
    // With now = 1000000 the window runs from 999940 (60 seconds earlier) to 1604800 (seven days
    // later), so a manifest is valid at the moment it is made.
    Json manifest = {
        {"schema", SCHEMA_VERSION},
        {"manifest_id", "season_zero_qa_" + std::to_string(revision)},
        {"revision", revision},
        {"season_id", PlayerProgression::SEASON_ID},
        {"season_started_at_unix", now},
        {"issued_at_unix", now},
        {"not_before_unix", now - LOCAL_NOT_BEFORE_LEAD_SECONDS},
        {"expires_at_unix", now + LOCAL_VALIDITY_SECONDS},
        {"allowed_client_revisions", Json::array({RankedDuelServiceMock::CLIENT_REVISION})},
        {"ranked",
         {{"mode_id", RankedDuelServiceMock::MODE_ID},
          {"ruleset_id", ContentCatalog::RULESET_FAST_MOBILE},
          {"service_revision", RankedDuelServiceMock::SERVICE_REVISION},
          {"map_pool", Json::array({"kvx_arena_12:duel_nw_se", "kvx_arena_12:duel_ne_sw"})},
          {"control_policy", CONTROL_POLICY},
          {"reconnect_grace_ticks", RankedDuelServiceMock::RECONNECT_GRACE_TICKS},
          {"hard_resolution_tick", RankedDuelServiceMock::HARD_RESOLUTION_TICK},
          {"hard_resolution_policy", HardResolution::current_policy_contract()}}},
        {"division_thresholds", divisions},
        {"rewarded_ad",
         {{"enabled", false}, {"max_completed_per_server_day", 2}, {"placements", Json::array({"daily_supply_extra"})}}},
        {"premium_faction_candidate", PremiumFactionGate::candidate_snapshot()},
        {"kill_switches",
         {{"public_ranked_transport", true},
          {"commander_trial_submission", false},
          {"rewarded_ads", true},
          {"premium_faction_ranked", true}}},
        {"signature_kind", SIGNATURE_KIND},
    };
    // The seal goes in last because it covers every other member, "signature_kind" included; a
    // value changed after this point would no longer match.
    manifest["server_signature"] = _signature(manifest);
    return manifest;
}

Json SeasonManifest::_canonical_value(const Json& value) { return JsonText::whole_reals_as_integers(value); }

// Works on a copy and brings loosely typed input to one form, so that equivalent documents sign
// alike. "rewarded_ad", "ranked", "division_thresholds" and "allowed_client_revisions" are created
// when absent, so a missing "ranked" and an empty one give the same text. A manifest that is no
// object is treated as {}.
Json SeasonManifest::_normalized(const Json& manifest) {
    Json doc = manifest.is_object() ? manifest : Json::object();
    // Only keys that are present are converted. An absent one is not filled in with 0, so leaving
    // it out and writing 0 sign differently.
    for (const char* key : {"schema", "revision", "season_started_at_unix", "issued_at_unix", "not_before_unix",
                            "expires_at_unix", "rewarded_ad_daily_cap"}) {
        if (doc.contains(key)) doc[key] = whole(doc[key]);
    }
    // An absent or empty "matchmaking" stays as it is. Any other value is expanded to the full set
    // of limits, with 0 for those not given.
    if (doc.contains("matchmaking") && !(doc["matchmaking"].is_object() && doc["matchmaking"].empty())) {
        Json& mm = as_object(doc, "matchmaking");
        mm["max_reported_latency_ms"] = whole(mm.value("max_reported_latency_ms", Json(0)));
        Json& spread = as_object(mm, "latency_spread");
        for (const char* key : {"initial_ms", "per_wait_second_ms", "maximum_ms"}) spread[key] = whole(spread.value(key, Json(0)));
        Json& window = as_object(mm, "mmr_window");
        for (const char* key : {"initial", "per_wait_second", "maximum"}) window[key] = real(window.value(key, Json(0)));
    }
    Json& ad = as_object(doc, "rewarded_ad");
    ad["max_completed_per_server_day"] = whole(ad.value("max_completed_per_server_day", Json(0)));
    // Only a boolean true enables the ad; a number 1 or the text "true" becomes false.
    ad["enabled"] = ad.contains("enabled") && ad["enabled"].is_boolean() ? ad["enabled"].get<bool>() : false;
    ad["placements"] = text_list(Dict::find(ad, "placements"));
    Json& ranked = as_object(doc, "ranked");
    for (const char* key : {"reconnect_grace_ticks", "hard_resolution_tick"}) ranked[key] = whole(ranked.value(key, Json(0)));
    ranked["map_pool"] = text_list(Dict::find(ranked, "map_pool"));
    // Unlike "ranked", this section is neither created nor filled in; only the two delays it
    // already holds are cut to whole numbers.
    if (doc.contains("casual") && doc["casual"].is_object()) {
        for (const char* key : {"bot_offer_after_seconds", "bot_fill_after_seconds"}) {
            if (doc["casual"].contains(key)) doc["casual"][key] = whole(doc["casual"][key]);
        }
    }
    // Each row is copied whole, so additional members stay in the signed text. A row that is no
    // object becomes {"id": "", "min_lp": 0} and keeps its place in the table.
    Json rows = Json::array();
    for (const Json& row : Dict::get_array(doc, "division_thresholds")) {
        Json copy = row.is_object() ? row : Json::object();
        const Json* id = Dict::find(copy, "id");
        copy["id"] = id == nullptr ? Json("") : (id->is_string() ? *id : Json(JsonText::plain(*id)));
        copy["min_lp"] = whole(copy.value("min_lp", Json(0)));
        rows.push_back(copy);
    }
    doc["division_thresholds"] = rows;
    doc["allowed_client_revisions"] = text_list(Dict::find(doc, "allowed_client_revisions"));
    for (const char* key : {"forced_ads", "paid_combat_power"}) {
        if (doc.contains(key)) {
            const Json& v = doc[key];
            // Brings loose flags to booleans: 0 gives false, 0.5 gives true, and null or an empty
            // list gives false.
            doc[key] = v.is_boolean() ? v.get<bool>() : (v.is_number() ? real(v) != 0.0 : (!v.is_null() && !v.empty()));
        }
    }
    // Must stay last: the real() conversions above introduce doubles, and this pass settles how
    // whole ones are represented in the signed text.
    return _canonical_value(doc);
}

std::string SeasonManifest::signing_text(const Json& manifest) {
    Json doc = _normalized(manifest);
    doc.erase("server_signature");
    return AuthorityJsonText::write(doc).value_or(std::string());
}

// The key and the manifest are hashed as one document, so another key gives another digest. Any
// seal already present is dropped first; that is why verify can pass a manifest as received and
// get the digest computed when it was made.
std::string SeasonManifest::_signature(const Json& manifest) {
    Json doc = _normalized(manifest);
    doc.erase("server_signature");
    const Json sealed = {{"local_qa_key", local_qa_key()}, {"manifest", doc}};
    return Digest::sha256_hex(AuthorityJsonText::write(sealed).value_or(std::string()));
}

// The default is "killed": a missing table, a missing entry or a value of another type, such as 0,
// returns true.
bool SeasonManifest::kill_switch_enabled(const Json& manifest, std::string_view feature_id) {
    const Json* switches = Dict::find(manifest, "kill_switches");
    if (switches == nullptr || !switches->is_object()) return true;
    const Json* value = Dict::find(*switches, feature_id);
    // Only an explicit false turns a feature on.
    return !(value != nullptr && value->is_boolean() && !value->get<bool>());
}

// Reads the manifest as received, not its normalised copy, and the order of the checks decides
// which reason is reported when several apply.
Json SeasonManifest::_validate_payload(const Json& manifest, std::int64_t now) {
    // verify has tested this already, but for verify_authority it is the only schema check.
    if (!manifest.is_object() || Dict::get_int(manifest, "schema", 0) != SCHEMA_VERSION) {
        return invalid("manifest_schema_unsupported");
    }
    // Has to look at the raw manifest, because _normalized replaces a foreign "rewarded_ad" with
    // an object and would hide the mismatch.
    if (!structure_sound(manifest)) return invalid("manifest_structure_invalid");
    if (!PlayerProgression::valid_season_id(Dict::get_string(manifest, "season_id"))) {
        return invalid("manifest_season_unknown");
    }
    const std::int64_t started = Dict::get_int(manifest, "season_started_at_unix", 0);
    // At now = 1000000 a start of 1000300 still passes and 1000301 is refused. A missing start
    // reads as 0 and is refused too.
    if (started <= 0 || started > now + SEASON_START_TOLERANCE_SECONDS) return invalid("manifest_season_start_invalid");
    if (now < Dict::get_int(manifest, "not_before_unix", 0)) return invalid("manifest_not_active_yet");
    // The window is half-open: the manifest is active at exactly "not_before_unix" and already
    // expired at exactly "expires_at_unix". A missing expiry reads as 0 and so counts as expired.
    if (now >= Dict::get_int(manifest, "expires_at_unix", 0)) return invalid("manifest_expired");
    bool revision_allowed = false;
    const Json* revisions = Dict::find(manifest, "allowed_client_revisions");
    if (revisions != nullptr && revisions->is_array()) {
        // One match is enough; an absent or empty list admits no client.
        for (const Json& r : *revisions) revision_allowed = revision_allowed || r == RankedDuelServiceMock::CLIENT_REVISION;
    }
    if (!revision_allowed) return invalid("client_revision_not_allowed");
    const Json* ranked = Dict::find(manifest, "ranked");
    if (ranked == nullptr || !ranked->is_object() ||
        Dict::get_string(*ranked, "mode_id") != RankedDuelServiceMock::MODE_ID ||
        Dict::get_string(*ranked, "control_policy") != CONTROL_POLICY) {
        return invalid("ranked_manifest_invalid");
    }
    const Json& ad = Dict::get_object(manifest, "rewarded_ad");
    // The default of -1 lets a manifest without a cap pass; 2 is accepted and 3 is refused.
    if (Dict::get_int(ad, "max_completed_per_server_day", -1) > 2) {
        return invalid("rewarded_ad_cap_exceeds_client_safety_limit");
    }
    const Json& candidate = Dict::get_object(manifest, "premium_faction_candidate");
    const Json* candidate_id = Dict::find(candidate, "candidate_id");
    if (candidate_id == nullptr || *candidate_id != PremiumFactionGate::CANDIDATE_ID) {
        return invalid("premium_faction_candidate_invalid");
    }
    const Json* ranked_enabled = Dict::find(candidate, "ranked_enabled");
    // Enabling the candidate in ranked needs two agreeing statements: "ranked_enabled" true and an
    // explicit false for the "premium_faction_ranked" switch. Since a missing switch counts as on,
    // leaving it out also conflicts.
    if (ranked_enabled != nullptr && ranked_enabled->is_boolean() && ranked_enabled->get<bool>() &&
        kill_switch_enabled(manifest, "premium_faction_ranked")) {
        return invalid("premium_faction_ranked_conflicts_with_kill_switch");
    }
    return valid(manifest);
}

// The seal is compared before season, dates or content are judged, so an altered manifest that has
// also expired reports the signature, not the expiry.
Json SeasonManifest::verify(const Json& manifest, std::int64_t unix_time) {
    if (!manifest.is_object() || Dict::get_int(manifest, "schema", 0) != SCHEMA_VERSION) {
        return invalid("manifest_schema_unsupported");
    }
    if (Dict::get_string(manifest, "signature_kind") != SIGNATURE_KIND) {
        return invalid("manifest_signature_kind_unsupported");
    }
    const Json* signature = Dict::find(manifest, "server_signature");
    // The type test must come first, as get<std::string>() throws on a value that is no string.
    if (signature == nullptr || !signature->is_string() ||
        !Digest::constant_time_equal(signature->get<std::string>(), _signature(manifest))) {
        return invalid("manifest_signature_invalid");
    }
    return _validate_payload(manifest, now_or(unix_time));
}

Json SeasonManifest::verify_authority(const Json& manifest, const ServerTrustStore* authority_verifier,
                                      std::int64_t unix_time) {
    if (Dict::get_string(manifest, "signature_kind") != AUTHORITY_SIGNATURE_KIND) {
        return invalid("manifest_signature_kind_unsupported");
    }
    // Without a trust store the manifest is refused; there is no fallback to the local seal.
    if (authority_verifier == nullptr) return invalid("manifest_authority_trust_missing");
    // The signature cannot cover itself, so it is taken out of the payload and passed beside it.
    Json payload = _normalized(manifest);
    payload.erase("server_signature");
    if (!authority_verifier->verify(payload, Dict::get_string(manifest, "server_signature"))) {
        return invalid("manifest_signature_invalid");
    }
    return _validate_payload(manifest, now_or(unix_time));
}

}  // namespace qv
