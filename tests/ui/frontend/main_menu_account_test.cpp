// COMMANDER ACCOUNT: the identity card, the sign-in rule and captions, the
// status texts, the name save, export, the two-press deletion with its
// held ticket, and the cleaning of error codes from the online authority.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/kit/line_edit.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Checks the account screen of the menu through its named controls: what they show, which sounds a
// press makes and what reaches the hub. A test puts records into the fixture's hub, opens the
// screen, presses buttons or types, and reads the labels back. Data that shapes the screen goes in
// before open(), while the answers to sign-in and export can be swapped between presses. A sign-in
// start or a profile signal replaces the whole screen, so controls are looked up again through the
// menu instead of being kept across a rebuild.
struct AccountFixture : MenuFixture {
    using MenuFixture::MenuFixture;
    // With issuer false the environment is left untouched, so a caller that needs a particular
    // issuer value has to write it itself.
    void online(bool issuer = true) {
        hub.services_online = true;
        if (issuer) hub.environment = {{"oidc_issuer", "https://login.quorv.example"}};
    }
    // Enters the menu only the first time, so a test can set hub data on a new fixture before
    // anything is built. The pointer is read after the frame and holds only until the next
    // rebuild.
    Control* open() {
        if (menu == nullptr) enter();
        menu->_show_screen(menu->_account_screen);
        frame();
        return menu->_account_screen;
    }
    template <class T = Control>
    T* part(std::string_view name) {
        // Starts from the menu's current account screen on every call, so the same name finds the
        // new control after a rebuild. A name that is not there gives null.
        return in<T>(menu->_account_screen, name);
    }
    // Call it only after open(), since it reads the label directly.
    std::string status() { return part<Label>("AccountDataStatus")->text; }
};

// online() is not called here, so sign-in must be off while the local rename stays usable.
TEST(MainMenuAccount, OfflineStartShowsAGuestWithEverythingOnlineDisabled) {
    AccountFixture f;
    // With no account in profile_data, the shown name comes from the competitive record. The card
    // puts it in capitals: "Iron Vek" becomes "IRON VEK".
    f.hub.competitive = {{"account", {{"display_name", "Iron Vek"}}}};
    f.hub.profile = {{"command_level", 4}};
    f.open();
    // A guest renames itself on this device.
    EXPECT_TRUE(f.part<LineEdit>("DisplayNameInput")->editable);
    EXPECT_FALSE(f.part<Button>("SaveDisplayName")->disabled);
    EXPECT_TRUE(f.part<Button>("LinkAccount")->disabled);
    // The caption does not change when the button is disabled, so the two are checked separately.
    EXPECT_EQ(f.part<Button>("LinkAccount")->text, "SIGN IN / CREATE ACCOUNT");
    EXPECT_EQ(f.part<Label>("AccountDisplayName")->text, "IRON VEK");
    EXPECT_EQ(f.part<Label>("AccountIdentityLine")->text,
              "GUEST PROFILE  |  VELKANE LEVEL 4  |  OFFLINE PROGRESS ENABLED");
    // Only presence is checked here. Other code and tests find these controls by name, so a
    // renamed control fails with its name in the message.
    for (const char* name : {"AccountTabs", "AccountTabIdentity", "AccountTabPrivacy", "AccountIdentityTabArt",
                             "AccountPrivacyTabArt", "AccountPages", "AccountIdentityPage", "AccountPrivacyPage",
                             "AccountIdentityCard", "AccountIdentityArt", "ExportAccountData", "DeleteLocalAccount",
                             "AccountDataStatus"}) {
        EXPECT_NE(f.part(name), nullptr) << name;
    }
    // Without any account record the local default name shows.
    AccountFixture bare;
    // Opened with no record set at all, which leads to the built-in name.
    bare.open();
    EXPECT_EQ(bare.part<Label>("AccountDisplayName")->text, "LOCAL COMMANDER");
}

// Each row gives the platform, services, issuer, sign-in state and link record, then the expected
// button. The first seven rows vary platform, services and issuer with no sign-in state; the
// others hold those steady and vary the state or the link.
TEST(MainMenuAccount, SignInButtonFollowsPlatformIssuerStateAndLink) {
    struct Case {
        const char* platform;
        bool online;
        bool issuer;
        const char* state;
        // A link recorded in the profile, apart from the sign-in state. The last row sets only
        // this and must look the same as the "linked" state.
        bool remote_linked;
        bool enabled;
        const char* caption;
    };
    const Case cases[] = {
        {"Linux", true, true, "", false, true, "SIGN IN / CREATE ACCOUNT"},
        {"Windows", true, true, "", false, true, "SIGN IN / CREATE ACCOUNT"},
        {"Android", true, true, "", false, true, "SIGN IN / CREATE ACCOUNT"},
        {"Linux", true, false, "", false, false, "SIGN IN / CREATE ACCOUNT"},
        {"Linux", false, true, "", false, false, "SIGN IN / CREATE ACCOUNT"},
        {"iOS", true, true, "", false, false, "SIGN IN / CREATE ACCOUNT"},
        {"Web", true, true, "", false, false, "SIGN IN / CREATE ACCOUNT"},
        {"Linux", true, true, "browser_open", false, true, "RETRY SIGN IN"},
        {"Linux", true, true, "linking", false, false, "LINKING ACCOUNT..."},
        {"Linux", true, true, "linked", false, false, "ACCOUNT LINKED"},
        {"Linux", true, true, "failed", false, true, "RETRY SIGN IN"},
        {"Linux", true, true, "", true, false, "ACCOUNT LINKED"},
    };
    // A new fixture for each row keeps a state or link from leaking into the next one.
    for (const Case& c : cases) {
        AccountFixture f;
        f.platform = c.platform;
        if (c.online) f.online(c.issuer);
        // Must follow online(), which leaves the environment alone when the row has no issuer.
        if (!c.issuer) f.hub.environment = {{"oidc_issuer", ""}};
        // The key is written only for rows that name a state, so the others run on the hub's own
        // default.
        if (*c.state != '\0') f.hub.service_status["oidc_login_state"] = c.state;
        if (c.remote_linked) f.hub.profile_data = {{"account", {{"display_name", "Vek"}, {"linked", true}}}};
        f.open();
        const std::string what = std::string(c.platform) + " " + c.state;
        EXPECT_EQ(!f.part<Button>("LinkAccount")->disabled, c.enabled) << what;
        EXPECT_EQ(f.part<Button>("LinkAccount")->text, c.caption) << what;
        // The identity line is derived from the caption instead of having its own column. "LINKING
        // ACCOUNT..." is not yet linked, so that row still expects the guest text.
        const bool linked = std::string(c.caption) == "ACCOUNT LINKED";
        // rfind with position 0 can match only at the start, so a result of 0 means the line
        // begins with the prefix, whatever follows it.
        EXPECT_EQ(f.part<Label>("AccountIdentityLine")->text.rfind(linked ? "GOOGLE ACCOUNT LINKED" : "GUEST PROFILE", 0),
                  0u)
            << what;
    }
}

// online() is never called, so the status line has to follow the sign-in state alone. The last row
// is the text shown when no state is set.
TEST(MainMenuAccount, StatusLineFollowsTheSignInState) {
    const std::pair<const char*, const char*> cases[] = {
        {"browser_open", "Browser opened. Complete sign in, then return to Quorv Velkane."},
        {"linking", "Google verified. Linking this velkane..."},
        {"linked", "Google account linked. Cross-device recovery is enabled."},
        {"failed", "Sign in did not complete. Retry when ready."},
        {"", "Export is optional. Deletion requires a second confirmation and creates a fresh guest profile."},
    };
    for (const auto& [state, text] : cases) {
        AccountFixture f;
        if (*state != '\0') f.hub.service_status["oidc_login_state"] = state;
        f.open();
        EXPECT_EQ(f.status(), text) << state;
    }
}

TEST(MainMenuAccount, SignInStartsTheBrowserFlowOrShowsWhyNot) {
    AccountFixture f;
    f.online();
    f.open();
    // Kept only to compare addresses. It must not be used to reach controls after the press.
    Control* old = f.menu->_account_screen;
    // No oidc_answer has been set, so this press runs on the hub's default answer, which starts
    // the flow.
    f.part<Button>("LinkAccount")->press();
    // The start's identity change rebuilt the screen; the texts are on the new one.
    EXPECT_NE(f.menu->_account_screen, old);
    EXPECT_EQ(f.status(), "Browser opened. Complete sign in, then return to Quorv Velkane.");
    EXPECT_EQ(f.part<Button>("LinkAccount")->text, "RETRY SIGN IN");
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});

    // From here the hub refuses to start. The code is shown in capitals with its underscores
    // turned into spaces.
    f.hub.oidc_answer = {{"started", false}, {"error", "oidc_loopback_unavailable"}};
    f.part<Button>("LinkAccount")->press();
    EXPECT_EQ(f.status(), "SIGN IN UNAVAILABLE: OIDC LOOPBACK UNAVAILABLE");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    // A refusal without an error key must still give a readable reason.
    f.hub.oidc_answer = {{"started", false}};
    f.part<Button>("LinkAccount")->press();
    EXPECT_EQ(f.status(), "SIGN IN UNAVAILABLE: UNKNOWN ERROR");
    f.frame();
}

TEST(MainMenuAccount, ATwoLetterNameIsRefusedWithoutARequest) {
    AccountFixture f;
    f.online();
    f.hub.profile_data = {{"account", {{"display_name", "Vek Prime"}}}};
    f.open();
    auto* editor = f.part<LineEdit>("DisplayNameInput");
    EXPECT_TRUE(editor->editable);
    EXPECT_EQ(editor->text(), "Vek Prime");
    EXPECT_FALSE(f.part<Button>("SaveDisplayName")->disabled);
    // The outer spaces do not count towards the length: after trimming only "ab" is left, which is
    // too short.
    editor->set_text("  ab   ");
    f.part<Button>("SaveDisplayName")->press();
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    // The refusal is made locally, so the hub must have recorded no rename.
    EXPECT_TRUE(f.hub.display_names.empty());
    ASSERT_NE(f.part<Label>("AccountNameError"), nullptr);
    EXPECT_EQ(f.part<Label>("AccountNameError")->text, "NAME NOT SAVED: DISPLAY NAME INVALID");

    // Looked up again instead of using editor, so the test holds whether or not the refusal
    // rebuilt the screen. The run of three spaces must reach the hub as one.
    f.part<LineEdit>("DisplayNameInput")->set_text("Iron   Vek");
    f.part<Button>("SaveDisplayName")->press();
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.hub.display_names, std::vector<std::string>{"Iron Vek"});
    f.frame();
}

TEST(MainMenuAccount, AnAuthorityNameIsCleanedBeforeItIsShown) {
    AccountFixture f;
    f.online();
    // The name is wrapped in direction controls: an isolate, its end mark and a right-to-left
    // mark. They must be gone from both the card and the editor, and only the card changes the
    // case.
    f.hub.profile_data = {{"account", {{"display_name", "\u2067Vek\u2069 Prime\u200F"}}}};
    f.open();
    EXPECT_EQ(f.part<Label>("AccountDisplayName")->text, "VEK PRIME");
    EXPECT_EQ(f.part<LineEdit>("DisplayNameInput")->text(), "Vek Prime");
    AccountFixture offline;
    // The offline record goes through the same cleaning. Dropping the direction override and the
    // bell character leaves "IronkeV", shown as "IRONKEV".
    offline.hub.competitive = {{"account", {{"display_name", "Iron\u202EkeV\u0007"}}}};
    offline.open();
    EXPECT_EQ(offline.part<Label>("AccountDisplayName")->text, "IRONKEV");
    // Nothing drawable left: the local default shows.
    AccountFixture hidden;
    hidden.hub.competitive = {{"account", {{"display_name", "\u202E\u202C"}}}};
    hidden.open();
    EXPECT_EQ(hidden.part<Label>("AccountDisplayName")->text, "LOCAL COMMANDER");
}

TEST(MainMenuAccount, PeerErrorCodesAreCleanedBeforeTheyAreShown) {
    // 202 characters: "x", a newline and 200 letters. The newline is dropped before the cut to 64,
    // which leaves "x" and 63 letters; cutting first would leave only 62.
    const std::string long_code = "x\n" + std::string(200, 'a');
    // The code is Json and not a string because the authority may send a number or null, and both
    // must become "unknown_error".
    struct Case {
        Json code;
        std::string cleaned;
    };
    // Letters are lowered, underscores are kept, and spaces, line breaks and angle brackets are
    // dropped. A code with nothing left becomes "unknown_error".
    const Case cases[] = {
        {"deletion_ticket_expired", "deletion_ticket_expired"},
        {long_code, "x" + std::string(63, 'a')},
        {"Bad Code\r\n<script>", "badcodescript"},
        {"\n\t ", "unknown_error"},
        {"", "unknown_error"},
        {42, "unknown_error"},
        {Json(), "unknown_error"},
    };
    for (const Case& c : cases) EXPECT_EQ(MainMenu::_peer_error_code(c.code), c.cleaned) << c.code.dump();
    EXPECT_EQ(MainMenu::_shown_error_code("oidc_browser_open_failed"), "OIDC BROWSER OPEN FAILED");

    // Each place that shows a code from the authority.
    const std::string shown = "X" + std::string(63, 'A');
    AccountFixture f;
    f.online();
    // This code is shown when the screen is built, so it is set before open(). The sign-in and
    // export codes appear only after their presses.
    f.hub.service_status["display_name_error"] = long_code;
    f.hub.oidc_answer = {{"started", false}, {"error", long_code}};
    f.hub.export_answer = {{"written", false}, {"error", long_code}};
    f.open();
    EXPECT_EQ(f.part<Label>("AccountNameError")->text, "NAME NOT SAVED: " + shown);
    f.part<Button>("LinkAccount")->press();
    EXPECT_EQ(f.status(), "SIGN IN UNAVAILABLE: " + shown);
    f.part<Button>("ExportAccountData")->press();
    EXPECT_EQ(f.status(), "EXPORT FAILED: " + shown);
    EXPECT_EQ(f.status().find('\n'), std::string::npos);
}

TEST(MainMenuAccount, ExportShowsTheAbsolutePathOrTheError) {
    AccountFixture f;
    f.open();
    // No export_answer is set yet, so this press shows the hub's default refusal.
    f.part<Button>("ExportAccountData")->press();
    EXPECT_EQ(f.status(), "EXPORT FAILED: ACCOUNT EXPORT UNAVAILABLE");
    EXPECT_EQ(f.part<Label>("AccountDataStatus")->color_overrides.at("font_color"), UiKit::DANGER);
    EXPECT_EQ(f.sounds.calls.back(), "reject");

    f.hub.export_answer = {{"written", true},
                           {"path", "account_exports/quorv_velkane_account_1800000000.json"},
                           {"absolute_path", "/home/p/.local/share/quorv/account_exports/quorv_velkane_account_1800000000.json"}};
    // Both paths are in the answer, and the absolute one must win because it tells the player
    // where the file is.
    f.part<Button>("ExportAccountData")->press();
    EXPECT_EQ(f.status(), "EXPORT READY: /home/p/.local/share/quorv/account_exports/quorv_velkane_account_1800000000.json");
    EXPECT_EQ(f.part<Label>("AccountDataStatus")->color_overrides.at("font_color"), UiKit::SUCCESS);
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // Without the absolute path the message falls back to the relative one and still counts as a
    // success.
    f.hub.export_answer.erase("absolute_path");
    f.part<Button>("ExportAccountData")->press();
    EXPECT_EQ(f.status(), "EXPORT READY: account_exports/quorv_velkane_account_1800000000.json");
}

TEST(MainMenuAccount, TwoPressesWithinFiveMinutesDeleteAndReload) {
    AccountFixture f;
    f.open();
    // The first press only asks for a ticket and changes the caption. Nothing is deleted until the
    // second.
    f.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(f.sounds.calls.back(), "click");
    EXPECT_EQ(f.part<Button>("DeleteLocalAccount")->text, "CONFIRM PERMANENT DELETE");
    EXPECT_NE(f.status().find("Confirmation DELETE 7F3A9C expires in 5 minutes."), std::string::npos) << f.status();
    EXPECT_NE(f.status().find("Tap DELETE again to continue."), std::string::npos);
    // Exactly 300 seconds is still inside the five minutes. The next test uses 301 to hold the
    // other side of the limit.
    f.clock.set_unix_seconds(f.clock.unix_seconds() + 300);
    f.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(f.hub.deletions, 1);
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.status(), "LOCAL ACCOUNT DELETED. CREATING A FRESH GUEST PROFILE...");
    // The fixture records the requested scene, and the old menu stays alive, so its status and its
    // ticket can still be read here.
    EXPECT_EQ(f.scenes, std::vector<std::string>{"main_menu"});
    // The used ticket must be cleared, or a later press could count as a confirmation.
    EXPECT_TRUE(f.menu->_pending_account_deletion.empty());
}

TEST(MainMenuAccount, ASecondPressAfterFiveMinutesFailsAndStartsOver) {
    AccountFixture f;
    f.open();
    f.part<Button>("DeleteLocalAccount")->press();
    // One second past the limit: the ticket is refused, the caption goes back to its first form
    // and the hub deletes nothing.
    f.clock.set_unix_seconds(f.clock.unix_seconds() + 301);
    f.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(f.status(), "DELETION FAILED: DELETION TICKET EXPIRED");
    EXPECT_EQ(f.part<Button>("DeleteLocalAccount")->text, "DELETE LOCAL ACCOUNT");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    EXPECT_EQ(f.hub.deletions, 0);
    EXPECT_TRUE(f.scenes.empty());
    // A new first press issues a new ticket.
    f.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(f.part<Button>("DeleteLocalAccount")->text, "CONFIRM PERMANENT DELETE");

    // Without a profile id there is nothing to issue a ticket for, so the first press already
    // fails.
    AccountFixture none;
    none.hub.profile_id.clear();
    none.open();
    none.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(none.status(), "DELETION COULD NOT START");
    EXPECT_EQ(none.sounds.calls.back(), "reject");
}

TEST(MainMenuAccount, TheDeletionTicketSurvivesARebuild) {
    AccountFixture f;
    f.open();
    f.part<Button>("DeleteLocalAccount")->press();
    Control* old = f.menu->_account_screen;
    // A profile signal may arrive between the two presses. By the end of the frame it has replaced
    // the screen and its button, so the pending ticket has to live in the menu for the
    // confirmation to hold.
    f.hub.remote_profile_state_changed.emit(Json::object());
    f.frame();
    ASSERT_NE(f.menu->_account_screen, old);
    EXPECT_EQ(f.part<Button>("DeleteLocalAccount")->text, "CONFIRM PERMANENT DELETE");
    f.part<Button>("DeleteLocalAccount")->press();
    EXPECT_EQ(f.hub.deletions, 1);
    EXPECT_EQ(f.scenes, std::vector<std::string>{"main_menu"});
}

TEST(MainMenuAccount, AGuestRenamesItselfByTypingIntoTheField) {
    AccountFixture f;
    f.hub.competitive = {{"account", {{"display_name", "Velkane 2254"}}}};
    f.open();
    auto* editor = f.part<LineEdit>("DisplayNameInput");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->editable);
    EXPECT_FALSE(f.part<Button>("SaveDisplayName")->disabled);
    // Typing before the field has the focus goes nowhere.
    f.type("x");
    EXPECT_EQ(editor->text(), "Velkane 2254");
    // The click gives the field the focus and leaves the caret at the end, so the four backspaces
    // below remove "2254" and keep the space before it.
    f.click(editor);
    EXPECT_TRUE(editor->focused());
    for (int i = 0; i < 4; ++i) f.key(engine::Key::backspace);
    // Text events carry what the keyboard or input method made, letters beyond ASCII included.
    f.type("J\xC3\xB6r\xC3\xB0");
    EXPECT_EQ(editor->text(), "Velkane J\xC3\xB6r\xC3\xB0");
    // The caret moves by whole letters; typing lands at the caret.
    f.key(engine::Key::left);
    // The caret has stepped left over the last letter, which is two bytes long, so this removes
    // the plain "r" before it. Moving by bytes would split a letter and leave broken UTF-8.
    f.key(engine::Key::backspace);
    EXPECT_EQ(editor->text(), "Velkane J\xC3\xB6\xC3\xB0");
    f.type("r");
    EXPECT_EQ(editor->text(), "Velkane J\xC3\xB6r\xC3\xB0");
    // Enter in the field saves just as the button does.
    f.key(engine::Key::enter);
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // A guest's name goes through the local call, not the online request that the earlier test
    // reads from display_names.
    EXPECT_EQ(f.hub.calls.back(), "set_local_display_name:Velkane J\xC3\xB6r\xC3\xB0");
    f.frame();
    EXPECT_EQ(f.part<LineEdit>("DisplayNameInput")->text(), "Velkane J\xC3\xB6r\xC3\xB0");
    // A name the rules refuse is named, and nothing is renamed.
    auto* again = f.part<LineEdit>("DisplayNameInput");
    f.click(again);
    f.key(engine::Key::home);
    // The name is 12 letters but 14 bytes, so twelve deletes from the front empty the field only
    // if each one removes a whole letter.
    for (int i = 0; i < 12; ++i) f.key(engine::Key::delete_key);
    f.type("ab");
    f.click(f.part<Button>("SaveDisplayName"));
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    EXPECT_EQ(f.part<Label>("AccountNameError")->text, "NAME NOT SAVED: DISPLAY NAME INVALID");
    // The stored record must keep the last accepted name after the refusal.
    EXPECT_EQ(Dict::get_string(f.hub.competitive["account"], "display_name"), "Velkane J\xC3\xB6r\xC3\xB0");
}

TEST(MainMenuAccount, EscapeGoesBackEvenWhileAFieldHasTheFocus) {
    AccountFixture f;
    f.hub.competitive = {{"account", {{"display_name", "Velkane 2254"}}}};
    f.open();
    f.click(f.part<LineEdit>("DisplayNameInput"));
    // Letters typed into a field are the field's, never the menu's.
    EXPECT_TRUE(f.ui->key_input(engine::InputEvent::make_key(engine::Key::a, true)));
    // The field takes letters but must let Escape through, or a player could not leave the screen
    // while typing.
    f.key(engine::Key::escape);
    f.frame();
    EXPECT_TRUE(f.menu->_main_screen->visible);
    EXPECT_FALSE(f.menu->_account_screen->visible);
}

}  // namespace
}  // namespace qv
