#include "ui/app_state_services.hpp"

namespace qv {

bool AppStateServices::_remote_ranked_reconnect_capability(const Json& /*request*/) const {
    return _app.public_services_online && _app.remote_service_client_present();
}

// The ticket request is an operation of the online boundary, which this build
// does not have: every request is refused.
Json AppStateServices::_request_remote_ranked_reconnect_ticket(const Json& /*request*/) {
    return Json{{"started", false}, {"error", "fresh_ticket_reconnect_unavailable"}};
}

}  // namespace qv
