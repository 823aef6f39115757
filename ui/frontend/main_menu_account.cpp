// COMMANDER ACCOUNT: who the player is to the game and to the online
// authority (identity tab: name, guest or linked, level, name editor,
// browser sign-in) and the account's data rights (privacy tab: export and
// the two-press local deletion). The screen is rebuilt on every profile or
// identity change; the deletion ticket is the menu's and outlives a rebuild.
#include <algorithm>
#include <array>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/text_format.hpp"
#include "meta/profile/display_name.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/line_edit.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Builds the account screen as a tree of controls and handles its buttons: saving a name, starting
// a sign-in, exporting data and deleting the local account. The handlers pass the work to the menu
// hub, read a success flag from the Json it returns, and show the outcome through the status label
// or a rebuilt screen. Three member pointers, to the sign-in button, the delete button and the
// status label, reach into the current tree. A rebuild nulls them and the builder sets them again,
// so code that calls the hub must reread them afterwards.
constexpr std::array<std::string_view, 4> BROWSER_SIGN_IN_PLATFORMS = {"Windows", "Linux", "macOS", "Android"};

// Hands back an owning pointer for the caller to move into a parent. The name becomes the
// control's name in the tree, and wrap is the line width in pixels.
std::unique_ptr<Label> centred(std::string text, int size, const glm::vec4& color, std::string name, float wrap) {
    auto label = UiKit::make_body_label(std::move(text), size, color);
    label->name = std::move(name);
    label->horizontal_alignment = HAlign::center;
    label->wrap_width = wrap;
    return label;
}

std::string account_display_name(const Json& account) {
    std::string name = DisplayName::shown(Dict::get_string(account, "display_name"));
    if (PlainText::trimmed(name).empty()) name = "Local Commander";
    return name;
}

// Changes plain ASCII a to z and leaves other bytes alone, so multi-byte UTF-8 letters in a
// display name come through intact and the result doesn't depend on the locale.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

// Reduces an error code from outside to lowercase ASCII letters, digits and underscores before it
// can reach a label. With room under the cap, "A-b 1" becomes "ab1". A value that isn't a string,
// or one with nothing left after filtering, gives "unknown_error".
std::string MainMenu::_peer_error_code(const Json& code) {
    std::string out;
    if (code.is_string()) {
        for (const char raw : code.get<std::string>()) {
            const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out.push_back(c);
            // The cap counts kept characters, not characters read. An equality test is enough
            // because a pass adds at most one character, so the size can't jump over the limit.
            if (out.size() == PEER_CODE_MAX_CHARS) break;
        }
    }
    return out.empty() ? std::string("unknown_error") : out;
}

// Filtering comes first because it would strip spaces; the underscores that survive it are then
// turned into spaces for display. A null code goes "unknown_error", "UNKNOWN_ERROR", "UNKNOWN
// ERROR", so callers can pass an empty Json when the result carries no error.
std::string MainMenu::_shown_error_code(const Json& code) {
    std::string out = upper(_peer_error_code(code));
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

// A state without its own line, the empty string included, gets the resting text about export and
// deletion.
std::string MainMenu::_account_identity_status_text(std::string_view state) {
    if (state == "browser_open") return "Browser opened. Complete sign in, then return to Quorv Velkane.";
    if (state == "linking") return "Google verified. Linking this velkane...";
    if (state == "linked") return "Google account linked. Cross-device recovery is enabled.";
    if (state == "failed") return "Sign in did not complete. Retry when ready.";
    return "Export is optional. Deletion requires a second confirmation and creates a fresh guest profile.";
}

// Either source is enough: the sign-in state of this session, or the linked flag in the remote
// profile. A profile that is already linked therefore counts even when no sign-in has run.
bool MainMenu::_account_is_linked() const {
    const MenuHub& h = *_services.hub;
    if (Dict::get_string(h.remote_service_status(), "oidc_login_state") == "linked") return true;
    return Dict::get_bool(Dict::get_object(h.remote_profile_data(), "account"), "linked", false);
}

// Sets both the caption and the enabled state from the hub's current values, so it can be called
// again at any time. It does nothing while no account screen holds the button.
void MainMenu::_refresh_account_link_button() {
    if (_account_link_button == nullptr) return;
    const MenuHub& h = hub();
    const std::string state = Dict::get_string(h.remote_service_status(), "oidc_login_state");
    const bool linked = _account_is_linked();
    // The match is exact and case-sensitive, so a platform name spelled differently from the list
    // leaves sign-in disabled.
    const bool platform = std::find(BROWSER_SIGN_IN_PLATFORMS.begin(), BROWSER_SIGN_IN_PLATFORMS.end(),
                                    _services.platform_name) != BROWSER_SIGN_IN_PLATFORMS.end();
    // An issuer made of nothing but spaces counts as not configured.
    const bool issuer = !PlainText::trimmed(Dict::get_string(h.runtime_environment(), "oidc_issuer")).empty();
    // The states "browser_open" and "failed" don't disable the button, so a player who closed the
    // browser page can start again. While "linking" is in progress a second start is blocked.
    _account_link_button->disabled = !(platform && issuer && h.public_services_online() && state != "linking" && !linked);
    // Tested before the state, because the link may be known from the remote profile while the
    // sign-in state still says something else, such as "failed".
    if (linked) {
        _account_link_button->text = "ACCOUNT LINKED";
    } else if (state == "browser_open" || state == "failed") {
        _account_link_button->text = "RETRY SIGN IN";
    } else if (state == "linking") {
        _account_link_button->text = "LINKING ACCOUNT...";
    } else {
        _account_link_button->text = "SIGN IN / CREATE ACCOUNT";
    }
}

// Controls are made as owning pointers and moved into their parents. The raw pointers that
// add_child returns are what the handlers and members use, so they are good only as long as this
// tree exists.
Control* MainMenu::_build_account_screen() {
    ++account_rebuild_count;
    MenuHub& h = hub();
    const float avail = _available_size(this).x;
    const bool compact = avail <= ONLINE_COMPACT_MAX_PX;
    // Text width is the available width less 100, held between 240 and 600. A width of 500 gives
    // 400, 900 gives 600 rather than 800, and 300 gives 240 rather than 200.
    const float wrap = std::min(600.0f, std::max(240.0f, avail - 100.0f));
    BoxContainer* column = _one_screen_box(700.0f, 560.0f);
    column->add_constant_override("separation", compact ? 6 : 8);
    Control* root = _screen_root(column);
    root->meta["menu_screen"] = "account";

    // The snapshots are kept in named locals for the whole build because the account reference
    // below may point into one of them.
    const Json remote = h.remote_profile_data();
    const Json& remote_account = Dict::get_object(remote, "account");
    const Json competitive = h.competitive_snapshot();
    // The remote account wins when it has content; otherwise the account in the competitive
    // snapshot supplies the name.
    const Json& account = !remote_account.empty() ? remote_account : Dict::get_object(competitive, "account");
    const Json status = h.remote_service_status();
    const std::string state = Dict::get_string(status, "oidc_login_state");
    const bool online = h.public_services_online();
    const bool linked = _account_is_linked();
    // The default covers a missing level and the max covers a stored zero or negative one, so the
    // card never shows less than level 1.
    const std::int64_t level = std::max<std::int64_t>(1, Dict::get_int(h.profile_snapshot(), "command_level", 1));

    auto title = UiKit::make_title("COMMANDER ACCOUNT", compact ? 26 : 30, UiKit::GOLD);
    title->horizontal_alignment = HAlign::center;
    column->add_child(std::move(title));

    // Tabs.
    auto tabs = std::make_unique<BoxContainer>(false, "AccountTabs");
    tabs->add_constant_override("separation", 6);
    auto identity_tab = UiKit::make_button("", "gold", {0.0f, 44.0f}, 12);
    identity_tab->name = "AccountTabIdentity";
    identity_tab->h_size = SizeFlag::expand_fill;
    Button* identity_tab_raw = tabs->add_child(std::move(identity_tab));
    _decorate_icon_tab(*identity_tab_raw, "IDENTITY", _system_art("account", {24.0f, 24.0f}, "AccountIdentityTabArt"));
    auto privacy_tab = UiKit::make_button("", "dark", {0.0f, 44.0f}, 12);
    privacy_tab->name = "AccountTabPrivacy";
    privacy_tab->h_size = SizeFlag::expand_fill;
    Button* privacy_tab_raw = tabs->add_child(std::move(privacy_tab));
    _decorate_icon_tab(*privacy_tab_raw, "PRIVACY", _system_art("privacy", {24.0f, 24.0f}, "AccountPrivacyTabArt"));
    column->add_child(std::move(tabs));

    // Both pages are built up front and stay in the tree. Changing tabs switches their visibility,
    // so a name half typed in the editor isn't lost by a look at the privacy page.
    auto pages = std::make_unique<BoxContainer>(true, "AccountPages");
    pages->v_size = SizeFlag::expand_fill;
    auto identity_page = std::make_unique<BoxContainer>(true, "AccountIdentityPage");
    identity_page->add_constant_override("separation", compact ? 6 : 8);

    // Identity card.
    auto card = std::make_unique<PanelContainer>("AccountIdentityCard");
    card->add_style_override("panel", UiKit::card());
    auto card_row = std::make_unique<BoxContainer>(false, "AccountIdentityRow");
    card_row->add_constant_override("separation", 12);
    const float art_px = compact ? 64.0f : 88.0f;
    card_row->add_child(_system_art("account", {art_px, art_px}, "AccountIdentityArt"));
    auto card_texts = std::make_unique<BoxContainer>(true, "AccountIdentityTexts");
    card_texts->h_size = SizeFlag::expand_fill;
    card_texts->v_size = SizeFlag::shrink_center;
    auto name = UiKit::make_label(upper(account_display_name(account)), compact ? 20 : 24, UiKit::TEXT);
    name->name = "AccountDisplayName";
    card_texts->add_child(std::move(name));
    auto line = UiKit::make_label(TextFormat::printf("%s  |  VELKANE LEVEL %lld  |  OFFLINE PROGRESS ENABLED",
                                                     linked ? "GOOGLE ACCOUNT LINKED" : "GUEST PROFILE",
                                                     static_cast<long long>(level)),
                                  compact ? 10 : 12, UiKit::GOLD);
    line->name = "AccountIdentityLine";
    // The text sits beside the art, so its wrap width gives up the art's width and 30 more. With a
    // wrap of 600 and 88 pixel art that leaves 482.
    line->wrap_width = wrap - art_px - 30.0f;
    card_texts->add_child(std::move(line));
    auto explainer = UiKit::make_body_label(
        linked ? "Your Google account is linked. This velkane can now be recovered across supported devices."
               : "Core progression works without registration or network access. Sign in opens your system browser "
                 "and safely links this guest velkane for cross-device recovery.",
        compact ? 11 : 12, UiKit::TEXT_DIM);
    explainer->name = "AccountIdentityExplainer";
    explainer->wrap_width = wrap - art_px - 30.0f;
    card_texts->add_child(std::move(explainer));
    card_row->add_child(std::move(card_texts));
    card->add_child(std::move(card_row));
    identity_page->add_child(std::move(card));

    // Name row.
    // Online the authority renames the account; offline a guest renames
    // itself on this device (a linked account waits for its authority).
    const bool can_rename = online ? !remote_account.empty() : !linked;
    auto name_row = std::make_unique<BoxContainer>(false, "AccountNameRow");
    name_row->add_constant_override("separation", 8);
    auto editor = std::make_unique<LineEdit>("DisplayNameInput");
    // Matches the upper bound in the placeholder. The lower bound isn't set here: the save handler
    // passes the text on and acts on the hub's answer.
    editor->max_length = 24;
    editor->placeholder_text = "3-24 letters, numbers, spaces, _ or -";
    // Offline the guest's own name, from the local account.
    editor->set_text(DisplayName::shown(Dict::get_string(account, "display_name")));
    editor->editable = can_rename;
    editor->h_size = SizeFlag::expand_fill;
    editor->custom_minimum_size = {0.0f, 46.0f};
    editor->font_size_override = 15;
    LineEdit* editor_raw = name_row->add_child(std::move(editor));
    auto save = UiKit::make_button("SAVE NAME", "gold", {150.0f, 46.0f}, 15);
    save->name = "SaveDisplayName";
    save->tooltip = "Updates your in-game name and leaderboard display.";
    save->disabled = !can_rename;
    Button* save_raw = name_row->add_child(std::move(save));
    // The button and the Enter key share one handler. The captured editor pointer is sound because
    // the editor and the save button live in the same row and go away together.
    save_raw->pressed.connect([this, editor_raw] { _on_save_display_name(editor_raw); });
    editor_raw->text_submitted.connect([this, editor_raw](const std::string&) { _on_save_display_name(editor_raw); });
    identity_page->add_child(std::move(name_row));
    // The error row exists only if the status holds a non-null error at build time, so a newly
    // stored error needs a rebuild to be seen.
    if (const Json* refused = Dict::find(status, "display_name_error"); refused != nullptr && !refused->is_null()) {
        identity_page->add_child(
            centred("NAME NOT SAVED: " + _shown_error_code(*refused), 13, UiKit::DANGER, "AccountNameError", wrap));
    }
    auto link = UiKit::make_button("SIGN IN / CREATE ACCOUNT", "gold", {0.0f, 50.0f}, 17);
    link->name = "LinkAccount";
    link->tooltip = "Opens the Quorv Velkane login in your system browser using PKCE";
    // The member must be set before the refresh below, which works through it and replaces the
    // starting caption and enabled state with the real ones.
    _account_link_button = identity_page->add_child(std::move(link));
    _account_link_button->pressed.connect([this] { _on_begin_oidc_login(); });
    _refresh_account_link_button();

    // Privacy page.
    auto privacy_page = std::make_unique<BoxContainer>(true, "AccountPrivacyPage");
    privacy_page->add_constant_override("separation", compact ? 6 : 10);
    privacy_page->add_child(centred("Privacy: analytics accepts only allowlisted aggregate product and mode events. "
                                    "Account IDs, names, email, advertising IDs, precise location, and free text are "
                                    "rejected.",
                                    12, UiKit::TEXT_DIM, "AccountPrivacyNote", wrap));
    auto data_row = std::make_unique<BoxContainer>(false, "AccountDataActions");
    data_row->add_constant_override("separation", 8);
    auto export_button = UiKit::make_button("EXPORT MY DATA", "dark", {0.0f, 50.0f}, compact ? 14 : 16);
    export_button->name = "ExportAccountData";
    export_button->tooltip = "Writes a portable checksum-verified JSON file to local user storage";
    export_button->h_size = SizeFlag::expand_fill;
    Button* export_raw = data_row->add_child(std::move(export_button));
    export_raw->pressed.connect([this] { _on_export_account_data(); });
    // Both a null value and the empty object left after a confirmation count as no ticket. With a
    // ticket held, a rebuilt screen goes straight to the confirm caption.
    const bool ticket_held = _pending_account_deletion.is_object() && !_pending_account_deletion.empty();
    auto delete_button = UiKit::make_button(ticket_held ? "CONFIRM PERMANENT DELETE" : "DELETE LOCAL ACCOUNT", "red",
                                            {0.0f, 50.0f}, compact ? 14 : 16);
    delete_button->name = "DeleteLocalAccount";
    delete_button->tooltip = "Two-step permanent deletion; export first if you want a copy";
    delete_button->h_size = SizeFlag::expand_fill;
    _account_delete_button = data_row->add_child(std::move(delete_button));
    _account_delete_button->pressed.connect([this] { _on_delete_local_account(); });
    privacy_page->add_child(std::move(data_row));
    // A rebuild takes this text from the sign-in state again, so a message written by the export
    // or deletion handlers lasts until the next rebuild at most.
    _account_data_status_label =
        privacy_page->add_child(centred(_account_identity_status_text(state), 13, UiKit::TEXT, "AccountDataStatus", wrap));
    privacy_page->add_child(centred("Deletion requires a second confirmation. Export first if you want a portable "
                                    "local copy.",
                                    12, UiKit::GOLD, "AccountDeletionWarning", wrap));

    BoxContainer* identity_raw = pages->add_child(std::move(identity_page));
    BoxContainer* privacy_raw = pages->add_child(std::move(privacy_page));
    column->add_child(std::move(pages));

    // Captures the pointers by value because the two tab handlers keep copies of this lambda and
    // run long after the build function has returned.
    auto show_page = [identity_tab_raw, privacy_tab_raw, identity_raw, privacy_raw](bool privacy) {
        identity_raw->visible = !privacy;
        privacy_raw->visible = privacy;
        UiKit::apply_button(*identity_tab_raw, privacy ? "dark" : "gold", 12);
        UiKit::apply_button(*privacy_tab_raw, privacy ? "gold" : "dark", 12);
    };
    identity_tab_raw->pressed.connect([this, show_page] {
        _click();
        show_page(false);
    });
    privacy_tab_raw->pressed.connect([this, show_page] {
        _click();
        show_page(true);
    });
    // Puts pages and tab colours in a matching first state. It runs on each build, so a rebuild
    // lands on the identity page.
    show_page(false);

    auto back = UiKit::make_button("BACK", "dark", {200.0f, 48.0f}, 18);
    back->name = "AccountBack";
    back->h_size = SizeFlag::shrink_center;
    Button* back_raw = column->add_child(std::move(back));
    // The main screen is read when the button is pressed, not when it is built, so the handler
    // follows whatever the member holds by then.
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });
    return root;
}

// Does nothing if the account screen hasn't been built. Otherwise the three pointers are cleared
// before the builder runs, so nothing called during the build can reach a control of the old tree
// through them.
void MainMenu::_rebuild_account_screen() {
    if (_account_screen == nullptr) return;
    _account_screen = _replace_screen(_account_screen, [this] {
        // The old screen's controls go with it.
        _account_link_button = nullptr;
        _account_delete_button = nullptr;
        _account_data_status_label = nullptr;
        return _build_account_screen();
    });
}

// The text is copied out first, since a rebuild further down replaces the screen that owns the
// editor.
void MainMenu::_on_save_display_name(LineEdit* editor) {
    const std::string name = editor != nullptr ? editor->text() : std::string();
    // Offline a guest renames itself on the device; online the authority does.
    const bool online = hub().public_services_online();
    // The two calls report success differently. Online, "started" means that a request is under
    // way; offline, "applied" means the name has already changed.
    const Json result = online ? hub().set_remote_display_name(name) : hub().set_local_display_name(name);
    if (Dict::get_bool(result, online ? "started" : "applied", false)) {
        _confirm();
        // Offline the new name can be shown at once. Online there is no result to show yet, so the
        // screen is left as it is.
        if (!online) _rebuild_account_screen();
        return;
    }
    const Json* error = Dict::find(result, "error");
    // Stored before the rebuild because the builder reads this entry to make its error row. An
    // error that is missing or not a string is replaced by a general code, so a refusal always
    // leaves something to show.
    hub().set_remote_service_status("display_name_error", error != nullptr && error->is_string()
                                                              ? *error
                                                              : Json("display_name_update_failed"));
    _reject();
    _rebuild_account_screen();
}

// A successful start means that the browser step has begun, not that the account is linked. A
// refusal goes to the status label, with an empty Json standing in for a missing error.
void MainMenu::_on_begin_oidc_login() {
    _click();
    const Json result = hub().begin_native_oidc_login();
    if (!Dict::get_bool(result, "started", false)) {
        if (_account_data_status_label != nullptr) {
            const Json* error = Dict::find(result, "error");
            _account_data_status_label->text = "SIGN IN UNAVAILABLE: " + _shown_error_code(error != nullptr ? *error : Json());
            _account_data_status_label->add_color_override("font_color", UiKit::DANGER);
        }
        _reject();
        return;
    }
    // The start emitted the identity change, so these are the rebuilt screen's.
    if (_account_data_status_label != nullptr) {
        _account_data_status_label->text = _account_identity_status_text("browser_open");
    }
    // Reads the state again from the hub, so the caption follows the sign-in that has just begun.
    _refresh_account_link_button();
}

void MainMenu::_on_export_account_data() {
    const Json result = hub().export_account_data();
    // Taken after the export call, so that it is the label in place once the call has returned.
    Label* status = _account_data_status_label;
    if (Dict::get_bool(result, "written", false)) {
        _confirm();
        std::string path = Dict::get_string(result, "absolute_path");
        // The absolute path is preferred because the player has to find the file; the plain path
        // is used when the absolute one is empty.
        if (path.empty()) path = Dict::get_string(result, "path");
        if (status != nullptr) {
            status->text = "EXPORT READY: " + path;
            status->add_color_override("font_color", UiKit::SUCCESS);
        }
        return;
    }
    _reject();
    if (status != nullptr) {
        const Json* error = Dict::find(result, "error");
        status->text = "EXPORT FAILED: " + _shown_error_code(error != nullptr ? *error : Json());
        status->add_color_override("font_color", UiKit::DANGER);
    }
}

// The first press obtains a ticket and deletes nothing; the second spends it. Which press this is
// depends on the held ticket alone, not on the button's caption, so the two must be kept in step.
void MainMenu::_on_delete_local_account() {
    MenuHub& h = hub();
    Label* status = _account_data_status_label;
    const bool ticket_held = _pending_account_deletion.is_object() && !_pending_account_deletion.empty();
    if (!ticket_held) {
        const Json ticket = h.begin_local_account_deletion();
        if (!Dict::get_bool(ticket, "started", false)) {
            _reject();
            if (status != nullptr) {
                status->text = "DELETION COULD NOT START";
                status->add_color_override("font_color", UiKit::DANGER);
            }
            return;
        }
        // The whole ticket is kept because the second press needs both its token and its
        // confirmation phrase.
        _pending_account_deletion = ticket;
        _click();
        if (_account_delete_button != nullptr) _account_delete_button->text = "CONFIRM PERMANENT DELETE";
        if (status != nullptr) {
            status->text = "Deleting removes your progression, receipts and analytics from this device. Confirmation " +
                           Dict::get_string(ticket, "confirmation_phrase") +
                           " expires in 5 minutes. Tap DELETE again to continue.";
            status->add_color_override("font_color", UiKit::DANGER);
        }
        return;
    }
    // The ticket is copied and cleared before the call. A rebuild during the call then finds no
    // ticket and shows the first-press caption, and a ticket serves one attempt: after a failure
    // the player starts again from the first press.
    const Json ticket = _pending_account_deletion;
    _pending_account_deletion = Json::object();
    const Json result = h.confirm_local_account_deletion(Dict::get_string(ticket, "token"),
                                                         Dict::get_string(ticket, "confirmation_phrase"));
    // The call may have emitted signals that rebuilt the screen.
    status = _account_data_status_label;
    if (!Dict::get_bool(result, "deleted", false)) {
        _reject();
        if (status != nullptr) {
            const Json* error = Dict::find(result, "error");
            status->text = "DELETION FAILED: " + _shown_error_code(error != nullptr ? *error : Json());
            status->add_color_override("font_color", UiKit::DANGER);
        }
        // Needed when the call didn't rebuild the screen, as the button would still ask for a
        // confirmation with no ticket behind it.
        if (_account_delete_button != nullptr) _account_delete_button->text = "DELETE LOCAL ACCOUNT";
        return;
    }
    _confirm();
    if (status != nullptr) {
        status->text = "LOCAL ACCOUNT DELETED. CREATING A FRESH GUEST PROFILE...";
        status->add_color_override("font_color", UiKit::SUCCESS);
    }
    // Every screen is built again from the fresh guest profile.
    _change_scene(SCENE_NAME);
}

}  // namespace qv
