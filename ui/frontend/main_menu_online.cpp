// ONLINE ARENA: whether the online services and the match host are ready,
// and the casual free-for-all queue behind one action button whose caption,
// state, tooltip and detail follow the hub's queue state. Presses become one
// hub call each; the queue state comes back through the hub's signal, which
// refreshes the status card and the button in place.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Turns the hub's readiness flags and queue state into a small view object, and paints that view
// onto the casual button and its detail line. Building the screen and refreshing it go through the
// same two apply functions, so both show the same thing for the same state. The view's action id
// is stored in the button's meta under this key; a press reads it back and maps it to a hub call.
// Refreshing finds its widgets by name, so the names given while building must match those looked
// up later.
constexpr std::string_view CASUAL_ACTION_META = "casual_action";

std::string text_at(const Json& dict, std::string_view key) { return Dict::get_string(dict, key); }

const Json& dict_at(const Json& dict, std::string_view key) { return Dict::get_object(dict, key); }

// Whole seconds, never below 0; anything but a finite number counts as 0.
long long queued_seconds(const Json& state) {
    const Json& ticket = dict_at(state, "ticket");
    auto it = ticket.find("queued_seconds");
    // A missing ticket entry or a value that is not a number ends here, before the typed read
    // below.
    if (it == ticket.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v <= 0.0) return 0;
    // The cap keeps the cast within the range of long long, since converting a larger double would
    // be undefined. The fraction is dropped: 12.9 gives 12, and -3 has already given 0 above.
    return static_cast<long long>(std::min(v, 1.0e12));
}

// These five keys are the contract with apply_casual_view and _casual_action_button_text, which
// read them back by name; a key renamed here alone would silently fall back to a default there.
Json view(std::string_view action, std::string text, bool enabled, std::string detail, std::string tooltip) {
    return Json{{"action", std::string(action)},
                {"text", std::move(text)},
                {"enabled", enabled},
                {"detail", std::move(detail)},
                {"tooltip", std::move(tooltip)}};
}

UiTexture status_icon(bool online_ready) {
    const glm::vec4 fill = online_ready ? UiKit::SUCCESS : UiKit::DANGER;
    return UiKit::circle_tex(fill, UiKit::darken(fill, 0.35), 18);
}

std::unique_ptr<PanelContainer> card(std::string name) {
    auto panel = std::make_unique<PanelContainer>(std::move(name));
    panel->add_style_override("panel", UiKit::card());
    return panel;
}

}  // namespace

// The limit itself counts as compact. The width is measured anew on each call, so a refresh can
// pick another caption than the build did.
bool MainMenu::_online_is_compact() const { return _available_size(this).x <= ONLINE_COMPACT_MAX_PX; }

// The checks run from the broadest condition to the narrowest: without public services the offline
// text wins, whatever the match host reports.
std::string MainMenu::_online_service_detail_text(bool services_ready, bool online_ready) {
    if (!services_ready) return "THIS BUILD IS OFFLINE; PRACTICE REMAINS FULLY PLAYABLE";
    if (!online_ready) return "ACCOUNT SERVICE CONNECTED; MATCH HOST IS NOT READY";
    return "MATCHMAKING, TRUSTED HOST, AND WSS TRANSPORT VERIFIED";
}

// Looks for the mode at the top level first, then in the ticket, the match and the session, and
// stops at the first that has the key, even if its value is empty. For example, a state with a
// mode only in its match and session yields the match's. Empty means that no mode is known.
std::string MainMenu::_remote_queue_mode_id(const Json& state) {
    if (!state.is_object()) return {};
    if (state.contains("mode_id")) return text_at(state, "mode_id");
    for (const char* key : {"ticket", "match", "session"}) {
        const Json& part = dict_at(state, key);
        if (part.contains("mode_id")) return text_at(part, "mode_id");
    }
    return {};
}

// Prefers the match's id and falls back to the session's when that is empty. An empty result means
// there is nothing to join, which the "match" view uses to disable its button.
std::string MainMenu::_remote_ranked_match_id() const {
    const Json state = _services.hub->remote_ranked_state();
    std::string id = text_at(dict_at(state, "match"), "match_id");
    if (id.empty()) id = text_at(dict_at(state, "session"), "match_id");
    return id;
}

// Picks one view by the first rule that fits: readiness, then a session of another mode, then the
// queue state. The order matters, because the state is shared with the ranked flow and its
// "queued" or "match" must not be offered here as a casual one.
Json MainMenu::_casual_online_action_view(bool online_ready) const {
    if (!online_ready) {
        return view("unavailable", "CASUAL QUEUE - NOT CONNECTED", false, "",
                    "Staging account, matchmaking, and WSS host must all be ready.");
    }
    const Json state = _services.hub->remote_ranked_state();
    std::string id = text_at(state, "state");
    // A state without an id is treated as idle, so it ends at the plain find button.
    if (id.empty()) id = "idle";
    const std::string mode = _remote_queue_mode_id(state);
    // Blocks only when a different mode is known and still under way. Another mode in "queued"
    // gives the disabled ranked view, while the same mode in "completed" falls through and a new
    // casual search can start. A state with no mode id is never blocked here.
    if (!mode.empty() && mode != CASUAL_MODE_ID && id != "idle" && id != "completed" && id != "error" &&
        id != "offline") {
        return view("unavailable", "RANKED SESSION ACTIVE", false, "", "Finish or cancel the active Ranked flow first.");
    }
    if (id == "joining_queue") {
        return view("unavailable", "JOINING CASUAL QUEUE...", false, "CONTACTING MATCHMAKING...",
                    "Waiting for authority confirmation.");
    }
    if (id == "queued") {
        return view("cancel_queue", "CANCEL CASUAL QUEUE", true,
                    TextFormat::printf("SEARCHING FOR OPPONENTS... %llds", queued_seconds(state)),
                    "Cancel the search and return to the Online Arena.");
    }
    if (id == "allocation_failed") {
        // The retry reuses the join_queue action, so it makes the same hub call as a first search.
        return view("join_queue", "RETRY CASUAL MATCH", true, "THE LAST SEARCH COULD NOT START A MATCH.",
                    "The server could not prepare a match in time. Retry starts a new safe search.");
    }
    if (id == "match") {
        // The found match is shown even before its id is known, but the button stays disabled
        // until then, because the join call needs that id.
        return view("join_match", "JOIN CASUAL MATCH", !_remote_ranked_match_id().empty(), "MATCH FOUND.",
                    "Your match is ready on the authoritative host.");
    }
    if (id == "connecting" || id == "reconnecting" || id == "connected") {
        std::string text;
        // Subtracting 32 turns an ASCII lower-case letter into its capital, as 'c' (99) into 'C'
        // (67), so "connecting" is shown as "CONNECTING".
        for (const char c : id) text.push_back(c == '_' ? ' ' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        // While connecting or reconnecting, a press asks the hub for a fresh state; once connected
        // the button is disabled.
        return view("refresh", text, id != "connected", "", "The authoritative WSS session is in progress.");
    }
    // Idle, completed, error, offline and any state id not handled above end here, so an
    // unfamiliar state still offers a search.
    return view("join_queue", "FIND CASUAL MATCH", true, "",
                "Start a casual 12-player free-for-all. Empty slots are filled with bots.");
}

// The short captions are chosen by action, not by state, so on a compact screen a retry also reads
// FIND MATCH. Actions without a short form, such as refresh and unavailable, keep the view's full
// text.
std::string MainMenu::_casual_action_button_text(const Json& v, bool compact) {
    const std::string action = text_at(v, "action");
    if (compact) {
        if (action == "join_queue") return "FIND MATCH";
        if (action == "cancel_queue") return "CANCEL QUEUE";
        if (action == "join_match") return "JOIN MATCH";
    }
    return text_at(v, "text");
}

namespace {

// The button and detail line of the casual card, as the view says.
void apply_casual_view(Button& button, Label& detail, const Json& v, const std::string& caption, bool compact) {
    // A view without this key leaves the button disabled, and one without an action stores
    // "unavailable", so incomplete data cannot trigger a hub call.
    const bool enabled = Dict::get_bool(v, "enabled", false);
    button.text = caption;
    button.disabled = !enabled;
    button.tooltip = Dict::get_string(v, "tooltip");
    // The press handler reads this meta, so a refresh changes what the button does without
    // reconnecting its signal.
    button.meta[std::string(CASUAL_ACTION_META)] = Dict::get_string(v, "action", "unavailable");
    UiKit::apply_button(button, enabled ? "green" : "grey", compact ? 15 : 17);
    button.meta["button_tone"] = enabled ? "green" : "grey";
    detail.text = Dict::get_string(v, "detail");
    // Most states that are not searching have little to say, so an empty detail hides its label.
    detail.visible = !detail.text.empty();
}

void apply_status(TextureRect& icon, Label& headline, Label& detail, bool services_ready, bool online_ready,
                  const std::string& detail_text) {
    // Icon, headline and their meta follow online_ready alone; services_ready reaches the player
    // through the detail text, which the caller has already chosen.
    icon.texture = status_icon(online_ready);
    icon.meta["online_ready"] = online_ready;
    headline.text = online_ready ? "ONLINE SERVICES READY" : "SERVICE DEPLOYMENT REQUIRED";
    headline.add_color_override("font_color", online_ready ? UiKit::SUCCESS : UiKit::GOLD);
    detail.text = detail_text;
    detail.meta["services_ready"] = services_ready;
}

}  // namespace

Control* MainMenu::_build_online_screen() {
    MenuHub& h = hub();
    const bool compact = _online_is_compact();
    const bool services_ready = h.public_services_online();
    // Both the authority and the play transport must be ready; _refresh_online_screen_state
    // repeats this same test, and the two must agree or the first refresh would change the screen.
    const bool online_ready = h.remote_ranked_authority_ready() && h.remote_ranked_play_transport_ready();
    BoxContainer* column = _one_screen_box(720.0f, compact ? 0.0f : 520.0f);
    column->add_constant_override("separation", compact ? 6 : 10);
    Control* root = _screen_root(column);
    root->meta["menu_screen"] = "online";
    const float art_px = compact ? 44.0f : 64.0f;
    const float wrap = compact ? 420.0f : 560.0f;

    auto heading = std::make_unique<BoxContainer>(false, "OnlineArenaHeading");
    heading->add_constant_override("separation", 10);
    heading->h_size = SizeFlag::shrink_center;
    heading->add_child(_system_art("online_arena", {art_px, art_px}, "OnlineArenaArt"));
    auto title = UiKit::make_title("ONLINE ARENA", compact ? 26 : 32, UiKit::GOLD);
    title->v_size = SizeFlag::shrink_center;
    heading->add_child(std::move(title));
    column->add_child(std::move(heading));
    auto intro = UiKit::make_body_label("Server-authoritative free-for-all for up to 12 players. Empty seats may be "
                                        "filled by disclosed system bots.",
                                        compact ? 12 : 14, UiKit::TEXT_DIM);
    intro->horizontal_alignment = HAlign::center;
    intro->wrap_width = wrap;
    column->add_child(std::move(intro));

    // Service status.
    auto status = card("OnlineServiceStatus");
    auto status_row = std::make_unique<BoxContainer>(false, "OnlineServiceStatusRow");
    status_row->add_constant_override("separation", 10);
    auto icon = std::make_unique<TextureRect>(status_icon(online_ready), "OnlineServiceStatusIcon");
    icon->custom_minimum_size = {18.0f, 18.0f};
    icon->v_size = SizeFlag::shrink_center;
    icon->mouse_filter = MouseFilter::ignore;
    // add_child takes over ownership, so the returned raw pointer is kept to fill the widget once
    // the tree is in place. The labels and button below are handled the same way.
    TextureRect* icon_raw = status_row->add_child(std::move(icon));
    auto status_texts = std::make_unique<BoxContainer>(true, "OnlineServiceStatusTexts");
    status_texts->h_size = SizeFlag::expand_fill;
    auto headline = UiKit::make_label("", compact ? 15 : 17, UiKit::GOLD);
    headline->name = "OnlineServiceStatusHeadline";
    Label* headline_raw = status_texts->add_child(std::move(headline));
    auto detail = UiKit::make_label("", compact ? 11 : 12, UiKit::TEXT_DIM);
    detail->name = "OnlineServiceStatusDetail";
    // The text gives up 40 for the icon and spacing beside it: 560 becomes 520, and 420 becomes
    // 380 when compact.
    detail->wrap_width = wrap - 40.0f;
    Label* detail_raw = status_texts->add_child(std::move(detail));
    status_row->add_child(std::move(status_texts));
    status->add_child(std::move(status_row));
    column->add_child(std::move(status));
    // The headline and detail were created empty and get their text only here, from the function
    // that refreshes also use.
    apply_status(*icon_raw, *headline_raw, *detail_raw, services_ready, online_ready,
                 _online_service_detail_text(services_ready, online_ready));

    // Casual FFA.
    auto casual = card("OnlineCasualFfaCard");
    auto casual_row = std::make_unique<BoxContainer>(false, "OnlineCasualFfaRow");
    casual_row->add_constant_override("separation", compact ? 8 : 12);
    casual_row->add_child(_system_art("casual_ffa", {art_px * 1.25f, art_px * 1.25f}, "OnlineCasualFfaArt"));
    auto content = std::make_unique<BoxContainer>(true, "OnlineCasualFfaContent");
    content->add_constant_override("separation", compact ? 3 : 5);
    content->h_size = SizeFlag::expand_fill;
    content->add_child(UiKit::make_label("CASUAL FFA", compact ? 17 : 20, UiKit::GOLD));
    content->add_child(UiKit::make_label("UP TO 12 PLAYERS  |  FAST MATCH  |  NO RATING LOSS", compact ? 10 : 12,
                                         UiKit::TEXT));
    auto rule = UiKit::make_body_label("Server-authoritative rewards. Casual results never move your rank or league "
                                       "points.",
                                       compact ? 10 : 12, UiKit::TEXT_DIM);
    // Leaves room for the art, which is 1.25 times art_px wide, plus 20: 560 - 80 - 20 = 460, or
    // 420 - 55 - 20 = 345 when compact.
    rule->wrap_width = wrap - art_px * 1.25f - 20.0f;
    content->add_child(std::move(rule));
    const Json v = _casual_online_action_view(online_ready);
    auto action = UiKit::make_button("", "grey", {0.0f, compact ? 44.0f : 50.0f}, compact ? 15 : 17);
    action->name = "OnlineCasualQueueAction";
    Button* action_raw = content->add_child(std::move(action));
    auto queue_detail = UiKit::make_label("", compact ? 11 : 12, UiKit::TEXT_DIM);
    queue_detail->name = "OnlineCasualQueueDetail";
    Label* queue_detail_raw = content->add_child(std::move(queue_detail));
    apply_casual_view(*action_raw, *queue_detail_raw, v, _casual_action_button_text(v, compact), compact);
    // Connected once per built button. The handler gets the button itself, so it can tell whether
    // that button still belongs to the current screen.
    action_raw->pressed.connect([this, action_raw] { _on_casual_action_pressed(action_raw); });
    casual_row->add_child(std::move(content));
    casual->add_child(std::move(casual_row));
    column->add_child(std::move(casual));

    // Party battles, planned.
    auto party = card("OnlinePartyModesCard");
    auto party_row = std::make_unique<BoxContainer>(false, "OnlinePartyModesRow");
    party_row->add_constant_override("separation", compact ? 8 : 12);
    party_row->add_child(_system_art("party_battles", {art_px, art_px}, "OnlinePartyBattlesArt"));
    auto party_texts = std::make_unique<BoxContainer>(true, "OnlinePartyModesTexts");
    party_texts->h_size = SizeFlag::expand_fill;
    party_texts->v_size = SizeFlag::shrink_center;
    party_texts->add_child(UiKit::make_label("PARTY BATTLES", compact ? 15 : 17, UiKit::GOLD));
    auto planned_line = UiKit::make_label("2V2 AND PRIVATE LOBBIES - PLANNED AFTER 1V1 STAGING", compact ? 10 : 12,
                                          UiKit::TEXT_DIM);
    // The art and 150 for the button beside it are taken off: 560 - 64 - 150 = 346, or 420 - 44 -
    // 150 = 226 when compact.
    planned_line->wrap_width = wrap - art_px - 150.0f;
    party_texts->add_child(std::move(planned_line));
    party_row->add_child(std::move(party_texts));
    auto planned = UiKit::make_button("PLANNED", "grey", {compact ? 96.0f : 120.0f, 40.0f}, 13);
    planned->name = "OnlinePartyPlanned";
    // This button has no handler; it only marks the modes as planned.
    planned->disabled = true;
    planned->v_size = SizeFlag::shrink_center;
    party_row->add_child(std::move(planned));
    party->add_child(std::move(party_row));
    column->add_child(std::move(party));

    auto actions = std::make_unique<BoxContainer>(false, "OnlineArenaActions");
    actions->add_constant_override("separation", 10);
    auto back = UiKit::make_button("BACK", "dark", {compact ? 120.0f : 160.0f, 48.0f}, 18);
    back->name = "OnlineArenaBack";
    Button* back_raw = actions->add_child(std::move(back));
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });
    auto offline = UiKit::make_button("PLAY OFFLINE", "dark", {0.0f, 48.0f}, 18);
    offline->name = "OnlinePlayOffline";
    offline->h_size = SizeFlag::expand_fill;
    Button* offline_raw = actions->add_child(std::move(offline));
    offline_raw->pressed.connect([this] {
        _click();
        _show_screen(_setup_screen);
    });
    column->add_child(std::move(actions));
    return root;
}

// Updates the five changing widgets in place and leaves the rest of the screen as built. Before
// the screen exists it does nothing.
void MainMenu::_refresh_online_screen_state() {
    if (_online_screen == nullptr) return;
    MenuHub& h = hub();
    const bool services_ready = h.public_services_online();
    const bool online_ready = h.remote_ranked_authority_ready() && h.remote_ranked_play_transport_ready();
    auto* icon = dynamic_cast<TextureRect*>(_online_screen->find("OnlineServiceStatusIcon"));
    auto* headline = dynamic_cast<Label*>(_online_screen->find("OnlineServiceStatusHeadline"));
    auto* detail = dynamic_cast<Label*>(_online_screen->find("OnlineServiceStatusDetail"));
    auto* action = dynamic_cast<Button*>(_online_screen->find("OnlineCasualQueueAction"));
    auto* queue_detail = dynamic_cast<Label*>(_online_screen->find("OnlineCasualQueueDetail"));
    // If a single widget is missing or of another type, nothing is updated piecemeal: the whole
    // screen is rebuilt, and the build reads the current state itself. That path counts as a
    // rebuild, not as a refresh.
    if (icon == nullptr || headline == nullptr || detail == nullptr || action == nullptr || queue_detail == nullptr) {
        _rebuild_online_screen();
        return;
    }
    ++online_refresh_count;
    const bool compact = _online_is_compact();
    apply_status(*icon, *headline, *detail, services_ready, online_ready,
                 _online_service_detail_text(services_ready, online_ready));
    const Json v = _casual_online_action_view(online_ready);
    apply_casual_view(*action, *queue_detail, v, _casual_action_button_text(v, compact), compact);
}

void MainMenu::_rebuild_online_screen() {
    if (_online_screen == nullptr) return;
    ++online_rebuild_count;
    // The pointer must be replaced along with the screen, since refreshes search it by name and
    // the press handler compares its button with the one found there.
    _online_screen = _replace_screen(_online_screen, [this] { return _build_online_screen(); });
}

void MainMenu::_on_casual_action_pressed(Button* button) {
    // Only the live screen's button acts; one of a replaced screen does nothing.
    if (button == nullptr || _online_screen == nullptr || _online_screen->find("OnlineCasualQueueAction") != button) {
        return;
    }
    // The action is read at the moment of the press, so it is the one last painted. Meta that is
    // not a string becomes "unavailable", which ends in a rejection.
    const Json action = button->get_meta(CASUAL_ACTION_META);
    _on_casual_action(action.is_string() ? action.get<std::string>() : std::string("unavailable"));
}

// The hub's answer decides the feedback: a result without a true "started" counts as refused,
// including one that lacks the key.
void MainMenu::_on_casual_action(const std::string& action_id) {
    const Json result = _request_casual_action(action_id);
    if (Dict::get_bool(result, "started", false)) {
        _confirm();
    } else {
        _reject();
    }
}

Json MainMenu::_request_casual_action(const std::string& action_id) {
    // This refusal stands for any id not matched below, "unavailable" among them, so no hub call
    // is made for those.
    Json result = Json{{"started", false}, {"error", "casual_action_unavailable"}};
    MenuHub& h = hub();
    if (action_id == "join_queue") {
        result = h.request_remote_casual_queue(_human_race_id, -1, _human_hero_id, true);
    } else if (action_id == "cancel_queue") {
        result = h.cancel_remote_casual_queue();
    } else if (action_id == "join_match") {
        // The match id is read from the hub again at this point, not kept from when the button was
        // painted, so a match replaced in between is joined under its current id.
        result = h.join_remote_casual_match(_remote_ranked_match_id());
    } else if (action_id == "refresh") {
        result = h.refresh_remote_casual_state(_remote_ranked_match_id());
    }
    return result;
}

}  // namespace qv
