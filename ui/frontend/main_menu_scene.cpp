#include "ui/frontend/main_menu_scene.hpp"

#include "engine/input/sdl_input_translator.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {

MainMenuScene::MainMenuScene(MainMenu::Services services, const TextMetrics& metrics)
    : engine::Node3D(std::string(MainMenu::SCENE_NAME)) {
    if (!services.window_size) services.window_size = [this] { return _viewport; };
    auto menu = std::make_unique<MainMenu>(std::move(services));
    _menu = menu.get();
    _root = std::make_unique<UiRoot>(std::move(menu), metrics);
    // A phone shows its keyboard only while a field has the focus.
    _root->text_input_changed = [](bool active) { engine::SdlInputTranslator::set_text_input_active(active); };
    set_process(true);
    set_process_unhandled_input(true);
}

MainMenuScene::~MainMenuScene() { _menu->exit_tree(); }

void MainMenuScene::resize(const glm::vec2& viewport_size) {
    _viewport = viewport_size;
    _root->set_viewport({0.0f, 0.0f, viewport_size.x, viewport_size.y});
    _root->layout();
}

void MainMenuScene::on_enter_tree() { _menu->enter_tree(); }

void MainMenuScene::on_exit_tree() { _menu->exit_tree(); }

bool MainMenuScene::on_unhandled_input(const engine::InputEvent& event) {
    return _root->key_input(event) || _menu->key_input(event);
}

void MainMenuScene::on_notification(engine::Notification what) {
    if (what == engine::Notification::go_back_request) _menu->go_back();
}

void MainMenuScene::on_process(double delta) {
    _menu->process(delta);
    if (tree() != nullptr) {
        // The menu's end-of-frame work runs with the tree's deferred calls,
        // while this node is still alive (frees come after them).
        const engine::NodeHandle self = handle();
        engine::SceneTree* t = tree();
        t->call_deferred([t, self] {
            if (auto* scene = t->get_as<MainMenuScene>(self)) scene->_menu->end_frame();
        });
    }
}

}  // namespace qv
