#pragma once
// The menu scene in the scene tree: a node that owns the menu's control
// tree, starts the menu when it enters the tree and lets it go when it
// leaves, runs the menu's frame (timers, layout, the end-of-frame calls) and
// hands the client its control tree to draw and to take pointer events.
// Keys and typed text reach it as unhandled input: the focused text field
// takes them first, then the menu (Escape goes back); the system's back
// request goes back too.
#include <memory>

#include "engine/scene/node3d.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {

class MainMenuScene : public engine::Node3D {
public:
    MainMenuScene(MainMenu::Services services, const TextMetrics& metrics);
    ~MainMenuScene() override;

    MainMenu& menu() { return *_menu; }
    UiRoot& ui_root() { return *_root; }
    // Lays the menu out over the view; the client calls it before drawing.
    void resize(const glm::vec2& viewport_size);

    void on_enter_tree() override;
    void on_exit_tree() override;
    void on_process(double delta) override;
    bool on_unhandled_input(const engine::InputEvent& event) override;
    void on_notification(engine::Notification what) override;

private:
    MainMenu* _menu = nullptr;
    std::unique_ptr<UiRoot> _root;
    glm::vec2 _viewport{0.0f};
};

}  // namespace qv
