/*
 * Keeps a table of plugin pointers by name that it does not own, so a plugin must be unregistered
 * before it is destroyed.
 */
#include "net/online/android_http_plugin.hpp"

#include <map>

namespace qv {

namespace {
// Main loop only, as every user of the transport.
std::map<std::string, AndroidHttpPlugin*>& singletons() {
    static std::map<std::string, AndroidHttpPlugin*> registry;
    return registry;
}
}  // namespace

void AndroidHttpPlugin::register_singleton(const std::string& name, AndroidHttpPlugin* plugin) {
    singletons()[name] = plugin;
}

void AndroidHttpPlugin::unregister_singleton(const std::string& name, const AndroidHttpPlugin* plugin) {
    const auto it = singletons().find(name);
    // The pointer is compared so that a plugin going away cannot remove a newer one registered
    // under the same name.
    if (it != singletons().end() && it->second == plugin) singletons().erase(it);
}

AndroidHttpPlugin* AndroidHttpPlugin::find_singleton(const std::string& name) {
    const auto it = singletons().find(name);
    return it == singletons().end() ? nullptr : it->second;
}

}  // namespace qv
