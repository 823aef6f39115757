/*
 * Gathers what the running process can tell the online client, from compile-time macros, the
 * process environment and packaged data. The system tag goes ahead of the build's own tags, and
 * that order decides which settings override wins.
 */
#include "net/online/runtime_platform.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/data_path.hpp"
#include "core/plain_text.hpp"

#ifndef QV_FEATURE_TAGS
#define QV_FEATURE_TAGS ""
#endif

namespace qv {

bool RuntimePlatform::has_feature(const std::string& tag) const {
    return std::find(feature_tags.begin(), feature_tags.end(), tag) != feature_tags.end();
}

std::optional<std::string> RuntimePlatform::variable(const std::string& name) const {
    // Calling an empty std::function throws, so a platform built without a lookup reports the
    // variable as unset.
    if (!environment_variable) return std::nullopt;
    return environment_variable(name);
}

RuntimePlatform RuntimePlatform::current() {
    RuntimePlatform platform;
#if defined(__ANDROID__)
    platform.feature_tags.push_back("android");
#elif defined(__EMSCRIPTEN__)
    platform.feature_tags.push_back("web");
#elif defined(__linux__)
    platform.feature_tags.push_back("linux");
#endif
    const std::string tags = QV_FEATURE_TAGS;
    std::size_t start = 0;
    // For "a, b" the first piece ends at the comma, index 1, and the second at the length, 4;
    // start then becomes 5 and the loop ends. Blank pieces are dropped.
    while (start <= tags.size()) {
        const std::size_t comma = std::min(tags.find(',', start), tags.size());
        const std::string tag = PlainText::trimmed(tags.substr(start, comma - start));
        if (!tag.empty()) platform.feature_tags.push_back(tag);
        start = comma + 1;
    }
    platform.environment_variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    platform.settings = RuntimeProjectSettings::packaged();
    platform.packaged_data_root = DataPath::resolve("data");
    return platform;
}

}  // namespace qv
