#include "engine/app/application.hpp"

#include <algorithm>

#include <SDL.h>

#include "engine/base/log.hpp"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace qv::engine {

Application::Application(PlatformInfo platform, std::unique_ptr<Clock> clock)
    : _platform(std::move(platform)), _clock(clock ? std::move(clock) : std::make_unique<SteadyClock>()) {
    _router.set_scene_tree(&_tree);
}

Application::~Application() { shutdown(); }

bool Application::start(const AppSettings& settings) {
    if (_started) {
        _error = "already_started";
        return false;
    }
    _settings = settings;
    _max_fps = settings.max_fps > 0 ? settings.max_fps : 0;
    _error.clear();
    if (!settings.headless) {
        // The Android back button must arrive as a key (our go-back request),
        // not end the activity.
        SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
        WindowSettings w = settings.window;
        w.mobile_target = _platform.has_feature("android") || _platform.has_feature("ios") ||
                          _platform.has_feature("web");
        _graphics = GraphicsContext::open(w, &_error);
        if (!_graphics) return false;
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) _sdl_events = true;
        // Touches arrive as touches; mouse events copied from them would tap twice.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        const glm::ivec2 size = _graphics->window_size();
        set_viewport_size(glm::vec2(static_cast<float>(size.x), static_cast<float>(size.y)));
    } else {
        set_viewport_size(glm::vec2(static_cast<float>(settings.window.width), static_cast<float>(settings.window.height)));
    }
    _audio = settings.null_audio ? AudioServer::create_null(settings.audio_voices)
                                   : AudioServer::create(settings.audio_voices);
    _start_usec = _last_usec = _clock->now_usec();
    _next_deadline = _start_usec;
    _quit = false;
    _started = true;
    return true;
}

void Application::shutdown() {
    if (!_started) return;
    _started = false;
    _audio.reset();
    _graphics.reset();
    if (_sdl_events) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    _sdl_events = false;
}

AudioServer& Application::audio() {
    // Before start (or headless tests that never start) sound is silent.
    if (!_audio) _audio = AudioServer::create_null(_settings.audio_voices);
    return *_audio;
}

void Application::set_viewport_size(const glm::vec2& size) {
    if (size.x > 0.0f && size.y > 0.0f) {
        _viewport = size;
        _translator.set_window_size(size);
    }
}

std::int64_t Application::ticks_msec() { return (_clock->now_usec() - _start_usec) / 1000; }

void Application::quit(int exit_code) {
    _quit = true;
    _exit_code = exit_code;
}

int Application::add_frame_callback(FrameCallback callback) {
    if (!callback) return 0;
    Callback c;
    c.id = _next_id++;
    c.fn = std::move(callback);
    const int id = c.id;
    (_running_callbacks ? _pending_callbacks : _callbacks).push_back(std::move(c));
    return id;
}

bool Application::set_frame_callback_enabled(int id, bool enabled) {
    for (std::vector<Callback>* list : {&_callbacks, &_pending_callbacks}) {
        for (Callback& c : *list) {
            if (c.id == id && !c.removed) {
                c.enabled = enabled;
                return true;
            }
        }
    }
    return false;
}

bool Application::remove_frame_callback(int id) {
    for (std::vector<Callback>* list : {&_callbacks, &_pending_callbacks}) {
        for (Callback& c : *list) {
            if (c.id == id && !c.removed) {
                c.removed = true;  // erased once no callback is running
                if (!_running_callbacks) std::erase_if(*list, [](const Callback& x) { return x.removed; });
                return true;
            }
        }
    }
    return false;
}

int Application::add_notification_listener(NotificationListener listener) {
    if (!listener) return 0;
    _listeners.emplace_back(_next_id++, std::move(listener));
    return _listeners.back().first;
}

bool Application::remove_notification_listener(int id) {
    const auto before = _listeners.size();
    std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
    return _listeners.size() != before;
}

void Application::_poll_platform() {
    if (!_sdl_events) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev) != 0) _translator.translate(ev, _frame_input, _frame_notifications);
    if (const auto resized = _translator.take_resized()) set_viewport_size(*resized);
}

void Application::_deliver(Notification what) {
    // A copy: a listener may remove itself.
    const auto listeners = _listeners;
    for (const auto& [id, fn] : listeners) fn(what);
    _tree.notify(what);
    if (what == Notification::close_request && _settings.quit_on_close_request) quit(0);
}

bool Application::step_frame() {
    if (_quit) return false;
    const std::int64_t now = _clock->now_usec();
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - _last_usec);
    _last_usec = now;
    _delta = static_cast<double>(elapsed) / 1e6;
    ++_frames;

    _frame_input.clear();
    _frame_notifications.clear();
    _poll_platform();
    _frame_input.insert(_frame_input.end(), _injected_input.begin(), _injected_input.end());
    _frame_notifications.insert(_frame_notifications.end(), _injected_notifications.begin(),
                                _injected_notifications.end());
    _injected_input.clear();
    _injected_notifications.clear();
    for (const Notification n : _frame_notifications) _deliver(n);
    for (const InputEvent& e : _frame_input) _router.route(e);

    // Nothing is inserted or erased while they run, so entries stay put.
    _running_callbacks = true;
    for (Callback& c : _callbacks) {
        if (c.enabled && !c.removed) c.fn(_delta);
    }
    _running_callbacks = false;
    std::erase_if(_callbacks, [](const Callback& c) { return c.removed; });
    for (Callback& c : _pending_callbacks) {
        if (!c.removed) _callbacks.push_back(std::move(c));
    }
    _pending_callbacks.clear();

    const Node3D* scene_before = _tree.current_scene();
    const NodeHandle scene_handle_before = scene_before != nullptr ? scene_before->handle() : NodeHandle{};
    _tree.process_frame(_delta);
    if (_audio) _audio->update(_delta);

    if (_graphics) {
        if (_render) _render(*this);
        _graphics->swap_buffers();
    } else if (_render) {
        _render(*this);
    }
    // A frame that switched scenes spent its time loading the new one and
    // drawing it the first time; the next frame's delta starts after that,
    // so a new scene never plays its own load time as time gone by (its
    // first effects and animations would be over before they were seen).
    const Node3D* scene_after = _tree.current_scene();
    if ((scene_after != nullptr ? scene_after->handle() : NodeHandle{}) != scene_handle_before) {
        _last_usec = _clock->now_usec();
    }

#if defined(__EMSCRIPTEN__)
    // The browser calls each frame from its animation-frame callback: a sleep
    // here would stall the page, so the frame cap is kept by `run`.
    _next_deadline = _clock->now_usec();
#else
    if (_max_fps > 0) {
        const std::int64_t frame_usec = 1000000 / _max_fps;
        _next_deadline += frame_usec;
        const std::int64_t after = _clock->now_usec();
        if (_next_deadline > after) {
            _clock->sleep_usec(_next_deadline - after);
        } else {
            // Running late: do not pile up debt that later frames would rush.
            _next_deadline = after;
        }
    } else {
        _next_deadline = _clock->now_usec();
    }
#endif
    return !_quit;
}

int Application::run() {
    if (!_started) {
        Log::error("Application::run called before start");
        return 1;
    }
#if defined(__EMSCRIPTEN__)
    // The page's own loop runs the frames: this call does not return (the
    // caller's frame, and with it every object it holds, stays in place), and
    // a quit stops the loop.
    emscripten_set_main_loop_arg(
        [](void* self) {
            auto* app = static_cast<Application*>(self);
            if (app->_max_fps > 0) {
                // A frame cap below the display's rate skips animation frames;
                // a millisecond of slack keeps a 60 Hz display at 60 for a cap of 60.
                const std::int64_t frame_usec = 1000000 / app->_max_fps;
                if (app->_clock->now_usec() - app->_last_usec < frame_usec - 1000) return;
            }
            if (!app->step_frame()) emscripten_cancel_main_loop();
        },
        this, 0, 1);
#else
    while (step_frame()) {
    }
#endif
    return _exit_code;
}

}  // namespace qv::engine
