// The spark emitter: a fixed pool that repeats exactly from its seed, rises
// against gravity inside its spread, and stops giving birth when told.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/kit/spark_emitter.hpp"

namespace qv {
namespace {

// The tests below share these values: 34 is the pool size they count, 7 s bounds a spark's age,
// and the ramp's alphas 0, 0.85 and 0 are what color_at is checked against.
SparkEmitter::Settings settings() {
    SparkEmitter::Settings s;
    s.amount = 34;
    s.lifetime_s = 7.0;
    s.preprocess_s = 6.0;
    s.emission_center = {640, 728};
    s.emission_half_extents = {704, 10};
    s.ramp = {{0.0, {1, 1, 1, 0}}, {0.25, {1, 0.6f, 0.2f, 0.85f}}, {1.0, {0.5f, 0.1f, 0, 0}}};
    return s;
}

TEST(SparkEmitter, RepeatsExactlyFromItsSeed) {
    SparkEmitter a, b;
    a.settings = b.settings = settings();
    a.start();
    b.start();
    // Both emitters keep the default seed, so after 300 steps of 1/60 s, 5 s in all, the floats
    // must match exactly, with no tolerance.
    for (int i = 0; i < 300; ++i) {
        a.step(1.0 / 60.0);
        b.step(1.0 / 60.0);
    }
    ASSERT_EQ(a.sparks().size(), 34u);
    for (std::size_t i = 0; i < a.sparks().size(); ++i) {
        EXPECT_EQ(a.sparks()[i].position, b.sparks()[i].position);
        EXPECT_EQ(a.sparks()[i].velocity, b.sparks()[i].velocity);
        EXPECT_EQ(a.sparks()[i].age_s, b.sparks()[i].age_s);
    }
    SparkEmitter other("Other", 7u);
    other.settings = settings();
    other.start();
    EXPECT_NE(other.sparks()[0].position, a.sparks()[0].position);
}

TEST(SparkEmitter, SparksRiseInsideTheirConeAndStopWhenEmittingIsOff) {
    SparkEmitter e;
    e.settings = settings();
    e.start();
    EXPECT_EQ(e.alive_count(), 34);
    for (const auto& s : e.sparks()) {
        // Upward, within 24 degrees of straight up (gravity only adds upward speed).
        EXPECT_LT(s.velocity.y, 0.0f);
        // tan 24° is about 0.445, so a spark rising at 100 may drift sideways at 44.5 at most.
        EXPECT_LE(std::abs(s.velocity.x), std::abs(s.velocity.y) * std::tan(24.0 * 3.14159265 / 180.0) + 1e-3);
        EXPECT_GE(s.scale, 0.35f);
        EXPECT_LE(s.scale, 1.0f);
        EXPECT_LT(s.age_s, 7.0);
    }
    e.emitting = false;
    // 240 steps of 1/30 s make 8 s, longer than the 7 s lifetime, so even the youngest spark
    // expires.
    for (int i = 0; i < 8 * 30; ++i) e.step(1.0 / 30.0);
    EXPECT_EQ(e.alive_count(), 0);
    e.emitting = true;
    // A single step refills the whole pool.
    e.step(1.0 / 30.0);
    EXPECT_EQ(e.alive_count(), 34);
}

TEST(SparkEmitter, ColourFollowsItsRamp) {
    SparkEmitter e;
    e.settings = settings();
    EXPECT_FLOAT_EQ(e.color_at(0.0).a, 0.0f);
    EXPECT_FLOAT_EQ(e.color_at(0.25).a, 0.85f);
    EXPECT_FLOAT_EQ(e.color_at(1.0).a, 0.0f);
    // Halfway between the stops at 0 and 0.25, so alpha is 0.85 / 2 = 0.425.
    EXPECT_NEAR(e.color_at(0.125).a, 0.425f, 1e-6);
}

}  // namespace
}  // namespace qv
