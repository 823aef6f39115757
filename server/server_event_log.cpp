/*
 * Builds an event's whole line, newline included, and passes it to standard output in one fwrite
 * followed by a flush.
 */
#include "server/server_event_log.hpp"

#include <cstdio>
#include <string>

namespace qv {

void ServerEventLog::write_stdout(const Json& event) {
    const std::string line = JsonText::plain(event) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

ServerEventLog::Sink ServerEventLog::stdout_sink() { return [](const Json& event) { write_stdout(event); }; }

}  // namespace qv
