#pragma once
// Decides once, at start-up, whether the client talks to an online authority
// and with which configuration: "offline" (the default), "staging" or
// "production". Stateless; every answer is an environment resolution
// dictionary ("valid", "environment", "network_enabled", the nine values or
// "error").
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "net/online/runtime_platform.hpp"

namespace qv {

class RuntimeEnvironment {
public:
    static constexpr std::string_view OFFLINE = "offline";
    static constexpr std::string_view STAGING = "staging";
    static constexpr std::string_view PRODUCTION = "production";
    static constexpr std::array<std::string_view, 3> ALLOWED = {OFFLINE, STAGING, PRODUCTION};
    static constexpr std::string_view ENVIRONMENT_FEATURE_PREFIX = "quorv_environment_";
    static constexpr std::string_view EDITOR_ENVIRONMENT_VARIABLE = "QUORV_VELKANE_EDITOR_ENVIRONMENT";
    static constexpr std::string_view ENVIRONMENT_SETTING = "quorv_velkane/environment";
    static constexpr std::string_view ENVIRONMENT_SETTINGS_PREFIX = "quorv_velkane/environments/";
    // The packaged file holding the built-in defaults (staging only).
    static constexpr std::string_view DEFAULTS_FILE = "data/online/environment_defaults.json";
    static constexpr std::array<std::string_view, 9> KEYS = {
        "base_url",       "public_key_path", "public_key_sha256", "allowed_host_revisions", "game_tls_ca_path",
        "game_tls_common_name", "oidc_issuer", "oidc_client_id", "oidc_audience"};

    // The whole decision for the running program.
    static Json resolve();
    static Json resolve(const RuntimePlatform& platform);

    static Json select_environment(const std::vector<std::string>& feature_tags,
                                   const std::string& configured = std::string(OFFLINE));
    static std::string editor_environment_override(const std::string& configured, bool from_editor,
                                                   const std::string& variable_value);
    // The built-in defaults of the packaged file; {} for any but "staging".
    static Json defaults_for(const std::string& environment);
    // Validates one configuration; key and certificate files are looked up
    // inside `packaged_data_root` (by default the packaged "data" folder).
    static Json resolve_values(const Json& values);
    static Json resolve_values(const Json& values, const std::string& packaged_data_root);

    // Full path of a file of the packaged data, or nullopt when it is not an
    // existing regular file inside the folder once ".." and links are resolved.
    static std::optional<std::string> packaged_file(const std::string& packaged_data_root,
                                                    const std::string& relative);

    static bool https_url_acceptable(const std::string& url, const std::string& environment);
    static bool safe_identifier(const std::string& text, std::size_t max_chars);
    static bool dns_name_valid(const std::string& name);
};

}  // namespace qv
