#pragma once
// What the HUD and the ranked transport need of the application object,
// which lives for the whole run on the main thread: the two accessibility
// settings, the army control-mode check and the two reconnect providers.
// The application object implements it; tests hand in a fake.
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class AppServices {
public:
    static constexpr std::string_view DEFAULT_CONTROL_CONTEXT = "offline_standard";

    virtual ~AppServices() = default;

    virtual bool large_text_enabled() const = 0;
    // On: fades, pop-ins and flying motions become instant changes.
    virtual bool reduced_motion_enabled() const = 0;
    // {"allowed": bool} with "error" (a reason code) when refused.
    virtual Json control_mode_access(std::string_view mode,
                                     std::string_view context = DEFAULT_CONTROL_CONTEXT) const = 0;
    // "practice" when the active match is marked practice, else "offline_standard".
    virtual std::string active_control_context() const = 0;
    // No side effects: whether a fresh-ticket reconnect can start for the request.
    virtual bool _remote_ranked_reconnect_capability(const Json& request) const = 0;
    // {"started": true, "state": "reconnecting", "operation": ...} or
    // {"started": false, "error": ...}.
    virtual Json _request_remote_ranked_reconnect_ticket(const Json& request) = 0;

    // The control-mode rule every application object applies: the mode is
    // normalised; "manual" and "semi_auto" are allowed everywhere, "full_auto"
    // is refused in contexts whose name begins with "ranked".
    static Json standard_control_mode_access(std::string_view mode, std::string_view context);
};

}  // namespace qv
