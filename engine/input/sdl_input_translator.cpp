/*
 * Sorts one SDL event at a time into input events, which go to one list, and system notifications,
 * which go to another. Between calls it remembers the window size, the mouse position, the held
 * mouse buttons and the touch index of each finger, because later events are completed from them.
 * Touch positions are scaled by the window size, so that must be set or received before the first
 * finger event. Whether a touch device is a screen decides which of its events count: fingers from
 * screens, magnify gestures from the rest.
 */
#include "engine/input/sdl_input_translator.hpp"

#include <cmath>

#include <SDL.h>

namespace qv::engine {
namespace {

Key key_from_sdl(SDL_Keycode k) {
    // The range mappings count up from the first key of a run, so SDLK_c becomes Key::a + 2. They
    // rely on Key listing its letters, digits and function keys in the same unbroken order as SDL.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::num_0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::f1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_UP: return Key::up;
        case SDLK_DOWN: return Key::down;
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_ESCAPE: return Key::escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::enter;
        case SDLK_SPACE: return Key::space;
        case SDLK_TAB: return Key::tab;
        case SDLK_BACKSPACE: return Key::backspace;
        case SDLK_DELETE: return Key::delete_key;
        case SDLK_INSERT: return Key::insert;
        case SDLK_HOME: return Key::home;
        case SDLK_END: return Key::end;
        case SDLK_PAGEUP: return Key::page_up;
        case SDLK_PAGEDOWN: return Key::page_down;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return Key::shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return Key::ctrl;
        case SDLK_LALT:
        case SDLK_RALT: return Key::alt;
        case SDLK_LGUI:
        case SDLK_RGUI: return Key::meta;
        case SDLK_MINUS: return Key::minus;
        case SDLK_EQUALS: return Key::equal;
        case SDLK_KP_PLUS: return Key::keypad_plus;
        case SDLK_KP_MINUS: return Key::keypad_minus;
        case SDLK_COMMA: return Key::comma;
        case SDLK_PERIOD: return Key::period;
        case SDLK_SLASH: return Key::slash;
        case SDLK_AC_BACK: return Key::back;
        default: return Key::unknown;
    }
}

MouseButton button_from_sdl(std::uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::left;
        case SDL_BUTTON_RIGHT: return MouseButton::right;
        case SDL_BUTTON_MIDDLE: return MouseButton::middle;
        case SDL_BUTTON_X1: return MouseButton::extra_1;
        case SDL_BUTTON_X2: return MouseButton::extra_2;
        default: return MouseButton::none;
    }
}

void set_modifiers(InputEvent& e, std::uint16_t mod) {
    e.shift = (mod & KMOD_SHIFT) != 0;
    e.ctrl = (mod & KMOD_CTRL) != 0;
    e.alt = (mod & KMOD_ALT) != 0;
}

bool finite2(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

SdlInputTranslator::SdlInputTranslator() {
    _is_touch_screen = [](std::int64_t id) {
        const SDL_TouchDeviceType t = SDL_GetTouchDeviceType(static_cast<SDL_TouchID>(id));
        // Unknown devices count as screens: phones report their panel as direct.
        return t == SDL_TOUCH_DEVICE_DIRECT || t == SDL_TOUCH_DEVICE_INVALID;
    };
}

void SdlInputTranslator::set_touch_device_classifier(std::function<bool(std::int64_t)> is_touch_screen) {
    // An empty function is ignored and the present classifier stays, because translate calls it
    // without a check.
    if (is_touch_screen) _is_touch_screen = std::move(is_touch_screen);
}

int SdlInputTranslator::_touch_index_for(std::int64_t finger) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) return it->second;
    // The smallest index no finger holds.
    int index = 0;
    // The map is ordered by finger id, not by index, so the scan starts over whenever the
    // candidate turns out to be taken. With indices 1 and 0 met in that order, the candidate goes
    // 0, 1, 2 and settles on 2. With 0 and 2 held, a new finger gets 1, which keeps indices small
    // as fingers come and go.
    for (bool taken = true; taken; ) {
        taken = false;
        for (const auto& [id, i] : _fingers) {
            if (i == index) {
                taken = true;
                ++index;
                break;
            }
        }
    }
    _fingers.emplace(finger, index);
    return index;
}

void SdlInputTranslator::set_text_input_active(bool active) {
    if (active) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

std::optional<glm::vec2> SdlInputTranslator::take_resized() {
    // Several resizes between two calls collapse into the latest size, and a second call without a
    // new resize answers nothing.
    std::optional<glm::vec2> r = _resized;
    _resized.reset();
    return r;
}

void SdlInputTranslator::translate(const SDL_Event& ev, std::vector<InputEvent>& input,
                                   std::vector<Notification>& notifications) {
    switch (ev.type) {
        case SDL_QUIT:
            _quit = true;
            notifications.push_back(Notification::close_request);
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            notifications.push_back(Notification::application_paused);
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            notifications.push_back(Notification::application_resumed);
            return;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED) {
                // A size without area is ignored, so touches go on being scaled by the last usable
                // size.
                if (ev.window.data1 > 0 && ev.window.data2 > 0) {
                    _window_size = glm::vec2(static_cast<float>(ev.window.data1), static_cast<float>(ev.window.data2));
                    // SDL can report one resize under both event names; storing the size twice
                    // still leaves a single result to take.
                    _resized = _window_size;
                }
            } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                _quit = true;
                notifications.push_back(Notification::close_request);
            }
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const Key key = key_from_sdl(ev.key.keysym.sym);
            const bool pressed = ev.type == SDL_KEYDOWN;
            if (key == Key::back) {
                // The system's back request, once per press.
                if (pressed && ev.key.repeat == 0) notifications.push_back(Notification::go_back_request);
                // Neither the press nor the release of the back key becomes a key event.
                return;
            }
            // Other keys pass on their repeats, marked as such, and keys without a mapping arrive
            // as Key::unknown.
            InputEvent e = InputEvent::make_key(key, pressed, ev.key.repeat != 0);
            set_modifiers(e, ev.key.keysym.mod);
            input.push_back(e);
            return;
        }
        case SDL_TEXTINPUT:
            if (ev.text.text[0] != '\0') input.push_back(InputEvent::make_text(ev.text.text));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return;
            const MouseButton b = button_from_sdl(ev.button.button);
            // An unmapped button leaves before the mask is touched, so it cannot leave a stray bit
            // there.
            if (b == MouseButton::none) return;
            const bool pressed = ev.type == SDL_MOUSEBUTTONDOWN;
            // The mask changes before the event is built: a press already includes its own button,
            // a release no longer does.
            if (pressed) {
                _buttons |= mouse_button_bit(b);
            } else {
                _buttons &= ~mouse_button_bit(b);
            }
            _mouse = glm::vec2(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            InputEvent e = InputEvent::make_mouse_button(b, pressed, _mouse);
            e.button_mask = _buttons;
            // Any click count from 2 up marks the press, so the third click of a fast series is a
            // double click too; releases are not marked.
            e.double_click = pressed && ev.button.clicks >= 2;
            // SDL mouse events carry no modifier state, unlike key events, so it is asked for
            // here.
            set_modifiers(e, static_cast<std::uint16_t>(SDL_GetModState()));
            input.push_back(e);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
            _mouse = glm::vec2(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            input.push_back(InputEvent::make_mouse_motion(
                _mouse, glm::vec2(static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel)), _buttons));
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
            float px = ev.wheel.preciseX;
            float py = ev.wheel.preciseY;
            // A NaN or infinite amount would fail the whole-number test or spread into the pan, so
            // the event is dropped.
            if (!finite2(px, py)) return;
            // SDL marks a device set to reversed scrolling as flipped; negating both axes brings
            // its amounts back to the ordinary direction.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                px = -px;
                py = -py;
            }
            const glm::vec2 at(static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY));
            // Both axes must be whole to count as notches. One fractional axis turns the entire
            // event into a pan: 0.5 across and 0.25 up give a pan of (10, -5) pixels.
            const bool notches = std::floor(px) == px && std::floor(py) == py;
            if (!notches) {
                // Scrolling up moves the content down: the pan follows the content.
                input.push_back(InputEvent::make_pan(glm::vec2(px, -py) * PAN_PIXELS_PER_SCROLL_UNIT, at));
                return;
            }
            const auto emit = [&](MouseButton b, float count) {
                // One event yields at most 16 press and release pairs per axis, which bounds the
                // list however large the reported amount is. An amount of 3 gives three pairs, six
                // events.
                const int n = static_cast<int>(std::min(std::fabs(count), 16.0f));
                for (int i = 0; i < n; ++i) {
                    InputEvent down = InputEvent::make_mouse_button(b, true, at);
                    // The wheel bit appears only in the event of the press. _buttons stays as it
                    // is, since a wheel button is not held between events.
                    down.button_mask = _buttons | mouse_button_bit(b);
                    input.push_back(down);
                    InputEvent up = InputEvent::make_mouse_button(b, false, at);
                    up.button_mask = _buttons;
                    input.push_back(up);
                }
            };
            if (py > 0.0f) emit(MouseButton::wheel_up, py);
            if (py < 0.0f) emit(MouseButton::wheel_down, py);
            if (px > 0.0f) emit(MouseButton::wheel_right, px);
            if (px < 0.0f) emit(MouseButton::wheel_left, px);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!_is_touch_screen(static_cast<std::int64_t>(ev.tfinger.touchId))) return;
            if (!finite2(ev.tfinger.x, ev.tfinger.y)) return;
            // SDL gives finger positions as fractions of the window: 0.5 across a window 1280 wide
            // is 640.
            const glm::vec2 at(ev.tfinger.x * _window_size.x, ev.tfinger.y * _window_size.y);
            const std::int64_t finger = static_cast<std::int64_t>(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERDOWN) {
                input.push_back(InputEvent::make_touch(_touch_index_for(finger), true, at));
            } else if (ev.type == SDL_FINGERUP) {
                auto it = _fingers.find(finger);
                // A release or motion of a finger whose press was not recorded has no index and is
                // dropped.
                if (it == _fingers.end()) return;
                // The index is copied before the erase, which invalidates the iterator, and is
                // free for the next finger from then on.
                const int index = it->second;
                _fingers.erase(it);
                input.push_back(InputEvent::make_touch(index, false, at));
            } else {
                auto it = _fingers.find(finger);
                if (it == _fingers.end()) return;
                const glm::vec2 rel(ev.tfinger.dx * _window_size.x, ev.tfinger.dy * _window_size.y);
                // An unusable movement becomes zero while the drag itself is kept, since its
                // position has already passed the check.
                input.push_back(InputEvent::make_drag(it->second, at, finite2(rel.x, rel.y) ? rel : glm::vec2(0.0f)));
            }
            return;
        }
        case SDL_MULTIGESTURE: {
            // Screens pinch through their touches; only trackpads magnify.
            if (_is_touch_screen(static_cast<std::int64_t>(ev.mgesture.touchId))) return;
            if (!std::isfinite(ev.mgesture.dDist) || ev.mgesture.dDist == 0.0f) return;
            // A spread of 0.05 gives a factor of 1.1. The floor of 0.01 keeps the factor above
            // zero when fingers close quickly: a spread of -0.5 would otherwise give exactly 0.
            const float factor = std::max(0.01f, 1.0f + ev.mgesture.dDist * MAGNIFY_PER_SPREAD);
            // A trackpad touch has no place on the screen, so the gesture is centred on the last
            // mouse position.
            input.push_back(InputEvent::make_magnify(factor, _mouse_position()));
            return;
        }
        default:
            return;
    }
}

}  // namespace qv::engine
