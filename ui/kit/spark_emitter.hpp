#pragma once
// A 2D emitter of small glowing sprites from a fixed pool: every spark is
// born in the emission rectangle, flies up a spread cone under a constant
// gravity, grows and fades along a colour ramp, and is reborn when its life
// ends. The pool never grows; the pseudo-random draws come from the
// emitter's own generator with a fixed seed, so a run repeats exactly.
// `step` advances the sparks; `draw` paints them. Takes no input.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "ui/kit/control.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class SparkEmitter : public Control {
public:
    struct Settings {
        int amount = 34;
        double lifetime_s = 7.0;
        double preprocess_s = 6.0;
        // Centre and half-extents of the birth rectangle, in window pixels.
        glm::vec2 emission_center{0.0f};
        glm::vec2 emission_half_extents{0.0f};
        // Degrees from straight up to either side.
        double spread_deg = 24.0;
        // Pixels per second squared; negative y is upward.
        glm::vec2 gravity{0.0f, -14.0f};
        double speed_min = 8.0, speed_max = 26.0;
        double scale_min = 0.35, scale_max = 1.0;
        // Colour over life: (offset 0..1, colour) stops, sorted by offset.
        std::vector<std::pair<double, glm::vec4>> ramp;
    };
    struct Spark {
        glm::vec2 position{0.0f};
        glm::vec2 velocity{0.0f};
        double age_s = 0.0;
        double life_s = 0.0;
        float scale = 1.0f;
        bool alive = false;
    };

    explicit SparkEmitter(std::string name = {}, std::uint32_t seed = 0x51A7C0DEu);
    std::string_view kind() const override { return "SparkEmitter"; }

    Settings settings;
    UiTexture sprite;
    // While off, live sparks finish their lives and none is born.
    bool emitting = true;

    // Fills the pool (every spark born at once with a staggered age) and runs
    // the pre-run. Called once after the settings are set.
    void start();
    void step(double delta_s);
    const std::vector<Spark>& sparks() const { return _pool; }
    int alive_count() const;
    glm::vec4 color_at(double life_fraction) const;

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    void _birth(Spark& s, double age_s);
    double _unit();  // 0..1 from the generator

    std::vector<Spark> _pool;
    std::uint32_t _rng;
};

}  // namespace qv
