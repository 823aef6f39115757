#include "net/online/runtime_environment.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A packaged data folder with the two files the staging configuration names.
class PackagedData {
public:
    PackagedData() {
        root = (fs::temp_directory_path() / ("qv_env_data_" + std::to_string(::getpid()))).string();
        fs::create_directories(root + "/certs/staging");
        std::ofstream(root + "/certs/staging/authority-public.pem") << "-----BEGIN PUBLIC KEY-----\n";
        std::ofstream(root + "/certs/staging/game-root-ca.pem") << "-----BEGIN CERTIFICATE-----\n";
        std::ofstream(root + "/../qv_env_outside_" + std::to_string(::getpid()) + ".pem") << "x";
    }
    ~PackagedData() {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove(root + "/../qv_env_outside_" + std::to_string(::getpid()) + ".pem", ec);
    }
    std::string root;
};

Json valid_values(const std::string& environment) {
    return {{"environment", environment},
            {"base_url", "https://api.example.test"},
            {"public_key_path", "certs/staging/authority-public.pem"},
            {"public_key_sha256", std::string(64, 'a')},
            {"allowed_host_revisions", {"quorv-velkane-headless-v2"}},
            {"game_tls_ca_path", "certs/staging/game-root-ca.pem"},
            {"game_tls_common_name", "game.example.test"},
            {"oidc_issuer", "https://id.example.test/realms/x"},
            {"oidc_client_id", "client"},
            {"oidc_audience", "audience"}};
}

RuntimePlatform platform_with(const PackagedData& data, const Json& settings, std::vector<std::string> tags = {},
                              bool editor = false, std::optional<std::string> variable = std::nullopt) {
    RuntimePlatform platform;
    platform.feature_tags = std::move(tags);
    platform.editor = editor;
    platform.environment_variable = [variable](const std::string& name) -> std::optional<std::string> {
        if (name == RuntimeEnvironment::EDITOR_ENVIRONMENT_VARIABLE) return variable;
        return std::nullopt;
    };
    platform.settings = RuntimeProjectSettings::from_dict(settings);
    platform.packaged_data_root = data.root;
    return platform;
}

Json production_settings() {
    Json settings = {{"quorv_velkane/environment", "production"}};
    const Json values = valid_values("production");
    for (const auto& [key, value] : values.items()) {
        if (key != "environment") settings["quorv_velkane/environments/production/" + key] = value;
    }
    return settings;
}

TEST(RuntimeEnvironment, ResolvesFromTagsSettingsAndEditor) {
    PackagedData data;
    const Json none = RuntimeEnvironment::resolve(platform_with(data, Json::object()));
    EXPECT_TRUE(none["valid"]);
    EXPECT_EQ(none["environment"], "offline");
    EXPECT_FALSE(none["network_enabled"]);
    EXPECT_EQ(none["base_url"], "");
    EXPECT_EQ(none["allowed_host_revisions"], Json::array());

    const Json production = RuntimeEnvironment::resolve(platform_with(data, production_settings()));
    EXPECT_TRUE(production["valid"]) << production;
    EXPECT_TRUE(production["network_enabled"]);
    EXPECT_EQ(production["base_url"], "https://api.example.test");

    // A staging build ignores the settings and uses the packaged staging defaults.
    const Json staging =
        RuntimeEnvironment::resolve(platform_with(data, production_settings(), {"linux", "quorv_environment_staging"}));
    EXPECT_TRUE(staging["valid"]) << staging;
    EXPECT_EQ(staging["environment"], "staging");
    EXPECT_EQ(staging["oidc_client_id"], "quorv-velkane-desktop-staging");
    EXPECT_EQ(staging["allowed_host_revisions"], Json::array({"quorv-velkane-headless-v2"}));

    const Json both = RuntimeEnvironment::resolve(
        platform_with(data, Json::object(), {"quorv_environment_staging", "quorv_environment_production"}));
    EXPECT_EQ(both["error"], "environment_feature_conflict");
    EXPECT_EQ(both["environment"], "conflicting");
    EXPECT_FALSE(both["network_enabled"]);
    EXPECT_EQ(both.size(), 4u);

    const Json locked = RuntimeEnvironment::resolve(
        platform_with(data, production_settings(), {"quorv_environment_production"}));
    EXPECT_EQ(locked["error"], "environment_https_url_invalid");
    EXPECT_EQ(locked["environment"], "production");

    const Json spaced = RuntimeEnvironment::resolve(
        platform_with(data, {{"quorv_velkane/environment", "  Offline "}}));
    EXPECT_TRUE(spaced["valid"]);
    const Json abbreviated = RuntimeEnvironment::resolve(platform_with(data, {{"quorv_velkane/environment", "prod"}}));
    EXPECT_EQ(abbreviated["error"], "environment_invalid");
    EXPECT_EQ(abbreviated["environment"], "prod");

    // A per-feature override of the setting applies on a build with that tag.
    const Json overridden = RuntimeEnvironment::resolve(platform_with(
        data, {{"quorv_velkane/environment", "production"}, {"quorv_velkane/environment.android", "offline"}},
        {"android"}));
    EXPECT_EQ(overridden["environment"], "offline");
}

TEST(RuntimeEnvironment, EditorVariableOnlyTurnsOnStagingInTheEditor) {
    PackagedData data;
    struct Case {
        bool editor;
        std::optional<std::string> variable;
        std::string environment;
    };
    const Case cases[] = {{true, "STAGING", "staging"},
                          {true, " staging ", "staging"},
                          {true, "production", "offline"},
                          {false, "staging", "offline"},
                          {true, std::nullopt, "offline"}};
    for (const auto& c : cases) {
        const Json r = RuntimeEnvironment::resolve(platform_with(data, Json::object(), {}, c.editor, c.variable));
        EXPECT_EQ(r["environment"], c.environment) << c.variable.value_or("<unset>");
    }
    EXPECT_EQ(RuntimeEnvironment::select_environment({"quorv_environment_moon"})["error"],
              "environment_feature_unknown");
    EXPECT_EQ(RuntimeEnvironment::select_environment({"quorv_environment_moon"})["environment"], "moon");
}

TEST(RuntimeEnvironment, ValidatesEachValue) {
    PackagedData data;
    const std::string outside = "../qv_env_outside_" + std::to_string(::getpid()) + ".pem";
    struct Case {
        std::string environment;
        std::string key;
        Json value;
        std::string error;  // empty: valid
    };
    const Case cases[] = {
        {"production", "base_url", "https://localhost", "environment_https_url_invalid"},
        {"production", "base_url", "https://127.0.0.1:8443/api", "environment_https_url_invalid"},
        {"production", "base_url", "https://[::1]:8443", "environment_https_url_invalid"},
        {"staging", "base_url", "https://127.0.0.1:8443", ""},
        {"staging", "base_url", "https://localhost", ""},
        {"staging", "base_url", "https://a.test/?q=1", "environment_https_url_invalid"},
        {"staging", "base_url", "https://a.test/#x", "environment_https_url_invalid"},
        {"staging", "base_url", "https://user@a.test", "environment_https_url_invalid"},
        {"staging", "base_url", "HTTPS://a.test", "environment_https_url_invalid"},
        {"staging", "base_url", "https:///v1", "environment_https_url_invalid"},
        {"staging", "public_key_path", "certs/staging/none.pem", "environment_public_key_missing"},
        {"staging", "public_key_path", outside, "environment_public_key_missing"},
        {"staging", "public_key_path", "certs/../certs/staging/authority-public.pem", ""},
        {"staging", "public_key_path", "certs/staging", "environment_public_key_missing"},
        {"staging", "public_key_sha256", std::string(64, 'A'), ""},
        {"staging", "public_key_sha256", std::string(63, 'a'), "environment_public_key_pin_invalid"},
        {"staging", "public_key_sha256", std::string(65, 'a'), "environment_public_key_pin_invalid"},
        {"staging", "public_key_sha256", std::string(63, 'a') + "g", "environment_public_key_pin_invalid"},
        {"staging", "allowed_host_revisions", Json::array(), "environment_host_revision_allowlist_missing"},
        {"staging", "allowed_host_revisions", "a", "environment_host_revision_allowlist_missing"},
        {"staging", "allowed_host_revisions", {"a/b"}, "environment_host_revision_allowlist_invalid"},
        {"staging", "allowed_host_revisions", {std::string(129, 'a')}, "environment_host_revision_allowlist_invalid"},
        {"staging", "game_tls_common_name", "game_server.example.test", "environment_game_tls_trust_invalid"},
        {"staging", "game_tls_common_name", "localhost", "environment_game_tls_trust_invalid"},
        {"staging", "game_tls_common_name", "a..test", "environment_game_tls_trust_invalid"},
        {"staging", "game_tls_common_name", "-a.test", "environment_game_tls_trust_invalid"},
        {"staging", "game_tls_common_name", "", "environment_game_tls_trust_invalid"},  // CA path without a name
        {"staging", "game_tls_ca_path", outside, "environment_game_tls_trust_invalid"},
        {"staging", "oidc_issuer", "", "environment_oidc_configuration_missing"},
        {"staging", "oidc_audience", "  ", "environment_oidc_configuration_missing"},
        {"staging", "oidc_issuer", "http://id.test", "environment_oidc_configuration_invalid"},
        {"production", "oidc_issuer", "https://localhost/realms/x", "environment_oidc_configuration_invalid"},
        {"staging", "oidc_client_id", std::string(161, 'c'), "environment_oidc_configuration_invalid"},
        {"staging", "oidc_client_id", std::string(160, 'c'), ""},
        {"staging", "oidc_client_id", "a b", "environment_oidc_configuration_invalid"},
    };
    for (const auto& c : cases) {
        Json values = valid_values(c.environment);
        values[c.key] = c.value;
        const Json r = RuntimeEnvironment::resolve_values(values, data.root);
        if (c.error.empty()) {
            EXPECT_TRUE(r["valid"]) << c.key << "=" << c.value << " " << r;
        } else {
            EXPECT_EQ(r.value("error", ""), c.error) << c.key << "=" << c.value;
            EXPECT_EQ(r["environment"], c.environment);
        }
    }
}

TEST(RuntimeEnvironment, NormalisesTheValuesItKeeps) {
    PackagedData data;
    Json values = valid_values(" Staging ");
    values["base_url"] = " https://api.example.test/ ";
    values["public_key_sha256"] = std::string(64, 'F');
    values["allowed_host_revisions"] = {" a ", "a", ""};
    values["game_tls_common_name"] = "GAME.Example.Test";
    values["game_tls_ca_path"] = "";
    values["oidc_issuer"] = "https://id.example.test/realms/x/";
    const Json r = RuntimeEnvironment::resolve_values(values, data.root);
    ASSERT_TRUE(r["valid"]) << r;
    EXPECT_EQ(r["environment"], "staging");
    EXPECT_EQ(r["base_url"], "https://api.example.test");
    EXPECT_EQ(r["public_key_sha256"], std::string(64, 'f'));
    EXPECT_EQ(r["allowed_host_revisions"], Json::array({"a"}));
    EXPECT_EQ(r["game_tls_common_name"], "game.example.test");
    EXPECT_EQ(r["oidc_issuer"], "https://id.example.test/realms/x");

    // A link inside the folder that leads out of it is not packaged data.
    fs::create_symlink(fs::path(data.root) / ".." / ("qv_env_outside_" + std::to_string(::getpid()) + ".pem"),
                       data.root + "/certs/staging/linked.pem");
    EXPECT_FALSE(RuntimeEnvironment::packaged_file(data.root, "certs/staging/linked.pem"));
    EXPECT_TRUE(RuntimeEnvironment::packaged_file(data.root, "certs/staging/authority-public.pem"));

    Json offline = valid_values("offline");
    offline["base_url"] = "nonsense";
    EXPECT_TRUE(RuntimeEnvironment::resolve_values(offline, data.root)["valid"]);
    EXPECT_EQ(RuntimeEnvironment::defaults_for("production"), Json::object());
    EXPECT_EQ(RuntimeEnvironment::defaults_for(" STAGING ")["public_key_path"], "certs/staging/authority-public.pem");
}

}  // namespace
}  // namespace qv
