/*
 * Runs a real AppState against a local fake authority whose answers are written as JSON per route.
 * A test builds its routes with scenario(), starts the authority with them and passes it to
 * online_app(), which points the app's staging settings at that address. The app moves only when
 * frames are processed, so run() pumps them until a condition holds, and the request log then
 * shows what was sent. The manifest signature, the key file and the pinned hash come from the same
 * shared material and must stay in step.
 */
#pragma once
// The application object against the fake authority over TLS on loopback: a
// staging environment pinned to the test authority key, a scenario with the
// whole boot chain answered, and the frame loop those tests drive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/dict.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "net/online/runtime_project_settings.hpp"
#include "tests/net/online/authority_fixture.hpp"
#include "tests/support/rsa_signing.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv::test {

inline constexpr std::string_view SESSION_TOKEN = "session_token_5ecret_value_0123456789";
inline constexpr std::string_view FALLBACK_NOTE = "Authority unavailable; permanent offline progression is unaffected.";

// A route maps to a list of answers. Json::array is spelled out because plain braces around a
// single Json value may be read as a copy of it and not as a list.
inline Json one(const Json& answer) { return Json::array({answer}); }

class AppStateRemote : public AppStateTest {
protected:
    // Repeated as a member so that test bodies find it without naming the namespace.
    static constexpr std::string_view SESSION_TOKEN = test::SESSION_TOKEN;
    // The base goes first, since the packaged folder is created inside its user folder.
    void SetUp() override {
        AppStateTest::SetUp();
        material.trust_test_ca();
        packaged = dir / "packaged";
        std::filesystem::create_directories(packaged);
        // The file name must equal the public_key_path set in platform(), and the key must be the
        // one whose pin is given there.
        AtomicFile::write_text((packaged / "authority_public.pem").string(), material.signing.public_pem);
    }

    // Starts from the local manifest, dated by the test clock, and turns it into one signed with
    // the authority's key.
    Json signed_manifest(std::int64_t revision = 1) const {
        Json manifest = SeasonManifest::local_qa_manifest(revision, clock.unix_seconds());
        manifest["signature_kind"] = "rsa_pkcs1_sha256";
        manifest["manifest_id"] = "authority_" + std::to_string(revision);
        manifest.erase("server_signature");
        // Signing comes last, over a manifest without its old signature. A field changed after
        // this point, such as the kind or the id, would no longer match what was signed.
        manifest["server_signature"] = rsa_sha256_signature(material.signing.key.get(), SeasonManifest::signing_text(manifest));
        return manifest;
    }

    // Answers for the whole boot chain; `overrides` replaces single routes.
    Json scenario(const Json& overrides = Json::object()) const {
        Json routes = {
            {"GET /v1/health", one({{"data", {{"ranked_host_configured", false}, {"replay_authority_configured", true}}}})},
            {"GET /v1/seasons/current", one({{"data", signed_manifest()}})},
            {"POST /v1/session/guest", one({{"data", {{"session_token", SESSION_TOKEN}, {"account_id", "acct_guest_1"}}}})},
            {"GET /v1/challenges/commander-trials/current", one({{"data", {{"pack", Json::array()}}}})},
            {"GET /v1/profile/snapshot", one({{"data", {{"preferences", Json::object()}, {"account", {{"id", "acct_guest_1"}}}}}})},
            {"POST /v1/analytics/events:batch", one({{"data", {{"accepted_event_ids", Json::array()}}}})}};
        // An override replaces the whole answer list of its route and does not merge with it. A
        // route not listed above is simply added.
        for (auto& [route, answers] : overrides.items()) routes[route] = answers;
        // The default gives an empty object, so a test need not list each request the app happens
        // to make.
        return {{"routes", routes}, {"default", {{"data", Json::object()}}}};
    }

    // `overrides` replaces settings of the staging environment by their short name.
    RuntimePlatform platform(const std::string& base_url, const Json& overrides = Json::object()) const {
        RuntimePlatform p;
        const std::string prefix = "quorv_velkane/environments/staging/";
        Json settings = Json{{"quorv_velkane/environment", "staging"},
                             {prefix + "base_url", base_url},
                             {prefix + "public_key_path", "authority_public.pem"},
                             {prefix + "public_key_sha256", material.signing.pin},
                             {prefix + "allowed_host_revisions", {"quorv-velkane-headless-v2"}},
                             {prefix + "game_tls_ca_path", ""},
                             {prefix + "game_tls_common_name", ""},
                             {prefix + "oidc_issuer", base_url + "/realms/test"},
                             {prefix + "oidc_client_id", "quorv-desktop-test"},
                             {prefix + "oidc_audience", "quorv-authority-test"}};
        // The prefix is added here: "base_url" becomes
        // "quorv_velkane/environments/staging/base_url". For that reason an override cannot switch
        // the environment itself, whose key has no such prefix.
        for (const auto& [name, value] : overrides.items()) settings[prefix + name] = value;
        p.settings = RuntimeProjectSettings::from_dict(settings);
        p.packaged_data_root = packaged.string();
        return p;
    }

    std::unique_ptr<AppState> online_app(FakeAuthority& authority, const Json& overrides = Json::object()) {
        AppState::Options o = options();
        const std::string base_url = authority.base_url();
        // The address and overrides are copied, so the callback stays valid after this function
        // returns. It also holds the fixture pointer, so the fixture must outlive the app.
        o.runtime_platform = [this, base_url, overrides] { return platform(base_url, overrides); };
        auto app = std::make_unique<AppState>(o);
        app->start();
        return app;
    }

    // The limit is wall time, while each frame tells the app that 16 ms have passed and then
    // sleeps for only 2 ms. App timers can therefore run ahead of the real clock.
    static bool run(AppState& app, const std::function<bool()>& done, int limit_ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            app.process_frame(0.016);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last check after the time is up, so a condition met by then still counts. With a
        // limit of zero no frame runs and only this check decides.
        return done();
    }

    static std::vector<std::string> targets(FakeAuthority& authority) {
        std::vector<std::string> out;
        for (const Json& request : authority.requests()) {
            const std::string target = request["target"];
            // The query is cut off: "/v1/items?page=2" gives "/v1/items". Without a question mark
            // find() returns npos and the whole target is kept.
            out.push_back(request["method"].get<std::string>() + " " + target.substr(0, target.find('?')));
        }
        return out;
    }

    // The logged requests to one "METHOD /path" (query left out), in arrival order.
    static std::vector<Json> requests_to(FakeAuthority& authority, const std::string& route) {
        std::vector<Json> out;
        for (const Json& request : authority.requests()) {
            const std::string target = request["target"];
            if (request["method"].get<std::string>() + " " + target.substr(0, target.find('?')) == route) {
                out.push_back(request);
            }
        }
        return out;
    }
    // A body that does not parse gives a null Json and no exception, so a test sees the fault in
    // its own comparison.
    static Json body_of(const Json& request) {
        return JsonText::parse(Dict::get_string(request, "body")).value_or(Json());
    }
    // An app whose boot chain has reached the profile snapshot and the rivals
    // it brings down (so later requests are counted from a settled log).
    std::unique_ptr<AppState> booted_app(FakeAuthority& authority) {
        auto app = online_app(authority);
        // ASSERT cannot be used in a function that returns a value. After a timeout the failure is
        // recorded and the app is still returned, so the test goes on with an app that is not
        // fully booted.
        EXPECT_TRUE(run(*app, [&] {
            return app->public_services_online && !app->remote_profile_data.empty() && !app->remote_social_data.empty();
        }))
            << app->remote_service_status.dump();
        return app;
    }

    bool user_folder_mentions(std::string_view secret) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            // Files directly inside the packaged folder are skipped, because the fixture put them
            // there and the app did not.
            if (!entry.is_regular_file() || entry.path().parent_path() == packaged) continue;
            // Only contents are searched, not file names, and a file that cannot be read counts as
            // empty.
            if (AtomicFile::read_text(entry.path().string()).value_or("").find(secret) != std::string::npos) return true;
        }
        return false;
    }

    // One instance shared by the tests of the process, so a change made to it in one test would be
    // seen by the next.
    AuthorityMaterial& material = AuthorityMaterial::shared();
    std::filesystem::path packaged;
};

}  // namespace qv::test
