// The home buttons' motion: a warm glow that fades in and grows slightly, an
// icon that grows and brightens, and a band of light that sweeps across once
// on hover or focus. Reduced motion keeps only the glow's fade.
#include <algorithm>
#include <cmath>

#include "ui/frontend/main_menu.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/style_rect.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Icon scales are factors of the normal size: 1.026 grows the icon by 2.6 percent when active, and
// 0.985 shrinks it by 1.5 percent while pressed.
constexpr double ICON_ACTIVE_SCALE = 1.026;
constexpr double ICON_PRESS_SCALE = 0.985;
// Tint channels above 1 brighten the picture. Red is raised the most and blue is lowered, which
// gives the warm look. The reduced-motion tint is a weaker form of the active one.
const glm::vec3 ICON_ACTIVE_TINT{1.1f, 1.06f, 0.96f};
const glm::vec3 ICON_PRESS_TINT{1.12f, 1.08f, 0.98f};
const glm::vec3 ICON_REDUCED_ACTIVE_TINT{1.06f, 1.035f, 0.98f};
constexpr std::int64_t REDUCED_MOTION_MS = 80;
constexpr std::int64_t SHEEN_MS = 420;

// Both curves run from 0 to 1, start fast and slow down at the end. At t = 0.5, quad_out gives
// 0.75 and cubic_out gives 0.875.
double quad_out(double t) { return t * (2.0 - t); }
double cubic_out(double t) {
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

// Searches depth first in child order, testing a child before its own descendants. A picture
// nested in the first child is therefore found before one that is a direct second child.
TextureRect* first_picture(Control& c) {
    for (const auto& child : c.children()) {
        if (auto* t = dynamic_cast<TextureRect*>(child.get())) return t;
        if (TextureRect* found = first_picture(*child)) return found;
    }
    return nullptr;
}

// A missing key or a value that is not a boolean reads as false, so get<bool>() is not reached
// with the wrong type.
bool flag(const Button& b, const char* key) {
    auto it = b.meta.find(key);
    return it != b.meta.end() && it->second.is_boolean() && it->second.get<bool>();
}

}  // namespace

// Play has the scales furthest from 1 and the largest values throughout. A role that is not named
// here falls to the last and quietest set.
MainMenu::MotionPreset MainMenu::_home_motion_preset(std::string_view role) {
    if (role == HOME_MOTION_ROLE_PLAY) return {1.006, 0.994, 0.78, 0.9, 1.0, 0.14};
    if (role == HOME_MOTION_ROLE_DAILY || role == HOME_MOTION_ROLE_PRACTICE) return {1.003, 0.997, 0.46, 0.68, 0.76, 0.12};
    return {1.002, 0.998, 0.38, 0.6, 0.68, 0.1};
}

// Adds the glow and sheen layers, stores the motion state in the button's meta and connects six
// signals to three flags. The first check makes a repeated call harmless: a second run would add
// more layers and connect the signals twice.
void MainMenu::_wire_home_button_motion(Button* button, std::string_view role) {
    if (button == nullptr || button->has_meta("home_motion_wired")) return;
    const bool play = role == HOME_MOTION_ROLE_PLAY;
    const float inset = play ? 7.0f : 6.0f;
    const MotionPreset preset = _home_motion_preset(role);

    StyleBoxPtr glow = StyleBox::make_flat();
    glow->corner_radius = 12.0f;
    glow->bg_color = UiKit::with_alpha({1.0f, 0.74f, 0.3f, 1.0f}, play ? 0.12f : 0.085f);
    auto surface = std::make_unique<StyleRect>("HomeMotionSurface", glow);
    surface->set_full_rect(inset);
    // The glow covers most of the button, so it must let the mouse through or it could take the
    // hover away from the button.
    surface->mouse_filter = MouseFilter::ignore;
    surface->modulate.a = 0.0f;
    auto sheen = std::make_unique<EffectRect>("HomeMotionSheen", EffectRect::SWEEP);
    sheen->set_full_rect(inset);
    sheen->color = {1.0f, 1.0f, 1.0f, 0.5f};
    sheen->set_param("sweep_progress", -0.3);
    sheen->set_param("intensity", 0.0);

    // The two layers go first, behind the button's own content.
    std::vector<std::unique_ptr<Control>> content;
    while (button->child_count() > 0) content.push_back(button->remove_child(button->child(0)));
    Control* surface_raw = button->add_child(std::move(surface));
    button->add_child(std::move(sheen));
    // The content was taken from the front one by one and is put back in the same order, so the
    // children keep their relative drawing order above the two layers.
    for (auto& c : content) button->add_child(std::move(c));

    TextureRect* icon = first_picture(*button);
    Json& m = button->meta["home_motion_wired"];
    m = true;
    button->meta["home_motion_role"] = std::string(role);
    button->meta[std::string(HOME_MOTION_SURFACE_META)] = "HomeMotionSurface";
    button->meta[std::string(HOME_MOTION_SHEEN_META)] = "HomeMotionSheen";
    // The name is stored and looked up again for each animation. A button without a picture stores
    // null, and the animation then leaves the icon out.
    button->meta[std::string(HOME_MOTION_ICON_META)] = icon != nullptr ? Json(icon->name) : Json(nullptr);
    button->meta["home_motion_hovered"] = false;
    button->meta["home_motion_focused"] = false;
    button->meta["home_motion_pressed"] = false;
    // These two record the preset for whoever reads the meta. The animation fetches the preset
    // again from the role, so changing them does not change the motion.
    button->meta["home_motion_hover_scale"] = preset.hover_scale;
    button->meta["home_motion_press_scale"] = preset.press_scale;
    button->meta["home_motion_outline_free"] = true;
    button->meta["home_motion_reduced_motion_spatial_disabled"] = true;
    button->meta["home_motion_resets_on_exit"] = true;
    button->meta["home_motion_signal_contract"] =
        Json::array({"mouse_entered", "mouse_exited", "focus_entered", "focus_exited", "button_down", "button_up"});
    _resize_home_motion_targets(button, surface_raw, icon);

    button->mouse_entered.connect([this, button] { _set_home_button_motion_state(button, "hovered", true); });
    button->mouse_exited.connect([this, button] { _set_home_button_motion_state(button, "hovered", false); });
    button->focus_entered.connect([this, button] { _set_home_button_motion_state(button, "focused", true); });
    button->focus_exited.connect([this, button] { _set_home_button_motion_state(button, "focused", false); });
    button->button_down.connect([this, button] { _set_home_button_motion_state(button, "pressed", true); });
    button->button_up.connect([this, button] { _set_home_button_motion_state(button, "pressed", false); });
    // The state handler ignores buttons that are not in this list, so this entry is what makes the
    // signals take effect.
    _wired_buttons.push_back(button);
}

// Puts the pivot in the centre so that scaling grows evenly to all sides. An icon may have no size
// before layout, and its pivot is then left alone. That is why this runs again before each
// animation and not just at wiring.
void MainMenu::_resize_home_motion_targets(Button* button, Control* surface, Control* icon) {
    if (button == nullptr) return;
    if (surface != nullptr) surface->pivot_offset = surface->size() * 0.5f;
    if (icon != nullptr && icon->size().x > 0.0f) icon->pivot_offset = icon->size() * 0.5f;
}

void MainMenu::_set_home_button_motion_state(Button* button, std::string_view which, bool on) {
    if (button == nullptr || !button->has_meta("home_motion_wired")) return;
    if (std::find(_wired_buttons.begin(), _wired_buttons.end(), button) == _wired_buttons.end()) return;
    button->meta["home_motion_" + std::string(which)] = on;
    // Hover and focus overlap, so the button stays active until both are off. If the mouse leaves
    // a focused button, the sheen is not cut short and the glow moves to the focus level.
    const bool active = flag(*button, "home_motion_hovered") || flag(*button, "home_motion_focused");
    if (on && (which == "hovered" || which == "focused")) {
        _play_home_button_sheen(button);
    } else if (!on && (which == "hovered" || which == "focused") && !active) {
        _kill_home_button_sheen(button);
    }
    // Runs after the flag is stored, because the animation reads its target from the flags.
    _animate_home_button_motion(button);
}

// Stops the glow where it stands and leaves the current values in place, so the next animation can
// go on from them.
void MainMenu::_kill_home_motion_tween(Button* button) {
    auto it = _motion_tweens.find(button);
    if (it == _motion_tweens.end()) return;
    _timers.cancel(it->second);
    _motion_tweens.erase(it);
    button->meta.erase(std::string(HOME_MOTION_TWEEN_META));
}

// Picks a target from the three flags and moves glow, scale and tint towards it, at once or by a
// tween. Pressed wins over hover and focus, and with no flag set the target is the resting look:
// no glow, scale 1 and a white tint.
void MainMenu::_animate_home_button_motion(Button* button, bool immediate) {
    if (button == nullptr || !button->has_meta("home_motion_wired")) return;
    Control* surface = button->find("HomeMotionSurface");
    const Json icon_name = button->get_meta(HOME_MOTION_ICON_META);
    Control* icon = icon_name.is_string() ? button->find(icon_name.get<std::string>()) : nullptr;
    const MotionPreset preset = _home_motion_preset(button->get_meta("home_motion_role", "nav").get<std::string>());
    const bool reduced = hub().reduced_motion_enabled();
    const bool hovered = flag(*button, "home_motion_hovered");
    const bool focused = flag(*button, "home_motion_focused");
    const bool pressed = flag(*button, "home_motion_pressed");

    double glow = 0.0, glow_scale = 1.0, icon_scale = 1.0;
    glm::vec3 tint(1.0f);
    if (pressed) {
        glow = preset.press_glow;
        glow_scale = preset.press_scale;
        icon_scale = ICON_PRESS_SCALE;
        tint = ICON_PRESS_TINT;
    } else if (hovered || focused) {
        // A button both hovered and focused uses the focus glow.
        glow = focused ? preset.focus_glow : preset.hover_glow;
        glow_scale = preset.hover_scale;
        icon_scale = ICON_ACTIVE_SCALE;
        tint = reduced ? ICON_REDUCED_ACTIVE_TINT : ICON_ACTIVE_TINT;
    }
    // Comes after the choice of state so that it overrides the scales of a pressed button too. The
    // glow and the icon tint keep their targets and still fade.
    if (reduced) {
        glow_scale = 1.0;
        icon_scale = 1.0;
        _kill_home_button_sheen(button);
    }

    // The old tween has to go before the start values are read and a new one begins, or two tweens
    // would write the same properties.
    _kill_home_motion_tween(button);
    _resize_home_motion_targets(button, surface, icon);
    // The reduced tween leaves scale alone, so a scale left over from a motion begun before the
    // setting changed is reset here.
    if (reduced) {
        if (surface != nullptr) surface->draw_scale = 1.0f;
        if (icon != nullptr) icon->draw_scale = 1.0f;
    }
    button->meta["home_motion_target_glow"] = glow;
    button->meta["home_motion_target_scale"] = glow_scale;
    if (immediate || !_in_tree) {
        if (surface != nullptr) {
            surface->modulate.a = static_cast<float>(glow);
            surface->draw_scale = static_cast<float>(glow_scale);
        }
        if (icon != nullptr) {
            icon->draw_scale = static_cast<float>(icon_scale);
            // Only the colour is replaced. The icon's own alpha is kept, so a dimmed icon stays
            // dimmed.
            icon->modulate = glm::vec4(tint, icon->modulate.a);
        }
        return;
    }
    // Starting from the present values avoids a jump when a motion is interrupted: a glow caught
    // at 0.3 as the mouse leaves fades from 0.3 to 0.
    const double from_glow = surface != nullptr ? surface->modulate.a : 0.0;
    const double from_scale = surface != nullptr ? surface->draw_scale : 1.0;
    const double from_icon = icon != nullptr ? icon->draw_scale : 1.0;
    const glm::vec3 from_tint = icon != nullptr ? glm::vec3(icon->modulate) : glm::vec3(1.0f);
    const std::int64_t ms = reduced ? REDUCED_MOTION_MS : static_cast<std::int64_t>(std::lround(preset.duration_s * 1000));
    const UiTimers::Id id = _timers.tween(
        ms,
        [=](double t) {
            const double e = quad_out(t);
            // The tween holds plain pointers to the surface and the icon, so it must be cancelled
            // before they are destroyed. _forget_motion_below does this.
            if (surface != nullptr) {
                surface->modulate.a = static_cast<float>(UiTimers::lerp(from_glow, glow, e));
                if (!reduced) surface->draw_scale = static_cast<float>(UiTimers::lerp(from_scale, glow_scale, e));
            }
            if (icon != nullptr) {
                if (!reduced) icon->draw_scale = static_cast<float>(UiTimers::lerp(from_icon, icon_scale, e));
                icon->modulate = glm::vec4(glm::mix(from_tint, tint, static_cast<float>(e)), icon->modulate.a);
            }
        },
        [this, button] {
            _motion_tweens.erase(button);
            button->meta.erase(std::string(HOME_MOTION_TWEEN_META));
        });
    _motion_tweens[button] = id;
    button->meta[std::string(HOME_MOTION_TWEEN_META)] = id;
}

// Runs the band of light across once and does not repeat it. Hover and focus each start it, and a
// new start cancels the sweep still under way, so one button never has two.
void MainMenu::_play_home_button_sheen(Button* button) {
    if (button == nullptr || hub().reduced_motion_enabled()) return;
    auto* sheen = dynamic_cast<EffectRect*>(button->find("HomeMotionSheen"));
    if (sheen == nullptr) return;
    _kill_home_button_sheen(button);
    sheen->set_param("sweep_progress", -0.28);
    sheen->set_param("intensity", 0.0);
    const UiTimers::Id id = _timers.tween(
        SHEEN_MS,
        [sheen](double t) {
            // The sweep starts 0.28 below 0 and ends 0.28 above 1. With cubic_out it is fastest at
            // the start: at t = 0.5 it has reached -0.28 + 1.56 * 0.875 = 1.085.
            sheen->set_param("sweep_progress", UiTimers::lerp(-0.28, 1.28, cubic_out(t)));
            // Bright from 0.08 s to 0.26 s, out by 0.42 s.
            const double s = t * 0.42;
            // The time s is in seconds and assumes the 420 ms of SHEEN_MS, so the two must change
            // together. At t = 0.1, s is 0.042 and the intensity is 0.72 * quad_out(0.525), about
            // 0.56. At t = 0.5, s is 0.21 and the full 0.72 applies.
            double intensity = 0.72;
            if (s < 0.08) {
                intensity = 0.72 * quad_out(s / 0.08);
            } else if (t >= 1.0) {
                // Tested before the fade so that the last step sets exactly 0 and rounding cannot
                // leave a faint band behind.
                intensity = 0.0;
            } else if (s > 0.26) {
                intensity = 0.72 * (1.0 - UiTimers::ease_in(std::min(1.0, (s - 0.26) / 0.16)));
            }
            sheen->set_param("intensity", intensity);
        },
        [this, button] {
            _sheen_tweens.erase(button);
            button->meta.erase(std::string(HOME_MOTION_SHEEN_TWEEN_META));
        });
    _sheen_tweens[button] = id;
    button->meta[std::string(HOME_MOTION_SHEEN_TWEEN_META)] = id;
}

// The intensity is set to 0 even when no tween is running. Cancelling alone would leave the band
// frozen in the middle of the button.
void MainMenu::_kill_home_button_sheen(Button* button) {
    if (button == nullptr) return;
    auto it = _sheen_tweens.find(button);
    if (it != _sheen_tweens.end()) {
        _timers.cancel(it->second);
        _sheen_tweens.erase(it);
    }
    button->meta.erase(std::string(HOME_MOTION_SHEEN_TWEEN_META));
    if (auto* sheen = dynamic_cast<EffectRect*>(button->find("HomeMotionSheen"))) sheen->set_param("intensity", 0.0);
}

// Jumps the wired buttons straight to the look their flags call for, cancelling glow tweens on the
// way.
void MainMenu::_refresh_home_motion_states() {
    for (Button* b : _wired_buttons) _animate_home_button_motion(b, true);
}

// Drops the motion state of the buttons under root, with root itself included. It has to run while
// those controls still exist, since it follows their parent links and touches their layers and
// meta.
void MainMenu::_forget_motion_below(const Control* root) {
    auto below = [root](const Control* c) {
        for (; c != nullptr; c = c->parent()) {
            if (c == root) return true;
        }
        return false;
    };
    for (auto it = _wired_buttons.begin(); it != _wired_buttons.end();) {
        Button* b = *it;
        if (!below(b)) {
            ++it;
            continue;
        }
        // Both tweens are cancelled before the button leaves the list, as their callbacks hold
        // pointers to it and its layers. erase() returns the next entry, so this path does not
        // advance the iterator itself.
        _kill_home_motion_tween(b);
        _kill_home_button_sheen(b);
        it = _wired_buttons.erase(it);
    }
    // The rally banner is not a wired button, so it gets its own check. A timer id of 0 means that
    // no sway is running, and both fields are reset so that nothing refers to the banner
    // afterwards.
    if (_home_rally_banner != nullptr && below(_home_rally_banner)) {
        if (_rally_sway_timer != 0) _timers.cancel(_rally_sway_timer);
        _rally_sway_timer = 0;
        _home_rally_banner = nullptr;
    }
}

}  // namespace qv
