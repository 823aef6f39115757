// The ROSTER screen: the preferred faction and hero, with what each brings.
#include <algorithm>

#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/menu_text.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

constexpr float ROSTER_PANEL_WIDTH = 1060.0f;
// The wide layout alone uses this height; the compact layout passes 0 to _one_screen_box in its
// place.
constexpr float ROSTER_PANEL_HEIGHT = 500.0f;

// Adds a label with empty text and returns the raw pointer that add_child hands back once the
// parent owns the label. The roster builder keeps these pointers so that _roster_refresh can write
// the texts later; the two hint lines get their fixed text straight after this call. A wrap of 0
// is what labels get when the caller names no width.
Label* add_label(Control& parent, std::string name, int size, const glm::vec4& color, float wrap = 0.0f,
                 bool body = false) {
    auto label = body ? UiKit::make_body_label("", size, color) : UiKit::make_label("", size, color);
    label->name = std::move(name);
    label->wrap_width = wrap;
    return parent.add_child(std::move(label));
}

}  // namespace

// Works in two halves: first the control tree is built once with blank labels, then
// _roster_refresh is set to a closure that fills those labels from the hub. Each accepted pick
// runs the same closure, so the first display and later ones cannot drift apart. The closure holds
// raw pointers into this tree, so it may be called only while this root is alive; a new build
// replaces both together.
Control* MainMenu::_build_roster_screen() {
    const glm::vec2 own = size();
    // The control's own size counts only when both sides are positive. Before a layout it can be 0
    // by 0, and the available size then decides, so the first build does not turn compact just
    // because nothing has been measured yet.
    const float width = own.x > 0.0f && own.y > 0.0f ? own.x : _available_size(nullptr).x;
    // The limit itself is compact. The choice is made at build time: font sizes, art sizes and
    // wrap widths below are fixed by it, and the refresh does not revisit them.
    _roster_is_compact = width <= ROSTER_COMPACT_MAX_PX;
    const bool compact = _roster_is_compact;
    // Faction and hero art keep the same 3:4 shape in both layouts: 84 by 112 and 120 by 160 here,
    // 66 by 88 and 96 by 128 below. Change width and height together.
    const glm::vec2 faction_art = compact ? glm::vec2(84.0f, 112.0f) : glm::vec2(120.0f, 160.0f);
    const glm::vec2 hero_art = compact ? glm::vec2(66.0f, 88.0f) : glm::vec2(96.0f, 128.0f);
    const float wrap = compact ? 190.0f : 330.0f;
    const int gap = compact ? 4 : 8;

    BoxContainer* column = _one_screen_box(ROSTER_PANEL_WIDTH, compact ? 0.0f : ROSTER_PANEL_HEIGHT);
    column->add_constant_override("separation", gap);
    Control* root = _screen_root(column);
    auto title = UiKit::make_title("ROSTER", compact ? 26 : 32, UiKit::GOLD);
    title->name = "RosterScreenTitle";
    column->add_child(std::move(title));
    auto intro = UiKit::make_body_label(
        "Forge your identity before the next battle. Your faction shapes the velkane; your hero leads it.",
        compact ? 11 : 13, UiKit::TEXT_DIM);
    intro->name = "RosterIntro";
    intro->horizontal_alignment = HAlign::center;
    intro->wrap_width = compact ? 560.0f : 900.0f;
    column->add_child(std::move(intro));

    auto faction_section = std::make_unique<BoxContainer>(true, "RosterFactionSection");
    faction_section->add_constant_override("separation", 3);
    faction_section->add_child(UiKit::make_label("FACTION", 13, UiKit::TEXT_DIM));
    auto faction_options = std::make_unique<BoxContainer>(false, "RosterFactionOptions");
    faction_options->add_constant_override("separation", 6);
    // These pointers do not own the buttons; faction_options does. The vector is copied into the
    // refresh closure and is also walked at the end to connect the presses.
    std::vector<Button*> faction_buttons;
    for (const std::string& id : ContentCatalog::race_ids()) {
        auto b = UiKit::make_button(_race_label(id), "dark", {0.0f, compact ? 38.0f : 42.0f}, 12);
        b->name = "RosterFactionOption_" + id;
        b->toggle_mode = true;
        b->h_size = SizeFlag::expand_fill;
        // The id travels with the button, so the refresh and the press wiring can tell which
        // faction it stands for without a second list kept in the same order.
        b->meta["faction_id"] = id;
        // A locked faction still gets a button that is not disabled here; the tooltip is the one
        // difference. Once it is the preferred faction, the refresh shows the preview state in
        // gold.
        if (MenuText::contains(ContentCatalog::locked_race_ids(), id)) {
            b->tooltip = "Practice preview: offline only, not yet in ranked";
        }
        faction_buttons.push_back(faction_options->add_child(std::move(b)));
    }
    faction_section->add_child(std::move(faction_options));
    column->add_child(std::move(faction_section));

    auto details = std::make_unique<BoxContainer>(false, "RosterDetailColumns");
    details->add_constant_override("separation", gap + 2);
    details->v_size = SizeFlag::expand_fill;

    // Faction card.
    auto faction_card = std::make_unique<PanelContainer>("RosterFactionDetail");
    faction_card->add_style_override("panel", UiKit::card_forged());
    faction_card->h_size = SizeFlag::expand_fill;
    auto faction_row = std::make_unique<BoxContainer>(false, "RosterFactionDetailRow");
    faction_row->add_constant_override("separation", 10);
    // The member's id gives the art a starting picture. The refresh at the end of this function
    // replaces the texture with the one for the hub's preferred faction, so the two need not agree
    // yet.
    TextureRect* faction_art_rect =
        faction_row->add_child(_roster_art(_human_race_id, faction_art, "RosterSelectedFactionArt"));
    faction_art_rect->v_size = SizeFlag::shrink_begin;
    auto faction_col = std::make_unique<BoxContainer>(true, "RosterFactionDetailColumn");
    faction_col->add_constant_override("separation", 2);
    faction_col->h_size = SizeFlag::expand_fill;
    faction_col->v_size = SizeFlag::shrink_begin;
    Label* faction_name = add_label(*faction_col, "RosterSelectedFaction", compact ? 17 : 20, UiKit::TEXT);
    Label* faction_state = add_label(*faction_col, "RosterFactionState", 11, UiKit::SUCCESS);
    Label* faction_fantasy = add_label(*faction_col, "RosterFactionFantasy", compact ? 10 : 11, UiKit::TEXT, wrap, true);
    Label* faction_branch = add_label(*faction_col, "RosterFactionBranch", 12, UiKit::SUCCESS);
    Label* faction_tags = add_label(*faction_col, "RosterFactionTags", 11, UiKit::TEXT_DIM);
    Label* faction_hint = add_label(*faction_col, "RosterFactionHint", 10, UiKit::TEXT_DIM, wrap, true);
    faction_hint->text =
        "Faction identity is cosmetic and strategic sidegrade only; it never changes the shared Armory tree.";
    Label* faction_ready = add_label(*faction_col, "RosterFactionReady", 11, UiKit::GOLD, wrap);
    faction_row->add_child(std::move(faction_col));
    faction_card->add_child(std::move(faction_row));
    details->add_child(std::move(faction_card));

    // Hero card.
    auto hero_card = std::make_unique<PanelContainer>("RosterHeroDetail");
    hero_card->add_style_override("panel", UiKit::card_forged());
    hero_card->h_size = SizeFlag::expand_fill;
    auto hero_col = std::make_unique<BoxContainer>(true, "RosterHeroDetailColumn");
    hero_col->add_constant_override("separation", 3);
    hero_col->add_child(UiKit::make_label("HERO", 13, UiKit::TEXT_DIM));
    auto hero_options = std::make_unique<BoxContainer>(false, "RosterHeroOptions");
    hero_options->add_constant_override("separation", 6);
    // Same arrangement as the faction buttons: hero_options owns them, and the closure and the
    // wiring loop use these pointers.
    std::vector<Button*> hero_buttons;
    for (const std::string& id : HeroCatalog::selectable_ids()) {
        auto b = UiKit::make_button(_hero_label(id), "dark", {0.0f, compact ? 38.0f : 42.0f}, 12);
        b->name = "RosterHeroOption_" + id;
        b->toggle_mode = true;
        b->h_size = SizeFlag::expand_fill;
        b->meta["hero_id"] = id;
        b->h_size = SizeFlag::expand_fill;
        hero_buttons.push_back(hero_options->add_child(std::move(b)));
    }
    hero_col->add_child(std::move(hero_options));
    auto hero_row = std::make_unique<BoxContainer>(false, "RosterHeroContentRow");
    hero_row->add_constant_override("separation", 10);
    TextureRect* hero_art_rect = hero_row->add_child(_roster_art(_human_hero_id, hero_art, "RosterSelectedHeroArt"));
    hero_art_rect->v_size = SizeFlag::shrink_begin;
    auto hero_copy = std::make_unique<BoxContainer>(true, "RosterHeroCopy");
    hero_copy->add_constant_override("separation", 2);
    hero_copy->h_size = SizeFlag::expand_fill;
    hero_copy->v_size = SizeFlag::shrink_begin;
    Label* hero_name = add_label(*hero_copy, "RosterSelectedHero", compact ? 15 : 18, UiKit::TEXT);
    Label* hero_role = add_label(*hero_copy, "RosterHeroRole", 11, UiKit::GOLD);
    Label* hero_tagline = add_label(*hero_copy, "RosterHeroTagline", compact ? 10 : 11, UiKit::TEXT, wrap, true);
    Label* hero_skills = add_label(*hero_copy, "RosterHeroSkills", 10, UiKit::TEXT_DIM, wrap, true);
    Label* hero_hint = add_label(*hero_copy, "RosterHeroHint", 10, UiKit::TEXT_DIM, wrap, true);
    // This text depends on no selection, so it is set once here and the refresh leaves it alone.
    hero_hint->text = "Hero selection is persistent and independent of faction. The selected hero leads your next match.";
    hero_row->add_child(std::move(hero_copy));
    hero_col->add_child(std::move(hero_row));
    hero_card->add_child(std::move(hero_col));
    details->add_child(std::move(hero_card));
    column->add_child(std::move(details));

    auto actions = std::make_unique<BoxContainer>(false, "RosterActions");
    actions->add_constant_override("separation", 10);
    auto back = UiKit::make_button("BACK", "dark", {160.0f, compact ? 44.0f : 50.0f}, 18);
    back->name = "RosterBack";
    Button* back_raw = actions->add_child(std::move(back));
    auto setup = UiKit::make_button("MATCH SETUP", "gold", {0.0f, compact ? 44.0f : 50.0f}, 18);
    setup->name = "RosterMatchSetup";
    setup->h_size = SizeFlag::expand_fill;
    Button* setup_raw = actions->add_child(std::move(setup));
    column->add_child(std::move(actions));
    // The target is read from the member at the moment of the press. A pointer copied at build
    // time would go stale when _rebuild_ui_mode_surfaces replaces the home screen.
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });
    setup_raw->pressed.connect([this] {
        _click();
        _show_screen(_setup_screen);
    });

    // Captures by value because the locals, including both button vectors, are gone once the
    // builder returns, while this closure stays in a member and runs on later picks. Capturing by
    // reference would leave it reading dead stack variables.
    _roster_refresh = [=, this] {
        MenuHub& h = hub();
        const std::string faction = h.preferred_faction_id();
        const std::string hero = h.preferred_hero_id();
        // The hub decides what is selected, and the members are brought into line with it. The
        // press handlers below compare against these members, so they must be up to date after
        // each refresh.
        _human_race_id = faction;
        _human_hero_id = hero;
        // The lookup may yield null, in which case the fantasy line is blank. The other faction
        // lines are made from the id by their own helpers.
        const RaceConfig* race = ContentCatalog::get_race(faction);
        const std::vector<std::string> locked_ids = ContentCatalog::locked_race_ids();
        const bool locked = MenuText::contains(locked_ids, faction);
        faction_art_rect->texture = _roster_art_texture(faction);
        faction_art_rect->meta["roster_art_slot"] = std::string(MenuArtAtlas::roster_slot(faction));
        faction_name->text = _race_label(faction);
        // Both branches set the colour as well as the text. The label survives from one refresh to
        // the next, so after a locked faction the gold would otherwise remain on a released one.
        if (locked) {
            faction_state->text = "PRACTICE PREVIEW  \xE2\x80\xA2  CANDIDATE, NOT YET RELEASED";
            faction_state->add_color_override("font_color", UiKit::GOLD);
        } else {
            faction_state->text = "READY FOR OFFLINE, ONLINE, AND RANKED";
            faction_state->add_color_override("font_color", UiKit::SUCCESS);
        }
        faction_fantasy->text = race != nullptr ? race->fantasy : "";
        faction_branch->text = _race_branch_summary(faction);
        faction_tags->text = _race_tag_summary(faction);
        // This line on the faction card names the hero, which is why a hero pick has to run the
        // whole refresh and not just the hero half.
        faction_ready->text = "ACTIVE LOADOUT  \xE2\x80\xA2  " + _hero_label(hero);
        for (Button* b : faction_buttons) {
            const std::string id = b->meta["faction_id"].get<std::string>();
            const bool on = id == faction;
            // Only the selection is coloured: a second bright tab would read as a second selection.
            UiKit::apply_button(*b, on ? "gold" : "dark", 12);
            // Toggle buttons flip on their own when pressed, so the exclusive choice is enforced
            // here: each button is set down or up by comparing ids. With A selected and B pressed,
            // B is already down and this loop releases A. The state is set without a signal so
            // that the refresh does not trigger handlers itself.
            b->set_pressed_no_signal(on);
        }
        // The definition has to be a JSON object, since value() throws on other types. Missing
        // keys are fine: a missing tagline gives an empty line, and a missing or empty role is
        // shown as HERO.
        const Json def = HeroCatalog::get_definition(hero);
        hero_art_rect->texture = _roster_art_texture(hero);
        hero_art_rect->meta["roster_art_slot"] = std::string(MenuArtAtlas::roster_slot(hero));
        hero_name->text = _hero_label(hero);
        std::string role = def.value("role", std::string());
        hero_role->text = MenuText::upper(role.empty() ? "Hero" : role);
        hero_tagline->text = def.value("tagline", std::string());
        std::string skills;
        if (def.contains("skills") && def["skills"].is_array()) {
            for (const Json& skill : def["skills"]) {
                std::string name = skill.value("name", std::string());
                if (name.empty()) name = "Skill";
                // The line break goes before each skill except the first, so the text has no
                // trailing blank line. Skills named "A" and "" with effects "x" and "y" become two
                // lines: "A", a dash and "x", then "Skill", a dash and "y".
                if (!skills.empty()) skills += "\n";
                skills += name + "  \xE2\x80\x94  " + skill.value("effect", std::string());
            }
        }
        hero_skills->text = skills;
        for (Button* b : hero_buttons) {
            const bool on = b->meta["hero_id"].get<std::string>() == hero;
            UiKit::apply_button(*b, on ? "gold" : "dark", 12);
            b->set_pressed_no_signal(on);
        }
        if (_roster_screen != nullptr) {
            _roster_screen->meta["selected_faction_id"] = faction;
            _roster_screen->meta["selected_hero_id"] = hero;
        }
    };
    for (Button* b : faction_buttons) {
        const std::string id = b->meta["faction_id"].get<std::string>();
        // The setter may refuse, so the member is compared afterwards to learn the outcome.
        // Pressing the faction that is already selected also ends well: the toggle pops up, the
        // ids still match, and the refresh presses the button down again.
        b->pressed.connect([this, id, b] {
            _set_human_race_id(id);
            if (_human_race_id == id) {
                _roster_refresh();
            } else {
                // A refused pick keeps the shown choice; the toggle undoes itself.
                b->set_pressed_no_signal(false);
            }
        });
    }
    for (Button* b : hero_buttons) {
        const std::string id = b->meta["hero_id"].get<std::string>();
        // Follows the faction handler, with _human_hero_id telling whether the pick was taken. On
        // a refusal the other buttons were not touched, so releasing this one restores the earlier
        // picture.
        b->pressed.connect([this, id, b] {
            _set_human_hero_id(id);
            if (_human_hero_id == id) {
                _roster_refresh();
            } else {
                b->set_pressed_no_signal(false);
            }
        });
    }
    root->meta["roster_refresh"] = true;
    // Must come before the refresh: the closure writes the selected ids into the metadata of
    // _roster_screen, and the new root would miss them on its first fill if the member were set
    // later.
    _roster_screen = root;
    _roster_refresh();
    return root;
}

}  // namespace qv
