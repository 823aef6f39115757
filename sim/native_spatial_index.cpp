/*
 * Keeps one process-wide, mutex-guarded list of makers in which registering a known name replaces
 * its entry, so names stay unique and lookup and removal can stop at the first match.
 */
#include "sim/native_spatial_index.hpp"

#include <mutex>
#include <string>
#include <utility>

namespace qv {

namespace {

struct Registry {
    std::mutex mutex;
    // Few entries, looked up at most once per engine: a list is enough.
    std::vector<std::pair<std::string, NativeSpatialIndexRegistry::Maker>> makers;
};

// Built on the first call, so static initialisers elsewhere can register makers in whatever order
// they run.
Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void NativeSpatialIndexRegistry::register_class(std::string_view class_name, Maker maker) {
    // Must come before the lock: unregister_class takes the same non-recursive mutex.
    if (!maker) {
        unregister_class(class_name);
        return;
    }
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.makers) {
        if (entry.first == class_name) {
            entry.second = std::move(maker);
            return;
        }
    }
    r.makers.emplace_back(std::string(class_name), std::move(maker));
}

void NativeSpatialIndexRegistry::unregister_class(std::string_view class_name) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.makers.begin(); it != r.makers.end(); ++it) {
        if (it->first == class_name) {
            r.makers.erase(it);
            return;
        }
    }
}

NativeSpatialIndexRegistry::Maker NativeSpatialIndexRegistry::find(std::string_view class_name) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& entry : r.makers) {
        if (entry.first == class_name) {
            // The copy is made under the lock, so it stays usable after the entry is replaced or
            // erased.
            return entry.second;
        }
    }
    return {};
}

}  // namespace qv
