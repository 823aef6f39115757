// quorv_game_server: one process, one online match. Configured only by its
// environment; stops on SIGTERM or SIGINT (closing every client with 1001
// "server_shutdown") or when the orchestrator confirms its shutdown.
#include <csignal>
#include <cstdlib>

#include "core/clock.hpp"
#include "server/authoritative_game_server.hpp"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main() {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    qv::AuthoritativeGameServer::Environment environment;
    for (const auto name : qv::AuthoritativeGameServer::environment_variables()) {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str())) environment[key] = value;
    }
    qv::SystemClock& clock = qv::SystemClock::instance();
    qv::AuthoritativeGameServer server(environment, clock);
    if (!server.start()) return server.exit_status();
    std::int64_t last = clock.monotonic_ms();
    while (g_stop == 0) {
        server.wait_for_frame();
        const std::int64_t now = clock.monotonic_ms();
        const bool go_on = server.frame(static_cast<double>(now - last) / 1000.0);
        last = now;
        if (!go_on) break;
    }
    server.close();
    return server.exit_status();
}
