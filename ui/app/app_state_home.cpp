// The home screen's attention card and the Velkane pages' header, gathered
// from the application's snapshots.
#include "meta/home/home_attention_controller.hpp"
#include "meta/home/mobile_competitive_state.hpp"
#include "ui/app/app_state.hpp"

namespace qv {

// Builds the card from fresh snapshots on each call. A negative unix_time means "use the clock";
// zero and above is taken as given, so 0 is a real time here and not a missing one.
Json AppState::home_attention_snapshot(std::int64_t unix_time) {
    // The override decides alone whenever it holds a value, even false; the disk is looked at only
    // without one.
    const bool resumable = qa_home_attention_has_save_override.has_value() ? *qa_home_attention_has_save_override
                                                                           : has_save();
    return HomeAttentionController::build(profile_snapshot(), commander_trial_snapshot(),
                                          _competitive_snapshot_for_trials(), remote_service_status, resumable,
                                          unix_time >= 0 ? unix_time : _clock->unix_seconds());
}

Json AppState::mobile_competitive_state(double viewport_width, double viewport_height, int online_override) {
    // Negative follows the real connection, 0 forces offline and 1 or more forces online. The
    // forced value reaches the ad snapshot and the page, while profile_snapshot() still goes by
    // public_services_online.
    const bool online = online_override < 0 ? public_services_online : online_override > 0;
    // The window is measured only when both sides are exactly zero. A call with 800 by 0 keeps
    // those numbers.
    if (viewport_width == 0.0 && viewport_height == 0.0 && _options.view_size != nullptr) {
        const ViewSizeSource::Size size = _options.view_size->visible_view_size();
        viewport_width = size.width;
        viewport_height = size.height;
    }
    return MobileCompetitiveState::build(profile_snapshot(), commander_trial_snapshot(),
                                         _competitive_snapshot_for_trials(), rewarded_ad_snapshot(online), online,
                                         viewport_width, viewport_height);
}

}  // namespace qv
