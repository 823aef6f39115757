#pragma once
// The match host of an online match. It owns no simulation: attached to the
// ranked match transport, it turns the transport's events into the host
// signals the match scene knows from offline play, adds the visual loadouts
// that the server's compact snapshots leave out, and forwards the player's
// commands, surrender and reconnect requests. An adapter mode attaches it to
// a local session service instead, polled every frame.
//
// Main thread only; the transport is not owned (the application object
// keeps one for the whole run and attaches every remote host to it).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "net/hosts/match_host.hpp"
#include "net/hosts/remote_session_service.hpp"
#include "net/transport/ranked_match_transport.hpp"

namespace qv {

class RemoteMatchHost : public MatchHost {
public:
    static constexpr std::string_view CANONICAL_MAP_ID = "kvx_arena_12";

    RemoteMatchHost() = default;
    ~RemoteMatchHost() override;

    // A connection state of the transport, with its extras.
    Signal<const Json&> connection_state_changed;

    Json attach_transport(RankedMatchTransport* transport, const Json& invitation);
    Json attach(RemoteSessionService* service, const Json& invitation);

    Json submit_command(const SimCommand& cmd) override;
    const Json& get_latest_snapshot() override;
    Json get_match_metadata() override;
    void advance(double delta_seconds) override;
    bool is_over() override;

    Json reconnect_to_service();
    Json surrender();
    Json disconnect_from_service();
    Json shutdown(const std::string& reason = "remote_match_scene_exit");
    // Lets go of the transport without closing its session (which may belong
    // to another host by now).
    void release_transport() { _detach(); }

    // "kvx_arena_12", or "kvx_arena_12:" with the spawn variant of a raw id.
    static std::string canonical_map_variant_id(std::string_view raw);
    // A deep copy of the snapshot with every player's visual loadout on the
    // player and on its units, garages, spruckeries and barricades.
    static Json with_visual_loadouts(const Json& snapshot);

    RankedMatchTransport* transport = nullptr;
    RemoteSessionService* service = nullptr;
    std::string session_id;
    std::string account_id;
    std::string connection_token;
    std::string mode_id;
    std::string map_variant_id;
    bool connected = false;

private:
    void _detach();
    void _on_state(const Json& state);
    void _on_snapshot(const Json& packet);
    void _on_completed(const Json& result);

    Json _latest = Json::object();
    std::int64_t _last_emitted_tick = -1;
    bool _ended_emitted = false;
    Signal<const Json&>::ConnectionId _state_link = 0;
    Signal<const Json&>::ConnectionId _snapshot_link = 0;
    Signal<const Json&>::ConnectionId _completed_link = 0;
};

}  // namespace qv
