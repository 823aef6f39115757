/*
 * Simulates a fixed pool of sparks. `start` fills the pool and pre-runs it, `step` ages, moves and
 * rebirths sparks in place, and drawing only reads them. All randomness comes from one generator
 * state, so the order of the draws is part of the result.
 */
#include "ui/kit/spark_emitter.hpp"

#include "ui/kit/color_ramp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {
constexpr double STEP_S = 1.0 / 30.0;  // pre-run step
}

// A xorshift state of 0 would stay 0 for good, so seed 0 becomes 1.
SparkEmitter::SparkEmitter(std::string name, std::uint32_t seed) : Control(std::move(name)), _rng(seed ? seed : 1u) {
    mouse_filter = MouseFilter::ignore;
}

double SparkEmitter::_unit() {
    // xorshift32: a fixed algorithm, so the same seed paints the same sparks.
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    // Divided by 2^32; as the state is never 0, the result lies strictly between 0 and 1.
    return static_cast<double>(_rng) / 4294967296.0;
}

// Makes five draws: x, y, angle, speed, scale. Adding or reordering one changes every later spark
// of the same seed.
void SparkEmitter::_birth(Spark& s, double age_s) {
    const glm::vec2 c = settings.emission_center;
    const glm::vec2 h = settings.emission_half_extents;
    s.position = {c.x + static_cast<float>((_unit() * 2.0 - 1.0) * h.x),
                  c.y + static_cast<float>((_unit() * 2.0 - 1.0) * h.y)};
    const double angle = (_unit() * 2.0 - 1.0) * settings.spread_deg * std::numbers::pi / 180.0;
    const double speed = settings.speed_min + _unit() * (settings.speed_max - settings.speed_min);
    // Angle 0 is straight up, since y grows downward.
    s.velocity = {static_cast<float>(std::sin(angle) * speed), static_cast<float>(-std::cos(angle) * speed)};
    s.scale = static_cast<float>(settings.scale_min + _unit() * (settings.scale_max - settings.scale_min));
    // Copied at birth, so a changed lifetime applies to later births only.
    s.life_s = settings.lifetime_s;
    s.age_s = 0.0;
    s.alive = true;
    // An older spark has already flown for its age.
    if (age_s > 0.0) {
        const float t = static_cast<float>(age_s);
        s.position += s.velocity * t + 0.5f * settings.gravity * t * t;
        s.velocity += settings.gravity * t;
        s.age_s = age_s;
    }
}

void SparkEmitter::start() {
    _pool.assign(static_cast<std::size_t>(std::max(0, settings.amount)), Spark{});
    // Staggered ages give a steady stream instead of one burst.
    for (std::size_t i = 0; i < _pool.size(); ++i) {
        // With 34 sparks and 7 s, spark 17 starts at age 3.5 and the last at about 6.8, below the
        // full lifetime. An empty pool skips the loop and its division.
        _birth(_pool[i], settings.lifetime_s * static_cast<double>(i) / static_cast<double>(_pool.size()));
    }
    // The last step is shortened so that the pre-run totals `preprocess_s`: 0.05 s runs as 1/30
    // and then 1/60.
    for (double t = 0.0; t < settings.preprocess_s; t += STEP_S) step(std::min(STEP_S, settings.preprocess_s - t));
}

void SparkEmitter::step(double delta_s) {
    if (delta_s <= 0.0) return;
    const float dt = static_cast<float>(delta_s);
    for (Spark& s : _pool) {
        if (!s.alive) {
            if (emitting) _birth(s, 0.0);
            continue;
        }
        s.age_s += delta_s;
        if (s.age_s >= s.life_s) {
            s.alive = false;
            // The time past the end of life carries over to the new spark, so dying at 7.02 of 7 s
            // starts the next at 0.02 and the stream keeps its rhythm at any step length. `_birth`
            // has already moved it for that time, hence no motion below.
            if (emitting) _birth(s, s.age_s - s.life_s);
            continue;
        }
        s.velocity += settings.gravity * dt;
        s.position += s.velocity * dt;
    }
}

int SparkEmitter::alive_count() const {
    return static_cast<int>(std::count_if(_pool.begin(), _pool.end(), [](const Spark& s) { return s.alive; }));
}

glm::vec4 SparkEmitter::color_at(double f) const { return ColorRamp::at(settings.ramp, f); }

void SparkEmitter::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (!sprite.valid()) return;
    for (const Spark& s : _pool) {
        if (!s.alive) continue;
        const glm::vec4 c = color_at(s.age_s / s.life_s) * tint;
        if (c.a <= 0.0f) continue;
        const float w = sprite.width() * s.scale;
        // Positions are used as they are, without adding the control's rectangle; the sprite is
        // centred on them.
        const float h = sprite.height() * s.scale;
        canvas.list.add_image(sprite.image, {s.position.x - w * 0.5f, s.position.y - h * 0.5f, w, h}, c, sprite.uv0(),
                              sprite.uv1());
    }
}

}  // namespace qv
