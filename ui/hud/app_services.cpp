/*
 * Tells whether a control mode may be used in a context; only full auto in a context starting with
 * "ranked" is refused.
 */
#include "ui/hud/app_services.hpp"

#include "sim/player_state.hpp"

namespace qv {

Json AppServices::standard_control_mode_access(std::string_view mode, std::string_view context) {
    const std::string normalised = PlayerState::normalized_control_mode(mode);
    if (normalised == PlayerState::CONTROL_MODE_FULL_AUTO && context.substr(0, 6) == "ranked") {
        return {{"allowed", false}, {"error", "full_auto_unavailable_in_ranked"}};
    }
    return {{"allowed", true}};
}

}  // namespace qv
