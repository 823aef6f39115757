// MATCH SETUP, the CHOOSE FACTION carousel, the stepper and choice rows, and
// the label and summary texts that the roster shares.
#include <algorithm>

#include "core/text_format.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/frontend/menu_fit_root.hpp"
#include "ui/frontend/menu_stepper.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/menu_text.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/style_rect.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Builds the two menu screens on which a player prepares a match, and formats the catalog data
// they display. Row builders return unparented widget trees whose button closures keep shared
// state alive and write picks back to the menu's fields; faction and hero picks go through the hub
// first. The setup screen's FACTION button re-syncs the carousel and opens it, and confirming
// there updates the setup button and portrait before returning. Widgets are held as raw pointers
// owned by their parents, so the stored refresh callbacks are valid only while those trees exist.
// Several lookups go by widget name, so names must match between builder and user.
constexpr float SETUP_PANEL_WIDTH = 900.0f;
constexpr float SETUP_PANEL_HEIGHT = 520.0f;
constexpr float RACE_PANEL_HEIGHT = 450.0f;
// Also the height of the stepper's value field, the choice segments and the faction button, so the
// controls of different rows match in height.
constexpr float STEP_BUTTON_PX = 44.0f;
// The hero's summary wraps at most this wide; on a narrow window it wraps
// narrower, so the two setup cards still fit side by side.
constexpr float HERO_TEXT_WRAP_MAX_PX = 380.0f;
// With the 420 px set aside below, the wrap follows the window between 660 and 800 px of width: at
// 660 or less it stays at 240, at 800 or more it stays at 380.
constexpr float HERO_TEXT_WRAP_MIN_PX = 240.0f;
// What the window's width holds besides the hero's summary: the margins,
// the panel's frame, the battle-rules card and the padding of both cards.
constexpr float SETUP_WIDTH_BESIDE_HERO_TEXT_PX = 420.0f;

// Rows put this label in as their first child, and _decorate_labeled_row depends on that: it
// leaves a row alone when the first child is not a Label.
std::unique_ptr<Label> caption(const std::string& text) {
    auto label = UiKit::make_label(text, 13, UiKit::TEXT_DIM);
    label->name = "RowCaption";
    return label;
}

// The card expands horizontally, which lets the two setup cards share the width of their row. The
// caller receives ownership and must add it to a parent.
std::unique_ptr<PanelContainer> card_of(std::string name) {
    auto card = std::make_unique<PanelContainer>(std::move(name));
    card->add_style_override("panel", UiKit::card_forged());
    card->h_size = SizeFlag::expand_fill;
    return card;
}

// Parses six hex digits, with or without a leading '#', into an opaque colour. For example
// "#FF8000" gives v = 0xFF8000, split into 255, 128 and 0, so the result is about (1.0, 0.502,
// 0.0, 1.0). Another length or a non-hex character yields the fallback as a whole, never a partly
// parsed colour.
glm::vec4 hex_color(const std::string& hex, const glm::vec4& fallback) {
    std::string h = hex;
    if (!h.empty() && h[0] == '#') h.erase(0, 1);
    if (h.size() != 6) return fallback;
    unsigned v = 0;
    for (char c : h) {
        // The cast matters: std::isdigit is undefined for negative values, which a plain char can
        // hold for non-ASCII bytes. Letters map to 10 to 15 in either case, and -1 marks
        // everything else.
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
        if (d < 0) return fallback;
        v = v * 16 + static_cast<unsigned>(d);
    }
    // Red sits in the top byte, so shifting by 16 and masking with 255 isolates it; green needs a
    // shift of 8 and blue none. Dividing by 255.0f brings each channel into 0 to 1.
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1.0f};
}

}  // namespace

// ---------------------------------------------------------------- labels

std::string MainMenu::_map_label(const std::string& id) {
    // An id the catalog does not know is shown as it is, so the stepper still has text to display.
    // The ruleset and race labels fall back in the same way.
    const MapConfig* map = ContentCatalog::get_map(id);
    if (map == nullptr) return id;
    return TextFormat::printf("%lld SLOTS  %s", TextFormat::lld(map->player_count), map->display_name.c_str());
}

// Steppers work on string ids, so the player counts are turned into decimal text here and parsed
// back in the label and in the pick callback. Both limits are included.
std::vector<std::string> MainMenu::_player_count_ids() {
    std::vector<std::string> out;
    for (std::int64_t n = MIN_LOBBY_PLAYERS; n <= MAX_LOBBY_PLAYERS; ++n) out.push_back(std::to_string(n));
    return out;
}

std::string MainMenu::_player_count_label(const std::string& id) {
    // strtoll returns 0 when the text has no leading number, and the clamp then lifts it to
    // MIN_LOBBY_PLAYERS. The pick callback clamps in the same way, so the label and the stored
    // count agree.
    long long n = std::strtoll(id.c_str(), nullptr, 10);
    n = std::clamp<long long>(n, MIN_LOBBY_PLAYERS, MAX_LOBBY_PLAYERS);
    return std::to_string(n) + " PLAYERS";
}

std::string MainMenu::_ruleset_label(const std::string& id) {
    const RulesetConfig* r = ContentCatalog::get_ruleset(id);
    return r != nullptr ? r->display_name : id;
}

std::string MainMenu::_race_label(const std::string& id) {
    const RaceConfig* r = ContentCatalog::get_race(id);
    return r != nullptr ? r->display_name : id;
}

std::string MainMenu::_hero_label(const std::string& id) { return HeroCatalog::selection_label(id); }

// Adds up spawn weights, not the number of unit types. A roster with two melee units of weight 3
// and 1 and one ranged unit of weight 2 reads "MELEE 4  RANGED 2". Whatever is not BRANCH_RANGED
// counts as melee, and an unknown race gives an empty string.
std::string MainMenu::_race_branch_summary(std::string_view race_id) {
    const RaceConfig* r = ContentCatalog::get_race(race_id);
    if (r == nullptr) return "";
    long long melee = 0, ranged = 0;
    for (const auto& unit : r->unit_roster) {
        (unit.branch == RaceConfig::BRANCH_RANGED ? ranged : melee) += unit.spawn_weight;
    }
    return TextFormat::printf("MELEE %lld  RANGED %lld", melee, ranged);
}

std::string MainMenu::_race_tag_summary(std::string_view race_id) {
    const RaceConfig* r = ContentCatalog::get_race(race_id);
    if (r == nullptr) return "";
    std::string out;
    // At most the first three tags are used, in catalog order; a shorter list simply ends sooner.
    // The separator goes before each tag but the first, so there is no trailing space.
    for (std::size_t i = 0; i < r->ai_tags.size() && i < 3; ++i) {
        if (i > 0) out += "  ";
        out += MenuText::upper(r->ai_tags[i]);
    }
    return out;
}

// Only the three keys compared below are recognised. The fallback covers an unknown race, an
// unknown key, an empty entry and text that hex_color cannot parse, so callers always get a usable
// colour.
glm::vec4 MainMenu::_race_palette_color(std::string_view race_id, std::string_view key, const glm::vec4& fallback) {
    const RaceConfig* r = ContentCatalog::get_race(race_id);
    if (r == nullptr) return fallback;
    const std::string* value = key == "primary"     ? &r->visual_palette.primary
                               : key == "secondary" ? &r->visual_palette.secondary
                               : key == "accent"    ? &r->visual_palette.accent
                                                    : nullptr;
    if (value == nullptr || value->empty()) return fallback;
    return hex_color(*value, fallback);
}

// Puts the tagline on the first line and the skills on the second, as in "Tagline\nDash: moves
// fast  |  Guard: blocks". The newline is added even when there are no skills. A skill with an
// empty or absent name is listed as "Skill", and an absent effect leaves nothing after the colon.
std::string MainMenu::_hero_detailed_summary(const std::string& id) {
    const Json d = HeroCatalog::get_definition(id);
    std::string out = d.value("tagline", std::string());
    out += "\n";
    bool first = true;
    if (d.contains("skills") && d["skills"].is_array()) {
        for (const Json& skill : d["skills"]) {
            if (!first) out += "  |  ";
            first = false;
            std::string name = skill.value("name", std::string());
            if (name.empty()) name = "Skill";
            out += name + ": " + skill.value("effect", std::string());
        }
    }
    return out;
}

// Tests the playable list only. A race may be on the locked list as well and still pass, which is
// the case the carousel labels as offline and practice only.
bool MainMenu::_is_launch_race(const std::string& race_id) {
    return MenuText::contains(ContentCatalog::playable_race_ids(), race_id);
}

// ---------------------------------------------------------------- faction and hero state

void MainMenu::_set_human_race_id(const std::string& race_id) {
    // The hub decides: when it refuses the id, the current faction stays. On success the value is
    // read back from the hub, not taken from the argument, so the menu holds what the hub reports.
    // The button is refreshed in both cases.
    if (hub().set_preferred_faction_id(race_id)) _human_race_id = hub().preferred_faction_id();
    _refresh_race_button();
}

// Same rule as for the faction: the field changes only when the hub accepts the id. No widget is
// touched here, so the hero row's callback updates the description itself.
void MainMenu::_set_human_hero_id(const std::string& hero_id) {
    if (hub().set_preferred_hero_id(hero_id)) _human_hero_id = hub().preferred_hero_id();
}

// Either widget may not exist yet, so the button and the screen are checked separately. The
// portrait is found by the name that _build_setup_screen_compact gives it; renaming it there alone
// would leave a stale portrait after a faction change.
void MainMenu::_refresh_race_button() {
    if (_race_button != nullptr) _race_button->text = _race_label(_human_race_id);
    if (_setup_screen == nullptr) return;
    if (auto* art = dynamic_cast<TextureRect*>(_setup_screen->find("MatchSetupVelkaneArt"))) {
        art->texture = _roster_art_texture(_human_race_id);
        art->meta["roster_art_slot"] = std::string(MenuArtAtlas::roster_slot(_human_race_id));
    }
}

// ---------------------------------------------------------------- rows

std::unique_ptr<BoxContainer> MainMenu::_stepper_row(const std::string& label_text, std::vector<std::string> ids,
                                                     std::function<std::string(const std::string&)> label_provider,
                                                     const std::string& default_id,
                                                     std::function<void(const std::string&)> on_pick) {
    // Builds the caption above a line of "<", value and ">". The MenuStepper is shared by both
    // button closures and by _last_stepper, and so can outlive this function and even the row. Its
    // field points at a label owned by the row, so nothing may make it redraw once the row is
    // gone.
    auto row = std::make_unique<BoxContainer>(true, "StepperRow");
    row->add_constant_override("separation", 3);
    row->add_child(caption(label_text));
    auto line = std::make_unique<BoxContainer>(false, "StepperControls");
    line->add_constant_override("separation", 6);
    auto state = std::make_shared<MenuStepper>();
    state->ids = std::move(ids);
    state->label_provider = std::move(label_provider);
    // A default that is not listed falls back to index 0. Together with the on_pick call below,
    // that replaces an outdated stored id with the first listed one.
    auto it = std::find(state->ids.begin(), state->ids.end(), default_id);
    state->index = it == state->ids.end() ? 0 : static_cast<int>(it - state->ids.begin());

    auto prev = UiKit::make_button("<", "dark", {STEP_BUTTON_PX, STEP_BUTTON_PX}, 18);
    prev->name = "StepPrev";
    // The raw pointer is taken as ownership passes to the line, because the click handlers can
    // only be connected after the step closure exists. The object does not move, so the pointer
    // stays good while the row lives.
    Button* prev_raw = line->add_child(std::move(prev));
    auto field = std::make_unique<PanelContainer>("StepperValue");
    field->add_style_override("panel", UiKit::inset(8.0f));
    field->h_size = SizeFlag::expand_fill;
    field->custom_minimum_size = {200.0f, STEP_BUTTON_PX};
    auto value = UiKit::make_label("", 15);
    value->name = "StepperValueText";
    value->horizontal_alignment = HAlign::center;
    value->vertical_alignment = VAlign::center;
    state->field = field->add_child(std::move(value));
    line->add_child(std::move(field));
    auto next = UiKit::make_button(">", "dark", {STEP_BUTTON_PX, STEP_BUTTON_PX}, 18);
    next->name = "StepNext";
    Button* next_raw = line->add_child(std::move(next));
    row->add_child(std::move(line));

    // The label provider, index and field are all in place by now, so show() can fill the value
    // text. After that on_pick runs once during construction, so whatever the callback uses must
    // already exist before _stepper_row is called.
    state->on_pick = std::move(on_pick);
    state->show();
    // The owner's field always holds a listed value.
    if (!state->ids.empty() && state->on_pick) state->on_pick(state->ids[static_cast<std::size_t>(state->index)]);
    auto step = [this, state](int by) {
        if (state->ids.empty()) return;
        _click();
        const int n = static_cast<int>(state->ids.size());
        // Wraps at both ends. C++ keeps the sign of the dividend in %, so the extra + n is needed:
        // with three ids, stepping back from 0 gives (-1 % 3 + 3) % 3 = 2, and stepping on from 2
        // gives 3 % 3 = 0.
        state->index = ((state->index + by) % n + n) % n;
        state->show();
        if (state->on_pick) state->on_pick(state->ids[static_cast<std::size_t>(state->index)]);
    };
    prev_raw->pressed.connect([step] { step(-1); });
    next_raw->pressed.connect([step] { step(1); });
    // Lets a caller get at the stepper state, since only the row is returned. Each call overwrites
    // it, so it must be read before the next row is built.
    _last_stepper = state;
    return row;
}

// Shows all options side by side with one highlighted. Unlike _stepper_row, it does not call
// on_pick while building, so the caller's field must already match default_index. A default
// outside the options leaves every segment dark.
std::unique_ptr<BoxContainer> MainMenu::_choice_row(const std::string& label_text, std::vector<std::string> options,
                                                    int default_index, std::function<std::optional<bool>(int)> on_pick) {
    auto row = std::make_unique<BoxContainer>(true, "ChoiceRow");
    row->add_constant_override("separation", 3);
    row->add_child(caption(label_text));
    auto line = std::make_unique<BoxContainer>(false, "ChoiceSegments");
    line->add_constant_override("separation", 6);
    auto selected = std::make_shared<int>(default_index);
    auto buttons = std::make_shared<std::vector<Button*>>();
    // Restyles all segments from the one selected index, so exactly the matching one is gold and
    // pressed. The button list is shared and filled afterwards by the loop below; the closure sees
    // the added buttons because it holds the same vector.
    auto redraw = [selected, buttons] {
        for (std::size_t i = 0; i < buttons->size(); ++i) {
            Button* b = (*buttons)[i];
            const bool on = static_cast<int>(i) == *selected;
            UiKit::apply_button(*b, on ? "gold" : "dark", 15);
            b->set_pressed_no_signal(on);
        }
    };
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto b = UiKit::make_button(options[i], "dark", {0.0f, STEP_BUTTON_PX}, 15);
        b->name = "ChoiceSegment_" + std::to_string(i);
        b->toggle_mode = true;
        b->h_size = SizeFlag::expand_fill;
        Button* raw = line->add_child(std::move(b));
        buttons->push_back(raw);
        const int index = static_cast<int>(i);
        raw->pressed.connect([this, index, selected, redraw, on_pick] {
            _click();
            const std::optional<bool> answer = on_pick ? on_pick(index) : std::nullopt;
            // Only an explicit false rejects the pick. True, no answer and a missing callback all
            // accept it. The redraw runs even after a rejection, because the clicked button is a
            // toggle and its pressed state has to be set back to the kept selection.
            if (!(answer.has_value() && !*answer)) *selected = index;
            redraw();
        });
    }
    redraw();
    row->add_child(std::move(line));
    row->meta["choice_selected"] = default_index;
    return row;
}

// Replaces the row's leading caption with a heading that holds an icon and that same caption. Rows
// from _stepper_row and _choice_row qualify; a row that is empty or starts with something else is
// left unchanged.
void MainMenu::_decorate_labeled_row(BoxContainer& row, std::string_view art_slot, const std::string& art_name) {
    if (row.child_count() == 0 || dynamic_cast<Label*>(row.child(0)) == nullptr) return;
    std::unique_ptr<Control> label = row.remove_child(row.child(0));
    auto heading = std::make_unique<BoxContainer>(false, "RowHeading");
    heading->add_constant_override("separation", 6);
    heading->add_child(_system_art(art_slot, {22.0f, 22.0f}, art_name));
    label->v_size = SizeFlag::shrink_center;
    heading->add_child(std::move(label));
    // The remaining children are detached in order, held here, and added back after the heading.
    // Without this the heading would end up below the controls instead of above them.
    std::vector<std::unique_ptr<Control>> rest;
    while (row.child_count() > 0) rest.push_back(row.remove_child(row.child(0)));
    row.add_child(std::move(heading));
    for (auto& c : rest) row.add_child(std::move(c));
}

std::unique_ptr<Control> MainMenu::_gap(float px) {
    auto gap = std::make_unique<Control>("Gap");
    gap->custom_minimum_size = {0.0f, px};
    gap->mouse_filter = MouseFilter::ignore;
    return gap;
}

std::unique_ptr<BoxContainer> MainMenu::_race_picker_row() {
    auto row = std::make_unique<BoxContainer>(true, "FactionRow");
    row->add_constant_override("separation", 3);
    row->add_child(caption("FACTION"));
    auto button = UiKit::make_button(_race_label(_human_race_id), "dark", {0.0f, STEP_BUTTON_PX}, 16);
    button->name = "FactionButton";
    _race_button = row->add_child(std::move(button));
    // The handler reads the screen and refresh members at click time, so this row can be built
    // before the carousel. Refreshing before showing makes the carousel open on the current
    // faction, not on the one last browsed.
    _race_button->pressed.connect([this] {
        _click();
        if (_race_screen != nullptr && _race_carousel_refresh) _race_carousel_refresh();
        _show_screen(_race_screen);
    });
    return row;
}

std::unique_ptr<BoxContainer> MainMenu::_hero_picker_row() {
    auto row = std::make_unique<BoxContainer>(true, "HeroPickerRow");
    row->add_constant_override("separation", 4);
    // The description must exist before the stepper, because _stepper_row calls the pick callback
    // at once and that callback writes to this label. The raw pointer remains valid after the
    // label is moved into the row.
    auto desc_owner = UiKit::make_body_label(_hero_detailed_summary(_human_hero_id), 12, UiKit::TEXT_DIM);
    desc_owner->name = "HeroDescription";
    desc_owner->wrap_width = HERO_TEXT_WRAP_MAX_PX;
    Label* desc = desc_owner.get();
    auto stepper = _stepper_row("HERO", HeroCatalog::selectable_ids(), [](const std::string& id) { return _hero_label(id); },
                                _human_hero_id, [this, desc](const std::string& id) {
                                    // The text is rebuilt when the hub took the requested id or
                                    // settled on a different hero than before. If the pick was
                                    // refused and the hero did not change, the description already
                                    // fits and is left as it is.
                                    const std::string before = _human_hero_id;
                                    _set_human_hero_id(id);
                                    if (_human_hero_id == id || _human_hero_id != before) {
                                        desc->text = _hero_detailed_summary(_human_hero_id);
                                    }
                                });
    // Taken immediately, as the next _stepper_row call replaces _last_stepper. The refresh
    // callback below needs this exact state to move the hero stepper.
    std::shared_ptr<MenuStepper> state = _last_stepper;
    row->add_child(std::move(stepper));
    row->add_child(std::move(desc_owner));
    row->meta["hero_picker_refresh"] = true;
    // Brings the row in line with the hub when the preferred hero was changed elsewhere: first the
    // field, then the stepper, then the description. It uses widgets of this row, so it must not
    // be called after the row is destroyed.
    _hero_picker_refresh = [this, state, desc] {
        _human_hero_id = hub().preferred_hero_id();
        state->move_to(_human_hero_id);
        desc->text = _hero_detailed_summary(_human_hero_id);
    };
    return row;
}

// ---------------------------------------------------------------- screens

Control* MainMenu::_build_setup_screen() { return _build_setup_screen_compact(); }

// Stacks the title, two cards side by side and the action buttons. The current menu fields supply
// the starting values, but building is not read-only: each stepper reports its value at once, so
// the map, player count, ruleset and hero may be normalised to listed values here.
Control* MainMenu::_build_setup_screen_compact() {
    BoxContainer* column = _one_screen_box(SETUP_PANEL_WIDTH, SETUP_PANEL_HEIGHT);
    Control* root = _screen_root(column);
    auto title = UiKit::make_title("MATCH SETUP", 30, UiKit::GOLD);
    column->add_child(std::move(title));

    auto cards = std::make_unique<BoxContainer>(false, "MatchSetupCards");
    cards->add_constant_override("separation", 10);
    cards->v_size = SizeFlag::expand_fill;

    auto rules = card_of("BattleRulesCard");
    auto rules_col = std::make_unique<BoxContainer>(true, "BattleRulesColumn");
    rules_col->add_constant_override("separation", 6);
    auto rules_head = std::make_unique<BoxContainer>(false, "BattleRulesHeading");
    rules_head->add_constant_override("separation", 8);
    rules_head->add_child(_system_art("battle_rules", {48.0f, 48.0f}));
    auto rules_title = UiKit::make_label("BATTLE RULES", 18, UiKit::GOLD);
    rules_title->v_size = SizeFlag::shrink_center;
    rules_head->add_child(std::move(rules_title));
    rules_col->add_child(std::move(rules_head));
    // The callback stores the id directly, with no hub involved. The heading is decorated only
    // after the row is complete, since _decorate_labeled_row rearranges the finished children.
    auto map_row = _stepper_row("MAP", ContentCatalog::selectable_map_ids(), [](const std::string& id) { return _map_label(id); },
                                _map_id, [this](const std::string& id) { _map_id = id; });
    map_row->name = "MapRow";
    _decorate_labeled_row(*map_row, "match_map", "MatchMapArt");
    rules_col->add_child(std::move(map_row));
    auto players_row = _stepper_row("PLAYERS", _player_count_ids(),
                                    [](const std::string& id) { return _player_count_label(id); },
                                    std::to_string(_player_count), [this](const std::string& id) {
                                        _player_count = std::clamp<std::int64_t>(std::strtoll(id.c_str(), nullptr, 10),
                                                                                 MIN_LOBBY_PLAYERS, MAX_LOBBY_PLAYERS);
                                    });
    players_row->name = "PlayersRow";
    rules_col->add_child(std::move(players_row));
    auto ruleset_row = _stepper_row("RULESET",
                                    {std::string(ContentCatalog::RULESET_FAST_MOBILE),
                                     std::string(ContentCatalog::RULESET_CLASSIC_MARATHON)},
                                    [](const std::string& id) { return _ruleset_label(id); }, _ruleset_id,
                                    [this](const std::string& id) { _ruleset_id = id; });
    ruleset_row->name = "RulesetRow";
    rules_col->add_child(std::move(ruleset_row));
    rules->add_child(std::move(rules_col));
    cards->add_child(std::move(rules));

    auto you = card_of("YourVelkaneCard");
    auto you_col = std::make_unique<BoxContainer>(true, "YourVelkaneColumn");
    you_col->add_constant_override("separation", 6);
    auto you_head = std::make_unique<BoxContainer>(false, "YourVelkaneHeading");
    you_head->add_constant_override("separation", 8);
    you_head->add_child(_roster_art(_human_race_id, {40.0f, 48.0f}, "MatchSetupVelkaneArt"));
    auto you_title = UiKit::make_label("YOUR VELKANE", 18, UiKit::GOLD);
    you_title->v_size = SizeFlag::shrink_center;
    you_head->add_child(std::move(you_title));
    you_col->add_child(std::move(you_head));
    you_col->add_child(_race_picker_row());
    you_col->add_child(_hero_picker_row());
    // Difficulty is stored as the segment index: 0 for Easy, 1 for Normal, 2 for Hard. Reordering
    // the options would therefore change what a stored value means. Returning no answer accepts
    // the pick.
    auto difficulty = _choice_row("DIFFICULTY", {"Easy", "Normal", "Hard"}, static_cast<int>(_difficulty),
                                  [this](int index) -> std::optional<bool> {
                                      _difficulty = index;
                                      return std::nullopt;
                                  });
    difficulty->name = "DifficultyRow";
    _decorate_labeled_row(*difficulty, "difficulty", "DifficultyArt");
    you_col->add_child(std::move(difficulty));
    you->add_child(std::move(you_col));
    cards->add_child(std::move(you));
    column->add_child(std::move(cards));

    auto actions = std::make_unique<BoxContainer>(false, "MatchSetupActions");
    actions->add_constant_override("separation", 10);
    auto back = UiKit::make_button("BACK", "dark", {160.0f, 50.0f}, 18);
    back->name = "MatchSetupBack";
    Button* back_raw = actions->add_child(std::move(back));
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });
    auto start = UiKit::make_button("START MATCH", "gold", {0.0f, 50.0f}, 20);
    start->name = "MatchSetupStart";
    start->h_size = SizeFlag::expand_fill;
    Button* start_raw = actions->add_child(std::move(start));
    start_raw->pressed.connect([this] { _on_start_match(); });
    column->add_child(std::move(actions));
    if (auto* fit_root = dynamic_cast<MenuFitRoot*>(root)) {
        // Found by the name set in _hero_picker_row, and only after the cards have been added to
        // the column; an earlier search would not find the label.
        auto* hero_text = dynamic_cast<Label*>(root->find("HeroDescription"));
        // The existing rule is moved out before fit is overwritten, then called from inside the
        // new one, so the panel keeps its own fitting. Replacing the rule without chaining would
        // lose it.
        MenuFitRoot::FitRule panel_fit = std::move(fit_root->fit);
        fit_root->fit = [panel_fit, hero_text](glm::vec2 available) {
            if (panel_fit) panel_fit(available);
            if (hero_text != nullptr) {
                // Gives the hero text what the width leaves after the fixed parts, within its
                // limits. A width of 760 gives 340; 600 would give 180 and is raised to 240; 900
                // would give 480 and is cut to 380.
                hero_text->wrap_width = std::clamp(available.x - SETUP_WIDTH_BESIDE_HERO_TEXT_PX, HERO_TEXT_WRAP_MIN_PX,
                                                   HERO_TEXT_WRAP_MAX_PX);
            }
        };
        // The rule was replaced after the root had been created, so a fit is requested here to
        // bring the new rule into use.
        fit_root->run_fit();
    }
    return root;
}

// Builds the widgets with mostly empty texts, then defines one refresh closure that fills them all
// from the current index. Browsing changes only that index; the player's faction changes only
// through SELECT or RANDOM FACTION.
Control* MainMenu::_build_race_screen() {
    BoxContainer* column = _one_screen_box(SETUP_PANEL_WIDTH, RACE_PANEL_HEIGHT);
    Control* root = _screen_root(column);
    // The full race list, including ones that cannot be selected, so locked factions can still be
    // viewed. The closures copy it, so a later catalog change would not reach an already built
    // carousel.
    const std::vector<std::string> races = ContentCatalog::race_ids();
    // Shared by every closure on this screen, so the arrows, option buttons, SELECT and the
    // outside refresh agree on which faction is shown. It stays 0 when the current faction is not
    // in the list.
    auto index = std::make_shared<int>(0);
    if (auto it = std::find(races.begin(), races.end(), _human_race_id); it != races.end()) {
        *index = static_cast<int>(it - races.begin());
    }
    column->add_child(UiKit::make_title("CHOOSE FACTION", 30, UiKit::GOLD));

    auto nav = std::make_unique<BoxContainer>(false, "RaceCarouselNav");
    nav->add_constant_override("separation", 10);
    auto prev = UiKit::make_button("<", "dark", {STEP_BUTTON_PX, STEP_BUTTON_PX}, 18);
    prev->name = "RaceCarouselPrev";
    Button* prev_raw = nav->add_child(std::move(prev));
    auto middle = std::make_unique<BoxContainer>(true, "RaceCarouselMiddle");
    middle->h_size = SizeFlag::expand_fill;
    auto position = UiKit::make_label("", 12, UiKit::TEXT_DIM);
    position->name = "RaceCarouselPosition";
    position->horizontal_alignment = HAlign::center;
    Label* position_raw = middle->add_child(std::move(position));
    auto nav_name = UiKit::make_label("", 20, UiKit::TEXT);
    nav_name->name = "RaceCarouselName";
    nav_name->horizontal_alignment = HAlign::center;
    Label* nav_name_raw = middle->add_child(std::move(nav_name));
    nav->add_child(std::move(middle));
    auto next = UiKit::make_button(">", "dark", {STEP_BUTTON_PX, STEP_BUTTON_PX}, 18);
    next->name = "RaceCarouselNext";
    Button* next_raw = nav->add_child(std::move(next));
    column->add_child(std::move(nav));

    auto options = std::make_unique<BoxContainer>(false, "RaceCarouselOptions");
    options->add_constant_override("separation", 6);
    auto option_buttons = std::make_shared<std::vector<Button*>>();
    // One button per race in list order. The position of a button is also its race index, which
    // both the highlighting and the direct jumps below rely on.
    for (const std::string& id : races) {
        auto b = UiKit::make_button(_race_label(id), "dark", {0.0f, 40.0f}, 14);
        b->name = "RaceOption_" + id;
        b->toggle_mode = true;
        b->h_size = SizeFlag::expand_fill;
        option_buttons->push_back(options->add_child(std::move(b)));
    }
    column->add_child(std::move(options));

    auto detail = card_of("RaceCarouselDetail");
    auto detail_row = std::make_unique<BoxContainer>(false, "RaceCarouselDetailRow");
    detail_row->add_constant_override("separation", 12);
    auto art_owner = _roster_art(races.empty() ? "random" : races[static_cast<std::size_t>(*index)], {126.0f, 168.0f},
                                 "RaceCarouselArt");
    TextureRect* art = detail_row->add_child(std::move(art_owner));
    auto texts = std::make_unique<BoxContainer>(true, "RaceCarouselTexts");
    texts->add_constant_override("separation", 3);
    texts->h_size = SizeFlag::expand_fill;
    // The style object is kept so that refresh can recolour the swatch for each faction without
    // building a new style.
    StyleBoxPtr swatch_style = StyleBox::make_flat();
    swatch_style->corner_radius = 3.0f;
    auto swatch_owner = std::make_unique<StyleRect>("RaceCarouselSwatch", swatch_style);
    swatch_owner->custom_minimum_size = {56.0f, 8.0f};
    swatch_owner->h_size = SizeFlag::shrink_begin;
    StyleRect* swatch = texts->add_child(std::move(swatch_owner));
    Label* name_label = texts->add_child(UiKit::make_label("", 22, UiKit::TEXT));
    name_label->name = "RaceCarouselDetailName";
    Label* state_label = texts->add_child(UiKit::make_label("", 13, UiKit::GOLD));
    state_label->name = "RaceCarouselState";
    auto fantasy_owner = UiKit::make_body_label("", 12, UiKit::TEXT);
    fantasy_owner->name = "RaceCarouselFantasy";
    fantasy_owner->wrap_width = 560.0f;
    Label* fantasy = texts->add_child(std::move(fantasy_owner));
    Label* branch = texts->add_child(UiKit::make_label("", 13, UiKit::SUCCESS));
    branch->name = "RaceCarouselBranch";
    Label* tags = texts->add_child(UiKit::make_label("", 12, UiKit::TEXT_DIM));
    tags->name = "RaceCarouselTags";
    auto hint = UiKit::make_body_label(
        "Devil is open for offline and practice play; ranked play stays locked to it until its evidence gate passes.",
        11, UiKit::TEXT_DIM);
    hint->name = "RaceCarouselHint";
    hint->wrap_width = 560.0f;
    texts->add_child(std::move(hint));
    auto select_owner = UiKit::make_button("SELECT", "green", {180.0f, 44.0f}, 17);
    select_owner->name = "RaceCarouselSelect";
    select_owner->h_size = SizeFlag::shrink_begin;
    Button* select = texts->add_child(std::move(select_owner));
    detail_row->add_child(std::move(texts));
    detail->add_child(std::move(detail_row));
    column->add_child(std::move(detail));

    auto actions = std::make_unique<BoxContainer>(false, "RaceCarouselActions");
    actions->add_constant_override("separation", 10);
    auto random_owner = UiKit::make_button("RANDOM FACTION", "dark", {0.0f, 46.0f}, 16);
    random_owner->name = "RaceCarouselRandom";
    random_owner->h_size = SizeFlag::expand_fill;
    Button* random = actions->add_child(std::move(random_owner));
    auto back_owner = UiKit::make_button("BACK", "dark", {160.0f, 46.0f}, 16);
    back_owner->name = "RaceCarouselBack";
    Button* back = actions->add_child(std::move(back_owner));
    column->add_child(std::move(actions));

    // Must be defined after all the widgets, because it copies their pointers by value. The copies
    // of it in the handlers still share the same index, button list and swatch style.
    auto refresh = [=] {
        // Has to come before the clamp: with no races the upper bound would be -1, below the lower
        // bound of 0, and std::clamp is undefined for that.
        if (races.empty()) return;
        *index = std::clamp(*index, 0, static_cast<int>(races.size()) - 1);
        const std::string& id = races[static_cast<std::size_t>(*index)];
        art->texture = _roster_art_texture(id);
        art->meta["roster_art_slot"] = std::string(MenuArtAtlas::roster_slot(id));
        position_raw->text = std::to_string(*index + 1) + " / " + std::to_string(races.size());
        nav_name_raw->text = _race_label(id);
        name_label->text = _race_label(id);
        swatch->style_overrides["panel"] = swatch_style;
        swatch_style->bg_color = _race_palette_color(id, "primary", UiKit::GOLD);
        const RaceConfig* race = ContentCatalog::get_race(id);
        fantasy->text = race != nullptr ? race->fantasy : "";
        branch->text = _race_branch_summary(id);
        tags->text = _race_tag_summary(id);
        // The two lists can overlap, so both are checked. Playable and locked means offline and
        // practice only, playable alone means available, and a race that is not playable shows as
        // locked whether or not the locked list names it.
        const bool playable = _is_launch_race(id);
        const bool locked = MenuText::contains(ContentCatalog::locked_race_ids(), id);
        if (playable && locked) {
            state_label->text = "OFFLINE \xE2\x80\xA2 PRACTICE ONLY";
            state_label->add_color_override("font_color", UiKit::GOLD);
        } else if (playable) {
            state_label->text = "AVAILABLE";
            state_label->add_color_override("font_color", UiKit::SUCCESS);
        } else {
            state_label->text = "LOCKED";
            state_label->add_color_override("font_color", UiKit::TEXT_DIM);
        }
        select->text = playable ? "SELECT" : "LOCKED";
        // SELECT depends on playable alone, so a race limited to offline and practice play can
        // still be chosen.
        select->disabled = !playable;
        for (std::size_t i = 0; i < option_buttons->size(); ++i) {
            const bool on = static_cast<int>(i) == *index;
            UiKit::apply_button(*(*option_buttons)[i], on ? "gold" : "dark", 14);
            (*option_buttons)[i]->set_pressed_no_signal(on);
        }
    };
    // Takes a target index, not a step, so the arrows and the option buttons share it.
    // Out-of-range targets wrap: with five races, going back from 0 passes -1 and lands on 4, and
    // going on from 4 passes 5 and lands on 0.
    auto move = [this, index, races, refresh](int to) {
        if (races.empty()) return;
        _click();
        const int n = static_cast<int>(races.size());
        *index = ((to % n) + n) % n;
        refresh();
    };
    prev_raw->pressed.connect([index, move] { move(*index - 1); });
    next_raw->pressed.connect([index, move] { move(*index + 1); });
    for (std::size_t i = 0; i < option_buttons->size(); ++i) {
        // A per-iteration copy, so that each button keeps its own target after the loop has ended.
        const int at = static_cast<int>(i);
        (*option_buttons)[i]->pressed.connect([move, at] { move(at); });
    }
    select->pressed.connect([this, index, races] {
        if (races.empty()) return;
        const std::string& id = races[static_cast<std::size_t>(*index)];
        // Playability is tested again at the click, so the choice does not depend only on the
        // button's disabled state from the last refresh. The faction is set before the screen
        // switch, so setup opens with the new name and portrait.
        if (!_is_launch_race(id)) return;
        _confirm();
        _set_human_race_id(id);
        _show_screen(_setup_screen);
    });
    random->pressed.connect([this] {
        // Read at click time and limited to playable races, so a locked faction is never drawn.
        const std::vector<std::string> playable = ContentCatalog::playable_race_ids();
        if (playable.empty()) return;
        _confirm();
        // Both bounds of this distribution are inclusive, hence size - 1. The empty check above is
        // required, since 0 - 1 would wrap around to a huge unsigned index.
        std::uniform_int_distribution<std::size_t> pick(0, playable.size() - 1);
        _set_human_race_id(playable[pick(_random)]);
        _show_screen(_setup_screen);
    });
    // Leaves the faction untouched. The browsed index is not reset here; the FACTION button does
    // that through the refresh callback the next time it opens the carousel.
    back->pressed.connect([this] {
        _click();
        _show_screen(_setup_screen);
    });
    // Moves the carousel back to the player's current faction and redraws. If that id is not in
    // the copied list, the last browsed position is kept. It refers to widgets of this screen, so
    // it must not be called after the screen is destroyed.
    _race_carousel_refresh = [this, index, races, refresh] {
        if (auto it = std::find(races.begin(), races.end(), _human_race_id); it != races.end()) {
            *index = static_cast<int>(it - races.begin());
        }
        refresh();
    };
    root->meta["race_carousel_refresh"] = true;
    // Fills the labels, swatch and button states that were created empty, so the screen is
    // complete before it is first shown.
    _race_carousel_refresh();
    return root;
}

}  // namespace qv
