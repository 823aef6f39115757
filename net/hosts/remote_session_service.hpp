#pragma once
// A local service that hosts match sessions itself (the local ranked duel
// service offers this): what the remote match host needs of it in its
// adapter mode. Every answer is a result dictionary.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class RemoteSessionService {
public:
    virtual ~RemoteSessionService() = default;
    // {"joined", "player_id", "snapshot"} or {"joined": false, "error"}.
    virtual Json join_session(const std::string& session_id, const std::string& account_id, const std::string& token) = 0;
    // A snapshot with "tick", "over", "winner" and "session_status", or {"error"}.
    virtual Json session_snapshot(const std::string& session_id, const std::string& account_id,
                                  const std::string& token) = 0;
    virtual Json submit_command(const std::string& session_id, const std::string& account_id, const std::string& token,
                                const Json& command) = 0;
    virtual Json surrender(const std::string& session_id, const std::string& account_id, const std::string& token) = 0;
    virtual Json disconnect_client(const std::string& session_id, const std::string& account_id,
                                   const std::string& token) = 0;
};

}  // namespace qv
