// SETTINGS: one fixed panel with five tabs, each showing one section of
// preferences; every change goes at once through a hub setter. Switching the
// interface mode rebuilds the home, settings and developer screens at the
// end of the frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/text_format.hpp"
#include "sim/player_state.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/menu_fit_root.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/h_slider.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// The views must point at text that lives as long as the program, as the literals in the table
// below do. The id is used for the tab's metadata, its art and the lookup of its section; section
// is the name given to the container.
struct SettingsTab {
    std::string_view id;
    std::string_view caption;
    std::string_view section;
    std::string_view headline;  // empty: no banner
    std::string_view detail;
};

// The position in this table is the shared index of a tab button, its section and its owner slot
// in the builder, so reordering rows here moves all three together. An entry with an empty
// headline, like privacy, gets no banner.
constexpr std::array<SettingsTab, 5> SETTINGS_TABS = {{
    {"general", "GENERAL", "SettingsSectionGeneral", "COMMAND CENTER",
     "Audio and interface behavior for this commander profile."},
    {"graphics", "GRAPHICS", "SettingsSectionGraphics", "BATTLEFIELD QUALITY",
     "Choose the rendering budget; Max remains the default."},
    {"controls", "CONTROLS", "SettingsSectionControls", "ARMY COMMAND",
     "Choose how much tactical control your soldiers retain."},
    {"accessibility", "ACCESSIBILITY", "SettingsSectionAccessibility", "COMFORT & CLARITY",
     "Readable type and calm motion without losing battle information."},
    {"privacy", "PRIVACY", "SettingsSectionPrivacy", "", ""},
}};

// The order must match the captions PRODUCTION and DEVELOPER in the INTERFACE MODE row, because
// the row reports just an index into this list.
constexpr std::array<std::string_view, 2> UI_MODES = {MenuHub::UI_MODE_PRODUCTION, MenuHub::UI_MODE_DEVELOPER};

// Full auto and manual are tested by name and everything else gets the semi-automatic text, so an
// unknown mode is described as semi auto.
std::string soldier_style_description(std::string_view mode) {
    if (mode == PlayerState::CONTROL_MODE_FULL_AUTO) {
        return "Soldiers form attack groups and push continuously. Your orders redirect them, then automation resumes.";
    }
    if (mode == PlayerState::CONTROL_MODE_MANUAL) {
        return "No automatic movement, defense, targeting, or attacks. Soldiers act only on your move and attack orders.";
    }
    return "Your orders always win. Soldiers hold briefly after completing them, then regroup and attack automatically.";
}

// Returns 0 when the id is not in the list, so an unknown stored value shows the first option as
// chosen. An empty list gives 0 too, which means the result alone does not prove that an element
// exists to index.
template <class List>
int index_of(const List& list, std::string_view id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == id) return static_cast<int>(i);
    }
    return 0;
}

// Needs a count of at least 1: with 0 the upper bound would be -1, below the lower bound, and
// std::clamp is undefined for that. With a count of 2, index 7 becomes 1 and index -1 becomes 0.
int clamped(int index, std::size_t count) {
    return std::clamp(index, 0, static_cast<int>(count) - 1);
}

// An empty name leaves the label with whatever name make_body_label gave it, so callers that need
// no lookup can leave it out.
std::unique_ptr<Label> wrapped_copy(float wrap, std::string text, int size, const glm::vec4& color, std::string name) {
    auto label = UiKit::make_body_label(std::move(text), size, color);
    label->horizontal_alignment = HAlign::center;
    label->wrap_width = wrap;
    if (!name.empty()) label->name = std::move(name);
    return label;
}

// The doubled percent sign prints a single one: 35 gives "Volume: 35%".
std::string volume_text(int volume) { return TextFormat::printf("Volume: %d%%", volume); }

constexpr const char* GRAPHICS_SAVED_HINT =
    "Applied immediately and saved for this profile. Mobile matches may lower MSAA or render scale under live "
    "performance pressure.";
constexpr const char* GRAPHICS_UNSAVED_HINT =
    "Applied for now, but NOT saved: your settings could not be written on this device, so this change is lost "
    "when the game closes.";
constexpr const char* SETTINGS_UNSAVED_STATUS =
    "NOT SAVED: your settings could not be written on this device. Changes last until the game closes.";

// The labels that tell whether the last change reached the settings file.
struct SaveOutcomeLabels {
    // Both pointers refer to labels owned by the settings screen. They start null and are filled
    // in as the builder reaches each label; show skips whichever is not there yet. The hint
    // changes its wording, while the status line keeps its text and is shown or hidden.
    Label* graphics_hint = nullptr;
    Label* status = nullptr;

    void show(bool saved) const {
        if (graphics_hint != nullptr) graphics_hint->text = saved ? GRAPHICS_SAVED_HINT : GRAPHICS_UNSAVED_HINT;
        if (status != nullptr) status->visible = !saved;
    }
};

}  // namespace

// Sections are filled while still detached, in an order that suits the code, and are moved into
// the column in tab order afterwards. Rows read their starting value from the hub during the
// build; from then on their callbacks write to it. The callbacks keep raw pointers to labels of
// this tree, so they belong to this screen and must go with it.
Control* MainMenu::_build_settings_screen() {
    MenuHub& h = hub();
    BoxContainer* column = _one_screen_box(700.0f, 516.0f);
    column->add_constant_override("separation", 6);
    Control* root = _screen_root(column);
    root->meta["menu_screen"] = "settings";
    const float window_width = _available_size(this).x;
    const bool compact_banners = window_width <= SETTINGS_COMPACT_BANNER_MAX_PX;
    // Leaves 80 pixels beside the text within fixed limits: a width of 360 wraps at 280, a width
    // of 300 is held at 240, and 1280 is held at 640. Like compact_banners, this is fixed at build
    // time, unlike the tab columns, which follow each layout.
    const float wrap = std::clamp(window_width - 80.0f, 240.0f, 640.0f);
    auto copy_label = [wrap](std::string text, int size, const glm::vec4& color, std::string name = {}) {
        return wrapped_copy(wrap, std::move(text), size, color, std::move(name));
    };
    // Every change is saved at once; a save that fails is shown, not hidden.
    auto outcome = std::make_shared<SaveOutcomeLabels>();
    // Wraps a row's change callback: it runs the change first, then asks the hub whether the
    // settings were saved, and passes the callback's own result on untouched. Asking before the
    // change would report the previous save. The labels are reached through a shared pointer
    // because the callbacks are made before the status label exists and outlive this function;
    // they see it once it is filled in.
    auto told = [this, outcome](std::function<std::optional<bool>(int)> change) {
        return [this, outcome, change = std::move(change)](int index) -> std::optional<bool> {
            const std::optional<bool> result = change(index);
            outcome->show(hub().settings_saved());
            return result;
        };
    };

    auto title = UiKit::make_title("SETTINGS", 30, UiKit::GOLD);
    title->horizontal_alignment = HAlign::center;
    column->add_child(std::move(title));

    auto grid_owner = std::make_unique<GridContainer>(5, "SettingsTabs");
    grid_owner->add_constant_override("h_separation", 6);
    grid_owner->add_constant_override("v_separation", 6);
    GridContainer* grid = column->add_child(std::move(grid_owner));
    std::vector<Button*> tabs;
    for (const SettingsTab& tab : SETTINGS_TABS) {
        // The button starts without a caption; _decorate_icon_tab receives the caption and the art
        // once the grid owns the button.
        auto b = UiKit::make_button("", "dark", {0.0f, 48.0f}, 12);
        b->name = "SettingsTab" + TextFormat::title_words(tab.id);
        b->toggle_mode = true;
        b->h_size = SizeFlag::expand_fill;
        b->meta["settings_tab"] = std::string(tab.id);
        Button* raw = grid->add_child(std::move(b));
        _decorate_icon_tab(*raw, std::string(tab.caption),
                           _system_art(tab.id, {26.0f, 26.0f}, "SettingsTabArt_" + std::string(tab.id)));
        tabs.push_back(raw);
    }

    // Built first, put between the tabs and BACK once filled.
    std::array<std::unique_ptr<BoxContainer>, SETTINGS_TABS.size()> owners;
    // Moving the unique_ptr later does not move the box it points to, so these pointers stay valid
    // after the column has taken ownership, and show_section can go on using them.
    std::array<BoxContainer*, SETTINGS_TABS.size()> sections{};
    for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
        owners[i] = std::make_unique<BoxContainer>(true, std::string(SETTINGS_TABS[i].section));
        owners[i]->add_constant_override("separation", SETTINGS_TABS[i].id == "privacy" ? 5 : 6);
        sections[i] = owners[i].get();
    }
    // The search stops at the last entry whether or not it matches, so a mistyped id would put its
    // controls in the privacy section without any error. It captures sections by reference and
    // must therefore not be kept beyond this function.
    auto section_of = [&sections](std::string_view id) {
        std::size_t i = 0;
        while (i + 1 < SETTINGS_TABS.size() && SETTINGS_TABS[i].id != id) ++i;
        return sections[i];
    };

    // Graphics.
    {
        BoxContainer* section = section_of("graphics");
        // The list is copied into the callback below, so a reported index refers to the same order
        // as the captions built here, even if the hub were to return another list later.
        const std::vector<std::string> presets = h.graphics_quality_preset_ids();
        std::vector<std::string> labels;
        for (const std::string& id : presets) labels.push_back(h.graphics_quality_label(id));
        const std::string stored = h.graphics_quality();
        auto description = copy_label(h.graphics_quality_description(stored), 12, UiKit::TEXT_DIM,
                                      "GraphicsQualityDescription");
        // Taken before the row is made because the callback needs the label, while the label
        // itself is added after the row so that it sits beneath it.
        Label* description_raw = description.get();
        auto row = _choice_row("GRAPHICS QUALITY", labels, index_of(presets, stored),
                               told([this, presets, description_raw](int index) -> std::optional<bool> {
                                   // This test has to come before clamped, which must not be
                                   // called with a count of 0.
                                   if (presets.empty()) return false;
                                   const std::string& id = presets[static_cast<std::size_t>(clamped(index, presets.size()))];
                                   const bool ok = hub().set_graphics_quality(id);
                                   // The description changes only after the hub has accepted the
                                   // preset, so a refused choice leaves the text of the earlier
                                   // one.
                                   if (ok) description_raw->text = hub().graphics_quality_description(id);
                                   return ok;
                               }));
        row->name = "GraphicsQualityChoice";
        section->add_child(std::move(row));
        section->add_child(std::move(description));
        // Registered with the shared outcome, so a failed save caused by a change on another tab
        // rewrites this hint as well. Its real starting text is settled by the show call near the
        // end.
        outcome->graphics_hint =
            section->add_child(copy_label(GRAPHICS_SAVED_HINT, 13, UiKit::TEXT_DIM, "GraphicsQualityHint"));
    }

    // General.
    {
        BoxContainer* section = section_of("general");
        auto label = UiKit::make_label(volume_text(h.master_volume()), 17, UiKit::TEXT);
        label->name = "VolumeLabel";
        label->horizontal_alignment = HAlign::center;
        Label* label_raw = section->add_child(std::move(label));
        auto slider = std::make_unique<HSlider>("VolumeSlider");
        slider->min_value = 0.0;
        slider->max_value = 100.0;
        slider->step = 5.0;
        // Set before the handler is connected, so putting the stored volume on the slider does not
        // write it back to the hub.
        slider->set_value(h.master_volume());
        slider->custom_minimum_size = {360.0f, 48.0f};
        slider->h_size = SizeFlag::shrink_center;
        HSlider* slider_raw = section->add_child(std::move(slider));
        // Takes a double and so cannot go through told; it reports the save itself in its last
        // line. Rounding matters because a plain cast would turn 34.9999 into 34 where lround
        // gives 35. The label is filled from the hub after the write, so it shows the volume the
        // hub holds and not the one requested.
        slider_raw->value_changed.connect([this, label_raw, outcome](double value) {
            hub().set_master_volume(static_cast<int>(std::lround(value)));
            label_raw->text = volume_text(hub().master_volume());
            outcome->show(hub().settings_saved());
        });
        // Connected to the end of the drag, since value_changed can fire for many steps in a
        // single drag.
        slider_raw->drag_ended.connect([this] { _click(); });
        auto row = _choice_row("INTERFACE MODE", {"PRODUCTION", "DEVELOPER"}, index_of(UI_MODES, h.ui_mode()),
                               told([this](int index) -> std::optional<bool> {
                                   const bool ok = hub().set_ui_mode(UI_MODES[static_cast<std::size_t>(clamped(index, UI_MODES.size()))]);
                                   // Must wait for the end of the frame: the rebuild releases this
                                   // very screen while its row's callback is still running, and
                                   // told goes on to touch the save labels after the callback
                                   // returns.
                                   if (ok) call_deferred([this] { _rebuild_ui_mode_surfaces(); });
                                   return ok;
                               }));
        row->name = "UiModeChoice";
        section->add_child(std::move(row));
        section->add_child(copy_label("Production is the player experience. Developer adds inventory, runtime, and "
                                      "authoring tools.",
                                      12, UiKit::TEXT_DIM, "UiModeDescription"));
    }

    // Accessibility.
    {
        BoxContainer* section = section_of("accessibility");
        auto large = _choice_row("LARGE TEXT", {"STANDARD", "LARGE"}, h.large_text_enabled() ? 1 : 0,
                                 told([this](int index) -> std::optional<bool> {
                                     hub().set_large_text_enabled(index == 1);
                                     _apply_accessibility_preferences();
                                     return true;
                                 }));
        large->name = "LargeTextChoice";
        section->add_child(std::move(large));
        auto reduced = _choice_row("REDUCED MOTION", {"STANDARD", "REDUCED"}, h.reduced_motion_enabled() ? 1 : 0,
                                   told([this](int index) -> std::optional<bool> {
                                       hub().set_reduced_motion_enabled(index == 1);
                                       _apply_accessibility_preferences();
                                       return true;
                                   }));
        reduced->name = "ReducedMotionChoice";
        section->add_child(std::move(reduced));
        section->add_child(copy_label("Large Text improves readability. Reduced Motion removes decorative particles, "
                                      "pulses, zooms, and fly-out movement while preserving gameplay feedback.",
                                      12, UiKit::TEXT_DIM));
    }

    // Controls.
    {
        BoxContainer* section = section_of("controls");
        const std::string stored = h.army_control_mode();
        auto description = copy_label(soldier_style_description(stored), 14, UiKit::TEXT_DIM, "SoldierStyleDescription");
        Label* description_raw = description.get();
        // The three captions must stand in the order of PlayerState::CONTROL_MODES, since the
        // callback uses the row's index to pick from that array. A stored mode missing from it
        // shows the first caption.
        auto row = _choice_row("DEFAULT SOLDIER STYLE", {"FULL AUTO", "SEMI AUTO", "MANUAL"},
                               index_of(PlayerState::CONTROL_MODES, stored),
                               told([this, description_raw](int index) -> std::optional<bool> {
                                   const std::string_view mode =
                                       PlayerState::CONTROL_MODES[static_cast<std::size_t>(
                                           clamped(index, PlayerState::CONTROL_MODES.size()))];
                                   const bool ok = hub().set_army_control_mode(mode, "offline_standard");
                                   // As with the graphics row, the text follows the choice only
                                   // when the hub took it.
                                   if (ok) description_raw->text = soldier_style_description(mode);
                                   return ok;
                               }));
        row->name = "SoldierStyleChoice";
        section->add_child(std::move(row));
        section->add_child(std::move(description));
        section->add_child(copy_label("Ranked matches never allow Full Auto: your soldiers wait for Semi Auto or "
                                      "Manual orders there.",
                                      13, UiKit::GOLD, "SoldierStyleRankedNote"));
        section->add_child(copy_label("Saved automatically and applied to eligible matches.", 13, UiKit::TEXT_DIM));
    }

    // Privacy.
    {
        BoxContainer* section = section_of("privacy");
        const MenuHub::RewardedAdPrivacy ads = h.rewarded_ad_privacy();
        // Shown as enabled only when all three conditions hold: consent that was granted still
        // reads DISABLED if the player is marked underage or there is no ad service. The callback
        // is not wrapped in told, because it has two saves to report and told knows of one.
        auto ads_row = _choice_row("OPTIONAL REWARDED ADS", {"DISABLED", "ENABLED"},
                                   ads.service && ads.consent_granted && !ads.underage ? 1 : 0,
                                   [this, outcome](int index) -> std::optional<bool> {
                                       const Json answer = hub().set_rewarded_ad_consent(index == 1, false);
                                       // The consent lives in its own document; its save is told the same way.
                                       const auto saved = answer.find("saved");
                                       // Only an explicit false counts as a failed save; an answer
                                       // with no "saved" entry, or one that is not a boolean,
                                       // counts as saved. So {"saved": false} brings up the
                                       // warning even when the ordinary settings were written, and
                                       // {} leaves the decision to settings_saved.
                                       const bool ads_saved =
                                           saved == answer.end() || !saved->is_boolean() || saved->get<bool>();
                                       outcome->show(hub().settings_saved() && ads_saved);
                                       return true;
                                   });
        ads_row->name = "RewardedAdsChoice";
        section->add_child(std::move(ads_row));
        section->add_child(copy_label("Disabled by default. Never shown between matches. At most two player-requested "
                                      "Daily Supply extras per day; never combat power or LP.",
                                      12, UiKit::TEXT_DIM));
        auto analytics = _choice_row("ANONYMOUS GAMEPLAY ANALYTICS", {"DISABLED", "ENABLED"},
                                     h.anonymous_analytics_enabled() ? 1 : 0, told([this](int index) -> std::optional<bool> {
                                         return hub().set_anonymous_analytics_enabled(index == 1);
                                     }));
        analytics->name = "AnonymousAnalyticsChoice";
        section->add_child(std::move(analytics));
        section->add_child(copy_label("Aggregate gameplay only. No account ID, name, advertising ID, precise location, "
                                      "or free text. Disabling deletes the pending local queue.",
                                      12, UiKit::TEXT_DIM));
        const Json profile = h.remote_profile_data();
        // Stays off unless the profile states a boolean true, so a missing profile, missing
        // preferences or a value of the wrong type all show DISABLED.
        bool retention = false;
        if (profile.is_object()) {
            // Both outcomes of the conditional become a temporary: a copy of the preferences or a
            // null value. Binding it to a const reference keeps it alive to the end of the block.
            // The type checks that follow are needed because get<bool> throws on a value that is
            // not a boolean.
            const Json& prefs = profile.contains("preferences") ? profile["preferences"] : Json();
            if (prefs.is_object() && prefs.contains("retention_analytics_opt_in") &&
                prefs["retention_analytics_opt_in"].is_boolean()) {
                retention = prefs["retention_analytics_opt_in"].get<bool>();
            }
        }
        // Goes without told, so this row leaves the save labels as they are. It returns the
        // "started" flag of the hub's answer, and an answer that is not an object, or lacks a
        // boolean there, counts as false.
        auto retention_row = _choice_row("OPTED-IN RETENTION METRICS", {"DISABLED", "ENABLED"}, retention ? 1 : 0,
                                         [this](int index) -> std::optional<bool> {
                                             const Json result = hub().set_retention_analytics_consent(index == 1);
                                             return result.is_object() && result.contains("started") &&
                                                    result["started"].is_boolean() && result["started"].get<bool>();
                                         });
        retention_row->name = "RetentionAnalyticsChoice";
        section->add_child(std::move(retention_row));
        section->add_child(copy_label("Optional account-linked D1/D7/D30 measurement. Results are reported only in "
                                      "groups of 20 or more players and never show your name, account, clan or "
                                      "device. Turning it off deletes this retention history.",
                                      12, UiKit::TEXT_DIM));
    }

    for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
        const SettingsTab& tab = SETTINGS_TABS[i];
        if (!tab.headline.empty()) {
            _add_system_section_banner(*sections[i], tab.id, std::string(tab.headline), std::string(tab.detail),
                                       compact_banners);
        }
        // Hands each section to the column in table order, whatever order they were filled in.
        // From here the owners are empty and the raw pointers in sections are the way to reach the
        // boxes.
        column->add_child(std::move(owners[i]));
    }

    // Added after all the sections and outside them, so the warning stands below whichever tab is
    // open.
    outcome->status = column->add_child(copy_label(SETTINGS_UNSAVED_STATUS, 13, UiKit::DANGER, "SettingsSaveStatus"));
    // Brings both labels in line with the hub before the first change, so a save that had already
    // failed is visible as soon as the screen is built.
    outcome->show(h.settings_saved());

    auto back = UiKit::make_button("BACK", "dark", {200.0f, 48.0f}, 18);
    back->name = "SettingsBack";
    back->h_size = SizeFlag::shrink_center;
    Button* back_raw = column->add_child(std::move(back));
    // Looks up the home screen when pressed, since an interface mode switch replaces it.
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });

    // Copies the button and section pointers because the press handlers outlive this function.
    // Exactly one section is visible afterwards. Setting the pressed state on each tab also
    // repairs a second press on the open tab, which would otherwise toggle itself off while its
    // section stayed visible.
    auto show_section = [tabs, sections](std::size_t active) {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            sections[i]->visible = i == active;
            tabs[i]->set_pressed_no_signal(i == active);
            UiKit::apply_button(*tabs[i], i == active ? "gold" : "dark", 12);
        }
    };
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        tabs[i]->pressed.connect([this, show_section, i] {
            _click();
            show_section(i);
        });
    }
    // Without this call all five sections would start with whatever visibility they were built
    // with. Each new build opens on GENERAL, the tab that holds the interface mode row.
    show_section(0);

    // Two tab columns on a narrow root; the root's fit rule runs on every
    // layout, so a resize restyles the grid without a rebuild.
    auto* fit_root = dynamic_cast<MenuFitRoot*>(root);
    // Columns depend on the root's current width, read on each run. A width exactly at the limit
    // gets five columns, anything below it two. If the root is not a MenuFitRoot, the width counts
    // as 0 and the tabs stay in two columns.
    auto fit_tabs = [grid, fit_root] {
        const float width = fit_root != nullptr ? fit_root->available_size().x : 0.0f;
        grid->columns = width < SETTINGS_TWO_TAB_COLUMNS_BELOW_PX ? 2 : 5;
    };
    if (fit_root != nullptr) {
        // The root already has a rule for fitting the panel, so it is moved into the new one and
        // run first. Simply assigning a new rule would drop the panel's fitting. The rule may be
        // empty, hence the test before the call.
        MenuFitRoot::FitRule panel_fit = std::move(fit_root->fit);
        fit_root->fit = [panel_fit, fit_tabs](glm::vec2 available) {
            if (panel_fit) panel_fit(available);
            fit_tabs();
        };
    }
    // Now, and again at every layout pass of the frame and after.
    fit_tabs();
    return root;
}

// Runs as a deferred call from the INTERFACE MODE row. The order matters: release the old screens,
// clear the pointers into the old home, build the replacements, then show one of them. It asks the
// hub for the mode, so the setter has to have succeeded beforehand.
void MainMenu::_rebuild_ui_mode_surfaces() {
    ++ui_mode_rebuild_count;
    // The developer screen is null while the developer interface is off, so _release_screen has to
    // accept null.
    for (Control* screen : {_main_screen, _settings_screen, _developer_screen}) _release_screen(screen);
    // The home's controls go with it; its builder sets them again.
    _resume_button = nullptr;
    _progress_level_label = nullptr;
    _progress_xp_label = nullptr;
    _progress_xp_bar = nullptr;
    _progress_diamond_label = nullptr;
    _progress_coin_label = nullptr;
    _progress_orders_label = nullptr;
    _home_rally_banner = nullptr;
    _velkane_summary_label = nullptr;
    _competitive_identity_label = nullptr;
    _competitive_pending_label = nullptr;
    _competitive_ad_label = nullptr;
    _competitive_season_label = nullptr;
    // Comes after the pointers above are cleared, because the builder sets them anew; clearing
    // them afterwards would cut the new home off from its own labels.
    _main_screen = _build_main_screen();
    _main_screen->visible = false;
    _settings_screen = _build_settings_screen();
    // The developer screen exists only while the hub allows it. Switching to production leaves the
    // member null, which also keeps the released screen from being reached through it.
    _developer_screen = hub().developer_ui_enabled() ? _build_developer_tools_screen() : nullptr;
    if (_developer_screen != nullptr) _developer_screen->visible = false;
    // The player made the switch on the settings screen, so the new copy of it is shown while the
    // other rebuilt screens were hidden above.
    _show_screen(_settings_screen);
}

}  // namespace qv
