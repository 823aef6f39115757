// ProductionHttpTransport where the build has no sockets (the browser): every
// request is refused at dispatch with "network_unavailable", which the API
// client treats as the authority being out of reach (offline play goes on).
#include "net/online/production_http_transport.hpp"

// The TLS context is never made here; its holder only needs a complete type
// to be destroyed.
namespace boost::asio::ssl {
class context {};
}  // namespace boost::asio::ssl

namespace qv {

ProductionHttpTransport::ProductionHttpTransport(NetContext& context, Clock& clock)
    : _context(context), _clock(clock) {}

ProductionHttpTransport::~ProductionHttpTransport() = default;

Json ProductionHttpTransport::dispatch_async(const Json& /*request*/) {
    return Json{{"started", false}, {"error", "network_unavailable"}};
}

bool ProductionHttpTransport::cancel_request(const std::string& /*request_id*/) { return false; }

void ProductionHttpTransport::process_frame() {}

}  // namespace qv
