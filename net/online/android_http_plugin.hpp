#pragma once
// The native HTTPS plugin of Android builds, as the transport sees it: three
// methods, two signals, and a registry of platform singletons in which the
// transport finds it by name. The plugin itself lives outside the program;
// its signals must be emitted on the main loop.
#include <optional>
#include <string>

#include "core/json_text.hpp"
#include "core/signal.hpp"

namespace qv {

class AndroidHttpPlugin {
public:
    virtual ~AndroidHttpPlugin() = default;

    // The plugin's own answer to `has_java_method`, or nullopt when it offers
    // no such method. Only a JSON true counts as yes.
    virtual std::optional<Json> has_java_method(const std::string& /*method*/) { return std::nullopt; }
    // Whether the object has a method of that name ("request_async", "cancel_request").
    virtual bool has_method(const std::string& method) const = 0;
    // Takes one request JSON text; only a JSON true means accepted.
    virtual Json request_async(const std::string& request_json) = 0;
    virtual void cancel_request(const std::string& native_request_id) = 0;
    // Whether the plugin declares the signal ("request_phase", "request_finished").
    virtual bool declares_signal(const std::string& /*name*/) const { return true; }

    // (native id, phase, elapsed ms as the plugin measured it)
    Signal<std::string, std::string, Json> request_phase;
    // (native id, result JSON text)
    Signal<std::string, std::string> request_finished;

    // The platform's singletons by name; a plugin registers itself while it lives.
    static void register_singleton(const std::string& name, AndroidHttpPlugin* plugin);
    static void unregister_singleton(const std::string& name, const AndroidHttpPlugin* plugin);
    static AndroidHttpPlugin* find_singleton(const std::string& name);
};

}  // namespace qv
