// CLAN: OVERVIEW (create, join, invite, leave), ROSTER (paged members and
// the management and confirmation pop-ups) and WAR (format, roster picks,
// challenge create and accept, one war's status row). Clans are the online
// authority's: the page shows what the hub holds and sends one request per
// press; a refused start stores its code and rebuilds.
#include <algorithm>
#include <array>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/line_edit.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// The page sizes feed both page_count and the index ranges of the row loops, so the page total and
// the rows shown stay in step.
constexpr int MEMBERS_PER_PAGE = 4;
constexpr int WAR_PICKS_PER_PAGE = 6;
// The position in this list yields the team size, because _clan_war_team_size adds 2 to the index.
// Entries have to stay in size order without gaps, or that sum no longer matches the format.
constexpr std::array<std::string_view, 5> WAR_FORMATS = {"2v2", "3v3", "4v4", "5v5", "6v6"};

long long lld(std::int64_t v) { return TextFormat::lld(v); }

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Rounds up and returns at least 1: with 4 per page, 0 and 4 members give 1 page, 5 give 2 and 9
// give 3. The minimum matters to the callers, whose std::clamp runs from 0 to pages - 1 and is
// undefined when the upper bound is below the lower.
int page_count(std::size_t n, int per_page) {
    return std::max(1, static_cast<int>((n + static_cast<std::size_t>(per_page) - 1) / static_cast<std::size_t>(per_page)));
}

// A missing name and a name that hq::shown_name turns into an empty string both end as
// "Commander", so a row or button always has something to show.
std::string member_name(const Json& member) {
    const Json* v = Dict::find(member, "display_name");
    std::string out = v != nullptr ? hq::shown_name(*v) : std::string();
    return out.empty() ? std::string("Commander") : out;
}

// A missing role is read as "member", which keeps the owner and officer actions hidden until the
// hub's data names a higher role.
std::string own_role(const Json& data) {
    std::string role = Dict::get_string(Dict::get_object(data, "membership"), "role");
    return role.empty() ? std::string("member") : role;
}

// The field stretches across its row by default and has the minimum button height. A caller that
// wants a narrow field changes h_size and the minimum width afterwards, as the clan tag does.
std::unique_ptr<LineEdit> input(std::string name, std::string placeholder, std::size_t max_length) {
    auto edit = std::make_unique<LineEdit>(std::move(name));
    edit->placeholder_text = std::move(placeholder);
    edit->max_length = max_length;
    edit->custom_minimum_size = {0.0f, hq::MIN_BUTTON_HEIGHT};
    edit->h_size = SizeFlag::expand_fill;
    return edit;
}

}  // namespace

// ---------------------------------------------------------------- pop-ups

BoxContainer* MainMenu::_open_menu_popup(const std::string& name, const std::string& title, const std::string& note) {
    // The nesting is overlay, panel, column. The column is returned so that the caller can append
    // its buttons, and callers take the panel as column->parent() to have a handle for
    // _close_menu_popup.
    auto overlay = std::make_unique<CenterContainer>(name + "Overlay");
    overlay->set_full_rect();
    // The full-size overlay takes the mouse, so the page beneath stays out of reach until the
    // popup closes.
    overlay->mouse_filter = MouseFilter::stop;
    auto* popup = overlay->add_child(std::make_unique<PanelContainer>(name));
    popup->add_style_override("panel", UiKit::panel_forged());
    popup->custom_minimum_size = {360.0f, 0.0f};
    auto* column = popup->add_child(hq::column(name + "Column", 6));
    auto heading = UiKit::make_label(title, 16, UiKit::GOLD);
    heading->horizontal_alignment = HAlign::center;
    column->add_child(std::move(heading));
    auto body = UiKit::make_body_label(note, 12, UiKit::TEXT_DIM);
    body->wrap_width = 330.0f;
    column->add_child(std::move(body));
    // The popup becomes a child of the menu and not of the page, so a page rebuild does not remove
    // it; the buttons have to close it. Moving the unique_ptr does not move the controls, so the
    // column pointer returned next is still valid.
    add_child(std::move(overlay));
    return column;
}

void MainMenu::_close_menu_popup(Control* popup) {
    // Climbs from the given control to the ancestor that is a direct child of the menu and
    // releases that one. Starting at the panel, the first step finds the overlay as its parent,
    // and the second finds the overlay under the menu, so the dimensions of the popup go together
    // with the overlay. A null popup, or one not under the menu, releases nothing.
    for (Control* c = popup; c != nullptr; c = c->parent()) {
        if (c->parent() == this) {
            _release_screen(c);
            return;
        }
    }
}

// ---------------------------------------------------------------- page

std::unique_ptr<Control> MainMenu::_build_velkane_clan_page() {
    auto page = hq::column("VelkanePageClan", 4);
    _velkane_subtabs(*page, {{"overview", "OVERVIEW", "Overview"}, {"members", "ROSTER", "Members"}, {"war", "WAR", "War"}},
                     _velkane_clan_subpage, [this](const std::string& id) { _on_velkane_clan_subpage_selected(id); },
                     "VelkaneClanTab");
    const Json data = hub().remote_clan_data();
    // Without a "clan" key the value is a null Json. The sub-pages test is_object() on it to tell
    // a player without a clan from one with a clan.
    const Json clan = Dict::has(data, "clan") ? data["clan"] : Json();
    std::unique_ptr<Control> card;
    if (_velkane_clan_subpage == "members") {
        card = _build_velkane_clan_members(clan);
    } else if (_velkane_clan_subpage == "war") {
        card = _build_velkane_clan_war(clan);
    } else {
        // An id other than "members" or "war" falls back to the overview, so the page has a card
        // for whatever the field holds.
        card = _build_velkane_clan_overview(clan);
    }
    card->v_size = SizeFlag::expand_fill;
    page->add_child(std::move(card));
    return page;
}

void MainMenu::_on_velkane_clan_subpage_selected(const std::string& subpage) {
    _select_velkane_id(_velkane_clan_subpage, subpage, {"overview", "members", "war"});
}

// The card has three forms: no clan while offline, no clan while online, and a known clan. The
// offline test applies when there is no clan object, so clan data the hub already holds is still
// shown without the service.
std::unique_ptr<Control> MainMenu::_build_velkane_clan_overview(const Json& clan) {
    auto card = hq::card("ClanCard");
    auto body = hq::column("ClanColumn", 4);
    body->add_child(hq::line("CLAN COMMAND", "ClanTitle", 15, UiKit::GOLD));
    const Json data = hub().remote_clan_data();
    if (!clan.is_object() && !hub().public_services_online()) {
        // Clans live on the online authority: offline there is no fee to
        // fetch and no request that could succeed.
        body->add_child(hq::line("CLANS ARE OFFLINE  •  PRACTICE REMAINS FULLY PLAYABLE", "ClanOffline", 13, UiKit::TEXT));
        body->add_child(hq::dim_line("Creating or joining a clan needs the online service.", "ClanOfflineDetail", 12));
    } else if (!clan.is_object()) {
        body->add_child(hq::line("CREATE OR JOIN A CLAN  •  WARS SUPPORT 2V2–6V6", "ClanIntro", 13, UiKit::TEXT));
        const Json& fee = Dict::get_object(data, "creation_fee");
        // The currency is used in two spellings: lower case as the key of the balance under
        // "progression", upper case in the text. "Coins" reads the entry "coins" and prints
        // "COINS".
        const std::string currency = lower(Dict::get_string(fee, "currency"));
        const std::int64_t amount = Dict::get_int(fee, "amount", 0);
        const std::int64_t balance =
            currency.empty() ? 0 : Dict::get_int(Dict::get_object(hub().remote_profile_data(), "progression"), currency, 0);
        // An amount of 0 or less is taken as a fee that has not been loaded, which is also why it
        // must not read as a free clan.
        body->add_child(hq::dim_line(amount > 0 ? TextFormat::printf("CREATION FEE: %lld %s  •  BALANCE: %lld", lld(amount),
                                                                     upper(currency).c_str(), lld(balance))
                                                : std::string("CREATION FEE LOADING FROM AUTHORITY"),
                                     "ClanFeeLine", 12));
        auto create_row = hq::row("ClanCreateRow", 6);
        LineEdit* name = create_row->add_child(input("ClanNameInput", "CLAN NAME", 24));
        auto tag_owner = input("ClanTagInput", "TAG", 5);
        tag_owner->h_size = SizeFlag::fill;
        tag_owner->custom_minimum_size.x = 90.0f;
        LineEdit* tag = create_row->add_child(std::move(tag_owner));
        auto create = hq::button("CREATE CLAN", "green", "ClanCreate", 14);
        // Creation needs a known fee and enough balance: with a fee of 500, a balance of 499
        // disables the button and 500 enables it.
        create->disabled = amount <= 0 || balance < amount;
        // The button was made green before the fee was checked, so its tone is set again to match
        // the disabled state.
        create->meta["button_tone"] = create->disabled ? "grey" : "green";
        // The handler keeps pointers to the two inputs and not their text, so it sends what stands
        // in them at the moment of the press.
        create->pressed.connect([this, name, tag] { _on_clan_create(name, tag); });
        create_row->add_child(std::move(create));
        body->add_child(std::move(create_row));
        auto join_row = hq::row("ClanJoinRow", 6);
        LineEdit* invite = join_row->add_child(input("ClanInviteInput", "INVITE CODE", 24));
        auto join = hq::button("JOIN", "green", "ClanJoin", 14);
        join->pressed.connect([this, invite] { _on_clan_join(invite); });
        // Submitting the field does the same as pressing JOIN. The submitted text is ignored
        // because _on_clan_join reads the input itself.
        invite->text_submitted.connect([this, invite](const std::string&) { _on_clan_join(invite); });
        join_row->add_child(std::move(join));
        body->add_child(std::move(join_row));
    } else {
        body->add_child(hq::line(TextFormat::printf("[%s] %s  •  %lld/%lld MEMBERS",
                                                    hq::shown_name(Dict::has(clan, "tag") ? clan["tag"] : Json("")).c_str(),
                                                    [&] {
                                                        // The lambda returns a temporary string whose
                                                        // c_str() lives until the end of the whole call,
                                                        // long enough for printf to read it. A name that
                                                        // comes out empty is shown as "Clan".
                                                        std::string n = Dict::has(clan, "name") ? hq::shown_name(clan["name"]) : "";
                                                        return n.empty() ? std::string("Clan") : n;
                                                    }().c_str(),
                                                    lld(Dict::get_int(clan, "member_count", 0)),
                                                    lld(Dict::get_int(clan, "member_cap", 30))),
                                 "ClanSummary", 13, UiKit::TEXT));
        const std::string code = Dict::get_string(Dict::get_object(data, "invite"), "invite_code");
        // The invite line is left out when the hub holds no code.
        if (!code.empty()) {
            body->add_child(hq::line("INVITE: " + hq::shown_name(Json(code)), "ClanInvite", 13, UiKit::TEXT));
        }
        const std::string role = own_role(data);
        auto actions = hq::row("ClanActions", 6);
        if (role == "owner" || role == "officer") {
            auto rotate = hq::button("ROTATE INVITE", "dark", "ClanRotateInvite", 14);
            rotate->pressed.connect([this] { _on_clan_invite(); });
            actions->add_child(std::move(rotate));
        }
        // An owner sees the leave button greyed out and disabled. The roster's management popup
        // offers an owner TRANSFER OWNERSHIP to hand the clan to another member.
        const bool owner = role == "owner";
        auto leave = hq::button("LEAVE CLAN", owner ? "grey" : "red", "ClanLeave", 14);
        leave->disabled = owner;
        leave->pressed.connect([this] { _on_clan_leave(); });
        actions->add_child(std::move(leave));
        body->add_child(std::move(actions));
    }
    body->add_child(hq::dim_line("Use ROSTER for member management and WAR for server-authoritative Clan Wars.",
                                 "ClanHint", 11));
    // The status is kept in a named local because the error pointer found in it is used on the
    // following lines.
    const Json status = hub().remote_service_status();
    const Json* error = Dict::find(status, "clan_error");
    // The type is tested first, since get<std::string>() throws on anything but a string.
    // _handle_clan_request writes this entry when a request is refused.
    if (error != nullptr && error->is_string() && !error->get<std::string>().empty()) {
        body->add_child(hq::line("CLAN ERROR: " + _shown_error_code(*error), "ClanError", 12, UiKit::DANGER));
    }
    card->add_child(std::move(body));
    return card;
}

std::unique_ptr<Control> MainMenu::_build_velkane_clan_members(const Json& clan) {
    auto card = hq::card("ClanCard");
    auto body = hq::column("ClanColumn", 4);
    body->add_child(hq::line("CLAN ROSTER", "ClanTitle", 15, UiKit::GOLD));
    if (!clan.is_object()) {
        body->add_child(hq::dim_line("Create or join a clan from OVERVIEW first.", "ClanRosterNoClan", 12));
        card->add_child(std::move(body));
        return card;
    }
    const std::string role = own_role(hub().remote_clan_data());
    const Json& members = Dict::get_array(clan, "members");
    const int pages = page_count(members.size(), MEMBERS_PER_PAGE);
    // The page index lives in a menu field and can outlast the roster it was chosen for, so it is
    // clamped on each build. If 9 members shrink to 4 while index 2 is open, one page is left and
    // the index returns to 0.
    _velkane_clan_member_page = std::clamp(_velkane_clan_member_page, 0, pages - 1);
    const std::size_t from = static_cast<std::size_t>(_velkane_clan_member_page * MEMBERS_PER_PAGE);
    // The last page may be short: with 5 members and index 1 the range runs from 4 to min(8, 5),
    // which is one row.
    const std::size_t to = std::min(from + MEMBERS_PER_PAGE, members.size());
    for (std::size_t i = from; i < to; ++i) {
        const Json& m = members[i];
        const bool self = Dict::get_bool(m, "is_self", false);
        std::string member_role = Dict::get_string(m, "role");
        if (member_role.empty()) member_role = "member";
        auto r = hq::row(TextFormat::printf("ClanMemberRow_%zu", i), 6);
        r->add_child(hq::line(TextFormat::printf("%s%s  •  %s", self ? "YOU • " : "", member_name(m).c_str(),
                                                 upper(member_role).c_str()),
                              TextFormat::printf("ClanMemberText_%zu", i), 13, UiKit::TEXT));
        if (_can_manage_clan_member(role, member_role, self)) {
            auto manage = hq::button("MANAGE", "dark", "ClanManage_" + Dict::get_string(m, "member_ref"), 13);
            // The handler needs its own copy of the member, because m refers to clan data that
            // belongs to this build and the press comes later.
            const Json member = m;
            manage->pressed.connect([this, member, role] { _open_clan_member_management(member, role); });
            r->add_child(std::move(manage));
        }
        body->add_child(std::move(r));
    }
    // The step row appears when the roster does not fit on one page. The index counts from 0, so
    // the caption adds 1, and the two flags mark the first and the last page.
    if (members.size() > static_cast<std::size_t>(MEMBERS_PER_PAGE)) {
        body->add_child(hq::step_row("ClanRoster", TextFormat::printf("PAGE %d/%d", _velkane_clan_member_page + 1, pages),
                                     _velkane_clan_member_page == 0, _velkane_clan_member_page == pages - 1,
                                     [this](int d) { _on_velkane_clan_member_page(d); }));
    }
    card->add_child(std::move(body));
    return card;
}

void MainMenu::_on_velkane_clan_member_page(int delta) { _step_velkane_page(_velkane_clan_member_page, delta); }

// An owner may manage officers and members, and an officer may manage members. Oneself and the
// owner are refused first, whoever asks, and an unknown role on either side also gives false.
bool MainMenu::_can_manage_clan_member(const std::string& actor_role, const std::string& target_role,
                                       bool target_is_self) {
    if (target_is_self || target_role == "owner") return false;
    if (actor_role == "owner") return target_role == "officer" || target_role == "member";
    if (actor_role == "officer") return target_role == "member";
    return false;
}

void MainMenu::_open_clan_member_management(const Json& member, const std::string& actor_role) {
    const std::string ref = Dict::get_string(member, "member_ref");
    std::string target_role = Dict::get_string(member, "role");
    if (target_role.empty()) target_role = "member";
    // The roster's test is repeated here, so the popup does not depend on the caller having made
    // it. An empty ref is turned away as well, because the later request would name no member.
    if (ref.empty() || !_can_manage_clan_member(actor_role, target_role, Dict::get_bool(member, "is_self", false))) {
        _reject();
        return;
    }
    const std::string name = member_name(member);
    BoxContainer* column = _open_menu_popup("ClanMemberManagementPopup", "MANAGE " + upper(name),
                                            "Server rules protect owners and active Clan War rosters.");
    Control* popup = column->parent();
    // The role change and the transfer are offered to an owner; an officer gets just the removal
    // and the cancel button.
    if (actor_role == "owner") {
        const bool officer = target_role == "officer";
        auto role_action = hq::button(officer ? "RETURN TO MEMBER" : "PROMOTE TO OFFICER", "dark", "ClanMemberRoleAction", 14);
        // After the test above an owner's target is an officer or a member, so the new role is
        // simply the other of the two.
        const std::string new_role = officer ? "member" : "officer";
        role_action->pressed.connect([this, popup, ref, new_role, name] {
            _open_clan_member_confirmation(popup, ref, "set_role", new_role, name);
        });
        column->add_child(std::move(role_action));
        auto transfer = hq::button("TRANSFER OWNERSHIP", "dark", "ClanMemberTransferOwnership", 14);
        transfer->pressed.connect([this, popup, ref, name] {
            // The new role stays empty for a transfer and for a removal; it has a meaning for
            // "set_role".
            _open_clan_member_confirmation(popup, ref, "transfer_ownership", "", name);
        });
        column->add_child(std::move(transfer));
    }
    auto kick = hq::button("REMOVE FROM CLAN", "red", "ClanMemberKick", 14);
    kick->pressed.connect([this, popup, ref, name] { _open_clan_member_confirmation(popup, ref, "kick", "", name); });
    column->add_child(std::move(kick));
    auto cancel = hq::button("CANCEL", "dark", "ClanMemberManagementCancel", 14);
    cancel->pressed.connect([this, popup] { _close_menu_popup(popup); });
    column->add_child(std::move(cancel));
}

void MainMenu::_open_clan_member_confirmation(Control* management, const std::string& member_ref,
                                              const std::string& action, const std::string& new_role,
                                              const std::string& display_name) {
    // The management popup closes before the confirmation opens, so the two do not lie on top of
    // each other.
    _close_menu_popup(management);
    // The action id picks the caption, and an id not listed here reads "UPDATE MEMBER". The id
    // itself goes on to the hub unchanged.
    const std::string caption = action == "set_role"             ? "CHANGE ROLE"
                                : action == "transfer_ownership" ? "TRANSFER OWNERSHIP"
                                : action == "kick"               ? "REMOVE FROM CLAN"
                                                                 : "UPDATE MEMBER";
    BoxContainer* column = _open_menu_popup("ClanMemberConfirmationPopup", "CONFIRM " + caption,
                                            display_name + ": this action is immediate and server-authoritative.");
    Control* popup = column->parent();
    auto confirm = hq::button("CONFIRM", action == "kick" ? "red" : "gold", "ClanMemberConfirmAction", 14);
    // The popup is closed before the request goes out. A refused start rebuilds the page, but that
    // would not take away a popup, which hangs on the menu itself.
    confirm->pressed.connect([this, popup, member_ref, action, new_role] {
        _close_menu_popup(popup);
        _on_clan_member_action(member_ref, action, new_role);
    });
    column->add_child(std::move(confirm));
    auto cancel = hq::button("CANCEL", "dark", "ClanMemberConfirmationCancel", 14);
    cancel->pressed.connect([this, popup] { _close_menu_popup(popup); });
    column->add_child(std::move(cancel));
}

void MainMenu::_on_clan_member_action(const std::string& member_ref, const std::string& action,
                                      const std::string& new_role) {
    _handle_clan_request(hub().request_remote_clan_member_action(member_ref, action, new_role));
}

void MainMenu::_on_clan_create(LineEdit* name_input, LineEdit* tag_input) {
    // The texts go to the hub as typed, and a null input counts as empty text. Whether they are
    // acceptable shows in the hub's answer.
    _handle_clan_request(hub().request_remote_clan_create(name_input != nullptr ? name_input->text() : "",
                                                          tag_input != nullptr ? tag_input->text() : ""));
}

void MainMenu::_on_clan_join(LineEdit* invite_input) {
    _handle_clan_request(hub().request_remote_clan_join(invite_input != nullptr ? invite_input->text() : ""));
}

void MainMenu::_on_clan_invite() { _handle_clan_request(hub().request_remote_clan_invite()); }
void MainMenu::_on_clan_leave() { _handle_clan_request(hub().request_remote_clan_leave()); }

// The common end of the clan requests. "started" says that the request is under way, not that the
// clan has changed, so a success plays the confirm sound and leaves the page as it is.
void MainMenu::_handle_clan_request(const Json& result) {
    if (Dict::get_bool(result, "started", false)) {
        _confirm();
        return;
    }
    std::string error = Dict::get_string(result, "error");
    // A refusal without a code gets a general one, because the overview shows no error line for an
    // empty string.
    if (error.empty()) error = "clan_request_failed";
    hub().set_remote_service_status("clan_error", error);
    _reject();
    // The rebuild is deferred instead of run here, since this call comes from a button press and
    // the rebuild releases the page that holds such buttons.
    call_deferred([this] { _rebuild_progression_screen(); });
}

// ---------------------------------------------------------------- wars

int MainMenu::_clan_war_team_size() const {
    // The size follows from the position in WAR_FORMATS: "2v2" is at 0 and gives 2, "5v5" is at 3
    // and gives 5. An id that is not in the list counts as 2.
    const auto it = std::find(WAR_FORMATS.begin(), WAR_FORMATS.end(), _clan_war_format_id);
    return it == WAR_FORMATS.end() ? 2 : static_cast<int>(it - WAR_FORMATS.begin()) + 2;
}

// Besides drawing, this build tidies the menu's own state: it prunes the stored picks and clamps
// the page index before either is used. The captions, the button states and the later requests
// then agree on the same roster.
std::unique_ptr<Control> MainMenu::_build_velkane_clan_war(const Json& clan) {
    auto card = hq::card("ClanWarCard");
    auto body = hq::column("ClanWarColumn", 4);
    body->add_child(hq::line("CLAN WARS  •  HUMAN ROSTERS", "ClanWarTitle", 15, UiKit::GOLD));
    body->add_child(hq::dim_line("2V2–6V6  •  NAMED MEMBERS ONLY  •  NO BOTS", "ClanWarRules", 11));
    auto formats = hq::row("ClanWarFormats", 4);
    for (std::string_view f : WAR_FORMATS) {
        const bool selected = f == _clan_war_format_id;
        auto b = hq::button(std::string(f), selected ? "gold" : "dark", "ClanWarFormat_" + std::string(f), 13);
        b->h_size = SizeFlag::expand_fill;
        // The loop variable is a view, so the handler gets a std::string of its own.
        const std::string id(f);
        b->pressed.connect([this, id] { _on_clan_war_format_selected(id); });
        formats->add_child(std::move(b));
    }
    body->add_child(std::move(formats));
    if (!clan.is_object()) {
        body->add_child(hq::dim_line("Create or join a clan from OVERVIEW to assemble a war roster.", "ClanWarNoClan", 12));
        card->add_child(std::move(body));
        return card;
    }
    const Json& members = Dict::get_array(clan, "members");
    const int team = _clan_war_team_size();
    // Picks of members who left (or have no ref) go; the first picks stay.
    std::vector<std::string> kept;
    for (const std::string& ref : _clan_war_selected_member_refs) {
        const bool current = std::any_of(members.begin(), members.end(), [&](const Json& m) {
            const std::string r = Dict::get_string(m, "member_ref");
            // The empty test is needed because a member without a ref would otherwise match an
            // empty pick.
            return !r.empty() && r == ref;
        });
        if (current) kept.push_back(ref);
    }
    // The size is tested first because resize would also grow the list: 3 picks for a team of 5
    // would gain two empty refs.
    if (kept.size() > static_cast<std::size_t>(team)) kept.resize(static_cast<std::size_t>(team));
    // The pruned list is stored back, since the create and accept handlers send the field and not
    // this local copy.
    _clan_war_selected_member_refs = kept;
    const int pages = page_count(members.size(), WAR_PICKS_PER_PAGE);
    _velkane_clan_war_page = std::clamp(_velkane_clan_war_page, 0, pages - 1);
    const auto picked = static_cast<int>(kept.size());
    body->add_child(hq::line(TextFormat::printf("SELECTED %d/%d MEMBERS  •  PAGE %d", picked, team, _velkane_clan_war_page + 1),
                             "ClanWarSelection", 12, UiKit::TEXT));
    auto pickers = hq::row("ClanWarPickers", 4);
    const std::size_t from = static_cast<std::size_t>(_velkane_clan_war_page * WAR_PICKS_PER_PAGE);
    const std::size_t to = std::min(from + WAR_PICKS_PER_PAGE, members.size());
    for (std::size_t i = from; i < to; ++i) {
        const std::string ref = Dict::get_string(members[i], "member_ref");
        // A member without a ref is never shown as picked, even if an empty string were among the
        // picks.
        const bool selected = !ref.empty() && std::find(kept.begin(), kept.end(), ref) != kept.end();
        auto b = hq::button((selected ? "✓ " : "") + member_name(members[i]), selected ? "green" : "dark",
                            TextFormat::printf("ClanWarMember_%zu", i), 12);
        b->h_size = SizeFlag::expand_fill;
        // A full team disables the members not yet picked, while the picked ones stay pressable so
        // that a place can be freed. At 3 of 3 a fourth member can be added after one of the three
        // is taken off.
        b->disabled = !selected && picked >= team;
        b->pressed.connect([this, ref] { _on_clan_war_member_toggled(ref); });
        pickers->add_child(std::move(b));
    }
    body->add_child(std::move(pickers));
    if (pages > 1) {
        body->add_child(hq::step_row("ClanWarRoster",
                                     TextFormat::printf("ROSTER PAGE %d/%d", _velkane_clan_war_page + 1, pages),
                                     _velkane_clan_war_page == 0, _velkane_clan_war_page == pages - 1,
                                     [this](int d) { _on_velkane_clan_war_page(d); }));
    }
    const std::string role = own_role(hub().remote_clan_data());
    const bool leader = role == "owner" || role == "officer";
    // The picks were cut to the team size above, so they cannot exceed it, and equality means
    // complete. With 4 of 5 picked, both the create and the accept button are disabled.
    const bool full = picked == team;
    auto actions = hq::row("ClanWarActions", 6);
    if (leader) {
        auto create = hq::button("CREATE " + upper(_clan_war_format_id), full ? "green" : "grey", "ClanWarCreateChallenge", 13);
        create->disabled = !full;
        create->pressed.connect([this] { _on_clan_war_create(); });
        actions->add_child(std::move(create));
    }
    auto ref_owner = input("ClanWarRefInput", "CHALLENGE REF", 0);
    LineEdit* ref_input = actions->add_child(std::move(ref_owner));
    auto accept = hq::button("ACCEPT", full ? "green" : "grey", "ClanWarAcceptChallenge", 13);
    accept->disabled = !full;
    accept->pressed.connect([this, ref_input] { _on_clan_war_accept(ref_input); });
    actions->add_child(std::move(accept));
    body->add_child(std::move(actions));
    // The war data is held in a named local so that the list taken from it stays valid while the
    // status row is built.
    const Json war_data = hub().remote_clan_war_data();
    const Json& wars = Dict::get_array(war_data, "wars");
    if (wars.empty()) {
        body->add_child(hq::dim_line("NO ACTIVE CLAN WARS", "ClanWarNone", 12));
    } else {
        const int index = std::clamp(_velkane_clan_war_page, 0, static_cast<int>(wars.size()) - 1);
        body->add_child(_build_velkane_clan_war_status(wars[static_cast<std::size_t>(index)], leader));
    }
    card->add_child(std::move(body));
    return card;
}

void MainMenu::_on_velkane_clan_war_page(int delta) { _step_velkane_page(_velkane_clan_war_page, delta); }

std::unique_ptr<Control> MainMenu::_build_velkane_clan_war_status(const Json& war, bool leader) {
    auto panel = std::make_unique<PanelContainer>("ClanWarStatus");
    panel->add_style_override("panel", UiKit::inset());
    auto r = hq::row("ClanWarStatusRow", 6);
    const std::string ref = Dict::get_string(war, "war_ref");
    std::string format = Dict::get_string(war, "format_id");
    if (format.empty()) format = "?";
    const std::string status = Dict::get_string(war, "status");
    r->add_child(hq::line(TextFormat::printf("%s  •  %s  •  %s", hq::shown_name(Json(format)).c_str(),
                                             status.empty() ? "UNKNOWN" : upper(hq::shown_name(Json(status))).c_str(),
                                             hq::shown_name(Json(ref)).c_str()),
                          "ClanWarStatusText", 12, UiKit::TEXT));
    // The flag comes from the player's own entry in the teams. If no entry is marked is_self it
    // stays false, and the button offers READY.
    bool ready = false;
    for (const Json& t : Dict::get_array(war, "teams")) {
        for (const Json& p : Dict::get_array(t, "players")) {
            if (Dict::get_bool(p, "is_self", false)) ready = Dict::get_bool(p, "ready", false);
        }
    }
    // Readiness can be changed while the war is locked. The handler sends the opposite of the
    // state drawn here: a player shown as ready gets UNREADY, which sends false.
    if (status == "locked" && !ref.empty()) {
        auto b = hq::button(ready ? "UNREADY" : "READY", ready ? "dark" : "green", "ClanWarReady", 13);
        b->pressed.connect([this, ref, ready] { _on_clan_war_ready(ref, !ready); });
        r->add_child(std::move(b));
    }
    // A war can be joined while it waits for players, or in another status when it offers a
    // reconnect. If the war data already reports "connected", the button is left out.
    const bool joinable = status == "waiting_for_players" || Dict::get_bool(war, "reconnect_available", false);
    if (joinable && Dict::get_string(war, "connection_state") != "connected") {
        const Json connection = hub().remote_clan_war_connection();
        // The hub's connection state counts for this row just when it names the same war. A
        // connection to war A leaves the row of war B at "idle", so its JOIN stays enabled.
        const std::string local =
            Dict::get_string(connection, "war_ref") == ref ? Dict::get_string(connection, "state", "idle") : "idle";
        // These states mean that a connection is being made or already stands, so a second join is
        // blocked.
        const bool busy = local == "joining" || local == "connecting" || local == "connected" || local == "reconnecting";
        auto join = hq::button("JOIN", busy ? "grey" : "green", "ClanWarJoin", 13);
        join->disabled = busy;
        join->pressed.connect([this, ref] { _on_clan_war_join(ref); });
        r->add_child(std::move(join));
    }
    if (leader && status == "locked") {
        auto admit = hq::button("ADMIT", "gold", "ClanWarAdmit", 13);
        admit->pressed.connect([this, ref] { _on_clan_war_admit(ref); });
        r->add_child(std::move(admit));
    }
    // The leader's actions depend on the status: "locked" offers ADMIT and "open" offers CANCEL,
    // so the two do not appear together.
    if (leader && status == "open") {
        auto cancel = hq::button("CANCEL", "red", "ClanWarCancelChallenge", 13);
        cancel->pressed.connect([this, ref] { _open_clan_war_cancel_confirmation(ref); });
        r->add_child(std::move(cancel));
    }
    panel->add_child(std::move(r));
    return panel;
}

void MainMenu::_on_clan_war_format_selected(const std::string& format_id) {
    // An unknown id changes nothing, so this handler stores just ids that _clan_war_team_size can
    // find.
    if (std::find(WAR_FORMATS.begin(), WAR_FORMATS.end(), format_id) == WAR_FORMATS.end()) return;
    _clan_war_format_id = format_id;
    const auto team = static_cast<std::size_t>(_clan_war_team_size());
    // The team size is read after the new format is stored, so the cut uses the new limit. Going
    // from 5v5 to 3v3 with five picks keeps the first three.
    if (_clan_war_selected_member_refs.size() > team) _clan_war_selected_member_refs.resize(team);
    // The answer to this request is not looked at, so a refusal does not hold up the change of
    // format.
    hub().request_remote_clan_war_leaderboard(format_id);
    call_deferred([this] { _rebuild_progression_screen(); });
}

// A press removes a ref that is already picked and otherwise appends it at the end. The order
// matters, because a smaller format later keeps the earliest picks. With a full team a new ref is
// dropped without a sound.
void MainMenu::_on_clan_war_member_toggled(const std::string& member_ref) {
    auto& picks = _clan_war_selected_member_refs;
    const auto it = std::find(picks.begin(), picks.end(), member_ref);
    if (it != picks.end()) {
        picks.erase(it);
    } else if (picks.size() < static_cast<std::size_t>(_clan_war_team_size())) {
        picks.push_back(member_ref);
    }
    call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_clan_war_create() {
    // The format and the picks come from menu fields, which the last build of the war page has
    // already matched to the current roster.
    _handle_clan_war_request(hub().request_remote_clan_war_create(_clan_war_format_id, _clan_war_selected_member_refs));
}

void MainMenu::_on_clan_war_accept(LineEdit* ref_input) {
    // Accepting sends a roster too: the challenge ref comes from the input, the format and the
    // picks from the same fields that creating uses.
    _handle_clan_war_request(hub().request_remote_clan_war_accept(ref_input != nullptr ? ref_input->text() : "",
                                                                  _clan_war_format_id, _clan_war_selected_member_refs));
}

void MainMenu::_open_clan_war_cancel_confirmation(const std::string& war_ref) {
    BoxContainer* column = _open_menu_popup("ClanWarCancelConfirmationPopup", "CANCEL CLAN WAR CHALLENGE?",
                                            "The selected roster will be unlocked immediately.");
    Control* popup = column->parent();
    auto confirm = hq::button("CONFIRM CANCEL", "red", "ClanWarConfirmCancel", 14);
    // The ref is captured by value because it belongs to the caller and the confirmation comes
    // later. The popup closes before the request is sent, so a refusal's rebuild does not leave it
    // standing over the new page.
    confirm->pressed.connect([this, popup, war_ref] {
        _close_menu_popup(popup);
        _handle_clan_war_request(hub().request_remote_clan_war_cancel(war_ref));
    });
    column->add_child(std::move(confirm));
    auto keep = hq::button("KEEP CHALLENGE", "dark", "ClanWarKeepChallenge", 14);
    // Keeping the challenge closes the popup and sends nothing.
    keep->pressed.connect([this, popup] { _close_menu_popup(popup); });
    column->add_child(std::move(keep));
}

void MainMenu::_on_clan_war_ready(const std::string& war_ref, bool ready) {
    _handle_clan_war_request(hub().request_remote_clan_war_ready(war_ref, ready));
}
void MainMenu::_on_clan_war_admit(const std::string& war_ref) {
    _handle_clan_war_request(hub().request_remote_clan_war_admit(war_ref));
}
void MainMenu::_on_clan_war_join(const std::string& war_ref) {
    _handle_clan_war_request(hub().join_remote_clan_war(war_ref));
}

// Works like _handle_clan_request but stores the code under its own key. The overview reads
// "clan_error", so a refused war request does not appear there as a clan error.
void MainMenu::_handle_clan_war_request(const Json& result) {
    if (Dict::get_bool(result, "started", false)) {
        _confirm();
        return;
    }
    std::string error = Dict::get_string(result, "error");
    if (error.empty()) error = "clan_war_request_failed";
    hub().set_remote_service_status("clan_war_error", error);
    _reject();
    call_deferred([this] { _rebuild_progression_screen(); });
}

}  // namespace qv
