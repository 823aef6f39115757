/*
 * Checks when the scene rebuilds its cached smoke report and when it skips dropping that cache, by
 * comparing counters before and after a snapshot or a frame. The counters belong to the scene and
 * keep rising, so the tests compare against values read just before a step, not against fixed
 * totals.
 */
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/presentation/qa/qa_scene_harness.hpp"

namespace qv {
namespace {

using testing_qa::QaScene;

TEST(SmokeReportCache, OneBuildAFrameAndASnapshotForcesAFreshOne) {
    QaScene q;
    OfflineMatch3D* scene = q.start();
    q.frames(1);
    const std::int64_t before = scene->mobile_smoke_report_build_count();
    const Json first = scene->mobile_cached_smoke_report();
    scene->mobile_cached_smoke_report();
    // Two reads may add no build at all, because the frame just run may already have filled the
    // cache; hence an upper bound here and exact counts further down.
    EXPECT_LE(scene->mobile_smoke_report_build_count(), before + 1);
    const std::int64_t built = scene->mobile_smoke_report_build_count();
    // A snapshot between two reads of one frame drops the cached report.
    scene->on_snapshot(scene->latest_snapshot());
    scene->mobile_cached_smoke_report();
    EXPECT_EQ(scene->mobile_smoke_report_build_count(), built + 1);
    // The next frame builds anew, once.
    q.frames(1);
    const std::int64_t next = scene->mobile_smoke_report_build_count();
    scene->mobile_cached_smoke_report();
    scene->mobile_cached_smoke_report();
    EXPECT_EQ(scene->mobile_smoke_report_build_count(), next + 1);
    // The first report was copied by value, so the later rebuilds do not touch it.
    EXPECT_EQ(first.size(), 368u);
}

TEST(SmokeReportCache, SkipCountersByMode) {
    struct Row {
        const char* name;
        bool performance;
        std::int64_t per_snapshot;
        std::int64_t per_frame;
    };
    const Row rows[] = {{"desktop", false, 0, 0}, {"phone", true, 1, 1}};
    for (const Row& row : rows) {
        // A fresh scene for each row keeps the forced setting and the counters of one mode out of
        // the next; the setting must be in place before q.start().
        QaScene q;
        if (row.performance) q.settings.set_bool("drosk_my_peon/mobile_performance_force", true);
        OfflineMatch3D* scene = q.start();
        ASSERT_FALSE(scene->mobile_report_checks_enabled()) << row.name;
        const std::int64_t skips = scene->mobile_smoke_report_cache_invalidation_skip_count();
        const std::int64_t gate = scene->mobile_smoke_report_cache_frame_gate_skip_count();
        scene->on_snapshot(scene->latest_snapshot());
        EXPECT_EQ(scene->mobile_smoke_report_cache_invalidation_skip_count(), skips + row.per_snapshot) << row.name;
        // A snapshot alone never moves the frame gate counter, in either mode; just the frame
        // below does.
        EXPECT_EQ(scene->mobile_smoke_report_cache_frame_gate_skip_count(), gate) << row.name;
        // A frame counts once in both, and its own snapshot once more in the first.
        const std::int64_t mid = scene->mobile_smoke_report_cache_invalidation_skip_count();
        // A paused host gives the coming frame no snapshot of its own, so the first counter rises
        // by per_frame alone; on the phone row that is 1, not 2.
        scene->local_host()->paused = true;
        q.frames(1);
        EXPECT_EQ(scene->mobile_smoke_report_cache_invalidation_skip_count(), mid + row.per_frame) << row.name;
        EXPECT_EQ(scene->mobile_smoke_report_cache_frame_gate_skip_count(), gate + row.per_frame) << row.name;
    }
}

}  // namespace
}  // namespace qv
