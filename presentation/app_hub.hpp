#pragma once
// What the match scene asks of the application hub: the hand-off of a
// prepared match (a rival replay, a resumed or joined host, a configuration),
// the control mode for the next match and the player's saved one, the save
// file's path and the online reconnect. This base answers as a hub with
// nothing prepared, so the scene starts its own offline match against bots;
// the application object overrides it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/match_config.hpp"

namespace qv {

class MatchHost;

class AppHub {
public:
    static constexpr std::string_view SAVE_FILE_NAME = "offline_save.json";
    static constexpr std::string_view DEFAULT_ARMY_CONTROL_MODE = "semi_auto";

    // `save_path` is "offline_save.json" in the per-user data directory.
    explicit AppHub(std::string save_path = std::string(SAVE_FILE_NAME)) : _save_path(std::move(save_path)) {}
    virtual ~AppHub() = default;

    // Each take hands its item over once and clears it.
    virtual Json take_pending_rival_replay() { return Json::object(); }
    virtual std::shared_ptr<MatchHost> take_pending_host() { return nullptr; }
    virtual std::optional<MatchConfig> take_pending_config() { return std::nullopt; }
    virtual std::string take_pending_match_control_mode() { return std::string(); }
    virtual std::string army_control_mode() const { return std::string(DEFAULT_ARMY_CONTROL_MODE); }
    virtual const std::string& save_path() const { return _save_path; }
    virtual void cancel_remote_match_reconnect(std::string_view /*reason*/) {}

private:
    std::string _save_path;
};

}  // namespace qv
