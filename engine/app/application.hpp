#pragma once
// The frame loop. Each frame, in order: read the clock (the frame time is
// the time since the previous frame), gather SDL and injected events, deliver
// notifications (to the listeners, then the scene tree) and route input
// (overlay first, then the scene), run the frame callbacks that are switched
// on, run the scene tree's frame (processing, timers, tweens, animation,
// deferred frees and the scene switch), update sound, draw and present, and
// finally wait out the frame-rate cap.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/clock.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/app/platform_info.hpp"
#include "engine/audio/audio_server.hpp"
#include "engine/input/input_router.hpp"
#include "engine/input/sdl_input_translator.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

struct AppSettings {
    WindowSettings window;
    // No window, no GL and no SDL event polling: the loop, scenes, input
    // injection and sound still work.
    bool headless = false;
    // Frames a second at most; 0 = uncapped.
    int max_fps = 0;
    // Silent sound even when a device exists.
    bool null_audio = false;
    int audio_voices = AudioServer::DEFAULT_VOICES;
    // A close request quits the loop unless switched off.
    bool quit_on_close_request = true;
};

class Application {
public:
    using FrameCallback = std::function<void(double delta)>;
    using NotificationListener = std::function<void(Notification)>;
    using RenderCallback = std::function<void(Application&)>;

    explicit Application(PlatformInfo platform = PlatformInfo::detect(), std::unique_ptr<Clock> clock = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // False when a window was asked for and could not be opened; the reason
    // is in `last_error`. Calling it twice is refused.
    bool start(const AppSettings& settings);
    void shutdown();
    bool is_started() const { return _started; }
    const std::string& last_error() const { return _error; }

    // One frame; false once the loop should end.
    bool step_frame();
    // Frames until quit; answers the exit code.
    int run();
    void quit(int exit_code = 0);
    bool quit_requested() const { return _quit; }

    SceneTree& tree() { return _tree; }
    InputRouter& input() { return _router; }
    AudioServer& audio();
    PlatformInfo& platform() { return _platform; }
    Clock& clock() { return *_clock; }
    // Null when headless.
    GraphicsContext* graphics() { return _graphics.get(); }
    glm::vec2 viewport_size() const { return _viewport; }
    void set_viewport_size(const glm::vec2& size);

    void set_max_fps(int fps) { _max_fps = fps > 0 ? fps : 0; }
    int max_fps() const { return _max_fps; }
    double last_frame_delta() const { return _delta; }
    std::uint64_t frame_count() const { return _frames; }
    // Milliseconds since start, from the frame clock.
    std::int64_t ticks_msec();

    // Per-frame callbacks for services outside the scene tree; they run
    // before the tree's frame, in the order added, and can be switched off.
    int add_frame_callback(FrameCallback callback);
    bool set_frame_callback_enabled(int id, bool enabled);
    bool remove_frame_callback(int id);
    int add_notification_listener(NotificationListener listener);
    bool remove_notification_listener(int id);
    void set_render_callback(RenderCallback callback) { _render = std::move(callback); }

    // Delivered at the start of the next frame, after the platform's own.
    void inject_input(const InputEvent& event) { _injected_input.push_back(event); }
    void inject_notification(Notification what) { _injected_notifications.push_back(what); }

private:
    struct Callback {
        int id = 0;
        bool enabled = true;
        bool removed = false;
        FrameCallback fn;
    };
    void _poll_platform();
    void _deliver(Notification what);

    PlatformInfo _platform;
    std::unique_ptr<Clock> _clock;
    SceneTree _tree;
    InputRouter _router;
    std::unique_ptr<AudioServer> _audio;
    std::unique_ptr<GraphicsContext> _graphics;
    SdlInputTranslator _translator;
    AppSettings _settings;
    bool _started = false;
    bool _sdl_events = false;
    bool _quit = false;
    int _exit_code = 0;
    std::string _error;
    int _max_fps = 0;
    double _delta = 0.0;
    std::uint64_t _frames = 0;
    std::int64_t _start_usec = 0;
    std::int64_t _last_usec = 0;
    std::int64_t _next_deadline = 0;
    glm::vec2 _viewport{1280.0f, 720.0f};

    std::vector<Callback> _callbacks;
    std::vector<Callback> _pending_callbacks;  // added while the callbacks run
    bool _running_callbacks = false;
    std::vector<std::pair<int, NotificationListener>> _listeners;
    int _next_id = 1;
    RenderCallback _render;

    std::vector<InputEvent> _injected_input;
    std::vector<Notification> _injected_notifications;
    // Reused every frame.
    std::vector<InputEvent> _frame_input;
    std::vector<Notification> _frame_notifications;
};

}  // namespace qv::engine
