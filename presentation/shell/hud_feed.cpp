/*
 * Decides which snapshots and camera frames are passed on to the HUD callbacks in the sinks. Both
 * snapshot overloads go through `_snapshot_due`, which hashes the player's shown values and
 * compares the result and the clock with those of the last accepted snapshot. The camera path
 * compares each frame with the last rectangle it sent. A skipped snapshot or frame leaves that
 * remembered baseline alone, so small changes add up until they are large enough to pass. Outside
 * mobile performance mode neither path keeps a baseline.
 */
#include "presentation/shell/hud_feed.hpp"

#include "core/clock.hpp"
#include "core/dict.hpp"
#include "core/hash_mix.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "sim/balance.hpp"

namespace qv {

HudFeed::HudFeed(const Clock& clock, bool mobile_performance_mode, Sinks sinks)
    : _clock(clock), _mobile_performance_mode(mobile_performance_mode), _sinks(std::move(sinks)) {}

std::int64_t HudFeed::mobile_isometric_hash_mix(std::int64_t current, std::int64_t value) {
    return HashMix::lcg31_step(current, value);
}

std::int64_t HudFeed::mobile_hud_missing_snapshot_signature(std::int64_t human_player_id) {
    const std::int64_t signature = mobile_isometric_hash_mix(MISSING_SIGNATURE_SEED, human_player_id);
    return signature == 0 ? 1 : signature;
}

std::int64_t HudFeed::mobile_hud_snapshot_change_signature(const Json& snapshot, std::int64_t p) {
    ++_mobile_hud_snapshot_signature_eval_count;
    ++_mobile_hud_snapshot_signature_string_elision_count;
    const Json& players = Dict::get_array(snapshot, "players");
    // The test for a negative `p` also covers the index into `bases` below, which checks only the
    // upper bound.
    if (!players.is_array() || p < 0 || p >= static_cast<std::int64_t>(players.size()) ||
        !players[static_cast<std::size_t>(p)].is_object()) {
        return mobile_hud_missing_snapshot_signature(p);
    }
    const Json& me = players[static_cast<std::size_t>(p)];
    std::int64_t hp_bucket = 0;
    bool is_protected = false;
    const Json& bases = Dict::get_array(snapshot, "bases");
    if (bases.is_array() && p < static_cast<std::int64_t>(bases.size()) &&
        bases[static_cast<std::size_t>(p)].is_object()) {
        const Json& base = bases[static_cast<std::size_t>(p)];
        // Integer division hides small losses: with a bucket of 25, a fall from 260 to 251 stays
        // in bucket 10, while 249 lands in bucket 9 and changes the signature.
        hp_bucket = Dict::get_int(base, "hp", 0) / SIGNATURE_HP_BUCKET;
        is_protected = Dict::get_bool(base, "protected", false);
    }
    ++_mobile_hud_snapshot_signature_direct_ref_count;

    const auto flag = [&me](std::string_view key, bool fallback) -> std::int64_t {
        return Dict::get_bool(me, key, fallback) ? 1 : 0;
    };
    // The tick and the super countdown are divided by `TICK_RATE` because raw values would change
    // the signature on every tick and nothing would be held back. A snapshot without
    // `_fog_content_hash` counts as 0, so its fog changes alone wait for the interval.
    const std::int64_t values[] = {
        Dict::get_int(snapshot, "tick", 0) / Balance::TICK_RATE,
        Dict::get_int(me, "gold", 0),
        Dict::get_int(me, "lumber", 0),
        Dict::get_int(me, "income_gold", 0),
        Dict::get_int(me, "income_lumber", 0),
        flag("alive", true),
        flag("ghost_spectator", false),
        Dict::get_int(me, "food_used", 0),
        Dict::get_int(me, "food_cap", 0),
        Dict::get_int(me, "barricades_built", 0),
        Dict::get_int(me, "super_ready_in", 0) / Balance::TICK_RATE,
        flag("super_alive", false),
        hp_bucket,
        is_protected ? 1 : 0,
        Dict::get_int(snapshot, "_fog_content_hash", 0),
    };
    std::int64_t signature = SIGNATURE_SEED;
    for (std::int64_t value : values) signature = mobile_isometric_hash_mix(signature, value);
    return signature == 0 ? 1 : signature;
}

void HudFeed::update_hud_snapshot(const Json& snapshot, std::int64_t human_player_id) {
    // The sink is tested first, so a feed without one records no signature and raises no counter.
    if (!_sinks.update_snapshot || !_snapshot_due(snapshot, human_player_id)) return;
    _sinks.update_snapshot(snapshot, human_player_id);
}

void HudFeed::update_hud_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id) {
    if (snapshot == nullptr) return;
    // This fallback has to come before `_snapshot_due`. That call stores the signature and time,
    // so a second call from the other overload would find nothing new and drop the snapshot in
    // mobile mode.
    if (!_sinks.update_shared_snapshot) return update_hud_snapshot(*snapshot, human_player_id);
    if (!_snapshot_due(*snapshot, human_player_id)) return;
    _sinks.update_shared_snapshot(std::move(snapshot), human_player_id);
}

bool HudFeed::_snapshot_due(const Json& snapshot, std::int64_t human_player_id) {
    if (!_mobile_performance_mode) return true;
    const std::int64_t now = _clock.monotonic_ms();
    const std::int64_t signature = mobile_hud_snapshot_change_signature(snapshot, human_player_id);
    // A last update of -1 means none was accepted yet, so the first snapshot passes. With an
    // unchanged signature accepted at 1000 ms, one at 1249 ms is skipped and one at 1250 ms
    // passes.
    if (_mobile_hud_snapshot_last_update_msec >= 0 && signature == _mobile_hud_snapshot_signature &&
        now - _mobile_hud_snapshot_last_update_msec < MOBILE_HUD_SNAPSHOT_UPDATE_INTERVAL_MS) {
        ++_mobile_hud_snapshot_skip_count;
        return false;
    }
    _mobile_hud_snapshot_last_update_msec = now;
    _mobile_hud_snapshot_signature = signature;
    ++_mobile_hud_snapshot_update_count;
    return true;
}

void HudFeed::update_hud_camera_view(double frame_seconds, const MuRect& view_rect, const glm::dvec2& focus_mu) {
    if (!_sinks.update_camera_view) return;
    const bool empty = view_rect.size == glm::dvec2(0.0, 0.0);
    const glm::dvec2 center = empty ? focus_mu : view_rect.center();
    const glm::dvec2 size = view_rect.size;
    if (!_mobile_performance_mode) {
        _sinks.update_camera_view(center, size);
        return;
    }
    // Time is added on skipped frames too, since it measures the wait since the last frame sent.
    _mobile_hud_camera_view_elapsed += frame_seconds;
    // An empty rectangle that was sent leaves a zero size here, so the following frames count as
    // initial and pass without waiting.
    const bool initial =
        _mobile_hud_camera_view_center_mu.x < 0.0 || _mobile_hud_camera_view_size_mu == glm::dvec2(0.0, 0.0);
    const bool center_changed =
        initial || glm::length(center - _mobile_hud_camera_view_center_mu) >= MOBILE_HUD_CAMERA_VIEW_EPSILON_MU;
    const bool size_changed =
        initial || glm::length(size - _mobile_hud_camera_view_size_mu) >= MOBILE_HUD_CAMERA_VIEW_SIZE_EPSILON_MU;
    if (!center_changed && !size_changed) {
        ++_mobile_hud_camera_view_skip_count;
        return;
    }
    // Only a pure move waits; a size change goes out at once. A move of 150 that comes 0.05 s
    // after the last send is skipped, and passes once 0.1 s is reached if the centre is still at
    // least 140 away.
    if (center_changed && !size_changed && !initial &&
        _mobile_hud_camera_view_elapsed < MOBILE_HUD_CAMERA_VIEW_UPDATE_INTERVAL) {
        ++_mobile_hud_camera_view_skip_count;
        return;
    }
    _mobile_hud_camera_view_center_mu = center;
    _mobile_hud_camera_view_size_mu = size;
    _mobile_hud_camera_view_elapsed = 0.0;
    ++_mobile_hud_camera_view_update_count;
    _sinks.update_camera_view(center, size);
}

// Evaluations minus direct refs gives the number of signatures taken while the player's record was
// missing.
Json HudFeed::report() const {
    return Json{
        {"mobile_hud_snapshot_signature_method", MOBILE_HUD_SNAPSHOT_SIGNATURE_METHOD},
        {"mobile_hud_snapshot_update_count", _mobile_hud_snapshot_update_count},
        {"mobile_hud_snapshot_skip_count", _mobile_hud_snapshot_skip_count},
        {"mobile_hud_snapshot_signature_eval_count", _mobile_hud_snapshot_signature_eval_count},
        {"mobile_hud_snapshot_signature_string_elision_count", _mobile_hud_snapshot_signature_string_elision_count},
        {"mobile_hud_snapshot_signature_direct_ref_count", _mobile_hud_snapshot_signature_direct_ref_count},
        {"mobile_hud_camera_view_update_count", _mobile_hud_camera_view_update_count},
        {"mobile_hud_camera_view_skip_count", _mobile_hud_camera_view_skip_count},
    };
}

}  // namespace qv
