#pragma once
// The one interface through which the match scene runs a match, wherever the
// simulation lives: on the device (LocalMatchHost) or on a game server
// (the remote host). Every operation has a default here, so a host overrides
// only what it supports. Hosts are shared (std::shared_ptr): the application
// object and the match scene may hold the same one while it is handed over.
//
// Both signals are raised on the main thread only, synchronously.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "sim/commands.hpp"
#include "sim/match_config.hpp"

namespace qv {

class MatchHost {
public:
    MatchHost() = default;
    virtual ~MatchHost() = default;
    MatchHost(const MatchHost&) = delete;
    MatchHost& operator=(const MatchHost&) = delete;

    // A newer view of the match, in the snapshot form of MatchSnapshot.
    Signal<const Json&> snapshot_updated;
    // The match is over (winner -1 when no player won); at most once a match.
    Signal<std::int64_t> match_ended;

    // The player this device controls and whose view is shown.
    std::int64_t human_player_id = 0;
    // Written by the owner (pause toggle, QA modes); while set a local host
    // credits no match time. Atomic: a local host's worker job may set it.
    std::atomic<bool> paused{false};

    virtual void start_match(const MatchConfig& config);
    // Always {"accepted": bool, "reason": text}, the reason "" when accepted.
    virtual Json submit_command(const SimCommand& cmd);
    // The latest published snapshot, {} when there is none. The reference is
    // the host's own dictionary: valid until the next call on the host.
    virtual const Json& get_latest_snapshot();
    // The latest published snapshot as a document the host never changes
    // once published, so that a listener may keep it instead of copying it;
    // null where the host keeps no such document.
    virtual std::shared_ptr<const Json> shared_latest_snapshot();
    virtual Json get_match_metadata();
    // Called once a frame with the frame's duration.
    virtual void advance(double delta_seconds);
    virtual bool is_over();
    // True when the match was written to the path.
    virtual bool save_to_file(const std::string& path);

    // Where hosts write their error log lines; stderr unless replaced
    // (tests capture it). Main thread only.
    static std::function<void(const std::string&)>& error_log_sink();

protected:
    static void _log_error(const std::string& message);
    // The empty dictionary the defaults answer by reference.
    static const Json& _empty_snapshot();
};

}  // namespace qv
