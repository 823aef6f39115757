#include "ui/frontend/main_menu_scene.hpp"

#include "engine/scene/scene_tree.hpp"

namespace qv {

MainMenuScene::MainMenuScene(MainMenu::Services services, const TextMetrics& metrics)
    : engine::Node3D(std::string(MainMenu::SCENE_NAME)) {
    if (!services.window_size) services.window_size = [this] { return _viewport; };
    auto menu = std::make_unique<MainMenu>(std::move(services));
    _menu = menu.get();
    _root = std::make_unique<UiRoot>(std::move(menu), metrics);
    set_process(true);
}

MainMenuScene::~MainMenuScene() { _menu->exit_tree(); }

void MainMenuScene::resize(const glm::vec2& viewport_size) {
    _viewport = viewport_size;
    _root->set_viewport({0.0f, 0.0f, viewport_size.x, viewport_size.y});
    _root->layout();
}

void MainMenuScene::on_enter_tree() { _menu->enter_tree(); }

void MainMenuScene::on_exit_tree() { _menu->exit_tree(); }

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
