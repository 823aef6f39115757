/*
 * Checks how season manifests are sealed and verified, both with the local digest and with an
 * authority signature. Most tests start from a manifest that verifies, change one thing, and
 * compare the reason given. A plain edit must break the seal, so tests aimed at the rules behind
 * the seal have to sign again after editing. The two kinds have separate entry points, verify and
 * verify_authority, and each refuses the other's manifests. Numbers get special care, since a JSON
 * round trip may turn whole numbers into reals without changing what was signed.
 */
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "tests/meta/competitive/authority_test_key.hpp"

namespace qv {
namespace {

constexpr std::int64_t T = 1'800'000'000;
constexpr std::int64_t WEEK = 7 * 86400;

// A valid answer may carry no reason, which reads as an empty string here, so the tables can use
// "" to mean valid.
std::string reason_of(const Json& answer) { return answer.value("reason", std::string()); }

TEST(SeasonManifest, LocalManifestWindowAndSeasonStart) {
    const Json manifest = SeasonManifest::local_qa_manifest(4, T);
    EXPECT_EQ(manifest["manifest_id"], "season_zero_qa_4");
    EXPECT_EQ(manifest["signature_kind"], "local_mock_sha256");
    EXPECT_EQ(manifest["server_signature"].get<std::string>().size(), 64u);
    struct Case {
        std::int64_t at;
        const char* reason;  // empty: valid
    };
    // The rows sit on both sides of each limit. The window opens 60 seconds early, so T - 60
    // passes and T - 61 does not, and it closes at exactly one week, so the last good second is T
    // + WEEK - 1.
    const Case cases[] = {
        {T, ""},
        {T + WEEK - 1, ""},
        {T - 60, ""},
        {T + WEEK, "manifest_expired"},
        {T - 61, "manifest_not_active_yet"},
        {T - 301, "manifest_season_start_invalid"},  // the season start is checked first
    };
    for (const Case& c : cases) {
        const Json answer = SeasonManifest::verify(manifest, c.at);
        EXPECT_EQ(answer["valid"].get<bool>(), std::string(c.reason).empty()) << c.at;
        EXPECT_EQ(reason_of(answer), c.reason) << c.at;
        if (answer["valid"].get<bool>()) {
            EXPECT_EQ(answer["manifest_id"], "season_zero_qa_4");
        }
    }
}

TEST(SeasonManifest, SealSurvivesJsonRoundTripButNotAChangedField) {
    const Json manifest = SeasonManifest::local_qa_manifest(1, T);
    // Stored and read back: whole numbers may come back as reals.
    Json reals = JsonText::parse(JsonText::canonical(manifest)).value();
    // The seal must treat 1.0 and 1 alike, or a manifest would stop verifying merely by being
    // saved and read again.
    reals["revision"] = 1.0;
    reals["expires_at_unix"] = static_cast<double>(T + WEEK);
    reals["ranked"]["reconnect_grace_ticks"] = 200.0;
    EXPECT_TRUE(SeasonManifest::verify(reals, T)["valid"].get<bool>());

    // JSON pointers reach nested maps and list elements, to show that the seal covers them and not
    // just the top-level fields.
    const std::vector<std::pair<std::string, Json>> edits = {
        {"/revision", 2},
        {"/season_id", "season_other"},
        {"/kill_switches/public_ranked_transport", false},
        {"/ranked/map_pool/0", "kvx_arena_12:elsewhere"},
        {"/division_thresholds/7/min_lp", 3401},
        {"/rewarded_ad/max_completed_per_server_day", 1},
    };
    for (const auto& [pointer, value] : edits) {
        // Starts from the intact manifest in each round and keeps its old signature, so one edit
        // alone has to cause the refusal.
        Json changed = manifest;
        changed[Json::json_pointer(pointer)] = value;
        EXPECT_EQ(reason_of(SeasonManifest::verify(changed, T)), "manifest_signature_invalid") << pointer;
    }
}

TEST(SeasonManifest, AbsentRewardedAdBlockSealsLikeItsDefaults) {
    Json without = SeasonManifest::local_qa_manifest(1, T);
    without.erase("rewarded_ad");
    // The signature is computed over the manifest without its own signature field, so the field
    // goes before the two variants are compared.
    without.erase("server_signature");
    Json defaults = without;
    // Writing out these values must sign the same as leaving the block out. Changing a default
    // would therefore change the seal of manifests that omit it.
    defaults["rewarded_ad"] = {{"enabled", false}, {"max_completed_per_server_day", 0}, {"placements", Json::array()}};
    EXPECT_EQ(SeasonManifest::_signature(without), SeasonManifest::_signature(defaults));
    EXPECT_EQ(SeasonManifest::signing_text(without), SeasonManifest::signing_text(defaults));
}

// Re-seals a local manifest after an edit, so the payload rules are reached.
Json resealed(Json manifest) {
    // The parameter is a copy, so the caller's manifest keeps its old seal. The field is removed
    // before _signature runs, leaving it out of the digest's input.
    manifest.erase("server_signature");
    manifest["server_signature"] = SeasonManifest::_signature(manifest);
    return manifest;
}

TEST(SeasonManifest, PayloadRules) {
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        const char* reason;
    };
    // Each edit breaks or bends one rule, and an empty reason marks an edit that must still pass.
    // The ad cap shows the limit: 2 is accepted, 3 is refused, and a missing block is fine.
    const std::vector<Case> cases = {
        {"schema 2", [](Json& m) { m["schema"] = 2; }, "manifest_schema_unsupported"},
        {"season id", [](Json& m) { m["season_id"] = "Season_Zero"; }, "manifest_season_unknown"},
        {"season start 0", [](Json& m) { m["season_started_at_unix"] = 0; }, "manifest_season_start_invalid"},
        {"client revision", [](Json& m) { m["allowed_client_revisions"] = {"2025.01.01"}; },
         "client_revision_not_allowed"},
        {"mode", [](Json& m) { m["ranked"]["mode_id"] = "casual_ffa_v1"; }, "ranked_manifest_invalid"},
        {"control", [](Json& m) { m["ranked"]["control_policy"] = "full_auto"; }, "ranked_manifest_invalid"},
        {"ranked not a map", [](Json& m) { m["ranked"] = "ranked_duel_v1"; }, "ranked_manifest_invalid"},
        {"ad cap 2", [](Json& m) { m["rewarded_ad"]["max_completed_per_server_day"] = 2; }, ""},
        {"ad cap none", [](Json& m) { m.erase("rewarded_ad"); }, ""},
        {"ad cap 3", [](Json& m) { m["rewarded_ad"]["max_completed_per_server_day"] = 3; },
         "rewarded_ad_cap_exceeds_client_safety_limit"},
        {"candidate", [](Json& m) { m["premium_faction_candidate"]["candidate_id"] = "elf"; },
         "premium_faction_candidate_invalid"},
        {"ranked candidate, switch on", [](Json& m) { m["premium_faction_candidate"]["ranked_enabled"] = true; },
         "premium_faction_ranked_conflicts_with_kill_switch"},
        {"ranked candidate, switch absent",
         [](Json& m) {
             // A ranked candidate is allowed only when its kill switch is explicitly false.
             // Erasing the switch gives the same conflict as leaving it on.
             m["premium_faction_candidate"]["ranked_enabled"] = true;
             m["kill_switches"].erase("premium_faction_ranked");
         },
         "premium_faction_ranked_conflicts_with_kill_switch"},
        {"ranked candidate, switch off",
         [](Json& m) {
             m["premium_faction_candidate"]["ranked_enabled"] = true;
             m["kill_switches"]["premium_faction_ranked"] = false;
         },
         ""},
        {"kill switches not a map", [](Json& m) { m["kill_switches"] = Json::array(); }, "manifest_structure_invalid"},
        {"division row not a map", [](Json& m) { m["division_thresholds"][0] = 7; }, "manifest_structure_invalid"},
        {"casual not a map", [](Json& m) { m["casual"] = 3; }, "manifest_structure_invalid"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that edits do not pile up.
        Json manifest = SeasonManifest::local_qa_manifest(1, T);
        c.edit(manifest);
        const Json answer = SeasonManifest::verify(resealed(manifest), T);
        EXPECT_EQ(reason_of(answer), c.reason) << c.name;
        EXPECT_EQ(answer["valid"].get<bool>(), std::string(c.reason).empty()) << c.name;
    }
}

TEST(SeasonManifest, KillSwitchesDefaultToOff) {
    // True means the feature is blocked. With no manifest data at all the answer is still true, so
    // a feature opens only where a manifest says false.
    EXPECT_TRUE(SeasonManifest::kill_switch_enabled(Json::object(), "rewarded_ads"));
    const Json manifest = SeasonManifest::local_qa_manifest(1, T);
    EXPECT_TRUE(SeasonManifest::kill_switch_enabled(manifest, "public_ranked_transport"));
    EXPECT_FALSE(SeasonManifest::kill_switch_enabled(manifest, "commander_trial_submission"));
    // A name the manifest does not list is blocked too, so a misspelt feature name closes the
    // feature rather than opening it.
    EXPECT_TRUE(SeasonManifest::kill_switch_enabled(manifest, "unknown_feature"));
}

TEST(SeasonManifest, AuthorityManifestVerifiesOnlyThroughTheTrustStore) {
    const test::AuthorityTestKey authority;
    const ServerTrustStore* trust = &authority.trust_store;
    const Json signed_manifest = authority.authority_manifest(SeasonManifest::local_qa_manifest(3, T));
    EXPECT_EQ(SeasonManifest::verify_authority(signed_manifest, trust, T),
              (Json{{"valid", true}, {"manifest_id", "authority_3"}}));
    // After a JSON round trip with reals the signature still holds.
    Json reals = JsonText::parse(JsonText::canonical(signed_manifest)).value();
    // Only the number's type changes, from integer to real; the value is the same and so must be
    // the signed text.
    reals["issued_at_unix"] = static_cast<double>(T);
    EXPECT_TRUE(SeasonManifest::verify_authority(reals, trust, T)["valid"].get<bool>());

    Json changed = signed_manifest;
    changed["kill_switches"]["public_ranked_transport"] = false;
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(changed, trust, T)), "manifest_signature_invalid");

    // A second key object does not accept the first one's signature, so instances are not
    // interchangeable: sign and verify with the same one.
    const test::AuthorityTestKey other;
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(signed_manifest, &other.trust_store, T)),
              "manifest_signature_invalid");
    // A trust store with nothing loaded fails as a bad signature, while a null pointer gets its
    // own reason. Callers can thus tell a missing store from one that does not vouch for the
    // manifest.
    const ServerTrustStore unloaded;
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(signed_manifest, &unloaded, T)),
              "manifest_signature_invalid");
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(signed_manifest, nullptr, T)),
              "manifest_authority_trust_missing");

    // The schema is changed before signing, so the signature holds and the schema rule is what
    // refuses it.
    Json schema2 = SeasonManifest::local_qa_manifest(3, T);
    schema2["schema"] = 2;
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(authority.authority_manifest(schema2), trust, T)),
              "manifest_schema_unsupported");

    // Reals with a fraction are signed in the trust store's fixed-places form.
    Json tuned = SeasonManifest::local_qa_manifest(4, T);
    tuned["matchmaking"] = {{"mmr_window", {{"initial", 0.1}, {"per_wait_second", 2.5}, {"maximum", 400}}}};
    tuned = authority.authority_manifest(tuned);
    // The double nearest to 0.1 is about 0.10000000000000000555, which rounds to
    // 0.100000000000000006 at 18 decimal places. The signed text shows that form and not the short
    // 0.1.
    EXPECT_NE(SeasonManifest::signing_text(tuned).find("\"initial\":0.100000000000000006"), std::string::npos);
    EXPECT_TRUE(SeasonManifest::verify_authority(tuned, trust, T)["valid"].get<bool>());

    // Kinds swapped either way.
    EXPECT_EQ(reason_of(SeasonManifest::verify_authority(SeasonManifest::local_qa_manifest(1, T), trust, T)),
              "manifest_signature_kind_unsupported");
    // Both directions stop at the signature kind, so neither verifier reports the other's manifest
    // as badly signed.
    EXPECT_EQ(reason_of(SeasonManifest::verify(signed_manifest, T)), "manifest_signature_kind_unsupported");
}

TEST(SeasonManifest, SealDependsOnTheLocalKey) {
    // The seal is the digest of {"local_qa_key", "manifest"}: a manifest sealed
    // under any other key fails.
    Json manifest = SeasonManifest::local_qa_manifest(1, T);
    manifest.erase("server_signature");
    // Parses the signing text back into JSON, so the foreign digest below covers the same payload
    // and differs only in the key.
    const Json payload = JsonText::parse(SeasonManifest::signing_text(manifest)).value();
    const std::string foreign =
        Digest::sha256_hex(JsonText::canonical(Json{{"local_qa_key", "SOMEONE_ELSES_KEY"}, {"manifest", payload}}));
    // The foreign seal is a well-formed SHA-256 hex string, so only comparing it with the expected
    // digest can reject it.
    manifest["server_signature"] = foreign;
    EXPECT_EQ(reason_of(SeasonManifest::verify(manifest, T)), "manifest_signature_invalid");
    EXPECT_EQ(SeasonManifest::local_qa_key().size(), SeasonManifest::LOCAL_QA_KEY_LENGTH);
}

}  // namespace
}  // namespace qv
