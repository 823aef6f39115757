/*
 * Sends snapshots and camera frames through a HudFeed and checks which of them reach the HUD, with
 * a manual clock for the snapshot timing. Feed collects what the sinks receive: plain snapshots,
 * shared copies, and camera frames as centre and size. On desktop they all pass. On mobile a
 * snapshot waits until 250 ms have passed or its integer signature changes, and a camera frame
 * waits until the view has moved or grown enough. The feed's counters are checked against the same
 * steps, so an added call in a test shifts them.
 */
#include "presentation/shell/hud_feed.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/clock.hpp"
#include "presentation/shell/camera_rig.hpp"

namespace qv {
namespace {

Json parse(const char* text) { return *JsonText::parse(text); }

// A feed whose HUD notes what it is sent.
struct Feed {
    ManualClock clock{1000};
    std::vector<Json> snapshots;
    std::vector<std::pair<glm::dvec2, glm::dvec2>> frames;
    std::vector<std::shared_ptr<const Json>> shared;
    // Declared last because it is built with the clock and with sinks that write into the vectors
    // above. Those sinks capture this, so a Feed must stay where it was built.
    HudFeed feed;

    // With `keeps_shared`, the HUD takes kept copies through their own sink.
    explicit Feed(bool mobile, bool keeps_shared = false)
        : feed(clock, mobile,
               HudFeed::Sinks{[this](const Json& s, std::int64_t) { snapshots.push_back(s); },
                              [this](const glm::dvec2& c, const glm::dvec2& s) { frames.emplace_back(c, s); },
                              keeps_shared ? std::function<void(std::shared_ptr<const Json>, std::int64_t)>(
                                                 [this](std::shared_ptr<const Json> s, std::int64_t) {
                                                     shared.push_back(std::move(s));
                                                 })
                                           : nullptr}) {}
};

Json player_snapshot() {
    return parse(R"({"tick": 120, "players": [{"id": 0, "alive": true, "gold": 300, "lumber": 40, "food_used": 5,
        "food_cap": 20, "super_ready_in": 95, "towers_built": 1}], "bases": [{"player_id": 0, "hp": 4190}],
        "_fog_content_hash": 77})");
}

TEST(HudFeed, SignatureVectorsAreFixed) {
    // Golden values of the mobile HUD signature; the device reports quote
    // them, so changing them must be deliberate.
    EXPECT_EQ(HudFeed::mobile_hud_missing_snapshot_signature(0), 1065887800);
    Feed f(true);
    // An empty player record gives the same value as one marked alive, so a missing alive field
    // counts as true.
    EXPECT_EQ(f.feed.mobile_hud_snapshot_change_signature(parse(R"({"players": [{"alive": true}]})"), 0), 337804141);
    EXPECT_EQ(f.feed.mobile_hud_snapshot_change_signature(parse(R"({"players": [{}]})"), 0), 337804141);
    // No players at all, players that are not an array, and an entry that is not an object are
    // treated alike, as a missing player.
    for (const char* missing : {R"({})", R"({"players": {}})", R"({"players": [3]})"}) {
        EXPECT_EQ(f.feed.mobile_hud_snapshot_change_signature(parse(missing), 0), 1065887800) << missing;
    }
    EXPECT_EQ(f.feed.mobile_hud_snapshot_change_signature(parse(R"({"players": [{}]})"), 1),
              HudFeed::mobile_hud_missing_snapshot_signature(1));
    // Two records found, three malformed snapshots and one index past the end make six
    // evaluations. The direct reference count is 2 because just the first two calls found a player
    // record.
    EXPECT_EQ(f.feed._mobile_hud_snapshot_signature_eval_count, 6);
    EXPECT_EQ(f.feed._mobile_hud_snapshot_signature_string_elision_count, 6);
    EXPECT_EQ(f.feed._mobile_hud_snapshot_signature_direct_ref_count, 2);
    // The mix reduces modulo 2^31 - 1 and never answers a negative value.
    EXPECT_EQ(HudFeed::mobile_isometric_hash_mix(0, 0), 1013904223);
    // Mixing 0 with 0 gave 1013904223, so this value brings the sum to 2147483647, which wraps to
    // 0. The next sum is -986095777, and adding 2147483647 makes it 1161387870.
    EXPECT_EQ(HudFeed::mobile_isometric_hash_mix(0, 2147483647 - 1013904223), 0);
    EXPECT_EQ(HudFeed::mobile_isometric_hash_mix(0, -2000000000), 1161387870);
}

TEST(HudFeed, SignatureFollowsWhatTheHudShows) {
    Feed f(true);
    const Json base = player_snapshot();
    const std::int64_t signature = f.feed.mobile_hud_snapshot_change_signature(base, 0);
    struct Case {
        const char* what;
        void (*edit)(Json&);
        bool changes;
    };
    // The values sit on either side of rounding edges. Ticks count by ten (120 and 129 give 12,
    // 130 gives 13), super_ready_in does too (95 and 90 give 9, 89 gives 8), and garage hp 4190
    // shares a bucket with 4176 but not with 4174.
    const Case cases[] = {
        {"towers built", [](Json& s) { s["players"][0]["towers_built"] = 2; }, false},
        {"same match second", [](Json& s) { s["tick"] = 129; }, false},
        {"next match second", [](Json& s) { s["tick"] = 130; }, true},
        {"gold", [](Json& s) { s["players"][0]["gold"] = 301; }, true},
        {"lumber", [](Json& s) { s["players"][0]["lumber"] = 41; }, true},
        {"food", [](Json& s) { s["players"][0]["food_used"] = 6; }, true},
        {"super second", [](Json& s) { s["players"][0]["super_ready_in"] = 89; }, true},
        {"same super second", [](Json& s) { s["players"][0]["super_ready_in"] = 90; }, false},
        {"garage within a bucket", [](Json& s) { s["bases"][0]["hp"] = 4176; }, false},
        {"garage across a bucket", [](Json& s) { s["bases"][0]["hp"] = 4174; }, true},
        {"garage protected", [](Json& s) { s["bases"][0]["protected"] = true; }, true},
        {"fog content", [](Json& s) { s["_fog_content_hash"] = 78; }, true},
    };
    for (const Case& c : cases) {
        Json edited = base;
        c.edit(edited);
        EXPECT_EQ(f.feed.mobile_hud_snapshot_change_signature(edited, 0) != signature, c.changes) << c.what;
    }
}

TEST(HudFeed, MobileSnapshotsAreThrottledUnlessTheSignatureChanges) {
    Feed f(true);
    Json snapshot = player_snapshot();
    f.feed.update_hud_snapshot(snapshot, 0);
    ASSERT_EQ(f.snapshots.size(), 1u);  // the first always goes

    f.clock.advance_ms(100);
    // towers_built is not part of the signature, so this change alone has to wait for the timer.
    snapshot["players"][0]["towers_built"] = 2;
    f.feed.update_hud_snapshot(snapshot, 0);
    EXPECT_EQ(f.snapshots.size(), 1u);
    // 100 and 149 make 249 ms since the first snapshot; the call skipped at 100 ms did not restart
    // the wait.
    f.clock.advance_ms(149);
    f.feed.update_hud_snapshot(snapshot, 0);
    EXPECT_EQ(f.snapshots.size(), 1u);
    f.clock.advance_ms(1);  // 250 ms since the last refresh
    f.feed.update_hud_snapshot(snapshot, 0);
    ASSERT_EQ(f.snapshots.size(), 2u);
    EXPECT_EQ(f.snapshots.back()["players"][0]["towers_built"], 2);

    f.clock.advance_ms(10);
    snapshot["players"][0]["gold"] = 500;
    f.feed.update_hud_snapshot(snapshot, 0);
    EXPECT_EQ(f.snapshots.size(), 3u);  // a changed signature goes at once
    // Sent are the first, the one at 250 ms and the gold change; skipped are those at 100 and 249
    // ms.
    EXPECT_EQ(f.feed._mobile_hud_snapshot_update_count, 3);
    EXPECT_EQ(f.feed._mobile_hud_snapshot_skip_count, 2);
    EXPECT_EQ(f.feed.report()["mobile_hud_snapshot_signature_method"], "integer_hud_snapshot_signature_v1");
}

TEST(HudFeed, DesktopPassesEverySnapshotAndFrame) {
    Feed f(false);
    const Json snapshot = player_snapshot();
    const MuRect rect{{1000.0, 1000.0}, {8000.0, 6000.0}};
    for (int i = 0; i < 3; ++i) {
        f.feed.update_hud_snapshot(snapshot, 0);
        f.feed.update_hud_camera_view(0.016, rect, {0.0, 0.0});
    }
    EXPECT_EQ(f.snapshots.size(), 3u);
    ASSERT_EQ(f.frames.size(), 3u);
    EXPECT_EQ(f.frames[0].first, glm::dvec2(5000.0, 4000.0));
    // Desktop does not throttle, so no signature is computed.
    EXPECT_EQ(f.feed._mobile_hud_snapshot_signature_eval_count, 0);
    // An empty rectangle is centred on the camera focus.
    f.feed.update_hud_camera_view(0.016, MuRect{}, {300.0, 400.0});
    EXPECT_EQ(f.frames.back().first, glm::dvec2(300.0, 400.0));
}

TEST(HudFeed, MobileCameraFramesAreBatched) {
    Feed f(true);
    const glm::dvec2 size{8000.0, 6000.0};
    // Builds the rectangle around the centre (x, 1000), so changing x is a pure pan and changing s
    // a pure zoom.
    auto frame_at = [&](double x, glm::dvec2 s) { return MuRect{glm::dvec2(x, 1000.0) - s * 0.5, s}; };
    f.feed.update_hud_camera_view(0.0, frame_at(20000.0, size), {});
    ASSERT_EQ(f.frames.size(), 1u);  // the first frame always goes

    // A 100 mu pan stays withheld however long the camera rests.
    for (int i = 0; i < 20; ++i) f.feed.update_hud_camera_view(0.05, frame_at(20100.0, size), {});
    EXPECT_EQ(f.frames.size(), 1u);

    // A 150 mu pan goes once 0.1 s have passed since the last update.
    f.feed.update_hud_camera_view(0.0, frame_at(20000.0, size), {});  // rests back home
    // Zeroed so that the next two steps of 0.05 s make up the 0.1 s, whatever the resting frames
    // had added.
    f.feed._mobile_hud_camera_view_elapsed = 0.0;
    f.feed.update_hud_camera_view(0.05, frame_at(20150.0, size), {});
    EXPECT_EQ(f.frames.size(), 1u);
    f.feed.update_hud_camera_view(0.05, frame_at(20150.0, size), {});
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_NEAR(f.frames.back().first.x, 20150.0, 1e-9);

    // Small moves add up against the last frame sent.
    f.feed.update_hud_camera_view(0.2, frame_at(20250.0, size), {});
    // Measured from 20150, the last frame sent: 20250 is 100 mu away and waits, while 20290 is 140
    // mu away and goes, though it is just 40 mu from the frame before it.
    EXPECT_EQ(f.frames.size(), 2u);
    f.feed.update_hud_camera_view(0.2, frame_at(20290.0, size), {});
    EXPECT_EQ(f.frames.size(), 3u);

    // A zoom that changes the size by 200 mu goes at once.
    f.feed.update_hud_camera_view(0.0, frame_at(20290.0, size + glm::dvec2(200.0, 0.0)), {});
    EXPECT_EQ(f.frames.size(), 4u);
    EXPECT_EQ(f.feed._mobile_hud_camera_view_update_count, 4);
    // 20 resting frames, the return home, the first 150 mu step and the 100 mu move make 23.
    EXPECT_EQ(f.feed._mobile_hud_camera_view_skip_count, 23);
}

TEST(HudFeed, NothingIsFedWithoutAHud) {
    ManualClock clock;
    HudFeed feed(clock, true, HudFeed::Sinks{});
    feed.update_hud_snapshot(player_snapshot(), 0);
    feed.update_hud_camera_view(1.0, MuRect{{0.0, 0.0}, {10.0, 10.0}}, {});
    // Without sinks a call counts neither as an update nor as a skip.
    EXPECT_EQ(feed._mobile_hud_snapshot_update_count + feed._mobile_hud_snapshot_skip_count, 0);
    EXPECT_EQ(feed._mobile_hud_camera_view_update_count + feed._mobile_hud_camera_view_skip_count, 0);
}

// A kept copy reaches the HUD as the very object (no copy), through the same
// mobile throttle as a plain one; a HUD without the shared sink gets it plain.
TEST(HudFeed, KeptCopiesGoThroughWithoutACopy) {
    for (bool mobile : {false, true}) {
        Feed f(mobile, true);
        auto first = std::make_shared<const Json>(player_snapshot());
        f.feed.update_hud_snapshot(first, 0);
        ASSERT_EQ(f.shared.size(), 1u);
        EXPECT_EQ(f.shared[0].get(), first.get());
        f.clock.advance_ms(100);
        // An equal snapshot after 100 ms: mobile holds it back, desktop passes it on.
        f.feed.update_hud_snapshot(std::make_shared<const Json>(player_snapshot()), 0);
        EXPECT_EQ(f.shared.size(), mobile ? 1u : 2u) << mobile;
        // An empty pointer is dropped on both, so the sink is not handed a null.
        f.feed.update_hud_snapshot(std::shared_ptr<const Json>(), 0);
        EXPECT_EQ(f.shared.size(), mobile ? 1u : 2u) << mobile;
        // With a shared sink present the plain one is bypassed, so a kept copy is not delivered
        // twice.
        EXPECT_TRUE(f.snapshots.empty());

        Feed plain(mobile);
        plain.feed.update_hud_snapshot(first, 0);
        ASSERT_EQ(plain.snapshots.size(), 1u);
        EXPECT_EQ(plain.snapshots[0], *first);
    }
}

}  // namespace
}  // namespace qv
