// NetContext where the build has no sockets (the browser): nothing ever
// waits on it, so polling runs nothing.
#include "net/transport/net_context.hpp"

namespace qv {

struct NetContext::Impl {};

NetContext::NetContext() = default;
NetContext::~NetContext() = default;

std::size_t NetContext::poll() { return 0; }

std::size_t NetContext::wait(std::int64_t /*max_ms*/) { return 0; }

}  // namespace qv
