#pragma once
// One menu on a headless layout: the scripted hub, recorded sounds, a
// manual clock for the timers, fixed-advance text metrics and a window of a
// chosen size. `enter()` starts the menu and runs one laid-out frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "engine/overlay/overlay_hit_tester.hpp"
#include "tests/ui/frontend/fake_menu_hub.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/ui_kit.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv::test {

struct MenuFixture {
    FakeMenuHub hub;
    RecordingSounds sounds;
    ManualClock clock{1'000'000};
    FixedAdvanceTextMetrics metrics;
    // The metrics the menu lays out with; the fixed ones unless a test draws.
    const TextMetrics* text = &metrics;
    glm::vec2 window{1280.0f, 720.0f};
    std::vector<std::string> scenes;
    MainMenu* menu = nullptr;
    std::unique_ptr<UiRoot> ui;
    std::string platform = "Linux";
    // A real hub in place of the scripted one, when a test gives one.
    MenuHub* real_hub = nullptr;

    explicit MenuFixture(glm::vec2 size = {1280.0f, 720.0f}, std::string save_path = "/nonexistent/offline_save.json")
        : hub(std::move(save_path)), window(size) {
        hub.clock = &clock;
    }

    MainMenu::Services services() {
        MainMenu::Services s;
        s.hub = real_hub != nullptr ? real_hub : &hub;
        s.sfx = &sounds;
        s.clock = &clock;
        s.window_size = [this] { return window; };
        s.change_scene = [this](std::string_view name) { scenes.emplace_back(name); };
        s.random_seed = 42;
        s.platform_name = platform;
        return s;
    }
    // Builds the menu (not yet started).
    MainMenu& make() {
        auto owner = std::make_unique<MainMenu>(services());
        menu = owner.get();
        ui = std::make_unique<UiRoot>(std::move(owner), *text);
        ui->set_viewport({0.0f, 0.0f, window.x, window.y});
        return *menu;
    }
    MainMenu& enter() {
        if (menu == nullptr) make();
        menu->enter_tree();
        frame();
        return *menu;
    }
    // One frame: timers, layout, end of frame, and a second layout.
    void frame(std::int64_t ms = 16) {
        clock.advance_ms(ms);
        menu->process(static_cast<double>(ms) / 1000.0);
        ui->set_viewport({0.0f, 0.0f, window.x, window.y});
        ui->layout();
        menu->end_frame();
        ui->layout();
    }
    void resize(glm::vec2 size) {
        window = size;
        frame();
    }
    // A left click at the control's centre through the hit tester, as the
    // client delivers it (the topmost control there takes it), then a frame.
    void click(const Control* control) {
        ASSERT_NE(control, nullptr);
        engine::OverlayHitTester hits;
        ui->sync_hit_tester(hits);
        const engine::OverlayRect& r = control->rect();
        const glm::vec2 at{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        hits.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, at));
        hits.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, false, at));
        frame();
    }
    // Typed text and key presses as the menu scene routes them: the focused
    // field first, then the menu.
    bool deliver_key(const engine::InputEvent& event) { return ui->key_input(event) || menu->key_input(event); }
    void type(std::string_view text) { deliver_key(engine::InputEvent::make_text(std::string(text))); }
    void key(engine::Key k) {
        deliver_key(engine::InputEvent::make_key(k, true));
        deliver_key(engine::InputEvent::make_key(k, false));
    }
    std::vector<Control*> visible_screens() const {
        std::vector<Control*> out;
        for (Control* s : menu->screens()) {
            if (s->visible) out.push_back(s);
        }
        return out;
    }
    template <class T = Control>
    T* find(std::string_view name) {
        return dynamic_cast<T*>(menu->find(name));
    }
    // A named control inside one screen.
    template <class T = Control>
    static T* in(Control* screen, std::string_view name) {
        return screen != nullptr ? dynamic_cast<T*>(screen->find(name)) : nullptr;
    }
};

}  // namespace qv::test
