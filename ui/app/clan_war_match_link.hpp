#pragma once
// What a clan war's match connection needs of the online match road: whether
// the ranked authority and the ranked match transport are ready, attaching a
// new remote host to a war's match session, entering that match the way any
// found online match is entered, and the session id of a pending remote host.
// The application object answers these itself unless one is handed in.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class ClanWarMatchLink {
public:
    virtual ~ClanWarMatchLink() = default;
    virtual bool authority_ready() const = 0;
    virtual bool transport_ready() const = 0;
    // A new remote host over the transport, given a copy of the session:
    // {"started": true} or {"started": false, "error"}.
    virtual Json attach_session(const Json& session) = 0;
    // The attached host becomes the pending host in semi-auto control, with
    // the "match_started" event; the match scene opens on its first snapshot,
    // and on the next frame when the host already holds one.
    virtual void enter_attached_match() = 0;
    // Empty when no remote host is pending.
    virtual std::string pending_remote_session_id() const = 0;
};

}  // namespace qv
