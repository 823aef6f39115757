// The home screen in its two layouts: the landscape home of transparent hit
// zones over one painted chrome picture on a 1280 × 720 design canvas, and
// the compact home of kit widgets in a centred column.
#include <algorithm>
#include <cmath>

#include "core/text_format.hpp"
#include "meta/home/mobile_competitive_state.hpp"
#include "sim/balance.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/frontend/menu_design_canvas.hpp"
#include "ui/frontend/menu_ellipsis_label.hpp"
#include "ui/frontend/menu_fit_root.hpp"
#include "ui/frontend/menu_progress_bar.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// A fraction is cut towards zero, 12.9 to 12. A dict that isn't an object, a missing key and a
// value of another type such as "12" all give the fallback, so callers needn't check the data
// first.
std::int64_t int_or(const Json& dict, const char* key, std::int64_t fallback) {
    if (!dict.is_object()) return fallback;
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_number()) return fallback;
    return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

// The fallback replaces a missing or badly typed value, but not an empty one: a title stored as ""
// comes back as "".
std::string text_or(const Json& dict, const char* key, const std::string& fallback) {
    if (!dict.is_object()) return fallback;
    auto it = dict.find(key);
    return it != dict.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// What the home shows of the profile, with the defaults of missing keys.
struct HomeProgress {
    // Kept in 64 bits, as int_or returns them; TextFormat::lld adapts them to the %lld of the
    // labels.
    std::int64_t level, xp, required, orders, max_orders, diamonds, coins, total_xp;

    // Takes its own copy of the figures, so the labels and the bar of one build agree with each
    // other. A profile without keys reads as level 1 with 0 of 50 XP and 0 of 3 orders.
    static HomeProgress read(const Json& profile) {
        HomeProgress p{};
        p.level = int_or(profile, "command_level", 1);
        p.xp = int_or(profile, "level_xp", 0);
        // A requirement of 0 or less would leave the bar without a maximum.
        p.required = std::max<std::int64_t>(1, int_or(profile, "level_xp_required", 50));
        p.orders = int_or(profile, "rested_orders", 0);
        p.max_orders = int_or(profile, "max_rested_orders", 3);
        p.diamonds = int_or(profile, "diamonds", 0);
        p.coins = int_or(profile, "coins", 0);
        p.total_xp = int_or(profile, "command_xp", 0);
        return p;
    }
};

// Gives an empty object when there is no primary item. The text_or calls of both layouts then fall
// back to the action "play", the id "next_battle" and the title "NEXT BATTLE", so the card has
// content without a special case.
Json primary_item(const Json& attention) {
    if (attention.is_object()) {
        auto it = attention.find("primary");
        if (it != attention.end() && it->is_object()) return *it;
    }
    return Json::object();
}

// A figure drawn straight over the home art: centred, with a dark shadow.
void centre_with_shadow(Label& label) {
    label.horizontal_alignment = HAlign::center;
    label.vertical_alignment = VAlign::center;
    label.add_color_override("font_shadow_color", {0.0f, 0.0f, 0.0f, 0.9f});
    label.add_constant_override("shadow_offset_x", 1);
    label.add_constant_override("shadow_offset_y", 1);
}

// Walks down the whole tree under c but leaves c itself as it is. It reaches the children present
// at the call; whatever is added later must set its own filter.
void ignore_input_below(Control& c) {
    for (const auto& child : c.children()) {
        child->mouse_filter = MouseFilter::ignore;
        ignore_input_below(*child);
    }
}

std::unique_ptr<TextureRect> glyph_rect(std::string_view glyph, float px) {
    auto icon = std::make_unique<TextureRect>(UiKit::glyph_tex(glyph));
    icon->custom_minimum_size = {px, px};
    icon->mouse_filter = MouseFilter::ignore;
    icon->h_size = SizeFlag::shrink_center;
    icon->v_size = SizeFlag::shrink_center;
    return icon;
}

// Wraps the content of a button that draws no text of its own. The content has to be added before
// ignore_input_below runs, or its labels and icons would be missed and could hold back clicks
// meant for the button.
std::unique_ptr<CenterContainer> centered_content(std::unique_ptr<Control> content) {
    auto center = std::make_unique<CenterContainer>("Content");
    center->set_full_rect();
    center->mouse_filter = MouseFilter::ignore;
    center->add_child(std::move(content));
    ignore_input_below(*center);
    return center;
}

// The tone of the attention item comes from data, so it is checked against the kit's list before
// it reaches make_button. The match is exact: "Gold" would become "dark" if the list holds "gold".
std::string valid_tone(const std::string& tone) {
    for (std::string_view t : UiKit::BUTTON_TONES) {
        if (t == tone) return tone;
    }
    return "dark";
}

}  // namespace

// Both the ranked authority and the play transport must be ready; one without the other counts as
// offline. The answer can change while the menu is open, so text built from it shows the state at
// build time.
bool MainMenu::_online_ready() const {
    return _services.hub->remote_ranked_authority_ready() && _services.hub->remote_ranked_play_transport_ready();
}

std::string MainMenu::_runtime_text() const {
    return _services.engine_version + TextFormat::printf(" | sim %lld ticks/s", TextFormat::lld(Balance::TICK_RATE));
}

// ---------------------------------------------------------------- widgets

std::string MainMenu::_home_coins_text(std::int64_t coins) {
    return MobileCompetitiveState::compact_number(coins) + " COINS";
}

// Joins a button to its action: the click comes first, then the action. The action is moved into
// the handler and lives with the connection, while the menu is held as a plain this and must
// outlive the button's signal. An empty function is allowed and leaves just the click.
void MainMenu::_click_then(Button& button, std::function<void()> action) {
    button.pressed.connect([this, action = std::move(action)] {
        _click();
        if (action) action();
    });
}

// Returns a plain pointer while _pending_tile owns the tile, so each call needs an _adopt_tile
// before the next tile is made. Making a second one first would destroy the one waiting and leave
// its pointer dangling.
Button* MainMenu::_menu_tile(const std::string& text, std::string_view glyph, glm::vec2 min_size,
                             std::function<void()> action) {
    auto tile = UiKit::make_button("", "dark", min_size, 15);
    // The button's text is empty because the row draws it, so the name for accessibility has to be
    // given separately.
    tile->accessibility_name = text;
    auto row = std::make_unique<BoxContainer>(false, "TileRow");
    row->add_constant_override("separation", 8);
    row->add_child(glyph_rect(glyph, 26.0f));
    auto label = UiKit::make_label(text, 14);
    label->v_size = SizeFlag::shrink_center;
    row->add_child(std::move(label));
    tile->add_child(centered_content(std::move(row)));
    Button* raw = tile.get();
    _click_then(*raw, std::move(action));
    // The caller adopts the tile; wiring needs it in place first.
    _pending_tile = std::move(tile);
    return raw;
}

// A button without visible parts, for places where the chrome picture already shows one. It is
// handed over through _pending_tile like the tiles of _menu_tile and follows the same rule: adopt
// it before making the next.
Button* MainMenu::_home_nav_tile(const std::string& text, glm::vec2 min_size, std::function<void()> action) {
    auto zone = UiKit::make_button("", "dark", min_size, 14);
    zone->accessibility_name = text;
    _apply_transparent_button_chrome(*zone);
    Button* raw = zone.get();
    _click_then(*raw, std::move(action));
    _pending_tile = std::move(zone);
    return raw;
}

void MainMenu::_apply_transparent_button_chrome(Button& button) {
    // The five states are cleared together. One left out would keep its kit style and paint a box
    // over the art as soon as the button entered that state.
    for (const char* state : {"normal", "hover", "pressed", "disabled", "focus"}) {
        button.add_style_override(state, StyleBox::make_empty());
    }
}

// Builds the large card of the compact home and leaves it in _pending_tile for _adopt_tile. It
// sets no accessibility name, so the caller has to do that after adopting it.
Button* MainMenu::_play_mode_card(const std::string& title, const std::string& subtitle, const std::string& status,
                                  std::string_view glyph, std::string_view tone, std::function<void()> action) {
    auto card = UiKit::make_button("", tone, {270.0f, 108.0f}, 18);
    auto column = std::make_unique<BoxContainer>(true, "CardColumn");
    column->add_constant_override("separation", 2);
    auto heading = std::make_unique<BoxContainer>(false, "CardHeading");
    heading->add_constant_override("separation", 9);
    heading->h_size = SizeFlag::shrink_center;
    heading->add_child(glyph_rect(glyph, 34.0f));
    auto title_label = UiKit::make_label(title, 24);
    title_label->v_size = SizeFlag::shrink_center;
    heading->add_child(std::move(title_label));
    column->add_child(std::move(heading));
    auto sub = UiKit::make_label(subtitle, 13);
    sub->horizontal_alignment = HAlign::center;
    column->add_child(std::move(sub));
    // The tone decides the colour of the status line too: "gold" gives GOLD, "green" gives SUCCESS
    // and the rest TEXT_DIM. PLAY ONLINE is made with "gold", so its status is gold whether it
    // says CONNECTED or SERVICE SETUP.
    const glm::vec4 status_color = tone == "gold" ? UiKit::GOLD : tone == "green" ? UiKit::SUCCESS : UiKit::TEXT_DIM;
    auto status_label = UiKit::make_label(status, 11, status_color);
    status_label->horizontal_alignment = HAlign::center;
    status_label->name = "CardStatus";
    column->add_child(std::move(status_label));
    card->add_child(centered_content(std::move(column)));
    Button* raw = card.get();
    _click_then(*raw, std::move(action));
    _pending_tile = std::move(card);
    return raw;
}

// Does nothing for a null button or one that already carries the home_motion_wired mark, so the
// motion isn't wired a second time on top of the first.
void MainMenu::_pulse_play_button(Button* button) {
    if (button == nullptr || button->has_meta("home_motion_wired")) return;
    _wire_home_button_motion(button, HOME_MOTION_ROLE_PLAY);
}

// Adopts the tile made last into `parent`.
Button* MainMenu::_adopt_tile(Control& parent, std::string name) {
    // With no tile waiting the result is null. The move below empties _pending_tile, so a second
    // call without a new tile ends here.
    if (!_pending_tile) return nullptr;
    _pending_tile->name = std::move(name);
    return parent.add_child(std::move(_pending_tile));
}

// Turns an attention item into a screen, an optional tab and subpage, and the caption that
// announces them. Caption and target stand in one record, so a changed target needs its caption
// changed on the same line. The action is tested before the item's id: "resume" wins even for
// "first_battle".
MainMenu::HomeAttentionRoute MainMenu::_home_attention_route(std::string_view action_id,
                                                             std::string_view attention_id) const {
    if (action_id == "resume") return {"resume", "", "", "RESUMES YOUR SAVED BATTLE"};
    // An id not listed in this block still opens the Velkane screen, but with an empty tab, which
    // the click handler takes as leaving the chosen tab alone.
    if (action_id == "progress" || action_id == "competition") {
        // Each reward opens the page that holds it.
        if (attention_id == "daily_supply" || attention_id == "mission_reward") {
            return {"velkane", "today", "", "OPENS VELKANE HQ \xE2\x80\xA2 TODAY"};
        }
        if (attention_id == "commander_trial") return {"velkane", "compete", "trial", "OPENS COMPETE \xE2\x80\xA2 TRIAL"};
        if (attention_id == "ranked_match_ready") {
            return {"velkane", "compete", "ranked", "OPENS COMPETE \xE2\x80\xA2 RANKED"};
        }
        if (attention_id == "season_reward") return {"velkane", "season", "", "OPENS VELKANE HQ \xE2\x80\xA2 SEASON"};
        return {"velkane", "", "", "OPENS VELKANE HQ"};
    }
    if (action_id == "account") return {"account", "", "", "OPENS COMMANDER ACCOUNT"};
    // The first battle is a bot match, and without an online host every
    // other battle is one too: both lead to practice, not to a dead end.
    if (attention_id == "first_battle" || !_online_ready()) return {"setup", "", "", "OPENS PRACTICE VS BOTS"};
    return {"online", "", "", "OPENS THE ONLINE ARENA"};
}

// Carries out the route of the attention card for both layouts. It makes the click itself, then
// chooses by route.screen; a screen name without a branch of its own ends at the online screen.
void MainMenu::_on_home_attention_action(std::string_view action_id, std::string_view attention_id) {
    _click();
    // The route is worked out again at the click instead of being kept from the build, so the
    // readiness of the online service counts as it is now.
    const HomeAttentionRoute route = _home_attention_route(action_id, attention_id);
    if (route.screen == "resume") {
        _on_resume();
    } else if (route.screen == "velkane") {
        // Tab and subpage are stored before the rebuild call, so that it starts from the new
        // values. Empty strings are skipped: a route to "today" changes the tab and keeps the last
        // compete subpage.
        if (!route.velkane_tab.empty()) _velkane_tab_id = route.velkane_tab;
        if (!route.compete_subpage.empty()) _velkane_compete_subpage = route.compete_subpage;
        _rebuild_progression_screen();
    } else if (route.screen == "account") {
        _show_screen(_account_screen);
    } else if (route.screen == "setup") {
        _show_screen(_setup_screen);
    } else {
        _show_screen(_online_screen);
    }
}

// ---------------------------------------------------------------- landscape

Control* MainMenu::_build_landscape_main_screen() {
    auto* root = add_child(std::make_unique<MenuFitRoot>("LobbyScreenRoot", _services.window_size));
    auto* canvas = root->add_child(std::make_unique<MenuDesignCanvas>("HomeDesignCanvas", HOME_DESIGN_SIZE));
    // Scales the canvas and centres it in the space available. At a scale of 1 in 1480 × 720 the
    // canvas is 1280 wide, so the left offset is 100, the right one 1380, and top and bottom are 0
    // and 720. The lambda holds canvas as a plain pointer, which works because root owns both.
    root->fit = [canvas](glm::vec2 available) {
        const float s = _home_canvas_scale(available);
        canvas->scale = s;
        const glm::vec2 size = HOME_DESIGN_SIZE * s;
        canvas->offset_left = (available.x - size.x) * 0.5f;
        canvas->offset_top = (available.y - size.y) * 0.5f;
        canvas->offset_right = canvas->offset_left + size.x;
        canvas->offset_bottom = canvas->offset_top + size.y;
    };
    // fit has just been set, so it is run once here to give the canvas its place from the start.
    root->run_fit();

    auto chrome = std::make_unique<TextureRect>(MenuArtAtlas::packaged(MenuArtAtlas::HOME_CHROME_PATH),
                                                "HomeForgeCommandChrome");
    // Fills the canvas fully, so that a point of the picture and a design coordinate stay together
    // at whatever scale fit chooses.
    chrome->stretch = TextureRect::Stretch::scale;
    chrome->set_full_rect();
    chrome->mouse_filter = MouseFilter::ignore;
    canvas->add_child(std::move(chrome));

    MenuHub& h = hub();
    // Hub and profile are read once here. What follows shows the state at this moment; the figures
    // that can be updated later are kept in the _progress_ members.
    const Json primary = primary_item(h.home_attention_snapshot());
    const HomeProgress p = HomeProgress::read(h.profile_snapshot());
    using DC = MenuDesignCanvas;

    // Profile card: a slot for the crest art, then level, bar and XP text.
    auto* strip = canvas->add_child(std::make_unique<Control>("ProgressionStrip"));
    strip->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*strip, 21, 12, 363, 106);
    auto level = UiKit::make_label(TextFormat::printf("VELKANE LV %lld", TextFormat::lld(p.level)), 19, UiKit::GOLD);
    level->horizontal_alignment = HAlign::center;
    level->vertical_alignment = VAlign::center;
    // Rectangles are x, y, width, height in canvas coordinates, for nested controls too and not
    // counted from the parent. The label runs from 99 to 384, which is also the right edge of the
    // strip, 21 + 363.
    DC::set_design_rect(*level, 99, 26, 285, 30);
    _progress_level_label = strip->add_child(std::move(level));
    auto bar = std::make_unique<MenuProgressBar>("CommandXpProgress");
    bar->max_value = static_cast<double>(p.required);
    bar->value = static_cast<double>(p.xp);
    // The bar is centred under the level text: 121.5 + 120 and 99 + 142.5 both give 241.5.
    DC::set_design_rect(*bar, 121.5f, 64, 240, 18);
    _progress_xp_bar = strip->add_child(std::move(bar));
    auto xp = UiKit::make_label(TextFormat::printf("%lld / %lld XP", TextFormat::lld(p.xp),
                                            TextFormat::lld(p.required)),
                                13);
    centre_with_shadow(*xp);
    // The same rectangle as the bar, so the XP text stands on it; move the two together.
    DC::set_design_rect(*xp, 121.5f, 64, 240, 18);
    _progress_xp_label = strip->add_child(std::move(xp));

    // Title banner: the art carries the title; the control names it.
    auto* banner = canvas->add_child(std::make_unique<Control>("HomeRallyBanner"));
    banner->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*banner, 414, 23, 452, 230);
    auto* title = banner->add_child(std::make_unique<Control>("HomeTitleText"));
    title->mouse_filter = MouseFilter::ignore;
    title->accessibility_name = "Quorv Velkane \xE2\x80\x94 Battle, Quorv, Become Legend";
    // Centred on the canvas like its banner: 435 + 205 and 414 + 226 both give 640, half of 1280.
    DC::set_design_rect(*title, 435, 115, 410, 80);
    _home_rally_banner = banner;

    // Wallet with the diamond count, and the settings zone at its right end.
    auto* wallet = canvas->add_child(std::make_unique<Control>("HomeWalletStrip"));
    wallet->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*wallet, 1034, 30, 216, 54);
    auto diamonds = UiKit::make_label(std::to_string(p.diamonds), 21);
    diamonds->tooltip = "Diamonds";
    diamonds->vertical_alignment = VAlign::center;
    // Leaves 46 + 6 free on the left and 54 on the right for the settings zone. The figure runs
    // from 1086 for 110, up to 1196, where that zone begins.
    DC::set_design_rect(*diamonds, 1034 + 46 + 6, 30, 216 - 46 - 54 - 6, 54);
    _progress_diamond_label = wallet->add_child(std::move(diamonds));
    _progress_diamond_label->name = "HomeDiamondValue";
    // The coins sit under the wallet: the strip's art has room for one figure.
    auto coins = UiKit::make_label(_home_coins_text(p.coins), 15, UiKit::GOLD);
    coins->name = "HomeCoinValue";
    coins->tooltip = "Coins";
    coins->mouse_filter = MouseFilter::ignore;
    centre_with_shadow(*coins);
    // Starts 4 below the wallet, which ends at 30 + 54 = 84, and has the same width.
    DC::set_design_rect(*coins, 1034, 88, 216, 24);
    _progress_coin_label = canvas->add_child(std::move(coins));
    // The pointer this returns isn't needed, because _adopt_tile gives back the same button once
    // it has its parent.
    _home_nav_tile("Settings", {54, 54}, [this] { _show_screen(_settings_screen); });
    Button* settings = _adopt_tile(*canvas, "HomeQuickSettings");
    settings->tooltip = "Settings";
    DC::set_design_rect(*settings, 1196, 30, 54, 54);
    _wire_home_button_motion(settings, HOME_MOTION_ROLE_NAV);

    // Attention zone with the orders label.
    auto* attention_card = canvas->add_child(std::make_unique<Control>("HomePrimaryAttentionCard"));
    attention_card->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*attention_card, 53, 442, 318, 133);
    const std::string action_id = text_or(primary, "action_id", "play");
    const std::string attention_id = text_or(primary, "id", "next_battle");
    const std::string attention_title = text_or(primary, "title", "NEXT BATTLE");
    const HomeAttentionRoute route = _home_attention_route(action_id, attention_id);
    // The orders figure shows only where TODAY shows the orders.
    const bool orders_shown = _orders_shown();
    // The zone is an empty button, so this sentence is what accessibility and the tooltip have to
    // go by. With no primary item, no online service and the orders shown it reads "NEXT BATTLE.
    // OPENS PRACTICE VS BOTS. Orders 0 of 3."
    const std::string zone_text =
        TextFormat::printf("%s. %s.", attention_title.c_str(), route.caption.c_str()) +
        (orders_shown ? TextFormat::printf(" Orders %lld of %lld.", TextFormat::lld(p.orders),
                                           TextFormat::lld(p.max_orders))
                      : std::string());
    _home_nav_tile(zone_text, {318, 133},
                   [this, action_id, attention_id] { _on_home_attention_action(action_id, attention_id); });
    Button* attention = _adopt_tile(*attention_card, "HomePrimaryAttention");
    attention->tooltip = zone_text;
    attention->meta["attention_id"] = attention_id;
    // The same numbers as the card's own rectangle, so the whole card can be clicked.
    DC::set_design_rect(*attention, 53, 442, 318, 133);
    _wire_home_button_motion(attention, HOME_MOTION_ROLE_DAILY);
    // The card names the item and where it leads (the art holds only the frame).
    auto attention_heading = UiKit::make_label(attention_title, 17, {0.957f, 0.906f, 0.776f, 1.0f});
    attention_heading->name = "HomeAttentionTitle";
    attention_heading->wrap_width = 212.0f;
    attention_heading->vertical_alignment = VAlign::center;
    // The texts lie over the button, which was added before them; without ignore they could keep
    // the click from it.
    attention_heading->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*attention_heading, 146, 450, 216, 46);
    attention_card->add_child(std::move(attention_heading));
    auto destination = UiKit::make_label(route.caption, 10, {0.663f, 0.761f, 0.541f, 1.0f});
    destination->name = "HomeAttentionDestination";
    destination->mouse_filter = MouseFilter::ignore;
    destination->vertical_alignment = VAlign::center;
    // Ends at 66 + 296 = 362, level with the heading above it at 146 + 216, and 9 short of the
    // card's edge at 371.
    DC::set_design_rect(*destination, 66, 496, 296, 20);
    attention_card->add_child(std::move(destination));
    auto orders = UiKit::make_label(TextFormat::printf("ORDERS %lld / %lld   \xE2\x9C\x93", TextFormat::lld(p.orders),
                                                TextFormat::lld(p.max_orders)),
                                    15, UiKit::SUCCESS);
    // The plain font carries the check mark.
    orders->font_override = FontRole::body;
    orders->horizontal_alignment = HAlign::center;
    orders->vertical_alignment = VAlign::center;
    DC::set_design_rect(*orders, 213, 520, 145, 38);
    // The label is built even when the orders are hidden, so _progress_orders_label is set in both
    // cases.
    orders->visible = orders_shown;
    _progress_orders_label = attention_card->add_child(std::move(orders));

    // Play online and practice.
    _home_nav_tile("Play Online \xE2\x80\x94 up to 12 players", {514, 133}, [this] { _show_screen(_online_screen); });
    Button* online = _adopt_tile(*canvas, "PlayOnline");
    // The zone stays clickable without a service; the tooltip then promises its status instead of
    // a match.
    online->tooltip = _online_ready() ? "Play Online with up to 12 players"
                                      : "See online service status and deployment requirements";
    // The three zones of this row keep a gap of 12: the attention card ends at 371, this one runs
    // from 383 to 897, and practice begins at 909. The outer margins are 53 on both sides.
    DC::set_design_rect(*online, 383, 442, 514, 133);
    _wire_home_button_motion(online, HOME_MOTION_ROLE_PLAY);
    _home_nav_tile("Practice \xE2\x80\x94 Offline versus bots", {318, 133}, [this] { _show_screen(_setup_screen); });
    Button* practice = _adopt_tile(*canvas, "PlayOffline");
    practice->tooltip = practice->accessibility_name;
    DC::set_design_rect(*practice, 909, 442, 318, 133);
    // Drawn here rather than in the art, inset from the card's rim.
    const auto card_text = [canvas](std::unique_ptr<Label> label, const char* name, float x, float y, float width,
                                    float height) {
        label->name = name;
        label->mouse_filter = MouseFilter::ignore;
        label->vertical_alignment = VAlign::center;
        DC::set_design_rect(*label, x, y, width, height);
        canvas->add_child(std::move(label));
    };
    card_text(UiKit::make_title("PRACTICE", 26, {0.933f, 0.949f, 0.973f, 1.0f}), "PlayOfflineTitle", 992, 450, 225, 40);
    card_text(UiKit::make_label("OFFLINE VS BOTS", 11, {0.667f, 0.714f, 0.776f, 1.0f}), "PlayOfflineSubtitle", 994, 490,
              220, 20);
    _wire_home_button_motion(practice, HOME_MOTION_ROLE_PRACTICE);

    // RESUME MATCH over the practice zone's lower right.
    _menu_tile("RESUME MATCH", "flag", {220, 52}, [this] { _on_resume(); });
    _resume_button = _adopt_tile(*canvas, "ResumeMatch");
    DC::set_design_rect(*_resume_button, 997, 516, 220, 50);
    // Shown when there is a save and the attention card isn't already offering to resume it, so
    // the home doesn't carry two buttons for one deed. The button exists even when hidden, which
    // keeps _resume_button set.
    _resume_button->visible = h.has_save() && text_or(primary, "action_id", "") != "resume";
    _wire_home_button_motion(_resume_button, HOME_MOTION_ROLE_NAV);

    // Navigation rail: four zones of 200 × 108, 8 px apart, centred.
    auto* rail = canvas->add_child(std::make_unique<Control>("HomeUtilityRail"));
    rail->mouse_filter = MouseFilter::ignore;
    DC::set_design_rect(*rail, 124, 600, 1032, 108);
    struct Nav {
        const char* text;
        const char* name;
        // The address of the member and not its value: the screen is looked up at the click, so
        // one that is built or replaced after this home is still found.
        Control** screen;
    };
    const Nav navs[] = {{"HOME", "HomeNavHome", nullptr},
                        {"VELKANE", "HomeNavVelkane", &_velkane_screen},
                        {"ROSTER", "HomeNavRoster", &_roster_screen},
                        {"ACCOUNT", "HomeNavAccount", &_account_screen}};
    // Four zones and three gaps take 824 of the rail's 1032, which leaves 104 on either side. The
    // zones therefore start at 228, 436, 644 and 852, and the last ends at 1052.
    const float rail_x = 124.0f + (1032.0f - (4 * 200.0f + 3 * 8.0f)) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        Control** target = navs[i].screen;
        _home_nav_tile(navs[i].text, {200, 108}, [this, target] {
            if (target != nullptr) _show_screen(*target);
        });
        Button* zone = _adopt_tile(*rail, navs[i].name);
        DC::set_design_rect(*zone, rail_x + static_cast<float>(i) * 208.0f, 600, 200, 108);
        // HOME has no target, as it is the screen already on show; disabled, its zone doesn't
        // offer a click that leads nowhere.
        if (target == nullptr) zone->disabled = true;
        _wire_home_button_motion(zone, HOME_MOTION_ROLE_NAV);
    }

    if (h.developer_ui_enabled()) {
        auto runtime = UiKit::make_label(_runtime_text(), 11, UiKit::TEXT_DIM);
        runtime->name = "DeveloperRuntimeVersion";
        runtime->modulate.a = 0.72f;
        // Under the profile card: the bottom left corner belongs to the navigation rail.
        DC::set_design_rect(*runtime, 24, 122, 360, 18);
        canvas->add_child(std::move(runtime));
        // The wide home has no tile of its own for the developer tools; this
        // one keeps them reachable whatever the window's width.
        _menu_tile("DEV  TOOLS", "helm", {180, 44}, [this] { _show_screen(_developer_screen); });
        Button* dev = _adopt_tile(*canvas, "HomeDevToolsLandscape");
        // Ends at 1070 + 180 = 1250, flush with the wallet, and starts 6 below the coins, which
        // end at 112.
        DC::set_design_rect(*dev, 1070, 118, 180, 44);
        _wire_home_button_motion(dev, HOME_MOTION_ROLE_NAV);
    }
    return root;
}

// ---------------------------------------------------------------- compact

Control* MainMenu::_build_compact_main_screen() {
    BoxContainer* column = _screen_box(0.0f);
    column->add_constant_override("separation", 6);
    // The column is filled after this call, through the same pointer, while the method returns the
    // root.
    Control* root = _screen_root(column);
    MenuHub& h = hub();
    const Json primary = primary_item(h.home_attention_snapshot());
    const HomeProgress p = HomeProgress::read(h.profile_snapshot());
    const bool developer = h.developer_ui_enabled();

    // 1. Title banner.
    auto banner = std::make_unique<PanelContainer>("HomeRallyBanner");
    banner->add_style_override("panel", UiKit::panel_forged(8.0f, 0.88f));
    banner->h_size = SizeFlag::shrink_center;
    // Room for the plate's rivets and rim around the title.
    banner->custom_minimum_size = {500.0f, 0.0f};
    auto title = UiKit::make_title("QUORV VELKANE", 52, UiKit::GOLD);
    title->horizontal_alignment = HAlign::center;
    title->add_color_override("font_shadow_color", {0.16f, 0.07f, 0.02f, 0.85f});
    title->add_constant_override("shadow_offset_y", 5);
    banner->add_child(std::move(title));
    // The panel has to be filled before this line, because the move leaves banner empty. From here
    // on the column owns it and the member just points to it.
    _home_rally_banner = column->add_child(std::move(banner));

    // 2. Tagline.
    auto tagline = std::make_unique<PanelContainer>("HomeTagline");
    tagline->add_style_override("panel", UiKit::pill({0.05f, 0.04f, 0.03f, 0.72f}, UiKit::BRASS));
    tagline->h_size = SizeFlag::shrink_center;
    tagline->add_child(developer ? UiKit::make_label("DEVELOPER UI  \xE2\x80\xA2  LOCAL QA", 13, UiKit::DANGER)
                                 : UiKit::make_label("BATTLE  \xE2\x80\xA2  QUORV  \xE2\x80\xA2  BECOME LEGEND", 13,
                                                     UiKit::TEXT_DIM));
    column->add_child(std::move(tagline));

    // 3. Progression strip.
    auto strip = std::make_unique<PanelContainer>("ProgressionStrip");
    strip->add_style_override("panel", UiKit::pill({0.05f, 0.04f, 0.03f, 0.78f}, UiKit::BRASS));
    strip->h_size = SizeFlag::shrink_center;
    auto rows = std::make_unique<BoxContainer>(true, "ProgressionRows");
    rows->add_constant_override("separation", 2);
    auto first = std::make_unique<BoxContainer>(false, "ProgressionFirstRow");
    first->add_constant_override("separation", 8);
    first->h_size = SizeFlag::shrink_center;
    auto level = UiKit::make_label(TextFormat::printf("VELKANE LV %lld", TextFormat::lld(p.level)), 14, UiKit::GOLD);
    level->tooltip = "Permanent Command level";
    _progress_level_label = first->add_child(std::move(level));
    auto diamonds = UiKit::make_label(TextFormat::printf("%lld", TextFormat::lld(p.diamonds)), 13);
    diamonds->name = "HomeDiamondValue";
    diamonds->tooltip = "Diamonds";
    _progress_diamond_label = first->add_child(std::move(diamonds));
    // The strip has no gem picture, so the bare count carries its unit beside it.
    auto diamond_unit = UiKit::make_label("DIA", 13, UiKit::TEXT_DIM);
    diamond_unit->name = "HomeDiamondUnit";
    diamond_unit->tooltip = "Diamonds";
    first->add_child(std::move(diamond_unit));
    auto coins = UiKit::make_label(_home_coins_text(p.coins), 13, UiKit::GOLD);
    coins->name = "HomeCoinValue";
    coins->tooltip = "Coins";
    _progress_coin_label = first->add_child(std::move(coins));
    auto orders = UiKit::make_label(TextFormat::printf("ORDERS %lld/%lld", TextFormat::lld(p.orders),
                                                TextFormat::lld(p.max_orders)),
                                    13, UiKit::TEXT_DIM);
    orders->tooltip = "Banked first-victory bonuses";
    orders->visible = _orders_shown();
    _progress_orders_label = first->add_child(std::move(orders));
    rows->add_child(std::move(first));
    auto second = std::make_unique<BoxContainer>(false, "ProgressionSecondRow");
    second->add_constant_override("separation", 8);
    second->h_size = SizeFlag::shrink_center;
    auto xp = UiKit::make_label(TextFormat::printf("%lld / %lld XP", TextFormat::lld(p.xp),
                                            TextFormat::lld(p.required)),
                                12);
    // The row shows the XP within the current level; the lifetime sum is found here in the
    // tooltip.
    xp->tooltip = TextFormat::printf("%lld total Command XP", TextFormat::lld(p.total_xp));
    _progress_xp_label = second->add_child(std::move(xp));
    auto bar = std::make_unique<MenuProgressBar>("CommandXpProgress");
    bar->custom_minimum_size = {240.0f, 10.0f};
    bar->v_size = SizeFlag::shrink_center;
    bar->max_value = static_cast<double>(p.required);
    bar->value = static_cast<double>(p.xp);
    _progress_xp_bar = second->add_child(std::move(bar));
    rows->add_child(std::move(second));
    strip->add_child(std::move(rows));
    column->add_child(std::move(strip));

    // 4. Gap, 5. play modes.
    column->add_child(_gap(4.0f));
    auto modes = std::make_unique<BoxContainer>(false, "PrimaryPlayModes");
    modes->add_constant_override("separation", 10);
    modes->h_size = SizeFlag::shrink_center;
    // Read once, so the card's status and its tooltip can't contradict each other within one
    // build.
    const bool ready = _online_ready();
    _play_mode_card("PLAY ONLINE", "UP TO 12 PLAYERS", ready ? "CONNECTED" : "SERVICE SETUP", "flag", "gold",
                    [this] { _show_screen(_online_screen); });
    Button* online = _adopt_tile(*modes, "PlayOnline");
    // The card's own button text is empty and _play_mode_card gives it no name, so it is named
    // here.
    online->accessibility_name = "Play Online \xE2\x80\x94 up to 12 players";
    online->tooltip = ready ? "Play Online with up to 12 players"
                            : "See online service status and deployment requirements";
    _wire_home_button_motion(online, HOME_MOTION_ROLE_PLAY);
    // Returns at once if the button already bears the home_motion_wired mark.
    _pulse_play_button(online);
    _play_mode_card("PRACTICE", "OFFLINE VS BOTS", "12 PLAYERS", "helm", "dark",
                    [this] { _show_screen(_setup_screen); });
    Button* practice = _adopt_tile(*modes, "PlayOffline");
    practice->accessibility_name = "Practice \xE2\x80\x94 Offline versus bots";
    practice->tooltip = practice->accessibility_name;
    _wire_home_button_motion(practice, HOME_MOTION_ROLE_PRACTICE);
    // The cards were adopted through *modes, which is possible until this move empties the
    // pointer.
    column->add_child(std::move(modes));

    // 6. RESUME MATCH.
    _menu_tile("RESUME  MATCH", "flag", {348, 52}, [this] { _on_resume(); });
    _resume_button = _adopt_tile(*column, "ResumeMatch");
    _resume_button->h_size = SizeFlag::shrink_center;
    // The same rule as in the landscape home: a save must exist and the attention card must not
    // offer the resume itself.
    _resume_button->visible = h.has_save() && text_or(primary, "action_id", "") != "resume";
    _wire_home_button_motion(_resume_button, HOME_MOTION_ROLE_NAV);

    // 7. Attention card.
    auto card = std::make_unique<PanelContainer>("HomePrimaryAttentionCard");
    card->add_style_override("panel", UiKit::inset(7.0f));
    card->custom_minimum_size = {348.0f, 0.0f};
    card->h_size = SizeFlag::shrink_center;
    auto card_row = std::make_unique<BoxContainer>(false, "AttentionRow");
    card_row->add_constant_override("separation", 8);
    auto texts = std::make_unique<BoxContainer>(true, "AttentionTexts");
    texts->add_constant_override("separation", 1);
    texts->custom_minimum_size = {240.0f, 0.0f};
    texts->h_size = SizeFlag::expand_fill;
    texts->v_size = SizeFlag::shrink_center;
    texts->add_child(UiKit::make_label(text_or(primary, "title", "NEXT BATTLE"), 13, UiKit::GOLD));
    const std::string body = text_or(primary, "body", "");
    // The whole body, over two lines where it needs them: a cut sentence
    // would hide what the card asks for.
    auto body_label = UiKit::make_body_label(body, 10, UiKit::TEXT_DIM);
    body_label->name = "AttentionBody";
    // Matches the minimum width of the text column, 240, so the wrapped body doesn't push the card
    // wider.
    body_label->wrap_width = 240.0f;
    body_label->tooltip = body;
    texts->add_child(std::move(body_label));
    const std::string action_id = text_or(primary, "action_id", "play");
    const std::string attention_id = text_or(primary, "id", "next_battle");
    const HomeAttentionRoute route = _home_attention_route(action_id, attention_id);
    auto destination = UiKit::make_label(route.caption, 10, UiKit::GOLD);
    destination->name = "HomeAttentionDestination";
    texts->add_child(std::move(destination));
    card_row->add_child(std::move(texts));
    // A tone the kit doesn't list is replaced by "dark" before the button is made.
    auto open = UiKit::make_button("OPEN", valid_tone(text_or(primary, "tone", "dark")), {72.0f, 48.0f}, 11);
    open->name = "HomePrimaryAttention";
    open->meta["attention_id"] = attention_id;
    open->v_size = SizeFlag::shrink_center;
    Button* open_raw = card_row->add_child(std::move(open));
    // Connected directly and not through _click_then, because the handler makes the click itself.
    // The ids are captured by value, since the local strings end with this method.
    open_raw->pressed.connect(
        [this, action_id, attention_id] { _on_home_attention_action(action_id, attention_id); });
    card->add_child(std::move(card_row));
    column->add_child(std::move(card));
    _wire_home_button_motion(open_raw, HOME_MOTION_ROLE_DAILY);

    // 8. Navigation rail; SETTINGS is on it too, as a phone has no other way there.
    auto rail = std::make_unique<BoxContainer>(false, "HomeUtilityRail");
    rail->add_constant_override("separation", 6);
    rail->h_size = SizeFlag::shrink_center;
    // The rail joins the column before it has tiles, and rail is empty after the move; the loop
    // therefore adopts them through rail_raw.
    BoxContainer* rail_raw = column->add_child(std::move(rail));
    struct Nav {
        const char* text;
        const char* glyph;
        const char* name;
        Control** screen;
    };
    const Nav navs[] = {{"HOME", "helm", "HomeNavHome", nullptr},
                        {"VELKANE", "chest", "HomeNavVelkane", &_velkane_screen},
                        {"ROSTER", "flag", "HomeNavRoster", &_roster_screen},
                        {"ACCOUNT", "flag", "HomeNavAccount", &_account_screen},
                        {"SETTINGS", "gear", "HomeNavSettings", &_settings_screen}};
    for (const Nav& nav : navs) {
        // A copy of the address is captured instead of nav, because the array is local and gone by
        // the time of a click.
        Control** target = nav.screen;
        _menu_tile(nav.text, nav.glyph, {108, 54}, [this, target] {
            if (target != nullptr) _show_screen(*target);
        });
        Button* tile = _adopt_tile(*rail_raw, nav.name);
        if (target == nullptr) tile->disabled = true;
        _wire_home_button_motion(tile, HOME_MOTION_ROLE_NAV);
    }

    // 9. Developer extras.
    if (developer) {
        _menu_tile("DEV  TOOLS", "helm", {348, 52}, [this] { _show_screen(_developer_screen); });
        Button* dev = _adopt_tile(*column, "HomeDevTools");
        dev->h_size = SizeFlag::shrink_center;
        _wire_home_button_motion(dev, HOME_MOTION_ROLE_NAV);
        auto runtime = UiKit::make_label(_runtime_text(), 12, UiKit::TEXT_DIM);
        runtime->name = "DeveloperRuntimeVersion";
        runtime->modulate.a = 0.75f;
        runtime->horizontal_alignment = HAlign::center;
        column->add_child(std::move(runtime));
    }
    _animate_rally_banner();
    return root;
}

// Starts the sway unless there is no banner or reduced motion is on. The setting is tested here
// and not in _sway_step, so it decides whether the sway begins and doesn't stop one already
// running.
void MainMenu::_animate_rally_banner() {
    if (_home_rally_banner == nullptr || hub().reduced_motion_enabled()) return;
    _home_rally_banner->pivot_offset = _home_rally_banner->size() * 0.5f;
    _sway_step(true);
}

// One swing to one side. When it is done it calls itself with the other side, so the sway goes on
// until a step finds no banner. The tween holds the banner as a plain pointer, so the banner must
// outlive the swing under way.
void MainMenu::_sway_step(bool positive) {
    Control* banner = _home_rally_banner;
    if (banner == nullptr) return;
    // Starts from the angle the banner has now, 0 if none is stored, so no swing begins with a
    // jump. The first goes from 0 to 0.35, the next from 0.35 to -0.35.
    const double from = banner->get_meta("rotation_degrees", 0.0).get<double>();
    const double to = positive ? 0.35 : -0.35;
    _rally_sway_timer = _timers.tween(
        2800,
        [banner, from, to](double t) {
            // Eases both ends of the swing: t of 0, 0.5 and 1 gives 0, 0.5 and 1, but 0.25 gives
            // just 0.146. On the way from 0.35 to -0.35 that is an angle of about 0.25.
            const double eased = 0.5 - 0.5 * std::cos(t * 3.14159265358979323846);
            banner->meta["rotation_degrees"] = UiTimers::lerp(from, to, eased);
        },
        [this, positive] { _sway_step(!positive); });
}

}  // namespace qv
