// The menu's shell: start-up, the backdrop, the screen switch with its
// refresh hooks, the two screen frames and the hub's signals.
#include "ui/frontend/main_menu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/frontend/menu_fit_root.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/radial_gradient.hpp"
#include "ui/kit/scroll_container.hpp"
#include "ui/kit/spark_emitter.hpp"
#include "ui/kit/style_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Passes a non-zero seed through unchanged, so a caller that sets one gets the same draws each
// run. Zero means "draw one": two values from std::random_device fill the upper and lower 32 bits.
std::uint64_t seed_from(std::uint64_t asked) {
    if (asked != 0) return asked;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Kinds that keep their own touch handling inside a scroll area.
bool keeps_touch(const Control& c) {
    // The dynamic_cast below also catches Button subclasses whose kind() is not listed here. The
    // views point at string literals, so the static set never refers to freed text.
    static const std::set<std::string_view> KINDS = {"Button",   "CheckBox",  "CheckButton", "OptionButton",
                                                     "Slider",   "HSlider",   "VSlider",     "ProgressBar",
                                                     "SpinBox",  "ScrollBar", "HScrollBar",  "VScrollBar",
                                                     "LineEdit", "TextEdit",  "ItemList",    "TabBar",
                                                     "ScrollContainer"};
    return dynamic_cast<const Button*>(&c) != nullptr || KINDS.count(c.kind()) > 0;
}

// An empty box draws nothing but still carries content margins, so a PanelContainer given this
// style serves purely as padding of `px` on every side.
StyleBoxPtr margins_style(float px) {
    StyleBoxPtr s = StyleBox::make_empty();
    s->content_margins = Margins::all(px);
    return s;
}

}  // namespace

// The initialisers read `_services`, not the parameter, which has been moved from by then. This
// relies on `_services` being declared before `_timers` and `_random` in the class, since members
// are initialised in declaration order.
MainMenu::MainMenu(Services services)
    : Control("MainMenu"),
      _map_id(std::string(ContentCatalog::DEFAULT_MAP_ID)),
      _ruleset_id(std::string(ContentCatalog::DEFAULT_RULESET_ID)),
      _human_hero_id(std::string(HeroCatalog::DEFAULT_HERO_ID)),
      _services(std::move(services)),
      _timers(_services.clock != nullptr ? *_services.clock : SystemClock::instance()),
      _random(seed_from(_services.random_seed)) {
    set_full_rect();
    mouse_filter = MouseFilter::ignore;
}

// The hub's handlers capture `this`, so they must be gone before the menu is. A hub that was
// passed in therefore has to outlive the menu.
MainMenu::~MainMenu() { _disconnect_hub_signals(); }

// ---------------------------------------------------------------- scene life

void MainMenu::enter_tree() {
    // A second call while already in the tree does nothing. Setting `_in_tree` before the build
    // matters, because call_deferred drops whatever it is given while the flag is false.
    if (_in_tree) return;
    _in_tree = true;
    // The screens are built on the first entry only. Coming back after exit_tree keeps the
    // existing children and just connects the hub's signals again.
    if (!_started) {
        _started = true;
        MenuHub& h = hub();
        // Text size, graphics quality and theme are settled before any builder runs, and so are
        // the preferred faction and hero, so the screens are built from the stored choices rather
        // than the defaults.
        UiKit::set_large_text_enabled(h.large_text_enabled());
        h.apply_graphics_quality();
        theme = UiKit::get_theme();
        _human_race_id = h.preferred_faction_id();
        _human_hero_id = h.preferred_hero_id();
        // The backdrop goes in before the screens, because later children lie over earlier ones.
        _build_background();
        _main_screen = _build_main_screen();
        _setup_screen = _build_setup_screen();
        _online_screen = _build_online_screen();
        _race_screen = _build_race_screen();
        _settings_screen = _build_settings_screen();
        _velkane_screen = _build_velkane_screen();
        _roster_screen = _build_roster_screen();
        _account_screen = _build_account_screen();
        // Stays null when the developer UI is off. screens() leaves null handles out, so the
        // switch and go_back need no special case for it.
        _developer_screen = h.developer_ui_enabled() ? _build_developer_tools_screen() : nullptr;
        _show_screen(_main_screen);
        // The resize hook runs from the layout pass (_layout_children).
        call_deferred([this] { _fit_embers(); });
        // Comes after every screen has been added, so that the pop-up is the last child and lies
        // on top.
        if (h.take_another_instance_notice()) _show_another_instance_notice();
    }
    _connect_hub_signals();
}

void MainMenu::_show_another_instance_notice() {
    BoxContainer* column = _open_menu_popup(
        "AnotherInstanceNotice", "QUORV VELKANE IS ALREADY RUNNING",
        "Another window of the game is open on this profile. Close one of them: two windows would overwrite "
        "each other's progress and settings.");
    auto ok = UiKit::make_button("OK", "gold", {160.0f, 46.0f}, 16);
    ok->name = "AnotherInstanceNoticeOk";
    ok->h_size = SizeFlag::shrink_center;
    // add_child takes ownership of the button, so the handler below works with the raw pointer it
    // returns.
    Button* raw = column->add_child(std::move(ok));
    raw->pressed.connect([this, raw] {
        _click();
        _close_menu_popup(raw);
    });
}

// The child screens stay in place for a later enter_tree. Pending deferred calls are dropped,
// because they were meant for the visit that is ending.
void MainMenu::exit_tree() {
    if (!_in_tree) return;
    _in_tree = false;
    _disconnect_hub_signals();
    _deferred.clear();
}

// Outside the tree nothing advances, timers included. The timers read the clock given at
// construction, while `delta_s` drives the embers and the backdrop's time, which a negative delta
// cannot turn back.
void MainMenu::process(double delta_s) {
    if (!_in_tree) return;
    _clock_s += std::max(0.0, delta_s);
    _timers.process();
    if (_embers != nullptr) _embers->step(delta_s);
    if (_menu_backdrop != nullptr) _menu_backdrop->time_s = _clock_s;
}

void MainMenu::end_frame() {
    // Calls deferred by these calls wait for the next frame.
    std::vector<std::function<void()>> batch;
    batch.swap(_deferred);
    for (auto& call : batch) {
        // A call in the batch may leave the menu through exit_tree. That clears `_deferred` but
        // not this local batch, so the flag is checked before each call and the rest are skipped.
        if (!_in_tree) break;
        call();
    }
    // Screens replaced during the frame are freed once nothing of it runs.
    _released_screens.clear();
}

// Settled at compile time. On Apple systems TARGET_OS_IPHONE is defined as 0 or 1, so it is tested
// with #if rather than #ifdef. Any platform not named here reports "Linux".
std::string MainMenu::host_platform_name() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(__EMSCRIPTEN__)
    return "Web";
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
    return "iOS";
#else
    return "macOS";
#endif
#elif defined(_WIN32)
    return "Windows";
#else
    return "Linux";
#endif
}

// The parent test matters for a handle whose screen was already released: it is detached from the
// menu and counts as not visible, whatever its own flag says.
bool MainMenu::_screen_visible(const Control* screen) const {
    return screen != nullptr && screen->parent() == this && screen->visible;
}

// Visibility is read first because _release_screen hides the old screen. With a null or hidden
// `old` the successor starts hidden; otherwise it goes through _show_screen and gets its pop-in.
// `build` must return a non-null screen.
Control* MainMenu::_replace_screen(Control* old, const std::function<Control*()>& build) {
    const bool was_visible = _screen_visible(old);
    _release_screen(old);
    Control* fresh = build();
    if (was_visible) {
        _show_screen(fresh);
    } else {
        fresh->visible = false;
    }
    return fresh;
}

void MainMenu::_release_screen(Control* root) {
    // Only a direct child of the menu can be released. Null or an already detached root is
    // ignored, so a repeated release does no harm.
    if (root == nullptr || root->parent() != this) return;
    if (_pop_in_target != nullptr) {
        // The pop-in usually targets a panel inside the screen, not the screen itself, so the
        // parent chain is climbed. Its tweens hold a raw pointer to the target and must end before
        // the screen is freed.
        for (const Control* c = _pop_in_target; c != nullptr; c = c->parent()) {
            if (c == root) {
                _cancel_pop_in();
                break;
            }
        }
    }
    _forget_motion_below(root);
    root->visible = false;
    std::unique_ptr<Control> owned = remove_child(root);
    // Kept alive until end_frame instead of being destroyed here, because the release may come
    // from the handler of a button inside this very screen, which is still running.
    if (owned) _released_screens.push_back(std::move(owned));
}

namespace {

// Depth-first search in child order that skips hidden subtrees and disabled buttons. The match is
// on the exact text "BACK", so a screen whose button is labelled differently gets no Escape
// handling from go_back.
Button* visible_back_button(Control& c) {
    if (!c.visible) return nullptr;
    if (auto* b = dynamic_cast<Button*>(&c); b != nullptr && b->text == "BACK" && !b->disabled) return b;
    for (const auto& child : c.children()) {
        if (Button* found = visible_back_button(*child)) return found;
    }
    return nullptr;
}

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test has to come first: with a shorter text the subtraction would wrap around and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool MainMenu::key_input(const engine::InputEvent& event) {
    // Key releases and auto-repeat are ignored, so holding Escape goes back one step instead of
    // running through several.
    if (event.type != engine::InputEventType::key || !event.pressed || event.echo) return false;
    if (event.key != engine::Key::escape && event.key != engine::Key::back) return false;
    return go_back();
}

bool MainMenu::go_back() {
    // Pop-ups lie over the screens as the menu's last children.
    for (std::size_t i = child_count(); i-- > 0;) {
        Control* c = child(i);
        if (c == nullptr || !c->visible || !ends_with(c->name, "Overlay")) continue;
        _click();
        // This pop-up has a handle of its own, which must be cleared along with the release, or it
        // would point at a freed control after end_frame.
        if (c == _season_choice_popup) {
            _release_screen(c);
            _season_choice_popup = nullptr;
        } else {
            _close_menu_popup(c);
        }
        return true;
    }
    for (Control* screen : screens()) {
        if (!screen->visible) continue;
        if (Button* back = visible_back_button(*screen)) {
            // Pressing the button, rather than switching screens here, keeps Escape tied to
            // whatever that screen's BACK is wired to do.
            back->press();
            return true;
        }
    }
    return false;
}

void MainMenu::call_deferred(std::function<void()> call) {
    if (_in_tree) _deferred.push_back(std::move(call));
}

std::vector<Control*> MainMenu::screens() const {
    std::vector<Control*> out;
    // Built anew on each call from the current handles, so a screen that has been rebuilt shows up
    // once its handle is updated. Handles not yet set are left out.
    for (Control* s : {_main_screen, _setup_screen, _online_screen, _race_screen, _settings_screen, _velkane_screen,
                       _roster_screen, _account_screen, _developer_screen}) {
        if (s != nullptr) out.push_back(s);
    }
    return out;
}

void MainMenu::_click() {
    // Sound is optional: without a `sfx` service this and the two methods below do nothing.
    if (_services.sfx != nullptr) _services.sfx->click();
}
void MainMenu::_confirm() {
    if (_services.sfx != nullptr) _services.sfx->confirm();
}
void MainMenu::_reject() {
    if (_services.sfx != nullptr) _services.sfx->reject();
}
void MainMenu::_change_scene(std::string_view name) {
    if (_services.change_scene) _services.change_scene(name);
}

// ---------------------------------------------------------------- backdrop

void MainMenu::_build_background() {
    // Children are added from back to front: art, a faint blue veil, embers, then the vignette.
    auto backdrop = std::make_unique<EffectRect>("ProductionMenuBackdrop", EffectRect::WIND,
                                                 MenuArtAtlas::packaged(MenuArtAtlas::MENU_BACKDROP_PATH));
    backdrop->set_full_rect();
    backdrop->set_param("motion_strength", hub().reduced_motion_enabled() ? 0.0 : BACKDROP_MOTION_STRENGTH);
    backdrop->set_param("exposure", BACKDROP_EXPOSURE);
    backdrop->set_param("saturation", BACKDROP_SATURATION);
    _menu_backdrop = add_child(std::move(backdrop));

    StyleBoxPtr veil_style = StyleBox::make_flat();
    veil_style->bg_color = {0.03f, 0.06f, 0.16f, 0.015f};
    auto veil = std::make_unique<StyleRect>("ProductionMenuReadabilityVeil", veil_style);
    veil->set_full_rect();
    // The veil covers the whole window, so it must let the pointer through.
    veil->mouse_filter = MouseFilter::ignore;
    add_child(std::move(veil));

    _build_embers();

    auto vignette = std::make_unique<RadialGradient>(
        "MenuVignette", glm::vec2(0.5f, 0.48f), glm::vec2(0.56f, 0.56f),
        std::vector<std::pair<double, glm::vec4>>{{0.0, {0, 0, 0, 0}}, {0.64, {0, 0, 0, 0.01f}}, {1.0, {0, 0, 0, 0.08f}}});
    vignette->set_full_rect();
    add_child(std::move(vignette));
}

void MainMenu::_build_embers() {
    auto embers = std::make_unique<SparkEmitter>("MenuEmbers");
    embers->set_full_rect();
    SparkEmitter::Settings& s = embers->settings;
    s.amount = EMBER_AMOUNT;
    s.lifetime_s = EMBER_LIFETIME_S;
    s.preprocess_s = EMBER_PREPROCESS_S;
    s.spread_deg = 24.0;
    s.gravity = {0.0f, -14.0f};
    s.speed_min = 8.0;
    s.speed_max = 26.0;
    s.scale_min = 0.35;
    s.scale_max = 1.0;
    s.ramp = {{0.0, {1.0f, 0.86f, 0.52f, 0.0f}}, {0.25, {1.0f, 0.6f, 0.16f, 0.85f}}, {1.0, {0.55f, 0.08f, 0.04f, 0.0f}}};
    embers->sprite = UiKit::circle_tex({1.0f, 0.8f, 0.36f, 1.0f}, {1.0f, 0.45f, 0.12f, 1.0f}, 6);
    // Reduced motion stops the emission, but the emitter is still created, fitted and kept in
    // `_embers`.
    embers->emitting = !hub().reduced_motion_enabled();
    _embers = add_child(std::move(embers));
    _fit_embers();
    _embers->start();
}

void MainMenu::_fit_embers() {
    if (_embers == nullptr) return;
    const glm::vec2 area = _available_size(this);
    // The sparks start in a band centred 8 px below the bottom edge and slightly wider than the
    // menu. At 1280 x 720 with the menu at the origin, the centre is (640, 728) and the half width
    // 704, so it reaches 64 px past each side. The negative y gravity set in _build_embers pulls
    // them upwards.
    _embers->settings.emission_center = {rect().x + area.x * 0.5f, rect().y + area.y + 8.0f};
    _embers->settings.emission_half_extents = {area.x * 0.55f, 10.0f};
}

// ---------------------------------------------------------------- sizes

glm::vec2 MainMenu::_available_size(const Control* root) const {
    const glm::vec2 own = root != nullptr ? root->size() : glm::vec2(0.0f);
    // Both sides must be positive, since a control that has not been laid out has no usable size.
    // Then the window's size stands in, or zero if no such callback was given.
    if (own.x > 0.0f && own.y > 0.0f) return own;
    return _services.window_size ? _services.window_size() : glm::vec2(0.0f);
}

float MainMenu::_scroll_panel_width(float panel_width, float available_width) {
    // The asked width, cut to what remains between the two 12 px margins but never cut below 280.
    // Asking for 640 gives 376 in a 400 px window; in a 200 px window it gives 280, wider than the
    // window.
    return std::min(panel_width, std::max(280.0f, available_width - 2.0f * SCREEN_MARGIN_PX));
}

glm::vec2 MainMenu::_one_screen_panel_size(float panel_width, float panel_height, glm::vec2 available) {
    const float w = std::min(panel_width, std::max(280.0f, available.x - 24.0f));
    // A height of 0 or less means "as tall as fits". For 900 x 0 in an 800 x 600 window the width
    // is 776 and the height 576.
    const float asked_h = panel_height > 0.0f ? panel_height : available.y - 24.0f;
    const float h = std::min(asked_h, std::max(240.0f, available.y - 24.0f));
    // The 240 floor is needed again here, because the asked height can itself be lower: with 200
    // px available it is 176, the min keeps 176, and only this max raises it to 240.
    return {w, std::max(h, 240.0f)};
}

float MainMenu::_home_canvas_scale(glm::vec2 available) {
    // The smaller ratio wins, so the whole 1280 x 720 design stays visible: 1920 x 1080 gives 1.5,
    // and 1000 x 720 gives about 0.78. The 0.01 floor keeps the scale above zero while the size is
    // still zero.
    return std::max(0.01f, std::min(available.x / HOME_DESIGN_SIZE.x, available.y / HOME_DESIGN_SIZE.y));
}

void MainMenu::_layout_children(const TextMetrics& metrics) {
    const glm::vec2 now = size();
    // `_last_size` starts at -1, so the first layout only records the size and does not count as a
    // resize. The embers' first fit to the laid-out size comes from the call deferred in
    // enter_tree.
    if (_last_size.x >= 0.0f && now != _last_size) {
        _fit_embers();
        _on_menu_resized();
    }
    _last_size = now;
    Control::_layout_children(metrics);
}

void MainMenu::_on_menu_resized() { _refresh_progression_ui(); }

// ---------------------------------------------------------------- frames

BoxContainer* MainMenu::_screen_box(float panel_width) {
    auto root_owner = std::make_unique<MenuFitRoot>("LobbyScreenRoot", _services.window_size);
    MenuFitRoot* root = add_child(std::move(root_owner));
    auto column_owner = std::make_unique<BoxContainer>(true, "LobbyScreenColumn");
    column_owner->add_constant_override("separation", panel_width > 0.0f ? 6 : 12);
    // Lets _screen_root find the way from the column back to the screen that the handles refer to.
    column_owner->meta["screen_root"] = root->name;
    BoxContainer* column = nullptr;
    if (panel_width > 0.0f) {
        auto* scroll = root->add_child(std::make_unique<ScrollContainer>("LobbyScreenScroll"));
        scroll->set_full_rect();
        scroll->add_style_override("panel", StyleBox::make_empty());
        auto* margins = scroll->add_child(std::make_unique<PanelContainer>("LobbyScreenMargins"));
        margins->add_style_override("panel", margins_style(SCREEN_MARGIN_PX));
        auto* vcenter = margins->add_child(std::make_unique<CenterContainer>("LobbyScreenVerticalCenter"));
        auto* center = vcenter->add_child(std::make_unique<CenterContainer>("LobbyScreenCenter"));
        auto* panel = center->add_child(std::make_unique<PanelContainer>("LobbyScreenPanel"));
        panel->add_style_override("panel", UiKit::panel_forged(PANEL_MARGIN_PX, 0.97f));
        column = panel->add_child(std::move(column_owner));
        // The lambda holds raw pointers to descendants of the root that stores it, so they share
        // its lifetime. Making the margins at least as large as the window centres short content
        // vertically, while taller content grows past it and scrolls.
        root->fit = [panel, margins, panel_width](glm::vec2 available) {
            panel->custom_minimum_size.x = _scroll_panel_width(panel_width, available.x);
            margins->custom_minimum_size = available;
        };
    } else {
        auto* center = root->add_child(std::make_unique<CenterContainer>("LobbyScreenCenter"));
        center->set_full_rect();
        column = center->add_child(std::move(column_owner));
    }
    // Fits once now, so the panel has its minimum size before the caller fills the column.
    root->run_fit();
    return column;
}

// The frame without a scroll area: content has to fit the panel. The panel carries the same
// "LobbyScreenPanel" name as in _screen_box, because _pop_in looks it up by that name.
BoxContainer* MainMenu::_one_screen_box(float panel_width, float panel_height) {
    auto root_owner = std::make_unique<MenuFitRoot>("LobbyOneScreenRoot", _services.window_size);
    MenuFitRoot* root = add_child(std::move(root_owner));
    auto* margins = root->add_child(std::make_unique<PanelContainer>("LobbyOneScreenMargins"));
    margins->set_full_rect();
    margins->add_style_override("panel", margins_style(SCREEN_MARGIN_PX));
    auto* center = margins->add_child(std::make_unique<CenterContainer>("LobbyOneScreenCenter"));
    auto* panel = center->add_child(std::make_unique<PanelContainer>("LobbyScreenPanel"));
    panel->add_style_override("panel", UiKit::panel_forged(PANEL_MARGIN_PX, 0.97f));
    auto* column = panel->add_child(std::make_unique<BoxContainer>(true, "LobbyOneScreenColumn"));
    column->add_constant_override("separation", 8);
    column->meta["screen_root"] = root->name;
    column->meta["one_screen"] = true;
    root->fit = [panel, panel_width, panel_height](glm::vec2 available) {
        panel->custom_minimum_size = _one_screen_panel_size(panel_width, panel_height, available);
    };
    root->run_fit();
    return column;
}

Control* MainMenu::_screen_root(Control* box) {
    if (box == nullptr) return nullptr;
    auto it = box->meta.find("screen_root");
    if (it == box->meta.end() || !it->second.is_string()) return nullptr;
    const std::string name = it->second.get<std::string>();
    // Root names repeat between screens, so the search climbs from the box and takes the nearest
    // ancestor with the stored name instead of searching the whole menu. Null comes back if the
    // box is not below such a root.
    for (Control* c = box->parent(); c != nullptr; c = c->parent()) {
        if (c->name == name) return c;
    }
    return nullptr;
}

Control* MainMenu::_build_main_screen() {
    const glm::vec2 own = size();
    float width = own.x;
    if (own.x <= 0.0f || own.y <= 0.0f) width = _available_size(nullptr).x;
    // 999 px gives the compact home and 1000 px the landscape one. The choice is stored when the
    // home is built and does not change by itself on a resize.
    _home_is_compact = width < COMPACT_HOME_BELOW_PX;
    return _home_is_compact ? _build_compact_main_screen() : _build_landscape_main_screen();
}

// ---------------------------------------------------------------- the switch

void MainMenu::_show_screen(Control* screen) {
    if (screen == nullptr) return;
    // One pass shows the chosen screen and hides all others, so two are never left visible
    // together. The refreshes follow, so that a screen kept since start-up shows current data.
    for (Control* s : screens()) s->visible = s == screen;
    if (screen == _main_screen || screen == _velkane_screen) {
        _refresh_progression_ui();
    } else if (screen == _roster_screen) {
        auto it = screen->meta.find("roster_refresh");
        if (it != screen->meta.end() && _roster_refresh) _roster_refresh();
    } else if (screen == _setup_screen) {
        _refresh_race_button();
        if (Control* row = screen->find("HeroPickerRow"); row != nullptr && row->has_meta("hero_picker_refresh")) {
            if (_hero_picker_refresh) _hero_picker_refresh();
        }
    }
    if (auto* scroll = dynamic_cast<ScrollContainer*>(screen->find("LobbyScreenScroll"))) {
        // Repeated on each showing, so controls added to the scroll area since the last time are
        // covered too.
        _allow_touch_scroll(scroll);
        scroll->set_scroll_vertical(0.0f);
        // The screen may be replaced before this runs, so `scroll` is only compared as a pointer
        // until a current screen proves to contain it. Using it directly could touch a freed
        // control.
        call_deferred([this, scroll] {
            for (Control* s : screens()) {
                if (s->find("LobbyScreenScroll") == scroll) scroll->set_scroll_vertical(0.0f);
            }
        });
    }
    _pop_in(screen);
}

void MainMenu::_allow_touch_scroll(Control* scroll) {
    if (scroll == nullptr) return;
    // Starts at the children: the scroll area itself must go on taking the touches that the others
    // pass up.
    for (const auto& child : scroll->children()) _pass_touch_to_parent(child.get());
}

void MainMenu::_pass_touch_to_parent(Control* node) {
    if (node == nullptr) return;
    // Only `stop` becomes `pass`; controls set to `ignore` stay that way. Without this, a drag
    // that begins on a plain panel would end there and never reach the scroll area.
    if (node->mouse_filter == MouseFilter::stop && !keeps_touch(*node)) node->mouse_filter = MouseFilter::pass;
    // A nested scroll area keeps its own content as it is.
    if (dynamic_cast<ScrollContainer*>(node) != nullptr) return;
    for (const auto& child : node->children()) _pass_touch_to_parent(child.get());
}

void MainMenu::_pop_in(Control* screen) {
    if (screen == nullptr) return;
    Control* target = screen->find("LobbyScreenPanel");
    const bool panel = target != nullptr;
    if (target == nullptr) target = screen;
    const glm::vec2 sz = target->size();
    // Without a size there is no centre to scale around, so the screen simply appears without an
    // animation.
    if (sz.x <= 0.0f || sz.y <= 0.0f) return;
    target->pivot_offset = sz * 0.5f;
    if (hub().reduced_motion_enabled()) {
        target->draw_scale = 1.0f;
        target->modulate.a = 1.0f;
        return;
    }
    // A framed panel grows from 98 % while it fades in. A screen without one only fades, since its
    // scale runs from 1 to 1.
    const float from = panel ? 0.98f : 1.0f;
    target->draw_scale = from;
    target->modulate.a = 0.0f;
    // One pop-in at a time: a new one ends the last (its screen is hidden now).
    _cancel_pop_in();
    _pop_in_target = target;
    _pop_in_tweens[0] = _timers.tween(
        180,
        [target, from](double t) {
            target->draw_scale = static_cast<float>(UiTimers::lerp(from, 1.0, UiTimers::back_out(t)));
        },
        [this] {
            // Ids are zeroed when a tween finishes, so that _cancel_pop_in does not cancel one
            // that is already over. The 180 ms scale outlasts the 120 ms fade, so it is the one
            // that clears the target.
            _pop_in_tweens[0] = 0;
            _pop_in_target = nullptr;
        });
    _pop_in_tweens[1] = _timers.tween(
        120, [target](double t) { target->modulate.a = static_cast<float>(t); }, [this] { _pop_in_tweens[1] = 0; });
}

void MainMenu::_cancel_pop_in() {
    for (UiTimers::Id& id : _pop_in_tweens) {
        if (id != 0) _timers.cancel(id);
        id = 0;
    }
    // Jumps to the end state, because a tween cut off halfway would leave the panel shrunken or
    // partly transparent for its next showing.
    if (_pop_in_target != nullptr) {
        _pop_in_target->draw_scale = 1.0f;
        _pop_in_target->modulate.a = 1.0f;
        _pop_in_target = nullptr;
    }
}

// ---------------------------------------------------------------- signals

void MainMenu::_connect_hub_signals() {
    MenuHub& h = hub();
    // Each handler once: a second call while connected changes nothing.
    auto connected = [this](int index) {
        return std::any_of(_hub_connections.begin(), _hub_connections.end(),
                           [index](const auto& c) { return c.first == index; });
    };
    auto add = [&](int index, std::uint64_t id) { _hub_connections.emplace_back(index, id); };
    if (!connected(0)) add(0, h.remote_ranked_state_changed.connect([this](const Json& s) { _on_remote_ranked_state_changed(s); }));
    if (!connected(1)) add(1, h.remote_social_state_changed.connect([this](const Json& s) { _on_remote_social_state_changed(s); }));
    if (!connected(2)) add(2, h.remote_leaderboard_state_changed.connect([this](const Json& s) { _on_remote_leaderboard_state_changed(s); }));
    if (!connected(3)) add(3, h.remote_profile_state_changed.connect([this](const Json& s) { _on_remote_profile_state_changed(s); }));
    if (!connected(4)) add(4, h.remote_identity_state_changed.connect([this](const Json& s) { _on_remote_identity_state_changed(s); }));
    if (!connected(5)) add(5, h.remote_clan_state_changed.connect([this](const Json& s) { _on_remote_clan_state_changed(s); }));
    if (!connected(6)) add(6, h.remote_clan_war_state_changed.connect([this](const Json& s) { _on_remote_clan_war_state_changed(s); }));
    if (!connected(7)) add(7, h.remote_rival_match_ready.connect([this] { _on_remote_rival_match_ready(); }));
    if (!connected(8)) add(8, h.remote_rival_replay_ready.connect([this] { _on_remote_rival_replay_ready(); }));
    if (!connected(9)) add(9, h.remote_rival_replay_failed.connect([this](const std::string& e) { _on_remote_rival_replay_failed(e); }));
}

void MainMenu::_disconnect_hub_signals() {
    // Called from both exit_tree and the destructor. The list is empty after the first call, so
    // the second has nothing left to do.
    if (_services.hub == nullptr) return;
    MenuHub& h = *_services.hub;
    for (const auto& [index, id] : _hub_connections) {
        switch (index) {
            case 0: h.remote_ranked_state_changed.disconnect(id); break;
            case 1: h.remote_social_state_changed.disconnect(id); break;
            case 2: h.remote_leaderboard_state_changed.disconnect(id); break;
            case 3: h.remote_profile_state_changed.disconnect(id); break;
            case 4: h.remote_identity_state_changed.disconnect(id); break;
            case 5: h.remote_clan_state_changed.disconnect(id); break;
            case 6: h.remote_clan_war_state_changed.disconnect(id); break;
            case 7: h.remote_rival_match_ready.disconnect(id); break;
            case 8: h.remote_rival_replay_ready.disconnect(id); break;
            case 9: h.remote_rival_replay_failed.disconnect(id); break;
            // An index without a case would lose its id in the clear below while the hub still
            // held a handler capturing this menu, so each signal added in _connect_hub_signals
            // needs its case here.
            default: break;
        }
    }
    _hub_connections.clear();
}

std::size_t MainMenu::hub_connection_count() const { return _hub_connections.size(); }

}  // namespace qv
