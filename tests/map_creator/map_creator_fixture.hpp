#pragma once
// The editor scene opened the way the client opens it (a registered scene
// switched to), with its overlay listed in a hit tester and every event sent
// through an input router, as a player's input arrives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/input_router.hpp"
#include "engine/overlay/overlay_hit_tester.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/map_creator.hpp"
#include "tests/map_creator/map_creator_test_support.hpp"

namespace qv::map_creator_test {

struct EditorDriver {
    engine::SceneTree tree;
    engine::InputRouter router;
    engine::OverlayHitTester hits;
    glm::vec2 view{1280.0f, 720.0f};
    const TextMetrics* metrics = nullptr;
    MapCreator* editor = nullptr;
    int menu_opened = 0;

    void open() {
        tree.register_scene(std::string(MapCreator::SCENE_NAME), [this](engine::SceneTree& t) {
            MapCreator::Services services;
            services.viewport_size = [this] { return view; };
            services.text_metrics = metrics;
            return t.create<MapCreator>(services);
        });
        tree.register_scene(std::string(MapCreator::MENU_SCENE), [this](engine::SceneTree& t) {
            ++menu_opened;
            return t.create<engine::Node3D>("MainMenu");
        });
        router.set_scene_tree(&tree);
        hits.attach(router);
        ASSERT_TRUE(tree.change_scene(MapCreator::SCENE_NAME));
        tree.end_frame();
        editor = dynamic_cast<MapCreator*>(tree.current_scene());
        ASSERT_NE(editor, nullptr);
        sync();
    }
    ~EditorDriver() { hits.clear(); }

    // The overlay laid out and listed, as the frame loop does after drawing.
    void sync() {
        if (editor == nullptr) return;
        editor->ui_root().set_viewport({0.0f, 0.0f, view.x, view.y});
        editor->ui_root().layout();
        editor->ui_root().sync_hit_tester(hits);
    }
    void frame(double delta = 1.0 / 60.0) {
        tree.process_frame(delta);
        if (tree.current_scene() != editor) {
            hits.clear();
            editor = nullptr;
        }
        sync();
    }
    engine::InputConsumer send(const engine::InputEvent& e) { return router.route(e); }
    void key(engine::Key k, bool ctrl = false) {
        engine::InputEvent down = engine::InputEvent::make_key(k, true);
        down.ctrl = ctrl;
        send(down);
        engine::InputEvent up = engine::InputEvent::make_key(k, false);
        up.ctrl = ctrl;
        send(up);
    }
    void keys(engine::Key k, int times) {
        for (int i = 0; i < times; ++i) key(k);
    }
    glm::vec2 screen_of(const glm::vec3& world) const { return editor->camera()->unproject_position(world, view); }
    // Moves the pointer over a ground point and lets a frame find it.
    void point_at(const glm::vec3& world) {
        send(engine::InputEvent::make_mouse_motion(screen_of(world), glm::vec2(0.0f)));
        frame();
    }
    void click_at(const glm::vec2& screen, engine::MouseButton button = engine::MouseButton::left) {
        send(engine::InputEvent::make_mouse_button(button, true, screen));
        send(engine::InputEvent::make_mouse_button(button, false, screen));
    }
    // A click on the ground where the pointer already is.
    void click() { click_at(pointer()); }
    glm::vec2 pointer() const { return screen_of(editor->mouse_world); }
    // A click in the middle of a named overlay control.
    void press(const std::string& control) {
        const Control* c = editor->ui_root().root().find(control);
        ASSERT_NE(c, nullptr) << control;
        click_at({c->rect().x + c->rect().w * 0.5f, c->rect().y + c->rect().h * 0.5f});
        sync();
    }
};

}  // namespace qv::map_creator_test
