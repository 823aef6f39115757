// DesktopOidcLogin where the build has no sockets (the browser): no loopback
// listener can wait for the provider, so a sign-in fails at once with
// "network_unavailable" and the account stays a local one.
#include "net/online/desktop_oidc_login.hpp"

#include "net/online/browser_launcher.hpp"
#include "net/online/oidc_pkce_flow.hpp"
#include "net/online/production_http_transport.hpp"

namespace qv {

struct DesktopOidcLogin::Listener {};

DesktopOidcLogin::DesktopOidcLogin(NetContext& context, const Clock& clock) : _context(context), _clock(clock) {}

DesktopOidcLogin::~DesktopOidcLogin() = default;

Json DesktopOidcLogin::start_login(const std::string& /*issuer*/, const std::string& /*client_id*/,
                                   const std::string& /*authority_audience*/) {
    return Json{{"started", false}, {"error", "network_unavailable"}};
}

void DesktopOidcLogin::cancel() { _waiting = false; }

void DesktopOidcLogin::process_frame(double /*delta_seconds*/) {}

}  // namespace qv
