#pragma once
// What the match scene asks of the application hub: the hand-off of a
// prepared match (a rival replay, a resumed or joined host, a configuration),
// the control mode for the next match and the player's saved one, the save
// file's path and the online reconnect. This base answers as a hub with
// nothing prepared, so the scene starts its own offline match against bots;
// the application object overrides it. At a match's end it records nothing:
// the finish calls answer as for a match the hub knows nothing of.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/match_config.hpp"

namespace qv {

class LocalMatchHost;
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

    // ---- the army control mode chosen in a match ----
    // "practice" or "offline_standard".
    virtual std::string active_control_context() const { return "offline_standard"; }
    // True when the mode is accepted in that context (and stored as the setting).
    virtual bool set_army_control_mode(std::string_view /*mode*/, std::string_view /*context*/) { return true; }
    // {"allowed": bool}; when not allowed, "error" holds the reason code.
    virtual Json control_mode_access(std::string_view /*mode*/, std::string_view /*context*/) const {
        return Json{{"allowed", true}};
    }
    virtual bool reduced_motion_enabled() const { return false; }

    // ---- the end of a match ----
    virtual Json record_active_commander_trial(LocalMatchHost& /*host*/) {
        return Json{{"applied", false}, {"error", "not_a_commander_trial"}};
    }
    virtual Json capture_active_rival_replay(LocalMatchHost& /*host*/) {
        return Json{{"valid", false}, {"error", "not_rival_challenge"}};
    }
    virtual Json complete_offline_match(bool /*human_won*/, const Json& /*metadata*/) {
        return Json{{"applied", false}, {"error", "missing_active_match"}};
    }
    virtual void complete_remote_match(std::string_view /*match_id*/, std::string_view /*mode_id*/,
                                       bool /*human_won*/) {}
    virtual Json leave_remote_match(std::string_view /*match_id*/, std::string_view /*mode_id*/,
                                    bool /*surrender*/ = false) {
        return Json{{"started", false}, {"error", "remote_match_unavailable"}};
    }
    // Removes the save file when it exists.
    virtual void delete_save() {
        std::error_code ec;
        std::filesystem::remove(save_path(), ec);
    }

private:
    std::string _save_path;
};

}  // namespace qv
