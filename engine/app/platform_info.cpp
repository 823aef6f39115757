/*
 * Collects facts about the host once in detect and answers later queries from that copy, which
 * callers may alter through the setters. Environment lookups go through env, so overrides also
 * steer where user_data_dir looks. That folder is worked out on first use and cached in _user_dir,
 * and user_path builds on it.
 */
#include "engine/app/platform_info.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <SDL.h>

#include "core/data_path.hpp"
#include "core/user_data_dir.hpp"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace qv::engine {

PlatformInfo PlatformInfo::detect(int argc, const char* const* argv) {
    PlatformInfo p;
#if defined(__ANDROID__)
    p._tags = {"android", "mobile"};
#elif defined(__EMSCRIPTEN__)
    // The web build gets neither "mobile" nor "pc", so code testing those tags sees false for
    // both.
    p._tags = {"web"};
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    p._tags = {"ios", "mobile"};
#elif defined(__APPLE__)
    p._tags = {"pc", "macos"};
#elif defined(_WIN32)
    p._tags = {"pc", "windows"};
#else
    p._tags = {"pc", "linux"};
#endif
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr) p._args.emplace_back(argv[i]);
    }
    // hardware_concurrency may return 0 when the count is unknown; SDL is asked then, with 1 as
    // the floor.
    const unsigned hw = std::thread::hardware_concurrency();
    p._processors = hw > 0 ? static_cast<int>(hw) : std::max(1, SDL_GetCPUCount());
    return p;
}

bool PlatformInfo::has_feature(std::string_view tag) const {
    return std::find(_tags.begin(), _tags.end(), tag) != _tags.end();
}

void PlatformInfo::add_feature_tag(std::string tag) {
    if (!tag.empty() && !has_feature(tag)) _tags.push_back(std::move(tag));
}

void PlatformInfo::remove_feature_tag(std::string_view tag) {
    std::erase_if(_tags, [tag](const std::string& t) { return t == tag; });
}

bool PlatformInfo::has_arg(std::string_view arg) const {
    return std::find(_args.begin(), _args.end(), arg) != _args.end();
}

std::optional<std::string> PlatformInfo::env(std::string_view name) const {
    auto it = _env_overrides.find(name);
    // An override holding nullopt is returned as it is, which is how it hides a real variable.
    if (it != _env_overrides.end()) return it->second;
    // A string_view need not end in a null character, which getenv requires, hence the copy.
    const std::string key(name);
    const char* v = std::getenv(key.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

void PlatformInfo::set_env_override(std::string name, std::optional<std::string> value) {
    _env_overrides[std::move(name)] = std::move(value);
}

std::string PlatformInfo::user_data_dir() const {
    // Once a folder is cached, later changes to the override or the tags have no effect. Setting
    // an empty folder through set_user_data_dir makes the next call work it out again.
    if (_user_dir.empty()) {
        // An override that is set but empty counts as not set.
        if (const auto overridden = env(USER_DATA_ENV); overridden && !overridden->empty()) {
            _user_dir = *overridden;
        } else if (has_feature("android") || has_feature("ios") || has_feature("web")) {
            // SDL allocates the returned text, so it is copied and freed. On null the cache stays
            // empty and the next call tries again.
            if (char* pref = SDL_GetPrefPath("QuorvVelkane", "QuorvVelkane")) {
                _user_dir = pref;
                SDL_free(pref);
            }
        } else {
            // The desktop shares one folder with the services and tools that
            // find it without a platform (the map editor, the saves).
            _user_dir = UserDataDir::path();
        }
    }
    if (_user_dir.empty()) return {};
    std::error_code ec;
    // Runs on each call, so a folder deleted meanwhile is made again. The error code is not
    // examined, because the is_directory check below decides the result.
    std::filesystem::create_directories(_user_dir, ec);
    return std::filesystem::is_directory(_user_dir, ec) ? _user_dir : std::string();
}

std::string PlatformInfo::user_path(std::string_view relative) const {
    const std::string dir = user_data_dir();
    if (dir.empty()) return {};
    // Creates nothing below the user folder; a caller writing to "a/b.txt" has to make "a" itself.
    return (std::filesystem::path(dir) / std::filesystem::path(std::string(relative))).string();
}

std::string PlatformInfo::data_path(std::string_view relative) const { return DataPath::resolve(std::string(relative)); }

}  // namespace qv::engine
