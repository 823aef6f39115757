// The game: opens a window on the menu scene, from which START MATCH and
// RESUME MATCH play the 3D match scene, which returns to a fresh menu; it
// runs until the window closes, from the packaged assets.
//   quorv_client [--start-match] [--frames N] [--graphics standard|low] [--map-creator] [--help]
// A switch it does not know, or one without its value, stops it with one line naming it (exit 2).
// --start-match opens the match scene first (device runs and QA modes).
// --help prints the switches and the controls.
// --frames N stops after N frames (smoke runs under SDL_VIDEODRIVER=offscreen).
// --graphics low draws without shadows at half the window's size (no GPU); without
// the switch the graphics quality of the settings picks the level (LOW: the low one).
// --map-creator opens the arena map editor instead of the menu; its BACK
// button leaves to the main menu.
// --write-packaged-fits lets the model gallery's fit editor save into the
// packaged data folder instead of the per-user one.
// Run-switch arguments of the device-test modes are passed through to the scene.
// The menu and the match are played with the mouse (or touch) and the keyboard.
// Exit status: 0 when the window closed or the frame limit was reached,
// 3 when no display could be opened, 1 when the game data could not be read, 2 on a bad switch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.hpp"
#include "core/data_path.hpp"
#include "engine/app/application.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_hit_tester.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "engine/render/renderer.hpp"
#include "map_creator/map_creator.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/client_usage.hpp"
#include "presentation/graphics_quality.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/sfx.hpp"
#include "presentation/shell/browser_status.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "presentation/shell/menu_notice.hpp"
#include "presentation/shell/run_switches.hpp"
#include "presentation/world/battlefield.hpp"
#include "sim/inventory/inventory_catalog.hpp"
#include "ui/frontend/main_menu_scene.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/app_state_services.hpp"
#include "ui/app/engine_master_audio_bus.hpp"
#include "ui/app/engine_render_quality.hpp"
#include "ui/frontend/menu_app_state_hub.hpp"
#include "ui/dev_tools/production_model_gallery.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_kit.hpp"

namespace {

constexpr int EXIT_LOAD_FAILED = 1;
constexpr int EXIT_BAD_SWITCH = 2;
constexpr int EXIT_NO_DISPLAY = 3;

// The frame limit, or -1 for none (the arguments were checked against the usage).
void parse_frame_limit(const std::vector<std::string>& args, long long* frames) {
    *frames = -1;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--frames") *frames = std::strtoll(args[i + 1].c_str(), nullptr, 10);
    }
}

// The packaged files without which no match can start: the settings, the
// HUD's font, the item catalogue and the battlefield's art.
std::vector<std::string> required_files() {
    std::vector<std::string> files{std::string(qv::ProjectSettings::PACKAGED_PATH), std::string(qv::UiKit::FONT),
                                   std::string(qv::InventoryCatalog::GENERATED_CATALOG_PATH)};
    for (std::string& path : qv::Battlefield::required_asset_paths()) files.push_back(std::move(path));
    return files;
}

// The scene on screen in a word, for the page around the game in a browser.
std::string_view scene_label(qv::engine::Node3D* scene) {
    if (dynamic_cast<qv::MainMenuScene*>(scene) != nullptr) return "menu";
    if (auto* match = dynamic_cast<qv::OfflineMatch3D*>(scene)) return match->hud_layer() != nullptr ? "match" : "loading";
    if (dynamic_cast<qv::MapCreator*>(scene) != nullptr) return "map_creator";
    if (dynamic_cast<qv::ProductionModelGallery*>(scene) != nullptr) return "gallery";
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qv;
    if (ClientUsage::asked(argc, argv)) {
        std::fputs(std::string(ClientUsage::text()).c_str(), stdout);
        return 0;
    }
    engine::PlatformInfo platform = engine::PlatformInfo::detect(argc, argv);
    const std::vector<std::string>& args = platform.args();
    // A bad switch is named in one line rather than ignored or buried in the usage.
    if (const std::string fault = ClientUsage::first_fault(args); !fault.empty()) {
        std::fprintf(stderr, "quorv_client: %s; quorv_client --help lists the switches.\n", fault.c_str());
        return EXIT_BAD_SWITCH;
    }
    long long frame_limit = -1;
    parse_frame_limit(args, &frame_limit);
    // The switch, when given, holds for the whole run; else the settings'
    // quality preset picks the level (below, once the settings are read).
    const bool graphics_forced = GraphicsQuality::switch_given(args);
    std::string graphics = GraphicsQuality::from_args(args);
    const bool open_map_creator = std::find(args.begin(), args.end(), "--map-creator") != args.end();

    // Say where the game's files come from, and stop with one sentence when
    // one it cannot play without is not there.
    if (const std::string fault = DataPath::named_root_fault(); !fault.empty()) {
        std::fprintf(stderr, "quorv_client: %s; set it to the folder of the installed game.\n", fault.c_str());
        return EXIT_LOAD_FAILED;
    }
    const std::string data_root = DataPath::root();
    if (data_root.empty()) {
        std::fprintf(stderr,
                     "quorv_client: no folder holding the game's data/ and assets/ was found; set "
                     "QUORV_VELKANE_DATA_DIR to the folder of the installed game.\n");
        return EXIT_LOAD_FAILED;
    }
    std::printf("quorv_client: reading the game data from %s\n", data_root.c_str());
    std::fflush(stdout);
    if (const std::string missing = DataPath::first_missing(required_files()); !missing.empty()) {
        std::fprintf(stderr, "quorv_client: the game cannot start because the file %s is missing from %s.\n",
                     missing.c_str(), data_root.c_str());
        return EXIT_LOAD_FAILED;
    }

    // A Linux desktop without X11 or Wayland has no display; say so before
    // the window and sound libraries print their own complaints.
    const bool offscreen_asked = platform.env("SDL_VIDEODRIVER").value_or("") == "offscreen";
    if (platform.has_feature("linux") && !offscreen_asked && platform.env("DISPLAY").value_or("").empty() &&
        platform.env("WAYLAND_DISPLAY").value_or("").empty()) {
        std::fprintf(stderr, "quorv_client: no display could be opened\n");
        return EXIT_NO_DISPLAY;
    }

    engine::Application app(platform);
    engine::AppSettings settings;
    settings.window.mobile_target = platform.has_feature("android") || platform.has_feature("ios") ||
                                    platform.has_feature("web");
    if (!app.start(settings)) {
        std::fprintf(stderr, "quorv_client: no display could be opened (%s)\n", app.last_error().c_str());
        return EXIT_NO_DISPLAY;
    }
    // Without a display the engine falls back to drawing offscreen; only an
    // explicit SDL_VIDEODRIVER=offscreen (tests, smoke runs) asks for that here.
    if (app.graphics() != nullptr && app.graphics()->video_driver() == "offscreen" && !offscreen_asked) {
        app.shutdown();
        std::fprintf(stderr, "quorv_client: no display could be opened\n");
        return EXIT_NO_DISPLAY;
    }

    engine::Renderer renderer;
    std::string error;
    if (app.graphics() == nullptr || !renderer.initialize(app.graphics()->is_gles(), &error)) {
        std::fprintf(stderr, "quorv_client: the renderer could not start (%s)\n", error.c_str());
        return EXIT_LOAD_FAILED;
    }
    renderer.settings.data_root = std::filesystem::path(DataPath::resolve("assets")).parent_path().string();
    GraphicsQuality::apply(graphics, renderer.settings);
    // The HUD's 2D layer is drawn over the 3D view; without its fonts it draws no text.
    engine::OverlayRenderer overlay;
    if (!overlay.init(app.graphics()->is_gles(), &error)) {
        std::fprintf(stderr, "quorv_client: the HUD overlay could not start (%s)\n", error.c_str());
    }
    std::unique_ptr<FreeTypeTextMetrics> text_metrics = FreeTypeTextMetrics::load_default(&error);
    engine::GlyphAtlas glyphs;
    engine::DrawList hud_list(&glyphs);
    // The HUD's controls take the pointer events over them first; every other
    // event reaches the match scene's battlefield input.
    engine::OverlayHitTester hud_hits;
    const int hud_hits_handler = hud_hits.attach(app.input());
    // Re-listing the hit areas drops the tester's captures, so it waits while
    // a button or a finger is down: a press keeps its taker (a HUD button or
    // the battlefield) until it lifts.
    std::uint32_t held_buttons = 0;
    std::set<int> held_touches;
    const int hold_watch = app.input().add_overlay_handler(
        [&held_buttons, &held_touches, &app](const engine::InputEvent& e) {
            // The menu's buttons light up under the mouse.
            if (e.type == engine::InputEventType::mouse_motion) {
                if (auto* menu = dynamic_cast<MainMenuScene*>(app.tree().current_scene())) {
                    menu->ui_root().pointer_moved(e.position);
                }
            }
            if (e.type == engine::InputEventType::mouse_button && e.button != engine::MouseButton::none) {
                const std::uint32_t bit = engine::mouse_button_bit(e.button);
                held_buttons = e.pressed ? (held_buttons | bit) : (held_buttons & ~bit);
            } else if (e.type == engine::InputEventType::screen_touch) {
                if (e.pressed) {
                    held_touches.insert(e.touch_index);
                } else {
                    held_touches.erase(e.touch_index);
                }
            }
            return false;
        },
        1);

    const ProjectSettings project_settings = ProjectSettings::load_packaged();
    // The application object outlives every scene: the menu reaches it through
    // its hub, and the match scene takes the prepared match from it.
    EngineMasterAudioBus master_bus(app.audio());
    EngineRenderQuality render_quality(&renderer.settings);
    render_quality.set_preset_listener([&renderer, &graphics, graphics_forced](std::string_view preset) {
        if (!graphics_forced) graphics = GraphicsQuality::for_preset(preset);
        GraphicsQuality::apply(graphics, renderer.settings);
    });
    AppState::Options app_options;
    app_options.user_data_dir = app.platform().user_data_dir();
    app_options.audio_bus = &master_bus;
    app_options.render_target = &render_quality;
    app_options.feature_probe = [&app] { return app.platform().feature_tags(); };
    app_options.software_renderer = GraphicsQuality::is_software_renderer(app.graphics()->renderer_text());
    AppState app_state(app_options);
    app_state.start();
    app.add_frame_callback([&app_state](double delta) { app_state.process_frame(delta); });
    MenuAppStateHub menu_hub(app_state);
    AppStateServices app_services(app_state);
    AppHub& hub = app_state;
    Sfx sfx(app.audio(), SystemClock::instance());
    app.add_frame_callback([&sfx](double delta) { sfx.process(delta); });

    MatchSceneServices services;
    services.platform = &app.platform();
    services.settings = &project_settings;
    services.hub = &hub;
    services.app_services = &app_services;
    services.sfx = &sfx;
    services.viewport_size = [&app] { return app.viewport_size(); };
    services.set_max_fps = [&app](int fps) { app.set_max_fps(fps); };
    services.text_metrics = text_metrics.get();
    services.apply_view_settings = [&renderer, &graphics](const MobileViewSettings& view) {
        MobilePressureGovernor::apply_to_renderer(view, renderer.settings);
        renderer.settings.render_scale *= GraphicsQuality::render_scale(graphics);
    };

    int exit_code = 0;
    // Why the last match refused to load, in the player's words; the menu
    // that follows shows it once.
    std::string load_failure;
    // The first start on a software renderer says once, on the first menu, why the quality is LOW.
    bool software_graphics_said = false;
    if (app_state.graphics_quality_lowered_for_software()) {
        std::printf("quorv_client: %s\n", MenuNotice::SOFTWARE_RENDERER_TEXT);
        std::fflush(stdout);
    }
    // "--start-match" opens the match scene first (device runs and QA modes);
    // so does the unit-LOD stress switch, whose scene and report exist only
    // in a match.
    const bool start_match = std::find(args.begin(), args.end(), "--start-match") != args.end() ||
                             RunSwitches(app.platform(), project_settings).detect_mobile_smoke_unit_lod_stress();
    engine::SceneTree& tree = app.tree();
    // An online match opens the match scene on its first snapshot.
    app_state.open_match_scene = [&tree] { tree.change_scene(OfflineMatch3D::SCENE_NAME); };
    // A new scene drops the hit areas of the one just freed before any event can reach them.
    tree.register_scene(std::string(OfflineMatch3D::SCENE_NAME), [&services, &load_failure, &hud_hits](engine::SceneTree& t) {
        hud_hits.clear();
        auto* scene = t.create<OfflineMatch3D>(services);
        scene->asset_failure.connect([&load_failure, scene](const std::string& message) {
            const auto missing = scene->meta("missing_required_peon_body_glbs");
            load_failure = MenuNotice::asset_failure_text(
                missing && std::holds_alternative<Json>(*missing) ? std::get<Json>(*missing) : Json(), message);
        });
        return scene;
    });
    // Every exit of the match returns to a fresh menu. A match that could not
    // load its files is explained there; a run that asked for the match
    // first (a device or smoke run) ends instead, with the load-failure status.
    tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE),
                        [&app, &app_state, &exit_code, &load_failure, &software_graphics_said, start_match, &menu_hub,
                         &sfx, &text_metrics, &tree, &hud_hits](engine::SceneTree& t) -> engine::Node3D* {
        hud_hits.clear();
        if (!load_failure.empty()) {
            std::fprintf(stderr, "quorv_client: %s\n", load_failure.c_str());
            if (start_match) {
                exit_code = EXIT_LOAD_FAILED;
                app.quit(exit_code);
            }
        }
        if (text_metrics == nullptr) {
            std::fprintf(stderr, "quorv_client: the menu has no fonts to draw with\n");
            exit_code = EXIT_LOAD_FAILED;
            app.quit(exit_code);
            return t.create<engine::Node3D>(std::string(OfflineMatch3D::MENU_SCENE));
        }
        MainMenu::Services menu;
        menu.hub = &menu_hub;
        menu.sfx = &sfx;
        menu.window_size = [&app] { return app.viewport_size(); };
        menu.change_scene = [&tree](std::string_view name) { tree.change_scene(name); };
        auto* scene = t.create<MainMenuScene>(std::move(menu), *text_metrics);
        if (!load_failure.empty()) {
            MenuNotice::show(scene->ui_root().root(), "THE MATCH COULD NOT START", load_failure);
            load_failure.clear();
        } else if (!software_graphics_said && app_state.graphics_quality_lowered_for_software()) {
            MenuNotice::show(scene->ui_root().root(), "GRAPHICS SET TO LOW", MenuNotice::SOFTWARE_RENDERER_TEXT);
        }
        software_graphics_said = true;
        return scene;
    });
    // The arena map editor; the menu's MAP CREATOR entry switches to this scene name.
    tree.register_scene(std::string(MapCreator::SCENE_NAME), [&app, &text_metrics](engine::SceneTree& t) {
        MapCreator::Services editor_services;
        editor_services.viewport_size = [&app] { return app.viewport_size(); };
        editor_services.text_metrics = text_metrics.get();
        return t.create<MapCreator>(editor_services);
    });
    // The production model gallery, opened from the developer tools. Its fit
    // edits go to the per-user file unless this run may write the packaged one.
    const bool write_packaged_fits =
        std::find(args.begin(), args.end(), "--write-packaged-fits") != args.end();
    tree.register_scene(std::string(ProductionModelGallery::SCENE_NAME),
                        [&app, &sfx, &text_metrics, &hud_hits, write_packaged_fits](engine::SceneTree& t) {
        hud_hits.clear();
        ProductionModelGallery::Services gallery;
        gallery.viewport_size = [&app] { return app.viewport_size(); };
        gallery.text_metrics = text_metrics.get();
        gallery.sfx = &sfx;
        gallery.user_dir = app.platform().user_data_dir();
        gallery.write_packaged_fits = write_packaged_fits;
        return t.create<ProductionModelGallery>(gallery);
    });
    tree.change_scene(open_map_creator ? MapCreator::SCENE_NAME
                      : start_match    ? OfflineMatch3D::SCENE_NAME
                                       : OfflineMatch3D::MENU_SCENE);

    double clock_seconds = 0.0;
    BrowserStatus browser_status;
    app.set_render_callback([&](engine::Application& a) {
        clock_seconds += a.last_frame_delta();
        browser_status.frame(scene_label(a.tree().current_scene()), a.last_frame_delta());
        renderer.settings.time = static_cast<float>(clock_seconds);
        const glm::ivec2 drawable = a.graphics()->drawable_size();
        renderer.render(a.tree(), drawable);
        const glm::vec2 view = a.viewport_size();
        if (auto* menu = dynamic_cast<MainMenuScene*>(a.tree().current_scene())) {
            if (!overlay.ready()) return;
            menu->resize(view);
            glyphs.begin_frame();
            hud_list.clear({0.0f, 0.0f, view.x, view.y});
            menu->ui_root().draw(hud_list);
            if (held_buttons == 0 && held_touches.empty()) menu->ui_root().sync_hit_tester(hud_hits);
            overlay.render(hud_list, drawable, view.x > 0.0f ? static_cast<float>(drawable.x) / view.x : 1.0f);
            return;
        }
        if (auto* gallery = dynamic_cast<ProductionModelGallery*>(a.tree().current_scene())) {
            // The preview world goes off screen first, then into the overlay.
            if (!overlay.ready()) return;
            gallery->render_preview(renderer);
            glyphs.begin_frame();
            hud_list.clear({0.0f, 0.0f, view.x, view.y});
            gallery->draw_overlay(hud_list);
            if (held_buttons == 0 && held_touches.empty()) gallery->ui_root().sync_hit_tester(hud_hits);
            overlay.render(hud_list, drawable, view.x > 0.0f ? static_cast<float>(drawable.x) / view.x : 1.0f);
            return;
        }
        auto* scene = dynamic_cast<OfflineMatch3D*>(a.tree().current_scene());
        auto* editor = dynamic_cast<MapCreator*>(a.tree().current_scene());
        HudLayer* layer = scene != nullptr ? scene->hud_layer() : nullptr;
        if ((layer == nullptr && editor == nullptr) || !overlay.ready()) {
            hud_hits.clear();
            return;
        }
        glyphs.begin_frame();
        hud_list.clear({0.0f, 0.0f, view.x, view.y});
        if (layer != nullptr) {
            layer->resize(view);
            layer->draw(hud_list);
        } else {
            editor->draw_overlay(hud_list);
        }
        UiRoot& ui = layer != nullptr ? layer->ui_root() : editor->ui_root();
        // The hit areas follow what was drawn; the next frame's events use them.
        if (held_buttons == 0 && held_touches.empty()) ui.sync_hit_tester(hud_hits);
        overlay.render(hud_list, drawable, view.x > 0.0f ? static_cast<float>(drawable.x) / view.x : 1.0f);
    });
    if (frame_limit >= 0) {
        app.add_frame_callback([&app, frame_limit](double) {
            if (static_cast<long long>(app.frame_count()) >= frame_limit) app.quit(0);
        });
    }

    const int run_code = app.run();
    // The scene stops its sound and host before the services it uses go away.
    app.input().remove_overlay_handler(hud_hits_handler);
    app.input().remove_overlay_handler(hold_watch);
    hud_hits.clear();
    if (engine::Node3D* scene = tree.current_scene()) tree.free_node(scene);
    overlay.shutdown();
    renderer.release();
    app.shutdown();
    return exit_code != 0 ? exit_code : run_code;
}
