/*
 * Forwards the two reconnect calls of a ranked match unchanged to the application object, adding
 * no checks itself.
 */
#include "ui/app/app_state_services.hpp"

namespace qv {

bool AppStateServices::_remote_ranked_reconnect_capability(const Json& request) const {
    return _app._remote_ranked_reconnect_capability(request);
}

Json AppStateServices::_request_remote_ranked_reconnect_ticket(const Json& request) {
    return _app._request_remote_ranked_reconnect_ticket(request);
}

}  // namespace qv
