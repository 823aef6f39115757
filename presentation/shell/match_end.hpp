#pragma once
// The end of a match and the ways out of one. When the host reports the end,
// decides whether the local player won, hands the result to the application
// hub in the form that fits the kind of match (online, rival replay,
// offline), plays the closing sounds and opens the HUD's result overlay.
// Save-and-quit saves an unfinished offline match (through the host's atomic
// save), leaves an online match properly and returns to the menu; a save
// that fails says so on screen and the match keeps running.
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class AppHub;
class MatchHost;

struct MatchEndHooks {
    // The unfiltered latest snapshot.
    std::function<const Json&()> latest_snapshot;
    // "stop_battlefield", "victory", "defeat" or "reject".
    std::function<void(std::string_view)> play_sound;
    // The HUD's result overlay and its reason toast; empty without a HUD.
    std::function<void(bool, std::int64_t, const Json&, const Json&)> show_result;
    std::function<void(std::string_view)> flash_reason;
    // Switches to the menu scene.
    std::function<void()> go_to_menu;
};

class MatchEnd {
public:
    static constexpr std::string_view REMOTE_PLAYER_EXIT_REASON = "remote_match_player_exit";
    // Flashed when save-and-quit could not write the save file.
    static constexpr std::string_view SAVE_FAILED_REASON = "save_failed";

    // The host may be null (start-up stopped before one was taken); the hub must not.
    MatchEnd(MatchHost* host, AppHub& hub, MatchEndHooks hooks);

    void on_match_ended(std::int64_t winner_player_id);
    // True when the scene is leaving for the menu; false when it stays
    // because the save could not be written.
    bool on_save_quit();
    void go_to_menu();

    // The team of a player in a snapshot: the record with that "id", else the
    // record at that index, else the id itself.
    static std::int64_t snapshot_team_id(const Json& snapshot, std::int64_t player_id);
    // The dictionary given to `complete_offline_match`.
    Json reward_metadata(std::int64_t winner_player_id) const;

private:
    void _end_online(std::int64_t winner);
    void _end_replay(std::int64_t winner);
    void _end_offline(std::int64_t winner);
    void _play(std::string_view sound) const;
    void _show(bool won, std::int64_t winner, const Json& result) const;
    const Json& _snapshot() const;

    MatchHost* _host;
    AppHub& _hub;
    MatchEndHooks _hooks;
};

}  // namespace qv
