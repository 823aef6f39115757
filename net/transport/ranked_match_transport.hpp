#pragma once
// What a remote match host and the application object need of the client
// end of the match protocol: set-up status, one join session at a time, the
// player's commands and surrender, the player's reconnect request, and the
// session's state changes, snapshots and result as signals. The production
// transport speaks secure WebSockets; tests hand in an object of their own.
//
// Main thread only; every signal is emitted from inside the transport's own
// calls or its `process_frame`.
#include <string>

#include "core/json_text.hpp"
#include "core/signal.hpp"

namespace qv {

class RankedMatchTransport {
public:
    virtual ~RankedMatchTransport() = default;

    // The session snapshot after every change of state (no connection token).
    Signal<const Json&> session_state_changed;
    Signal<const Json&> snapshot_received;
    Signal<const Json&> command_acknowledged;
    Signal<const Json&> match_completed;

    // {"ready": bool} with "error" when not ready.
    virtual Json configuration_status() const = 0;
    // {"started": bool} with "error" when the session was refused.
    virtual Json connect_session(const Json& join_session) = 0;
    virtual void disconnect_session(const std::string& reason) = 0;
    virtual Json session_snapshot() const = 0;
    virtual Json submit_command(const Json& command) = 0;
    virtual Json surrender() = 0;
    // The player's reconnect request.
    virtual Json retry_reconnect_now() = 0;
    // Ends a reconnect that waits for a fresh ticket, with the error.
    virtual void fail_fresh_ticket_reconnect(const std::string& error) = 0;
    // Once a frame on the main thread.
    virtual void process_frame() {}
};

}  // namespace qv
