#pragma once
// A MatchHud with every service faked: a manual clock, recorded sounds, the
// application object's settings, a viewport set by hand and fixed-advance
// text metrics, so the whole HUD runs headless.
#include <memory>

#include "core/clock.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv::test {

struct HudRig {
    ManualClock clock{1000};
    RecordingSounds sounds;
    FakeAppServices app;
    HudViewport viewport;
    FixedAdvanceTextMetrics metrics;
    std::unique_ptr<MatchHud> hud;

    // A desktop window of the given size, or a phone with its safe area.
    explicit HudRig(glm::vec2 size = {1920.0f, 1080.0f}, bool phone = false) : viewport(size, phone) {}

    MatchHud& build(bool compact_forced = false) {
        hud = std::make_unique<MatchHud>(MatchHud::Services{&app, &sounds, &clock, &viewport, &metrics});
        hud->mobile_compact_mode = compact_forced;
        hud->build();
        return *hud;
    }
    std::size_t clicks() const {
        std::size_t n = 0;
        for (const auto& c : sounds.calls) n += c == "click" ? 1 : 0;
        return n;
    }
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        hud->process();
    }
};

}  // namespace qv::test
