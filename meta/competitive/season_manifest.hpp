#pragma once
// The live-operations document of one season: its window, admitted client
// revisions, ranked set-up, division table, rewarded-ad ceiling, premium
// candidate state and kill switches. Two signature kinds: the authority's RSA
// signature (checked only through the pinned-key trust store) and a local SHA-256
// seal for QA manifests made on the device. Both sign the canonical text of
// the normalised manifest without "server_signature". Static and stateless.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "net/online/server_trust_store.hpp"

namespace qv {

class SeasonManifest {
public:
    static constexpr std::int64_t SCHEMA_VERSION = 1;
    static constexpr std::string_view SIGNATURE_KIND = "local_mock_sha256";
    static constexpr std::string_view AUTHORITY_SIGNATURE_KIND = "rsa_pkcs1_sha256";
    static constexpr std::string_view CONTROL_POLICY = "manual_and_semi_auto_only";
    static constexpr std::int64_t LOCAL_VALIDITY_SECONDS = 7 * 86400;
    static constexpr std::int64_t LOCAL_NOT_BEFORE_LEAD_SECONDS = 60;
    static constexpr std::int64_t SEASON_START_TOLERANCE_SECONDS = 300;
    // Environment setting that replaces the shipped local QA key (42 upper-case
    // letters and underscores).
    static constexpr const char* LOCAL_QA_KEY_SETTING = "QUORV_VELKANE_MANIFEST_QA_KEY";
    static constexpr std::size_t LOCAL_QA_KEY_LENGTH = 42;

    struct Division {
        std::string_view id;
        std::int64_t min_lp;
    };
    // The ranked division table the local manifest carries.
    static constexpr std::array<Division, 8> DIVISION_THRESHOLDS = {{
        {"recruit", 0}, {"iron", 300}, {"bronze", 700}, {"silver", 1100},
        {"gold", 1600}, {"diamond", 2150}, {"champion", 2750}, {"legend", 3400},
    }};

    // A sealed manifest of the local kind; a negative time means now.
    static Json local_qa_manifest(std::int64_t revision = 1, std::int64_t unix_time = -1);
    // {"valid": true, "manifest_id"} or {"valid": false, "reason"}.
    static Json verify(const Json& manifest, std::int64_t unix_time = -1);
    static Json verify_authority(const Json& manifest, const ServerTrustStore* authority_verifier,
                                 std::int64_t unix_time = -1);
    // True unless the manifest's "kill_switches" holds false for the feature.
    static bool kill_switch_enabled(const Json& manifest, std::string_view feature_id);
    // The text both kinds sign: the trust store's canonical text of the
    // normalised manifest without "server_signature".
    static std::string signing_text(const Json& manifest);
    // The local QA key in force (the setting, else the shipped value).
    static std::string local_qa_key();

    static Json _validate_payload(const Json& manifest, std::int64_t now);
    static std::string _signature(const Json& manifest);
    static Json _normalized(const Json& manifest);
    static Json _canonical_value(const Json& value);
};

}  // namespace qv
