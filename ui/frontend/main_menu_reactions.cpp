// The menu's reactions to the hub's ten signals. Handlers never read the
// payload: the screens they rebuild read the hub's current state. The
// account screen is rebuilt at once (a press handler on its old screen may
// still be running; the old root lives until the end of the frame); every
// online-arena and HQ replacement waits for the end of the frame.
#include "ui/frontend/main_menu.hpp"

namespace qv {

void MainMenu::_on_remote_ranked_state_changed(const Json&) {
    ++signal_reactions["remote_ranked_state_changed"];
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
    if (_screen_visible(_online_screen)) call_deferred([this] { _refresh_online_screen_state(); });
}

void MainMenu::_on_remote_social_state_changed(const Json&) {
    ++signal_reactions["remote_social_state_changed"];
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_remote_leaderboard_state_changed(const Json&) {
    ++signal_reactions["remote_leaderboard_state_changed"];
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_remote_profile_state_changed(const Json&) {
    ++signal_reactions["remote_profile_state_changed"];
    _rebuild_account_screen();
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_remote_identity_state_changed(const Json&) {
    ++signal_reactions["remote_identity_state_changed"];
    _rebuild_account_screen();
    // Several identity changes in one frame rebuild the arena once.
    if (_online_screen != nullptr && !_online_identity_refresh_pending) {
        _online_identity_refresh_pending = true;
        call_deferred([this] { _refresh_online_after_identity(); });
    }
}

void MainMenu::_on_remote_clan_state_changed(const Json&) {
    ++signal_reactions["remote_clan_state_changed"];
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_remote_clan_war_state_changed(const Json&) {
    ++signal_reactions["remote_clan_war_state_changed"];
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_remote_rival_match_ready() {
    ++signal_reactions["remote_rival_match_ready"];
    _confirm();
    _change_scene(MATCH_SCENE);
}

void MainMenu::_on_remote_rival_replay_ready() {
    ++signal_reactions["remote_rival_replay_ready"];
    _confirm();
    _change_scene(MATCH_SCENE);
}

void MainMenu::_on_remote_rival_replay_failed(const std::string&) {
    ++signal_reactions["remote_rival_replay_failed"];
    _reject();
    if (_screen_visible(_velkane_screen)) call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_refresh_online_after_identity() {
    _online_identity_refresh_pending = false;
    if (_online_screen != nullptr) _rebuild_online_screen();
}

}  // namespace qv
