/*
 * Turns project settings, build feature tags and packaged defaults into one JSON description of
 * the online environment, or into a failure with an error id. Control runs in two stages: the
 * environment's name is selected first, then its values are gathered key by key, cleaned and
 * checked together. A feature tag locks the choice and shuts the project settings out as a source
 * of values. Offline is a valid outcome with the network disabled and blank values, while any
 * failure also reports the network as disabled. The only state kept between calls is the packaged
 * defaults, read on first use.
 */
#include "net/online/runtime_environment.hpp"

#include <algorithm>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"
#include "core/plain_text.hpp"

namespace qv {

namespace {
namespace fs = std::filesystem;

std::string normalised_name(const std::string& text) { return PlainText::lower_ascii(PlainText::trimmed(text)); }

// The comparison is exact, so callers must pass a name that is already trimmed and in lower case.
bool allowed(const std::string& name) {
    return std::find(RuntimeEnvironment::ALLOWED.begin(), RuntimeEnvironment::ALLOWED.end(), name) !=
           RuntimeEnvironment::ALLOWED.end();
}

Json failure(const std::string& environment, const std::string& error) {
    return {{"valid", false}, {"environment", environment}, {"network_enabled", false}, {"error", error}};
}

// A value of the wrong type reads like a missing one, so a number given as base_url is later
// refused as an invalid URL instead of throwing here.
std::string text_of(const Json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string without_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

bool hex64(const std::string& text) {
    // 64 hex digits are the 256 bits of a SHA-256 digest. Upper case is refused, so the caller
    // lowers the pin first.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

const Json& packaged_defaults() {
    // Read once: a packaged read-only file, the same for the whole run.
    static const Json defaults = [] {
        // A missing, unparsable or non-object file gives an empty object instead of an error; the
        // gap shows later, when resolve_values finds required values blank.
        const auto text = AtomicFile::read_text(DataPath::resolve(std::string(RuntimeEnvironment::DEFAULTS_FILE)));
        const Json parsed = text ? JsonText::parse(*text).value_or(Json()) : Json();
        return parsed.is_object() ? parsed : Json::object();
    }();
    return defaults;
}

}  // namespace

Json RuntimeEnvironment::resolve() { return resolve(RuntimePlatform::current()); }

Json RuntimeEnvironment::resolve(const RuntimePlatform& platform) {
    const Json configured_value = platform.settings.get(std::string(ENVIRONMENT_SETTING), platform.feature_tags);
    // A setting that is absent or not text means offline. Text that names no known environment is
    // not replaced, and select_environment reports it unless a feature tag decides.
    std::string configured =
        normalised_name(configured_value.is_string() ? configured_value.get<std::string>() : std::string(OFFLINE));
    const std::optional<std::string> variable = platform.variable(std::string(EDITOR_ENVIRONMENT_VARIABLE));
    // The override changes only the configured name, and it does so before selection, so a feature
    // tag still outranks it.
    configured = editor_environment_override(configured, platform.editor, variable.value_or(""));

    std::vector<std::string> tags;
    // The platform is asked about allowed names only, so an unknown environment tag goes unnoticed
    // on this path; select_environment reports one when it is handed the tag directly.
    for (const auto name : ALLOWED) {
        const std::string tag = std::string(ENVIRONMENT_FEATURE_PREFIX) + std::string(name);
        if (platform.has_feature(tag)) tags.push_back(tag);
    }
    const Json selection = select_environment(tags, configured);
    if (!selection.value("valid", false)) return selection;
    const std::string environment = selection.value("environment", "");
    const bool locked = selection.value("feature_locked", false);

    const Json defaults = defaults_for(environment);
    Json values = {{"environment", environment}};
    for (const auto key : KEYS) {
        const std::string k(key);
        Json value;
        // In a build locked by a feature tag the project settings are not read at all, so they
        // cannot redirect its URL or replace its key pin.
        if (!locked) {
            value = platform.settings.get(std::string(ENVIRONMENT_SETTINGS_PREFIX) + environment + "/" + k,
                                          platform.feature_tags);
        }
        // Sources are tried in order: setting, packaged default, blank. Only null falls through,
        // so a setting of "" counts as given and hides the default.
        if (value.is_null() && defaults.contains(k)) value = defaults[k];
        if (value.is_null()) value = k == "allowed_host_revisions" ? Json::array() : Json("");
        values[k] = value;
    }
    return resolve_values(values, platform.packaged_data_root);
}

// Feature tags decide before the configured name, which is looked at only when no environment tag
// is present. The result's feature_locked tells resolve which of the two it was.
Json RuntimeEnvironment::select_environment(const std::vector<std::string>& feature_tags,
                                            const std::string& configured) {
    std::vector<std::string> names;
    for (const auto& raw : feature_tags) {
        const std::string tag = normalised_name(raw);
        if (tag.rfind(ENVIRONMENT_FEATURE_PREFIX, 0) != 0) continue;
        const std::string name = tag.substr(ENVIRONMENT_FEATURE_PREFIX.size());
        // An unknown environment tag fails the whole selection even if the configured name is
        // valid; tags without the prefix were skipped above.
        if (!allowed(name)) return failure(name, "environment_feature_unknown");
        // The same tag given twice, or in different letter case, counts once and so is no
        // conflict.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    if (names.size() > 1) return failure("conflicting", "environment_feature_conflict");
    if (names.size() == 1) return {{"valid", true}, {"environment", names[0]}, {"feature_locked", true}};
    const std::string name = normalised_name(configured);
    if (!allowed(name)) return failure(name, "environment_invalid");
    return {{"valid", true}, {"environment", name}, {"feature_locked", false}};
}

std::string RuntimeEnvironment::editor_environment_override(const std::string& configured, bool from_editor,
                                                            const std::string& variable_value) {
    // The variable can only switch to staging, and only when running from the editor; any other
    // value leaves the configured name as it was.
    if (from_editor && normalised_name(variable_value) == STAGING) return std::string(STAGING);
    return configured;
}

Json RuntimeEnvironment::defaults_for(const std::string& environment) {
    const std::string name = normalised_name(environment);
    // Only staging takes packaged defaults; the other environments get an empty object and depend
    // on what the settings supply.
    if (name != STAGING) return Json::object();
    const Json& all = packaged_defaults();
    const auto it = all.find(name);
    return it != all.end() && it->is_object() ? *it : Json::object();
}

Json RuntimeEnvironment::resolve_values(const Json& values) {
    return resolve_values(values, DataPath::resolve("data"));
}

// Cleans all values, then checks them in a fixed order and returns at the first problem, so one
// error id is reported even when several values are wrong. The result holds the cleaned values,
// not the ones passed in.
Json RuntimeEnvironment::resolve_values(const Json& values, const std::string& packaged_data_root) {
    const std::string environment = normalised_name(text_of(values, "environment"));
    if (!allowed(environment)) return failure(environment, "environment_invalid");
    if (environment == OFFLINE) {
        // Offline returns before any check and ignores the given values, but still carries every
        // key, so a reader finds the same fields as in an online result.
        Json offline = {{"valid", true}, {"environment", environment}, {"network_enabled", false}};
        for (const auto key : KEYS) {
            offline[std::string(key)] = key == "allowed_host_revisions" ? Json::array() : Json("");
        }
        return offline;
    }
    const std::string base_url = without_trailing_slash(PlainText::trimmed(text_of(values, "base_url")));
    const std::string key_path = PlainText::trimmed(text_of(values, "public_key_path"));
    const std::string pin = PlainText::lower_ascii(PlainText::trimmed(text_of(values, "public_key_sha256")));
    Json revisions = Json::array();
    if (const auto it = values.find("allowed_host_revisions"); it != values.end() && it->is_array()) {
        for (const auto& entry : *it) {
            const std::string revision = PlainText::trimmed(entry.is_string() ? entry.get<std::string>() : "");
            // Blank, non-text and repeated entries are dropped and first-seen order is kept:
            // ["r1", " r1 ", 7, "r2"] becomes ["r1", "r2"]. An empty list later on therefore
            // covers a missing key, a wrong type and a list of blanks alike.
            if (revision.empty() || std::find(revisions.begin(), revisions.end(), revision) != revisions.end()) {
                continue;
            }
            revisions.push_back(revision);
        }
    }
    if (!https_url_acceptable(base_url, environment)) return failure(environment, "environment_https_url_invalid");
    if (!packaged_file(packaged_data_root, key_path)) return failure(environment, "environment_public_key_missing");
    if (!hex64(pin)) return failure(environment, "environment_public_key_pin_invalid");
    if (revisions.empty()) return failure(environment, "environment_host_revision_allowlist_missing");
    for (const auto& revision : revisions) {
        // One malformed revision refuses the whole environment instead of being left out of the
        // list.
        if (!safe_identifier(revision.get<std::string>(), 128)) {
            return failure(environment, "environment_host_revision_allowlist_invalid");
        }
    }
    const std::string tls_name = PlainText::lower_ascii(PlainText::trimmed(text_of(values, "game_tls_common_name")));
    if (!tls_name.empty() && !dns_name_valid(tls_name)) {
        return failure(environment, "environment_game_tls_trust_invalid");
    }
    const std::string tls_ca = PlainText::trimmed(text_of(values, "game_tls_ca_path"));
    // Both game TLS values are optional, but not independently: a name may stand alone, while a CA
    // path needs a name and an existing packaged file.
    if (!tls_ca.empty() && (tls_name.empty() || !packaged_file(packaged_data_root, tls_ca))) {
        return failure(environment, "environment_game_tls_trust_invalid");
    }
    const std::string issuer = without_trailing_slash(PlainText::trimmed(text_of(values, "oidc_issuer")));
    const std::string client_id = PlainText::trimmed(text_of(values, "oidc_client_id"));
    const std::string audience = PlainText::trimmed(text_of(values, "oidc_audience"));
    // All three OIDC values are required. Absent ones get a different error id from malformed
    // ones, which the next check reports.
    if (issuer.empty() || client_id.empty() || audience.empty()) {
        return failure(environment, "environment_oidc_configuration_missing");
    }
    // The issuer obeys the same URL rule as base_url, including the refusal of loopback hosts in
    // production.
    if (!https_url_acceptable(issuer, environment) || !safe_identifier(client_id, 160) ||
        !safe_identifier(audience, 160)) {
        return failure(environment, "environment_oidc_configuration_invalid");
    }
    return {{"valid", true},
            {"environment", environment},
            {"network_enabled", true},
            {"base_url", base_url},
            {"public_key_path", key_path},
            {"public_key_sha256", pin},
            {"allowed_host_revisions", revisions},
            {"game_tls_ca_path", tls_ca},
            {"game_tls_common_name", tls_name},
            {"oidc_issuer", issuer},
            {"oidc_client_id", client_id},
            {"oidc_audience", audience}};
}

// Returns the canonical path of a regular file below the root, or nullopt. The error_code
// overloads turn a missing folder or file into nullopt instead of an exception. An absolute path
// replaces the root when joined, so it passes only if it leads back inside.
std::optional<std::string> RuntimeEnvironment::packaged_file(const std::string& packaged_data_root,
                                                             const std::string& relative) {
    if (packaged_data_root.empty() || relative.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(packaged_data_root, ec);
    if (ec) return std::nullopt;
    // Resolved with every link and ".." taken out, then compared by whole
    // path components, so "../x" and a link out of the folder are refused.
    const fs::path target = fs::canonical(root / relative, ec);
    if (ec || !fs::is_regular_file(target, ec)) return std::nullopt;
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        // Comparing components tells /app/data from /app/data2, which a plain text prefix test
        // would confuse.
        if (t == target.end() || *r != *t) return std::nullopt;
    }
    return target.string();
}

bool RuntimeEnvironment::https_url_acceptable(const std::string& url, const std::string& environment) {
    constexpr std::string_view scheme = "https://";
    if (url.rfind(scheme, 0) != 0) return false;
    // User names, queries and fragments are refused anywhere in the URL, so the text up to the
    // first slash is only a host and an optional port.
    if (url.find_first_of("@?#") != std::string::npos) return false;
    const std::string rest = url.substr(scheme.size());
    const std::string authority = PlainText::lower_ascii(rest.substr(0, rest.find('/')));
    if (authority.empty()) return false;
    std::string host = authority;
    // An IPv6 address has colons of its own, so a bracketed host is cut after "]" rather than at
    // the first colon: "[::1]:8443" gives "[::1]".
    if (host.front() == '[') {
        host = host.substr(0, host.find(']') == std::string::npos ? host.size() : host.find(']') + 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (environment == PRODUCTION && (host == "localhost" || host == "127.0.0.1" || host == "[::1]")) return false;
    return true;
}

bool RuntimeEnvironment::safe_identifier(const std::string& text, std::size_t max_chars) {
    if (text.empty() || text.size() > max_chars) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Accepts lower-case names with at least one dot, up to 253 characters in all and 63 per label.
// The caller lowers the name first, since capitals are refused.
bool RuntimeEnvironment::dns_name_valid(const std::string& name) {
    if (name.empty() || name.size() > 253 || name.find('.') == std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        // The minimum turns "no further dot" into the end of the text, so the last label is
        // checked like the others. For "ab.c" the first pass checks "ab" and moves start to 3; the
        // second finds dot at 4, the size, checks "c" and returns true.
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::string label = name.substr(start, dot - start);
        // An empty label catches "a..b", a leading dot and a trailing dot alike.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        }
        if (dot == name.size()) return true;
        start = dot + 1;
    }
}

}  // namespace qv
