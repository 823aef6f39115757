// MatchHud: construction, the widget builders and the responsive layout.
#include "ui/hud/hud.hpp"

#include <algorithm>
#include <cmath>

#include "core/text_format.hpp"
#include "sim/balance.hpp"
#include "sim/upgrades.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Hands ownership of the child to the parent and returns a plain typed pointer for later edits.
// The unique_ptr passed in is empty afterwards, so a builder either finishes a widget before
// adding it or goes on through the returned pointer. That pointer must not be used once the parent
// has dropped the child.
template <class T>
T* add_to(Control& parent, std::unique_ptr<T> child) {
    return parent.add_child(std::move(child));
}

// Anchors are fractions of the parent's rectangle and offsets are pixels from those anchors, both
// given as left, top, right, bottom. A gap from the right or bottom edge is therefore negative:
// anchors 0.5, 0, 0.5, 0 with offsets -100, 6, 100, 54 make a strip 200 px wide and 48 px tall,
// centred 6 px below the top.
void place(Control& c, float al, float at, float ar, float ab, float ol, float ot, float or_, float ob) {
    c.anchor_left = al;
    c.anchor_top = at;
    c.anchor_right = ar;
    c.anchor_bottom = ab;
    c.offset_left = ol;
    c.offset_top = ot;
    c.offset_right = or_;
    c.offset_bottom = ob;
}

// The separation may be negative, which pulls the children together; the tier badges pass -2 so
// that the digit sits close to its icon.
std::unique_ptr<BoxContainer> box(bool vertical, int separation, std::string name = {}) {
    auto b = std::make_unique<BoxContainer>(vertical, std::move(name));
    b->add_constant_override("separation", separation);
    return b;
}

// The icon ignores the mouse because it is often laid over a button, where it would otherwise take
// the press meant for the tile beneath.
std::unique_ptr<TextureRect> icon_rect(const UiTexture& tex, glm::vec2 size) {
    auto t = std::make_unique<TextureRect>(tex);
    t->custom_minimum_size = size;
    t->mouse_filter = MouseFilter::ignore;
    t->h_size = SizeFlag::shrink_center;
    t->v_size = SizeFlag::shrink_center;
    return t;
}

const glm::vec4 BLACK_TROUGH{0.0f, 0.0f, 0.0f, 0.72f};

}  // namespace

// App and sfx may be null and are checked where they are used; clock, viewport and metrics get a
// fallback, so the rest of the class uses them unchecked. No widget exists until build() runs.
// _timers is made from _clock, so the class has to declare _clock first: members are initialised
// in declaration order, not in the order of this list.
MatchHud::MatchHud(const Services& services)
    : Control("MatchHud"),
      _app(services.app),
      _sfx(services.sfx),
      _clock(services.clock ? *services.clock : SystemClock::instance()),
      _viewport(services.viewport),
      _metrics(services.metrics),
      _timers(_clock),
      _map_size_mu(static_cast<double>(Balance::MAP_SIZE_MU), static_cast<double>(Balance::MAP_SIZE_MU)),
      _last_snapshot(std::make_shared<const Json>(Json::object())) {
    // The fallback objects are owned by the HUD while the working pointer stays a plain one, so
    // later code need not know whether the viewport came from the caller.
    if (_viewport == nullptr) {
        _own_viewport = std::make_unique<HudViewport>();
        _viewport = _own_viewport.get();
    }
    if (_metrics == nullptr) {
        _own_metrics = std::make_unique<FixedAdvanceTextMetrics>();
        _metrics = _own_metrics.get();
    }
    // The HUD's own rectangle lets presses through to the battlefield; its widgets take their own.
    mouse_filter = MouseFilter::ignore;
}

// The resize handler captures this, and a viewport passed in by the caller can outlive the HUD, so
// the connection has to go first. Without build() there is no connection, which is what
// _resize_bound records.
MatchHud::~MatchHud() {
    if (_resize_bound) _viewport->size_changed.disconnect(_viewport_connection);
}

// Works before and after build(): the stored size is what _build_minimap copies into a new
// minimap, and an existing minimap is updated at once.
void MatchHud::set_map_size_mu(const glm::dvec2& size) {
    _map_size_mu = size;
    if (_minimap != nullptr) _minimap->map_size_mu = size;
}

bool MatchHud::_reduced_motion() const { return _app != nullptr && _app->reduced_motion_enabled(); }

void MatchHud::_click() const {
    if (_sfx != nullptr) _sfx->click();
}

// The handler keeps a reference to the signal, not a copy, so the signal must live as long as the
// button does. The callers pass signals that are members of this HUD. The click sounds before the
// request goes out.
void MatchHud::_click_then(Button* button, Signal<>& request) {
    button->pressed.connect([this, &request] {
        _click();
        request.emit();
    });
}

// ---------------------------------------------------------------- building

void MatchHud::build() {
    // A second call returns at once; otherwise each widget would be added twice and the resize
    // handler connected twice.
    if (_built) return;
    _built = true;
    // This comes before the theme is fetched and before the first builder, so that what UiKit
    // makes below is made under the player's text setting.
    UiKit::set_large_text_enabled(_app != nullptr && _app->large_text_enabled());
    theme = UiKit::get_theme();
    // The compact flag has to be settled first: _fit_to_viewport picks its inset floor by it, and
    // the minimap and shop builders copy it into their widgets.
    _compact_phone_layout = _viewport_needs_compact_layout();
    _fit_to_viewport();
    _viewport_connection = _viewport->size_changed.connect([this] { _on_viewport_size_changed(); });
    _resize_bound = true;

    // The order of the builders matters. The army control button is added to the row made by
    // _build_top_left, and the shop sheet becomes a child of the panel made by
    // _build_selection_chip. The responsive pass runs after them all because it skips widgets that
    // are still null.
    _build_top_left();
    _build_top_center();
    _build_top_right();
    _build_player_stats();
    _build_alert_feed();
    _build_army_control_button();
    _build_minimap();
    _build_selection_chip();
    _build_command_cluster();
    _build_shop_sheet();
    _build_reason_toast();
    _build_pause_banner();
    _build_connection_banner();
    _build_spectator_banner();
    _build_result_panel();
    _refresh_context_mode();
    _apply_responsive_layout();
    layout_now();
}

// The caption is a bare symbol for both callers, so the accessibility text doubles as the tooltip
// to tell the player what the button does. An empty text leaves both unset.
std::unique_ptr<Button> MatchHud::_top_button(std::string text, std::string accessibility) {
    auto b = UiKit::make_button(std::move(text), "dark", {48.0f, 48.0f}, 21);
    if (!accessibility.empty()) {
        b->accessibility_name = accessibility;
        b->tooltip = accessibility;
    }
    _register_touch_target(b.get());
    return b;
}

std::unique_ptr<Button> MatchHud::_command_button(std::string title, std::string_view kind, glm::vec2 tile_size,
                                                  int title_font, std::string_view icon_id) {
    // Builds button, centre container, column, then an optional icon, the title and the sub line.
    // _set_command_text walks this same tree by position, so a new child in the column must go
    // before the title. The containers and icon ignore the mouse so that presses reach the button.
    auto b = std::make_unique<Button>();
    // The name is taken from the title here because the title is moved into its label further down
    // and must not be read after that.
    b->name = title + "Tile";
    b->custom_minimum_size = tile_size;
    b->v_size = SizeFlag::shrink_end;
    UiKit::apply_button(*b, kind, title_font);
    auto center = std::make_unique<CenterContainer>();
    center->set_full_rect();
    center->mouse_filter = MouseFilter::ignore;
    // The lines stand apart: a negative gap would set the title on its sub line.
    auto column = box(true, 0);
    column->mouse_filter = MouseFilter::ignore;
    if (!icon_id.empty()) add_to(*column, icon_rect(UiKit::command_icon_tex(icon_id), {24.0f, 24.0f}));
    Label* t = add_to(*column, UiKit::make_body_label(std::move(title), title_font, UiKit::TEXT));
    t->horizontal_alignment = HAlign::center;
    Label* s = add_to(*column, UiKit::make_body_label("", 9, UiKit::TEXT_DIM));
    s->horizontal_alignment = HAlign::center;
    s->modulate.a = 0.9f;
    s->visible = false;
    // A tall tile has room for a second sub line: a long price breaks at its
    // space instead of running past the tile's edges.
    if (tile_size.y >= 80.0f) s->wrap_width = tile_size.x - 6.0f;
    center->add_child(std::move(column));
    b->add_child(std::move(center));
    // Read back from the label, since the title argument has already been moved from. The two meta
    // entries mirror the shown text and are kept in step by _set_command_text.
    b->meta["title_label"] = t->text;
    b->meta["sub_label"] = "";
    // A tap on a dimmed tile says why it cannot be used now.
    Button* tile = b.get();
    // The reason is looked up at the moment of the tap, so whatever the tile's disabled_reason
    // holds then is what the player sees. A missing, empty or non-string reason gives neither
    // sound nor toast.
    b->disabled_pressed.connect([this, tile] {
        const Json reason = tile->get_meta("disabled_reason", "");
        if (!reason.is_string() || reason.get<std::string>().empty()) return;
        if (_sfx != nullptr) _sfx->reject();
        flash_reason(reason.get<std::string>());
    });
    _register_touch_target(b.get());
    return b;
}

// Finds the two labels by counting from the end of the column, which works for tiles with and
// without an icon. If the button does not have the expected tree, nothing is changed, neither the
// labels nor the meta.
void MatchHud::_set_command_text(Button& tile, std::string_view title, std::string_view sub) {
    // A tile holds a centred column whose last two lines are the title and the sub line.
    Control* center = tile.child(0);
    Control* column = center != nullptr ? center->child(0) : nullptr;
    if (column == nullptr || column->child_count() < 2) return;
    auto* title_line = dynamic_cast<Label*>(column->child(column->child_count() - 2));
    auto* sub_line = dynamic_cast<Label*>(column->child(column->child_count() - 1));
    if (title_line == nullptr || sub_line == nullptr) return;
    // The disabled flag is read now and not watched, so set it before calling this or the text
    // keeps the old brightness. A disabled tile shows its title at 0.55 and its sub line at 0.9 *
    // 0.55 = 0.495.
    const float dim = tile.disabled ? 0.55f : 1.0f;
    title_line->text = std::string(title);
    title_line->modulate.a = dim;
    sub_line->text = std::string(sub);
    // An empty sub line is hidden rather than drawn blank.
    sub_line->visible = !sub.empty();
    sub_line->modulate.a = 0.9f * dim;
    tile.meta["title_label"] = std::string(title);
    tile.meta["sub_label"] = std::string(sub);
}

// The tint is worked out from the clock and not animated by itself, so an active pulse moves only
// as often as this is called. One call with active false is needed to put the plain white tint
// back.
void MatchHud::_set_button_pulse(Button* button, bool active) const {
    if (button == nullptr) return;
    if (!active) {
        button->modulate = glm::vec4(1.0f);
        return;
    }
    const double t = static_cast<double>(_clock.monotonic_ms()) / 1000.0;
    // Taking the absolute value folds the 1.1 Hz sine into 2.2 swells a second. The phase runs
    // from 0 to 1, so the weight given to mix runs from 0.25 to 0.80: the button keeps some of the
    // gold tint even at its palest.
    const double phase = std::fabs(std::sin(2.0 * M_PI * 1.1 * t));
    button->modulate = UiKit::mix(glm::vec4(1.0f), glm::vec4(1.0f, 0.82f, 0.35f, 1.0f), 0.25 + 0.55 * phase);
}

// Appends the chip to _resource_box, which must already exist, so the order of the calls is the
// order of the chips in the strip. The returned pointers do not own anything; the strip holds the
// widgets.
MatchHud::ResourceChip MatchHud::_make_top_resource_chip(std::string_view icon, const glm::vec4& color,
                                                         std::string_view name) {
    auto chip = std::make_unique<PanelContainer>(std::string(name) + "ResourceChip");
    chip->custom_minimum_size = {72.0f, 44.0f};
    chip->add_style_override("panel", UiKit::pill(glm::vec4(0.02f, 0.025f, 0.03f, 0.72f)));
    chip->mouse_filter = MouseFilter::ignore;
    auto content = box(false, 2, "Content");
    content->h_size = SizeFlag::shrink_center;
    content->v_size = SizeFlag::shrink_center;
    content->mouse_filter = MouseFilter::ignore;
    auto pic = icon_rect(UiKit::resource_icon_tex(icon), {28.0f, 28.0f});
    pic->name = "Icon";
    content->add_child(std::move(pic));
    auto numbers = box(true, 0, "Numbers");
    numbers->v_size = SizeFlag::shrink_center;
    numbers->mouse_filter = MouseFilter::ignore;
    Label* value = add_to(*numbers, UiKit::make_label("0", 14, color));
    value->horizontal_alignment = HAlign::center;
    Label* income = add_to(*numbers, UiKit::make_body_label("+0/s", 9, UiKit::SUCCESS));
    income->horizontal_alignment = HAlign::center;
    content->add_child(std::move(numbers));
    chip->add_child(std::move(content));
    PanelContainer* root = _resource_box->add_child(std::move(chip));
    return {root, value, income};
}

// Returns the trough for the caller to place and hands the inner fill back through the out
// pointer. The fill pointer stays good when the trough is moved into a parent, because only
// ownership moves, not the object. Sizes should leave an even rim: 82 by 10 with a 78 by 6 fill at
// 2, 2 leaves 2 px on each side.
std::unique_ptr<StyleRect> MatchHud::_make_bar(glm::vec2 size, glm::vec2 fill_at, glm::vec2 fill_size,
                                               StyleRect** fill) {
    auto trough = std::make_unique<StyleRect>("", UiKit::pill(BLACK_TROUGH, UiKit::INK));
    trough->custom_minimum_size = size;
    auto f = std::make_unique<StyleRect>("", UiKit::pill(UiKit::SUCCESS, UiKit::with_alpha(UiKit::SUCCESS, 0.0f)));
    f->theme_style("panel")->content_margins = {};
    f->offset_left = fill_at.x;
    f->offset_top = fill_at.y;
    f->offset_right = fill_at.x + fill_size.x;
    f->offset_bottom = fill_at.y + fill_size.y;
    // The untouched width is kept here because _set_bar_fill overwrites offset_right, after which
    // the full length can no longer be read from the offsets.
    f->meta["full_length"] = fill_size.x;
    *fill = trough->add_child(std::move(f));
    trough->theme_style("panel")->content_margins = {};
    return trough;
}

// Moves only the right edge, so the left rim stays put. With a full length of 78, a left offset of
// 2 and a ratio of 0.5 the right offset becomes 2 + 39 = 41. Pass the full length, not the current
// width, or the bar would shrink further on each call.
void MatchHud::_set_bar_fill(StyleRect* fill, float full_length, double ratio) const {
    if (fill == nullptr) return;
    const double r = bar_ratio(ratio, 1.0);
    fill->offset_right = fill->offset_left + static_cast<float>(full_length * r);
    // At zero the fill is hidden, so no sliver of its rounded shape remains in the trough.
    fill->visible = r > 0.0;
    if (StyleBoxPtr s = fill->theme_style("panel")) s->bg_color = band_color(r);
}

// The banner is centred on the top edge and is twice half_width wide; top and bottom are pixels
// below that edge. It starts hidden, so whoever adds one must also show it.
std::unique_ptr<StyleRect> MatchHud::_make_banner(std::string_view name, float half_width, float top, float bottom,
                                                  StyleBoxPtr style) {
    auto banner = std::make_unique<StyleRect>(std::string(name), std::move(style));
    place(*banner, 0.5f, 0.0f, 0.5f, 0.0f, -half_width, top, half_width, bottom);
    banner->grow_horizontal = GrowDirection::both;
    banner->visible = false;
    return banner;
}

void MatchHud::_build_top_left() {
    auto row = box(false, 6, "TopNavigation");
    // Left equals right and top equals bottom, so this fixes only the corner and the row takes its
    // size from its buttons. The army control button joins the same row later.
    place(*row, 0, 0, 0, 0, 8, 6, 8, 6);
    _top_left_box = add_child(std::move(row));
    _pause_button = _top_left_box->add_child(_top_button("\u2161", "Pause match"));
    _pause_button->toggle_mode = true;
    _pause_button->toggled.connect([this](bool on) { _on_pause_toggled(on); });
    _menu_button = _top_left_box->add_child(_top_button("\u2630", "Match menu"));
    _click_then(_menu_button, save_quit_requested);
}

void MatchHud::_build_top_center() {
    auto pill = std::make_unique<PanelContainer>("BaseVitals");
    pill->add_style_override("panel", UiKit::panel_forged(6.0f, 0.94f));
    place(*pill, 0.5f, 0, 0.5f, 0, -100, 6, 100, 54);
    pill->grow_horizontal = GrowDirection::both;
    auto row = box(false, 6);
    row->mouse_filter = MouseFilter::ignore;
    add_to(*row, icon_rect(UiKit::hud_icon_tex("base"), {34.0f, 34.0f}));
    auto column = box(true, 0);
    column->custom_minimum_size = {82.0f, 0.0f};
    column->h_size = SizeFlag::expand_fill;
    column->v_size = SizeFlag::shrink_center;
    column->mouse_filter = MouseFilter::ignore;
    _garage_hp_label = add_to(*column, UiKit::make_body_label("HP --/--", 10, UiKit::TEXT));
    _garage_hp_label->horizontal_alignment = HAlign::center;
    // _make_bar sets _garage_hp_fill during this call. The trough is as wide as the 82 px column,
    // so the bar and the label above it share one centre.
    auto trough = _make_bar({82.0f, 10.0f}, {2.0f, 2.0f}, {78.0f, 6.0f}, &_garage_hp_fill);
    trough->h_size = SizeFlag::shrink_center;
    _garage_hp_trough = add_to(*column, std::move(trough));
    row->add_child(std::move(column));
    _timer_label = add_to(*row, UiKit::make_label("00:00", 17, UiKit::TEXT));
    _timer_label->custom_minimum_size = {54.0f, 0.0f};
    _timer_label->horizontal_alignment = HAlign::center;
    _timer_label->vertical_alignment = VAlign::center;
    pill->add_child(std::move(row));
    _timer_pill = add_child(std::move(pill));
}

void MatchHud::_build_top_right() {
    auto strip = box(false, 3, "ResourceStrip");
    // The strip is 222 px wide, which is three chips of 72 px and two gaps of 3 px. If larger
    // numbers widen a chip, the strip grows to the left and keeps its 8 px gap from the right
    // edge.
    place(*strip, 1, 0, 1, 0, -230, 6, -8, 6);
    strip->grow_horizontal = GrowDirection::begin;
    strip->mouse_filter = MouseFilter::ignore;
    _resource_box = add_child(std::move(strip));
    ResourceChip gold = _make_top_resource_chip("gold", UiKit::GOLD, "Gold");
    _gold_label = gold.label;
    _gold_income_label = gold.income;
    ResourceChip wood = _make_top_resource_chip("wood", UiKit::TEXT, "Wood");
    _wood_label = wood.label;
    _wood_income_label = wood.income;
    ResourceChip food = _make_top_resource_chip("soldiers", UiKit::TEXT, "Soldiers");
    _food_label = food.label;
    // The soldiers chip shares the common builder but has no income to show, so its second line is
    // hidden and no pointer to it is kept.
    food.income->visible = false;
}

void MatchHud::_build_player_stats() {
    auto rail = std::make_unique<PanelContainer>("StandingsRail");
    rail->add_style_override("panel", StyleBox::make_empty());
    rail->clip_contents = true;
    rail->mouse_filter = MouseFilter::ignore;
    auto column = box(true, static_cast<int>(STANDINGS_TOGGLE_GAP_PX));
    column->mouse_filter = MouseFilter::ignore;
    // A lone letter told a newcomer nothing: the toggle is a button that says
    // what it opens.
    auto toggle = UiKit::make_button(std::string(STANDINGS_TOGGLE_TEXT), "dark", {48.0f, 48.0f}, 11);
    toggle->h_size = SizeFlag::shrink_begin;
    toggle->accessibility_name = "Expand player standings";
    _player_stats_toggle = add_to(*column, std::move(toggle));
    _register_touch_target(_player_stats_toggle);
    _player_stats_toggle->pressed.connect([this] {
        _click();
        _set_player_stats_expanded(!_player_stats_expanded);
    });
    // A plain clipping control rather than a box: it takes the height left under the toggle, and
    // rows that do not fit are cut off at its edge instead of running down over the battlefield.
    auto scroll = std::make_unique<Control>("PlayerStatsScroll");
    scroll->v_size = SizeFlag::expand_fill;
    scroll->clip_contents = true;
    scroll->mouse_filter = MouseFilter::ignore;
    auto rows = box(true, static_cast<int>(STANDINGS_ROW_GAP_PX));
    rows->set_full_rect();
    rows->mouse_filter = MouseFilter::ignore;
    _rail_box = add_to(*scroll, std::move(rows));
    _player_stats_scroll = add_to(*column, std::move(scroll));
    rail->add_child(std::move(column));
    // The panel pointer is set after the toggle and the scroll. _layout_player_stats checks only
    // the panel before using all three, so this order has to stay.
    _player_stats_panel = add_child(std::move(rail));
    _set_player_stats_expanded(false);
}

void MatchHud::_build_alert_feed() {
    auto area = std::make_unique<Control>("BattleAlerts");
    area->mouse_filter = MouseFilter::ignore;
    area->visible = false;
    area->clip_contents = true;
    // The same rectangle, 278 by 94 px, is set again by _apply_responsive_layout, so a change here
    // alone would be lost at the end of build().
    place(*area, 1, 0, 1, 0, -ALERT_FEED_RIGHT_PX - 278, ALERT_FEED_TOP_PX, -ALERT_FEED_RIGHT_PX, ALERT_FEED_TOP_PX + 94);
    auto column = box(true, 4);
    column->set_full_rect();
    column->mouse_filter = MouseFilter::ignore;
    _alerts_box = add_to(*area, std::move(column));
    _alerts_panel = add_child(std::move(area));
}

void MatchHud::_build_army_control_button() {
    // The caption is left empty because _refresh_army_control_button fills in the text, tooltip
    // and accessibility name from the current mode before this builder returns.
    auto b = UiKit::make_button("", "dark", {ARMY_CONTROL_BUTTON_WIDTH_PX, MOBILE_MIN_TOUCH_TARGET_PX}, 13);
    b->name = "ArmyControlModeButton";
    _army_control_button = _top_left_box->add_child(std::move(b));
    _register_touch_target(_army_control_button);
    _army_control_button->pressed.connect([this] { _on_army_control_pressed(); });
    _refresh_army_control_button();
}

void MatchHud::_build_minimap() {
    auto frame = std::make_unique<PanelContainer>("MinimapFrame");
    frame->add_style_override("panel", UiKit::inset(12.0f));
    place(*frame, 0, 1, 0, 1, 8, -120, 120, -8);
    frame->grow_vertical = GrowDirection::begin;
    auto map = std::make_unique<MinimapPanel>(&_clock);
    map->mobile_compact_mode = _compact_phone_layout;
    map->map_size_mu = _map_size_mu;
    map->custom_minimum_size = {MOBILE_MINIMAP_SIZE_PX, MOBILE_MINIMAP_SIZE_PX};
    map->tooltip = "Minimap: click or tap a place to move the camera there";
    _minimap = frame->add_child(std::move(map));
    // The minimap's signal is passed on as the HUD's own, so listeners outside need not know the
    // widget. The handler captures this, which is sound because the HUD owns the minimap.
    _minimap->jump_requested.connect(
        [this](std::int64_t x, std::int64_t y) { minimap_jump_requested.emit(x, y); });
    _minimap_frame = add_child(std::move(frame));
}

void MatchHud::_build_selection_chip() {
    auto panel = std::make_unique<PanelContainer>("CommandContext");
    panel->add_style_override("panel", UiKit::panel_forged(8.0f, 0.97f));
    panel->clip_contents = true;
    // A starting position only: _place_context_panel later anchors the panel to the left edge and
    // sets its width and height above the bottom.
    place(*panel, 0.5f, 1, 0.5f, 1, -240, -124, 240, -8);
    panel->grow_vertical = GrowDirection::begin;
    auto content = box(false, 6, "ContextContent");
    content->mouse_filter = MouseFilter::ignore;
    auto ctx_icon = icon_rect(UiKit::command_icon_tex("recruit"), {54.0f, 54.0f});
    _context_icon = add_to(*content, std::move(ctx_icon));

    auto column = box(true, 0);
    column->custom_minimum_size = {152.0f, 0.0f};
    column->h_size = SizeFlag::expand_fill;
    column->mouse_filter = MouseFilter::ignore;
    auto summary = box(false, 4);
    summary->mouse_filter = MouseFilter::ignore;
    _context_title_label = add_to(*summary, UiKit::make_label("ARMY \u2022 0", 16, UiKit::TEXT));
    _context_title_label->h_size = SizeFlag::expand_fill;
    _context_hp_label = add_to(*summary, UiKit::make_body_label("HP --/--", 12, UiKit::TEXT));
    _context_hp_label->horizontal_alignment = HAlign::right;
    column->add_child(std::move(summary));
    auto trough = _make_bar({152.0f, 10.0f}, {2.0f, 2.0f}, {148.0f, 6.0f}, &_selected_hp_fill);
    trough->h_size = SizeFlag::shrink_begin;
    _selected_hp_trough = add_to(*column, std::move(trough));
    auto badges = box(false, 2);
    badges->h_size = SizeFlag::shrink_center;
    badges->mouse_filter = MouseFilter::ignore;
    // The order of this list is the index order of the three badge vectors: entry 0 of icons,
    // labels and badges is the weapon, entry 4 the wings. One pass fills all three, so they keep
    // equal lengths; code that updates a badge by index relies on both facts.
    for (std::string_view id : {"weapon", "helm", "armor", "shield", "wings"}) {
        auto badge = box(false, -2);
        badge->h_size = SizeFlag::expand_fill;
        badge->mouse_filter = MouseFilter::ignore;
        _context_badge_icons.push_back(add_to(*badge, icon_rect(UiKit::upgrade_icon_tex(id), {20.0f, 20.0f})));
        Label* tier = add_to(*badge, UiKit::make_body_label("0", 11, UiKit::TEXT_DIM));
        tier->vertical_alignment = VAlign::center;
        _context_badge_labels.push_back(tier);
        _context_badges.push_back(add_to(*badges, std::move(badge)));
    }
    column->add_child(std::move(badges));
    auto hero_row = box(false, 2, "HeroStatusRow");
    hero_row->custom_minimum_size = {0.0f, 30.0f};
    hero_row->mouse_filter = MouseFilter::ignore;
    add_to(*hero_row, icon_rect(UiKit::command_icon_tex("hero"), {34.0f, 34.0f}));
    auto hero_col = box(true, 1);
    hero_col->h_size = SizeFlag::expand_fill;
    hero_col->v_size = SizeFlag::shrink_center;
    hero_col->mouse_filter = MouseFilter::ignore;
    _hero_status_label = add_to(*hero_col, UiKit::make_body_label("HERO --", 10, UiKit::TEXT_DIM));
    auto hero_trough = _make_bar({110.0f, 5.0f}, {1.0f, 1.0f}, {108.0f, 3.0f}, &_hero_status_fill);
    hero_trough->h_size = SizeFlag::shrink_begin;
    hero_col->add_child(std::move(hero_trough));
    hero_row->add_child(std::move(hero_col));
    column->add_child(std::move(hero_row));
    content->add_child(std::move(column));

    auto actions = std::make_unique<Control>("ContextActions");
    // Room for four tiles of 56 px and three gaps of 4 px: 224 + 12 = 236. A fifth tile or a wider
    // one needs a larger minimum here.
    actions->custom_minimum_size = {236.0f, 92.0f};
    actions->mouse_filter = MouseFilter::ignore;
    auto base_row = box(false, 4, "BaseActions");
    base_row->set_full_rect();
    auto army_row = box(false, 4, "ArmyActions");
    army_row->set_full_rect();
    // At 84 px the tiles pass the 80 px limit in _command_button, so their sub lines may wrap, at
    // 56 - 6 = 50 px. The 52 px tiles of the thumb cluster stay on one line.
    const glm::vec2 tile{56.0f, 84.0f};
    _buy_peon_button = add_to(*base_row, _command_button("RECRUIT", "green", tile, 9, "recruit"));
    _barricade_button = add_to(*base_row, _command_button("WALL", "dark", tile, 9, "wall"));
    _tower_button = add_to(*base_row, _command_button("TOWER", "dark", tile, 9, "tower"));
    _shop_toggle_button = add_to(*base_row, _command_button("UPGRADE", "gold", tile, 9, "armory"));
    _gear_quick_button = add_to(*army_row, _command_button("GEAR", "gold", tile, 9, "armory"));
    _skills_quick_button = add_to(*army_row, _command_button("SKILLS", "purple", tile, 9, "super"));
    _base_quick_button = add_to(*army_row, _command_button("BASE", "blue", tile, 9, "tower"));
    _hero_button = add_to(*army_row, _command_button("HERO", "blue", tile, 9, "hero"));
    _click_then(_buy_peon_button, buy_peon_requested);
    _click_then(_barricade_button, barricade_requested);
    _click_then(_tower_button, tower_requested);
    _click_then(_hero_button, hero_upgrade_requested);
    // Four of the eight tiles open the shop at a group instead of sending a request. UPGRADE in
    // the base row and BASE in the army row lead to the same economy group.
    _shop_toggle_button->pressed.connect([this] { _open_shop_group(UpgradeCatalog::GROUP_ECONOMY); });
    _base_quick_button->pressed.connect([this] { _open_shop_group(UpgradeCatalog::GROUP_ECONOMY); });
    _gear_quick_button->pressed.connect([this] { _open_shop_group(UpgradeCatalog::GROUP_EQUIPMENT); });
    _skills_quick_button->pressed.connect([this] { _open_shop_group(UpgradeCatalog::GROUP_PASSIVES); });
    // Each card reads its own purpose, not the panel's summary around it.
    for (auto [card, text] : {std::pair{_buy_peon_button, "Recruit a soldier at your base"},
                              std::pair{_barricade_button, "Build a barricade at one of your gates"},
                              std::pair{_tower_button, "Rebuild a fallen tower"},
                              std::pair{_shop_toggle_button, "Open the upgrades: gear, skills and base"},
                              std::pair{_gear_quick_button, "Gear upgrades: weapons, armour and shields"},
                              std::pair{_skills_quick_button, "Skill upgrades for your soldiers"},
                              std::pair{_base_quick_button, "Base upgrades: income and defences"},
                              std::pair{_hero_button, "Claim your hero's next upgrade"}}) {
        card->tooltip = text;
    }
    // Both rows fill the same rectangle, so one has to be hidden while the other shows. The army
    // row is the one visible at first, until the context mode is refreshed.
    base_row->visible = false;
    _base_actions = add_to(*actions, std::move(base_row));
    _army_actions = add_to(*actions, std::move(army_row));
    content->add_child(std::move(actions));
    _context_content = add_to(*panel, std::move(content));
    _selection_chip = add_child(std::move(panel));
}

void MatchHud::_build_command_cluster() {
    auto frame = std::make_unique<PanelContainer>("ThumbCommandCluster");
    frame->add_style_override("panel", UiKit::panel_dark(8.0f, 0.96f));
    // The frame is 68 by 236 px. The grid inside is one column of four 52 px tiles with 4 px gaps,
    // 52 by 220, which leaves 16 px over in each direction. _place_context_panel uses the same 68
    // px width when it keeps clear of this corner.
    place(*frame, 1, 1, 1, 1, -76, -244, -8, -8);
    frame->grow_horizontal = GrowDirection::begin;
    frame->grow_vertical = GrowDirection::begin;
    auto grid = std::make_unique<GridContainer>(1, "CommandGrid");
    grid->add_constant_override("h_separation", 4);
    grid->add_constant_override("v_separation", 4);
    grid->mouse_filter = MouseFilter::ignore;
    const glm::vec2 tile{52.0f, 52.0f};
    _base_context_button = add_to(*grid, _command_button("BUILD", "gold", tile, 9, "wall"));
    _select_all_button = add_to(*grid, _command_button("ARMY", "blue", tile, 9, "all"));
    _super_button = add_to(*grid, _command_button("SUPER", "purple", tile, 9, "super"));
    _trade_action_button = add_to(*grid, _command_button("TRADE", "dark", tile, 9, "trade"));
    // The mode and the pin are written before the refresh, so that it works from the new choice.
    // The army button below undoes the pin in the same way and sends its selection request last,
    // when the panel has already switched.
    _base_context_button->pressed.connect([this] {
        _click();
        _context_pinned_base = true;
        _context_mode = "base";
        _refresh_context_mode();
    });
    _select_all_button->pressed.connect([this] {
        _click();
        _context_pinned_base = false;
        _context_mode = "army";
        _refresh_context_mode();
        select_all_requested.emit();
    });
    _click_then(_super_button, super_requested);
    _click_then(_trade_action_button, trade_requested);
    for (auto [card, text] : {std::pair{_base_context_button, "Base actions: recruit, walls, towers and upgrades"},
                              std::pair{_select_all_button, "Select your whole army"},
                              std::pair{_super_button, "Fire your faction's super when it is charged"}}) {
        card->tooltip = text;
    }
    frame->add_child(std::move(grid));
    _command_frame = add_child(std::move(frame));
}

void MatchHud::_build_shop_sheet() {
    auto frame = std::make_unique<PanelContainer>("InPlaceArmory");
    frame->add_style_override("panel", StyleBox::make_empty());
    frame->visible = false;
    frame->mouse_filter = MouseFilter::ignore;
    // The sheet's buy and trade requests are passed on as HUD signals, while closing is settled
    // here through _set_shop_open, because the HUD decides what the panel shows in the sheet's
    // place.
    auto shop = std::make_unique<ShopPanel>(_sfx);
    shop->set_mobile_compact_mode(_compact_phone_layout);
    _shop = frame->add_child(std::move(shop));
    _shop->build();
    _shop->buy_requested.connect([this](const std::string& id) { buy_requested.emit(id); });
    _shop->trade_requested.connect([this] { trade_requested.emit(); });
    _shop->close_requested.connect([this] { _set_shop_open(false); });
    // The sheet is a child of the context panel, so it moves and rises with it and covers the same
    // area. It shares that room with the normal content, and _set_command_panel_shop_geometry
    // shows one or the other.
    _shop_frame = _selection_chip->add_child(std::move(frame));
    _layout_shop_sheet();
}

void MatchHud::_build_reason_toast() {
    // Refusals are red; information (a mode changed) is a neutral slate.
    _refusal_toast_style = UiKit::pill(glm::vec4(0.32f, 0.06f, 0.05f, 0.9f), glm::vec4(1.0f, 0.55f, 0.5f, 0.45f));
    // Both styles are kept as members so that the single toast widget can be switched between
    // refusal and information without building a new style each time.
    _info_toast_style = UiKit::pill(glm::vec4(0.06f, 0.1f, 0.14f, 0.9f), glm::vec4(0.6f, 0.78f, 0.95f, 0.45f));
    auto toast = std::make_unique<StyleRect>("ReasonToast", _refusal_toast_style);
    place(*toast, 0.5f, 1, 0.5f, 1, -170, -190, 170, -156);
    toast->grow_horizontal = GrowDirection::both;
    toast->grow_vertical = GrowDirection::begin;
    toast->visible = false;
    toast->modulate.a = 0.0f;
    auto label = UiKit::make_label("", 14, UiKit::TEXT);
    label->set_full_rect();
    label->horizontal_alignment = HAlign::center;
    label->vertical_alignment = VAlign::center;
    _reason_label = add_to(*toast, std::move(label));
    _reason_toast = add_child(std::move(toast));
}

void MatchHud::_build_pause_banner() {
    auto banner = _make_banner("PauseBanner", 82, 46, 78,
                               UiKit::pill(glm::vec4(0.05f, 0.05f, 0.05f, 0.88f), UiKit::with_alpha(UiKit::GOLD, 0.72f)));
    auto label = UiKit::make_label("PAUSED", 15, UiKit::GOLD);
    label->set_full_rect();
    label->horizontal_alignment = HAlign::center;
    label->vertical_alignment = VAlign::center;
    banner->add_child(std::move(label));
    _pause_pill = add_child(std::move(banner));
}

void MatchHud::_build_connection_banner() {
    // The banner is 56 px tall to hold the 48 px reconnect button, and it starts at 84, below the
    // strip from 46 to 78 that the pause and spectator banners use.
    auto banner = _make_banner("OnlineConnectionBanner", 160, 84, 140,
                               UiKit::pill(glm::vec4(0.3f, 0.05f, 0.04f, 0.92f), glm::vec4(1.0f, 0.38f, 0.2f, 0.9f)));
    auto center = std::make_unique<CenterContainer>();
    center->set_full_rect();
    center->mouse_filter = MouseFilter::ignore;
    auto row = box(false, 10);
    row->mouse_filter = MouseFilter::pass;
    _connection_label = add_to(*row, UiKit::make_label("CONNECTION LOST", 13, UiKit::TEXT));
    _connection_label->v_size = SizeFlag::shrink_center;
    auto button = std::make_unique<Button>("RECONNECT", "ReconnectButton");
    button->custom_minimum_size = {112.0f, 48.0f};
    UiKit::apply_button(*button, "gold", 13);
    button->visible = false;
    _reconnect_button = add_to(*row, std::move(button));
    _register_touch_target(_reconnect_button);
    _reconnect_button->pressed.connect([this] { reconnect_requested.emit(); });
    center->add_child(std::move(row));
    banner->add_child(std::move(center));
    _connection_pill = add_child(std::move(banner));
}

void MatchHud::_build_spectator_banner() {
    // Lies in the same strip as the pause banner and is wider, 232 px against 164, so only one of
    // the two can be read at a time.
    auto banner = _make_banner("SpectatorBanner", 116, 46, 78,
                               UiKit::pill(glm::vec4(0.12f, 0.15f, 0.2f, 0.9f), glm::vec4(0.85f, 0.9f, 1.0f, 0.35f)));
    auto label = UiKit::make_label("GHOST SPECTATOR", 14, UiKit::TEXT);
    label->set_full_rect();
    label->horizontal_alignment = HAlign::center;
    label->vertical_alignment = VAlign::center;
    _spectator_label = add_to(*banner, std::move(label));
    _spectator_pill = add_child(std::move(banner));
}

void MatchHud::set_online_connection_state(const Json& state) {
    // Before build() the state is dropped, not remembered, so a caller has to send it again once
    // the widgets exist.
    if (_connection_pill == nullptr) return;
    // Each field is checked for presence and type before it is read. A state that is not an
    // object, or has a field of the wrong type, counts as an empty id or as not available, and the
    // banner is hidden instead of an exception being thrown.
    const std::string id = state.is_object() && state.contains("state") && state["state"].is_string()
                               ? state["state"].get<std::string>()
                               : std::string();
    const bool available = state.is_object() && state.contains("reconnect_available") &&
                           state["reconnect_available"].is_boolean() && state["reconnect_available"].get<bool>();
    // A broken connection alone is not enough: the banner also needs reconnect_available. With
    // state "disconnected" and true it reads CONNECTION LOST with RECONNECT; with "reconnecting"
    // it offers RETRY NOW; with any id outside these three it stays hidden.
    const bool show = available && (id == "reconnecting" || id == "disconnected" || id == "error");
    _connection_pill->visible = show;
    _reconnect_button->visible = show;
    if (!show) return;
    _connection_label->text = id == "reconnecting" ? "RECONNECTING..." : "CONNECTION LOST";
    _reconnect_button->text = id == "reconnecting" ? "RETRY NOW" : "RECONNECT";
    // Each visible update makes the button usable again, so a caller that wants it disabled has to
    // do that after this call.
    _reconnect_button->disabled = false;
}

// ---------------------------------------------------------------- layout

bool MatchHud::_viewport_needs_compact_layout() const {
    // The shorter side decides, so turning the device does not change the result. The
    // mobile_compact_mode flag forces the compact layout whatever the size.
    return mobile_compact_mode || std::min(_viewport->size.x, _viewport->size.y) <= COMPACT_LAYOUT_MAX_SIDE_PX;
}

// Returns left, top, right and bottom in x, y, z and w. Off mobile there are no insets; on mobile
// each side gets at least the floor for the current layout, even where the reported safe area
// reaches the screen's edge.
glm::vec4 MatchHud::_safe_area_insets() const {
    if (!_viewport->mobile_platform) return glm::vec4(0.0f);
    const float f = _compact_phone_layout ? MOBILE_COMPACT_SAFE_INSET_FLOOR_PX : MOBILE_STANDARD_SAFE_INSET_FLOOR_PX;
    const glm::vec2 win = _viewport->window_size;
    // Written as a negated comparison so that NaN also ends here. Without a usable window size the
    // scale below would divide by zero, so the plain floor is used on all sides.
    if (!(win.x > 0.0f) || !(win.y > 0.0f)) return glm::vec4(f);
    const engine::OverlayRect& safe = _viewport->safe_area;
    // Converts window pixels to viewport units. With a viewport 720 high and a window 1440 high
    // the scale is 0.5, so a 100 px notch on the left becomes an inset of 50, or the floor if that
    // is larger. The height's scale serves both axes.
    const float s = _viewport->size.y / win.y;
    return {std::max(f, std::max(0.0f, safe.x) * s), std::max(f, std::max(0.0f, safe.y) * s),
            std::max(f, std::max(0.0f, win.x - safe.right()) * s),
            std::max(f, std::max(0.0f, win.y - safe.bottom()) * s)};
}

// The same insets as in _fit_to_viewport, given as a rectangle instead of offsets; the two must
// agree. Width and height stop at zero, so a tiny view cannot produce a negative size.
engine::OverlayRect MatchHud::_fitted_rect() const {
    const glm::vec4 in = _safe_area_insets();
    return {in.x, in.y, std::max(0.0f, _viewport->size.x - in.x - in.z), std::max(0.0f, _viewport->size.y - in.y - in.w)};
}

void MatchHud::_fit_to_viewport() {
    const glm::vec4 in = _safe_area_insets();
    place(*this, 0, 0, 1, 1, in.x, in.y, -in.z, -in.w);
}

void MatchHud::layout_now() { Control::layout(_fitted_rect(), *_metrics); }

void MatchHud::_on_viewport_size_changed() {
    // The flag comes first because the insets depend on it, and the insets come before the
    // responsive pass, which measures the fitted rectangle. The final layout then works from the
    // new offsets and minimum sizes.
    _compact_phone_layout = _viewport_needs_compact_layout();
    _fit_to_viewport();
    _apply_responsive_layout();
    ++_layout_revision;
    layout_now();
}

void MatchHud::_layout_shop_sheet() {
    if (_shop_frame == nullptr) return;
    _shop_frame->set_full_rect();
    _set_command_panel_shop_geometry();
}

// The content is visible exactly when the sheet is not. Nothing watches the sheet's flag, so this
// has to run after each change to it.
void MatchHud::_set_command_panel_shop_geometry() {
    if (_shop_frame == nullptr || _context_content == nullptr) return;
    _context_content->visible = !_shop_frame->visible;
}

// Recomputes sizes and positions from the current view and may be repeated freely, since it sets
// values and does not add to them. Widgets that do not exist yet are skipped.
void MatchHud::_apply_responsive_layout() {
    const bool compact = _compact_phone_layout;
    const engine::OverlayRect hud = _fitted_rect();
    _layout_shop_sheet();
    _layout_player_stats();
    if (_shop != nullptr) _shop->set_mobile_compact_mode(compact);
    if (_minimap != nullptr) {
        _minimap->mobile_compact_mode = compact;
        _minimap->custom_minimum_size = compact ? glm::vec2(104.0f, 104.0f) : glm::vec2(156.0f, 146.0f);
    }
    if (_minimap_frame != nullptr) {
        // The side is a lower bound. On larger views the map itself asks for 156 by 146 px, more
        // than 124, so the frame ends up as large as its content; _place_context_panel therefore
        // looks at both measures. The frame must be placed before that call, which reads its
        // offsets.
        const float side = compact ? 112.0f : 124.0f;
        place(*_minimap_frame, 0, 1, 0, 1, 8, -8 - side, 8 + side, -8);
    }
    if (_selection_chip != nullptr) {
        float w = compact ? CONTEXT_PANEL_COMPACT_WIDTH_PX : CONTEXT_PANEL_DESKTOP_WIDTH_PX;
        // Leaves 240 px for the two corner widgets but does not go under 360: a HUD 640 wide
        // allows 400, while one 560 wide would give 320 and gets 360.
        w = std::min(w, std::max(360.0f, hud.w - 240.0f));
        _place_context_panel(hud, w);
        _refresh_selected_summary();
    }
    if (_command_frame != nullptr) place(*_command_frame, 1, 1, 1, 1, -76, -244, -8, -8);
    if (_timer_pill != nullptr) place(*_timer_pill, 0.5f, 0, 0.5f, 0, -100, 6, 100, 54);
    if (_alerts_panel != nullptr) {
        place(*_alerts_panel, 1, 0, 1, 0, -ALERT_FEED_RIGHT_PX - 278, ALERT_FEED_TOP_PX, -ALERT_FEED_RIGHT_PX,
              ALERT_FEED_TOP_PX + 94);
    }
    // The one check stands for the whole result panel: the tab grid, scroll, title and body are
    // used unchecked, so they have to be set whenever the card is.
    if (_result_card != nullptr) {
        _result_card->custom_minimum_size = {compact ? 310.0f : 460.0f, 0.0f};
        _result_tab_grid->columns = compact ? 2 : 4;
        for (auto& [id, tab] : _result_tab_buttons) tab->custom_minimum_size = {compact ? 132.0f : 104.0f, 48.0f};
        _result_scroll->custom_minimum_size = compact ? glm::vec2(278.0f, 132.0f) : glm::vec2(420.0f, 192.0f);
        _result_title->font_size_override = compact ? 38 : 52;
        _result_body->font_size_override = 14;
        _result_body->wrap_width = _result_scroll->custom_minimum_size.x - 20.0f;
        // Last in the block, because it measures the card and needs the new columns, font sizes
        // and wrap width.
        _fit_result_card();
    }
}

// The result card stands above the context panel where the view is tall
// enough, its scrolled body giving up height first on short views. Run on
// each layout and whenever the card's lines change.
void MatchHud::_fit_result_card() {
    if (_result_card == nullptr || _metrics == nullptr) return;
    Control* center = _result_card->parent();
    if (center == nullptr) return;
    const engine::OverlayRect hud = _fitted_rect();
    const bool compact = _compact_phone_layout;
    // Starts again from the full height. Without this the cut made for an earlier, longer text or
    // shorter view would remain, and each run could only shrink the body further.
    _result_scroll->custom_minimum_size = compact ? glm::vec2(278.0f, 132.0f) : glm::vec2(420.0f, 192.0f);
    const float clear_of_panel = CONTEXT_PANEL_HEIGHT_PX + 16.0f;
    // The excess is what the card needs beyond the height left above the context panel, less an 8
    // px margin. If it is 40 on a compact view, the body goes from 132 to 92 px, unless the
    // minimum scroll height stops it sooner.
    const float excess = _result_card->minimum_size(*_metrics).y - (hud.h - clear_of_panel - 8.0f);
    if (excess > 0.0f) {
        _result_scroll->custom_minimum_size.y =
            std::max(RESULT_SCROLL_MIN_HEIGHT_PX, _result_scroll->custom_minimum_size.y - excess);
    }
    // Measured again because the body may just have been shortened. Spare height goes to the lift
    // first: with a HUD of 360 and a card of 300 the lift is 360 - 300 - 8 = 52, capped at the
    // room the context panel takes. The top gap gets what remains.
    const float card_h = _result_card->minimum_size(*_metrics).y;
    const float lift = std::clamp(hud.h - card_h - 8.0f, 0.0f, clear_of_panel);
    center->offset_bottom = -lift;
    // Below the base vitals pill, too, where there is room for both.
    center->offset_top = std::clamp(hud.h - lift - card_h - 8.0f, 0.0f, TOP_CHROME_BOTTOM_PX + 8.0f);
}

// The context panel sits at the bottom centre between the minimap frame and
// the thumb cluster. Where it cannot fit between them (its content needs
// 470 px), it first narrows to the room there is, then shifts toward it, and
// only where neither helps it rises above whichever corner widget it would
// cover, so no layout puts one widget over another. The reason toast keeps
// its place 32 px above the panel.
void MatchHud::_place_context_panel(const engine::OverlayRect& hud, float w) {
    // The width the panel will really take: its content can force it wider than the w asked for,
    // so the tests below use this value and not w.
    const float need = std::max(w, _selection_chip->minimum_size(*_metrics).x);
    float left = hud.w / 2 - w / 2;
    float lift = 0.0f;
    if (_minimap_frame != nullptr && _command_frame != nullptr) {
        // Takes the larger of the placed size and the content's minimum, since a frame grows when
        // its content asks for more than its offsets give.
        const glm::vec2 map = glm::max(glm::vec2(_minimap_frame->offset_right - _minimap_frame->offset_left,
                                                 _minimap_frame->offset_bottom - _minimap_frame->offset_top),
                                       _minimap_frame->minimum_size(*_metrics));
        const glm::vec2 cluster = glm::max(glm::vec2(68.0f, COMMAND_PANEL_HEIGHT_PX), _command_frame->minimum_size(*_metrics));
        // The free span between the corners, with 8 px outside and inside each widget. For a HUD
        // 700 wide, a map frame of 112 and a cluster of 68, lo is 128 and hi is 616, which leaves
        // 488 px.
        const float lo = 8.0f + map.x + 8.0f;
        const float hi = hud.w - 8.0f - cluster.x - 8.0f;
        const float fitted = std::min(need, hi - lo);
        const float own_min = _selection_chip->minimum_size(*_metrics).x;
        if (left >= lo && left + need <= hi) {
            // Fits where the rules put it.
        } else if (fitted >= own_min) {
            // In that 700 px HUD, w is 460 and a content minimum of 470 makes need 470. Starting
            // at 120 the panel would touch the map side, so it becomes 470 wide and its start
            // moves from 115 to 128. The clamp is valid because fitted is at most hi - lo, so hi -
            // w cannot fall below lo.
            w = fitted;
            left = std::clamp(hud.w / 2 - w / 2, lo, hi - w);
        } else {
            // At 640 px the span is only 428, less than 470, so the panel rises instead. Each side
            // that would be covered asks for its widget's height plus 8 px, and the larger wins,
            // so one lift clears both. The panel is then kept 8 px inside the HUD, the left edge
            // having priority.
            if (left < lo) lift = std::max(lift, map.y + 8.0f);
            if (left + need > hi) lift = std::max(lift, cluster.y + 8.0f);
            left = std::max(8.0f, std::min(left, hud.w - 8.0f - need));
        }
    }
    // Anchored to the left now, because left was computed as a distance from that edge. The toast
    // below gets the same lift, which keeps the gap between its bottom at -156 and the panel's top
    // at -124.
    place(*_selection_chip, 0, 1, 0, 1, left, -124 - lift, left + w, -8 - lift);
    if (_reason_toast != nullptr) place(*_reason_toast, 0.5f, 1, 0.5f, 1, -170, -190 - lift, 170, -156 - lift);
}

void MatchHud::_layout_player_stats() {
    if (_player_stats_panel == nullptr) return;
    // At least one row is counted, so the list height is sensible before the number of players is
    // known, and the upper limit caps the rail. Three players need three row heights and two gaps.
    const auto n = static_cast<float>(std::clamp<std::int64_t>(_player_count, 1, STANDINGS_MAX_PLAYERS));
    const float list = STANDINGS_ROW_HEIGHT_PX * n + STANDINGS_ROW_GAP_PX * (n - 1.0f);
    const float hud_h = _fitted_rect().h;
    // The rail begins 58 px down and may reach to 8 px above the HUD's bottom. On a very short
    // view it still keeps the height of the toggle, so the list can be closed again.
    const float expanded_h = std::min(STANDINGS_TOGGLE_HEIGHT_PX + STANDINGS_TOGGLE_GAP_PX + list,
                                      std::max(STANDINGS_TOGGLE_HEIGHT_PX, hud_h - 58.0f - 8.0f));
    if (_player_stats_expanded) {
        place(*_player_stats_panel, 0, 0, 0, 0, 8, 58, 8 + 88, 58 + expanded_h);
    } else {
        place(*_player_stats_panel, 0, 0, 0, 0, 8, 58, 8 + 52, 58 + 48);
    }
    _player_stats_toggle->custom_minimum_size = {48.0f, 48.0f};
    _player_stats_scroll->visible = _player_stats_expanded;
    _player_stats_scroll->custom_minimum_size = {0.0f, _player_stats_expanded ? list : 0.0f};
    _refresh_player_stats_toggle_text();
}

// May be called before the widgets exist, since each step checks for null; the flag is kept and
// applied by the next layout.
void MatchHud::_set_player_stats_expanded(bool expanded) {
    _player_stats_expanded = expanded;
    if (_player_stats_scroll != nullptr) _player_stats_scroll->visible = expanded;
    _refresh_player_stats_toggle_text();
    _layout_player_stats();
}

void MatchHud::_refresh_player_stats_toggle_text() {
    if (_player_stats_toggle == nullptr) return;
    _player_stats_toggle->text = std::string(STANDINGS_TOGGLE_TEXT);
    const std::string what = _player_stats_expanded ? "Collapse" : "Expand";
    _player_stats_toggle->tooltip = what + " player standings";
    _player_stats_toggle->accessibility_name = _player_stats_toggle->tooltip;
    // Gold for the open list wins over the warning. While the list is closed, a base under 35
    // percent turns the caption to the danger colour: 34 does, 35 does not.
    const glm::vec4 color = _player_stats_expanded          ? UiKit::GOLD
                            : _player_base_hp_percent < 35 ? UiKit::DANGER
                                                           : UiKit::TEXT;
    // The colour is set for each of the four button states, or the caption would fall back to the
    // theme's colour on hover, press or focus.
    for (std::string_view item : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"}) {
        _player_stats_toggle->add_color_override(item, color);
    }
}

// ---------------------------------------------------------------- top row

void MatchHud::_on_army_control_pressed() {
    _click();
    static constexpr std::array<std::string_view, 3> CYCLE = {"manual", "semi_auto", "full_auto"};
    // An unknown mode counts as full_auto, the same way _refresh_army_control_button labels it, so
    // the next tap tries manual first.
    std::size_t i = 2;
    for (std::size_t k = 0; k < CYCLE.size(); ++k) {
        if (CYCLE[k] == _army_control_mode) i = k;
    }
    // Used only if the loop finds no allowed mode; the plain next mode is then taken.
    std::string next(CYCLE[(i + 1) % 3]);
    const std::string context =
        _app != nullptr ? _app->active_control_context() : std::string(AppServices::DEFAULT_CONTROL_CONTEXT);
    // Tries the following modes in order and the current one last, at k = 3. From semi_auto, where
    // full_auto is refused, k = 1 is turned down and k = 2 gives manual, so a tap passes over a
    // refused mode. An answer without "allowed" counts as a refusal.
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::string_view candidate = CYCLE[(i + k) % 3];
        const Json access = _app != nullptr ? _app->control_mode_access(candidate, context)
                                            : AppServices::standard_control_mode_access(candidate, context);
        if (access.is_object() && access.value("allowed", false)) {
            next = std::string(candidate);
            break;
        }
    }
    // The mode and the caption are updated before the signal goes out, so a listener that looks at
    // the HUD finds the new state.
    _army_control_mode = next;
    _refresh_army_control_button();
    army_control_mode_requested.emit(next);
}

void MatchHud::_refresh_army_control_button() {
    if (_army_control_button == nullptr) return;
    std::string text = "AUTO", full = "Full Auto";
    if (_army_control_mode == "semi_auto") {
        text = "SEMI";
        full = "Semi Auto";
    } else if (_army_control_mode == "manual") {
        text = "MANUAL";
        full = "Manual";
    }
    _army_control_button->text = text;
    _army_control_button->tooltip = "Soldier Control: " + full + " - tap for next mode";
    _army_control_button->accessibility_name = "Soldier Control " + full + "; tap for next mode";
}

void MatchHud::_on_pause_toggled(bool pressed) {
    _click();
    _paused_state = pressed;
    // The symbol and the text name what the next tap will do, not the present state: while paused
    // the button shows play and reads as resume.
    _pause_button->text = pressed ? "\u25B6" : "\u2161";
    _pause_button->accessibility_name = pressed ? "Resume match" : "Pause match";
    _pause_button->tooltip = _pause_button->accessibility_name;
    // Runs after _paused_state has been set and before the signal, so the banners are refreshed
    // for the new state by the time listeners hear of it.
    _refresh_status_banners();
    pause_toggled.emit(pressed);
}

// ---------------------------------------------------------------- frame

void MatchHud::process() { _timers.process(); }

void MatchHud::draw_into(engine::DrawList& list) {
    // Due timers run before the layout, so whatever they change is already measured and drawn in
    // this frame. The layout is repeated for each frame because text and visibility may have
    // changed since the last one without a resize.
    _timers.process();
    layout_now();
    draw(UiCanvas{list, *_metrics});
}

}  // namespace qv
