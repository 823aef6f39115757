// The game: opens a window and plays the 3D match scene until the window
// closes, from the packaged assets.
//   quorv_client [--frames N]
// --frames N stops after N frames (smoke runs under SDL_VIDEODRIVER=offscreen).
// Run-switch arguments of the device-test modes are passed through to the scene.
// Exit status: 0 when the window closed or the frame limit was reached,
// 3 when no display could be opened, 1 when the match could not load.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/data_path.hpp"
#include "engine/app/application.hpp"
#include "engine/render/renderer.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/sfx.hpp"

namespace {

constexpr int EXIT_LOAD_FAILED = 1;
constexpr int EXIT_NO_DISPLAY = 3;

// The frame limit, or -1 for none; false on a malformed value.
bool parse_frame_limit(const std::vector<std::string>& args, long long* frames) {
    *frames = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--frames") continue;
        if (i + 1 >= args.size()) return false;
        char* end = nullptr;
        const long long n = std::strtoll(args[i + 1].c_str(), &end, 10);
        if (end == args[i + 1].c_str() || *end != '\0' || n < 0) return false;
        *frames = n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qv;
    engine::PlatformInfo platform = engine::PlatformInfo::detect(argc, argv);
    long long frame_limit = -1;
    if (!parse_frame_limit(platform.args(), &frame_limit)) {
        std::fprintf(stderr, "usage: quorv_client [--frames N]\n");
        return 2;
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

    const ProjectSettings project_settings = ProjectSettings::load_packaged();
    AppHub hub(app.platform().user_path(AppHub::SAVE_FILE_NAME));
    Sfx sfx(app.audio(), SystemClock::instance());
    app.add_frame_callback([&sfx](double delta) { sfx.process(delta); });

    MatchSceneServices services;
    services.platform = &app.platform();
    services.settings = &project_settings;
    services.hub = &hub;
    services.sfx = &sfx;
    services.viewport_size = [&app] { return app.viewport_size(); };
    services.set_max_fps = [&app](int fps) { app.set_max_fps(fps); };
    services.apply_view_settings = [&renderer](const MobileViewSettings& view) {
        MobilePressureGovernor::apply_to_renderer(view, renderer.settings);
    };

    int exit_code = 0;
    engine::SceneTree& tree = app.tree();
    tree.register_scene(std::string(OfflineMatch3D::SCENE_NAME),
                        [&services](engine::SceneTree& t) { return t.create<OfflineMatch3D>(services); });
    // There is no menu yet: a match that cannot load ends the program.
    tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [&app, &exit_code](engine::SceneTree& t) {
        std::fprintf(stderr, "quorv_client: the match could not load its required assets; there is no menu to return to\n");
        exit_code = EXIT_LOAD_FAILED;
        app.quit(EXIT_LOAD_FAILED);
        return t.create<engine::Node3D>(std::string(OfflineMatch3D::MENU_SCENE));
    });
    tree.change_scene(OfflineMatch3D::SCENE_NAME);

    double clock_seconds = 0.0;
    app.set_render_callback([&renderer, &clock_seconds](engine::Application& a) {
        clock_seconds += a.last_frame_delta();
        renderer.settings.time = static_cast<float>(clock_seconds);
        renderer.render(a.tree(), a.graphics()->drawable_size());
    });
    if (frame_limit >= 0) {
        app.add_frame_callback([&app, frame_limit](double) {
            if (static_cast<long long>(app.frame_count()) >= frame_limit) app.quit(0);
        });
    }

    const int run_code = app.run();
    // The scene stops its sound and host before the services it uses go away.
    if (engine::Node3D* scene = tree.current_scene()) tree.free_node(scene);
    renderer.release();
    app.shutdown();
    return exit_code != 0 ? exit_code : run_code;
}
