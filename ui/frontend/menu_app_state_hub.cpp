/*
 * Ties the application's signals to the menu's for as long as the hub lives, and holds the calls
 * that do more than pass arguments on. The constructor stores a disconnect function for each link,
 * and the destructor runs them.
 */
#include "ui/frontend/menu_app_state_hub.hpp"

namespace qv {
namespace {

// Re-emits every emission of `from` on `to`; answers the disconnection.
template <typename From, typename To>
std::function<void()> forward(From& from, To& to) {
    // Both signals are captured by reference, so each must stay in place while the link exists,
    // and `from` must still exist when the returned function runs.
    const auto id = from.connect([&to](auto... args) { to.emit(args...); });
    return [&from, id] { from.disconnect(id); };
}

}  // namespace

MenuAppStateHub::MenuAppStateHub(AppState& app) : MenuHub(app.save_path()), _app(app) {
    _disconnects.push_back(forward(app.remote_ranked_state_changed, remote_ranked_state_changed));
    _disconnects.push_back(forward(app.remote_social_state_changed, remote_social_state_changed));
    _disconnects.push_back(forward(app.remote_leaderboard_state_changed, remote_leaderboard_state_changed));
    _disconnects.push_back(forward(app.remote_profile_state_changed, remote_profile_state_changed));
    _disconnects.push_back(forward(app.remote_identity_state_changed, remote_identity_state_changed));
    _disconnects.push_back(forward(app.remote_clan_state_changed, remote_clan_state_changed));
    _disconnects.push_back(forward(app.remote_clan_war_state_changed, remote_clan_war_state_changed));
    _disconnects.push_back(forward(app.remote_rival_match_ready, remote_rival_match_ready));
    _disconnects.push_back(forward(app.remote_rival_replay_ready, remote_rival_replay_ready));
    _disconnects.push_back(forward(app.remote_rival_replay_failed, remote_rival_replay_failed));
}

// The body runs before the MenuHub part is destroyed, so the target signals still exist while the
// links are cut.
MenuAppStateHub::~MenuAppStateHub() {
    for (auto& disconnect : _disconnects) disconnect();
}

MenuHub::RewardedAdPrivacy MenuAppStateHub::rewarded_ad_privacy() const {
    const RewardedAdService* ads = _app.rewarded_ad_service.get();
    // No service gives the default-made value; otherwise the first field is true and the rest are
    // read afresh.
    if (ads == nullptr) return RewardedAdPrivacy{};
    return RewardedAdPrivacy{true, ads->consent_granted(), ads->underage()};
}

// An id of "m7" gives `applied` true; an empty id gives false.
Json MenuAppStateHub::ensure_offline_match(const Json& record) {
    const std::string match_id = _app.ensure_offline_match(record);
    return Json{{"applied", !match_id.empty()}, {"match_id", match_id}};
}

void MenuAppStateHub::set_remote_service_status(std::string_view key, const Json& value) {
    // Named keys need an object, so any other value is replaced, even when the call only erases.
    if (!_app.remote_service_status.is_object()) _app.remote_service_status = Json::object();
    if (value.is_null()) {
        _app.remote_service_status.erase(std::string(key));
    } else {
        _app.remote_service_status[std::string(key)] = value;
    }
}

}  // namespace qv
