/*
 * Checks the account side of the competitive service, from guest creation through profile edits,
 * ledgers and provider links to merging, deletion and export. Each test gets a new in-memory
 * service with its clock at T0, and has to add accounts before it can pay them and record duels
 * before ref_of finds a rival. Most checks read the Json answer first (applied, duplicate or an
 * error text) and then the stored accounts or document, so that a refused call is also shown to
 * have changed nothing. The merge test takes a detour through a file, because it edits the stored
 * document between set-up and merge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "core/string_hash.hpp"
#include "core/text_format.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::T0;

// Adds nothing to the fixture; gtest names a suite after its fixture class, so this gives the
// account tests a suite of their own.
class CompetitiveAccounts : public test::CompetitiveFixture {};

// Whether any text or key anywhere in the value equals `id`.
bool names(const Json& value, const std::string& id) {
    // Compares whole strings, so "ann2" does not count as "ann", and neither does a joined key
    // such as "ann|bob".
    if (value.is_string()) return value.get<std::string>() == id;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Keys count as well as values, because accounts and relationships are filed under the
            // account id.
            if (it.key() == id || names(it.value(), id)) return true;
        }
    }
    if (value.is_array()) {
        for (const Json& element : value) {
            if (names(element, id)) return true;
        }
    }
    // Numbers, booleans, null and containers without a match end here.
    return false;
}

TEST_F(CompetitiveAccounts, GuestsAreOnePerDeviceWithGeneratedIdsAndNames) {
    // The install id is padded on purpose: it is stored trimmed, which lets the unpadded "phone-1"
    // below find the same guest.
    const Json first = service.create_guest("  phone-1 ");
    ASSERT_TRUE(first["applied"].get<bool>());
    const std::string id = first["account"]["account_id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("account_[0-9a-f]{24}"))) << id;
    // The name is computed from the id, not drawn at random: the hash modulo 10000, padded to four
    // digits.
    EXPECT_EQ(first["account"]["display_name"],
              TextFormat::printf("Velkane %04u", static_cast<unsigned>(StringHash::hash(id) % 10000U)));
    EXPECT_EQ(first["account"]["guest_links"], Json::array({"phone-1"}));
    EXPECT_EQ(first["account"]["velkane_level"], 1);
    EXPECT_EQ(first["account"]["moderation_state"], "clear");

    // A known device wins over the wanted id. The answer carries the existing account as a
    // duplicate, and "wanted_id" must not appear among the accounts.
    const Json again = service.create_guest("phone-1", "wanted_id");
    EXPECT_FALSE(again["applied"].get<bool>());
    EXPECT_TRUE(again["duplicate"].get<bool>());
    EXPECT_EQ(again["account"]["account_id"], id);
    EXPECT_FALSE(service.accounts().contains("wanted_id"));

    // Blanks and a tab trim to nothing, which counts as no install id at all.
    EXPECT_EQ(service.create_guest(" \t", "x")["error"], "missing_device_install_id");
    // The device is new but the wanted id is taken. The blanks around it show that the wanted id
    // is trimmed before it is compared.
    EXPECT_EQ(service.create_guest("phone-2", " " + id + " ")["error"], "account_id_already_exists");
    // A remainder of 42 is written with leading zeros.
    std::string small;
    // Tries guest0, guest1 and so on until a hash remainder falls below 100, which guarantees at
    // least two leading zeros. The loop has no upper bound; it ends when `small` is filled.
    for (int i = 0; small.empty(); ++i) {
        const std::string candidate = "guest" + std::to_string(i);
        if (StringHash::hash(candidate) % 10000U < 100U) small = candidate;
    }
    const std::string name = service.create_guest("phone-3", small)["account"]["display_name"];
    EXPECT_TRUE(std::regex_match(name, std::regex("Velkane 00[0-9]{2}"))) << name;
}

TEST_F(CompetitiveAccounts, ProfileSyncNeverLowersXpAndGrantsEachItemOnce) {
    add("ann");
    // The same item twice in one list must still give a single ledger row.
    const Json up = service.sync_permanent_profile("ann", {{"command_xp", 5000}, {"entitlement_ids", {"banner_a", "banner_a"}}});
    EXPECT_TRUE(up["applied"].get<bool>());
    // The expected level comes from the progression code itself, so a changed XP curve does not
    // break this test.
    EXPECT_EQ(up["account"]["velkane_level"], PlayerProgression::level_for_total_xp(5000));
    // Less XP than stored and an item already owned leave nothing to apply, so applied is false
    // without the call being an error.
    const Json down = service.sync_permanent_profile("ann", {{"command_xp", 10}, {"entitlement_ids", {"banner_a"}}});
    EXPECT_FALSE(down["applied"].get<bool>());
    EXPECT_EQ(down["account"]["command_xp"], 5000);
    EXPECT_EQ(service.entitlement_ids("ann"), std::vector<std::string>{"banner_a"});
    // banner_a was offered three times over the two calls, and the ledger holds it once.
    EXPECT_EQ(service.document()["entitlement_ledger"].size(), 1U);
    EXPECT_EQ(service.sync_permanent_profile("nobody", {})["error"], "unknown_account");
}

TEST_F(CompetitiveAccounts, PublicProfileEdits) {
    add("ann");
    // Read before any edit, because the first case expects this generated name to survive.
    const std::string original = service.accounts()["ann"]["display_name"];
    // An empty want_error means that the edit must be applied; otherwise it names the refusal.
    struct Case {
        const char* name;
        std::string display, faction, region;
        bool opt_in;
        std::string want_name, want_region, want_error;
    };
    // The cases run in order on one account and build on each other: the two refused ones expect
    // "Zed" and an empty region because the fourth case left them so. Moving a row changes what
    // its neighbours should expect. The cuts are 30 letters to 24 for the name and the nine
    // characters of "eu-west-2" to eight for the region.
    const std::vector<Case> cases = {
        {"blank name keeps the old one", "   ", "elf", "eu", false, original, "", ""},
        {"long name is cut", std::string(30, 'n'), "dwarf", "eu", true, std::string(24, 'n'), "EU", ""},
        {"region cut and upper-cased", " Zed ", "devil", "eu-west-2", true, "Zed", "EU-WEST-", ""},
        {"region without opt-in is empty", "Zed", "orc", "eu", false, "Zed", "", ""},
        {"unknown faction", "Other", "goblin", "", false, "Zed", "", "unknown_faction"},
        {"faction is exact", "Other", "Elf", "", false, "Zed", "", "unknown_faction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = service.update_public_profile("ann", c.display, c.faction, c.region, c.opt_in);
        if (!c.want_error.empty()) {
            EXPECT_EQ(answer["error"], c.want_error);
        } else {
            EXPECT_TRUE(answer["applied"].get<bool>());
            EXPECT_FALSE(answer["saved"].get<bool>());  // in memory
        }
        // Checked after refusals too: an unknown faction must stop the whole edit, so the name
        // "Other" sent along with it is not stored.
        EXPECT_EQ(service.accounts()["ann"]["display_name"], c.want_name);
        EXPECT_EQ(service.accounts()["ann"]["region"], c.want_region);
    }
}

TEST_F(CompetitiveAccounts, CurrencyChecksInOrder) {
    add("ann");
    ASSERT_TRUE(service.grant_currency("t1", "ann", "coins", 5, "match")["applied"].get<bool>());
    // Spending 10 from 5 would leave -5, so it is refused, and the answer tells the balance that
    // stood in the way.
    const Json spend = service.grant_currency("t2", "ann", "coins", -10, "shop");
    EXPECT_EQ(spend["error"], "insufficient_balance");
    EXPECT_EQ(spend["balance"], 5);
    // The transaction id is looked up before the currency and the amount. "rubies" and 0 would
    // each be refused under a new id, but here the answer is the first transaction with its delta
    // of 5.
    const Json repeat = service.grant_currency(" t1 ", "ann", "rubies", 0, "again");
    EXPECT_TRUE(repeat["duplicate"].get<bool>());
    EXPECT_EQ(repeat["transaction"]["delta"], 5);
    // t3 is used for several refusals in a row. A refused call must not use up its id, or the
    // later ones would answer duplicate instead of their own error.
    EXPECT_EQ(service.grant_currency("t3", "ann", "rubies", 1, "")["error"], "unknown_currency");
    EXPECT_EQ(service.grant_currency("t3", "ann", "coins", 0, "")["error"], "zero_delta");
    EXPECT_EQ(service.grant_currency("  ", "ann", "coins", 1, "")["error"], "missing_transaction_id");
    EXPECT_EQ(service.grant_currency("t3", "bob", "coins", 1, "")["error"], "unknown_account");
    // Spending the exact balance is allowed: 5 - 5 leaves 0.
    const Json ok = service.grant_currency("t4", "ann", "coins", -5, "shop", "rcpt");
    EXPECT_EQ(ok["balance_before"], 5);
    EXPECT_EQ(ok["balance_after"], 0);
    EXPECT_EQ(ok["transaction"]["source_receipt_id"], "rcpt");
    // A currency in which the account has had no transaction reads as 0.
    EXPECT_EQ(service.wallet_balance("ann", "diamonds"), 0);

    EXPECT_TRUE(service.grant_entitlement("e1", "ann", "banner_x", "shop")["applied"].get<bool>());
    // Two different guards: a repeated request id is a duplicate even for another item, while a
    // new request id for an item already owned is an error.
    EXPECT_TRUE(service.grant_entitlement("e1", "ann", "banner_y", "shop")["duplicate"].get<bool>());
    EXPECT_EQ(service.grant_entitlement("e2", "ann", "banner_x", "shop")["error"], "entitlement_already_owned");
}

TEST_F(CompetitiveAccounts, LinkingToAHeldSubjectMergesTheGuestIntoTheHolder) {
    add("holder");
    add("guest");
    // Provider and subject are trimmed and the provider is lower-cased, so this is stored as
    // "google:sub-1", and the later spellings "google" and "GOOGLE" meet the same key.
    ASSERT_TRUE(service.link_account("holder", " Google ", " sub-1 ")["applied"].get<bool>());
    // The two sides get different amounts so that the merged sums show where each came from: 100 +
    // 30 coins, and 4 diamonds from the guest alone.
    service.grant_currency("h1", "holder", "coins", 100, "match");
    service.grant_currency("g1", "guest", "coins", 30, "match");
    service.grant_currency("g2", "guest", "diamonds", 4, "gift");
    service.grant_entitlement("ge", "guest", "banner_guest", "shop");
    // The holder has synced no XP, so the 900 expected after the merge can come only from the
    // guest.
    service.sync_permanent_profile("guest", {{"command_xp", 900}});

    // The preview tells what a link would do. The guest must still be there with its own wallet
    // afterwards, since the link below does the merging.
    const Json preview = service.account_link_preview("guest", "google", "sub-1");
    EXPECT_EQ(preview["target_account_id"], "holder");
    EXPECT_EQ(preview["wallet_policy"], "authoritative_target_plus_unique_verified_transactions");
    EXPECT_TRUE(preview["requires_merge"].get<bool>());
    EXPECT_EQ(preview["command_xp_after"], 900);

    // The call names the guest but answers with the holder, and the guest's id is gone. A caller
    // has to go on with the id in the answer.
    const Json linked = service.link_account("guest", "GOOGLE", "sub-1");
    ASSERT_TRUE(linked["applied"].get<bool>());
    EXPECT_EQ(linked["account"]["account_id"], "holder");
    EXPECT_FALSE(service.accounts().contains("guest"));
    // The guest's device moves along with the merge: signing in from it now finds the holder
    // instead of making a new guest.
    EXPECT_EQ(service.create_guest("device:guest")["account"]["account_id"], "holder");
    // The guest's coins and diamonds arrive once, with the holder's own.
    EXPECT_EQ(service.wallet_balance("holder", "coins"), 130);
    EXPECT_EQ(service.wallet_balance("holder", "diamonds"), 4);
    EXPECT_EQ(service.entitlement_ids("holder"), std::vector<std::string>{"banner_guest"});
    EXPECT_EQ(service.accounts()["holder"]["command_xp"], 900);
    EXPECT_EQ(service.accounts()["holder"]["provider_links"], Json::array({"google:sub-1"}));
    EXPECT_TRUE(service.accounts()["holder"]["linked"].get<bool>());
    // Linking the held key again changes nothing but answers applied.
    EXPECT_TRUE(service.link_account("holder", "google", "sub-1")["applied"].get<bool>());
    EXPECT_EQ(service.wallet_balance("holder", "coins"), 130);

    EXPECT_EQ(service.link_account("holder", "google", "  ")["error"], "invalid_provider_link");
    // A subject ending in a colon is refused; the colon is also what joins provider and subject in
    // the stored key.
    EXPECT_EQ(service.link_account("holder", "google", "a:")["error"], "invalid_provider_link");
    EXPECT_EQ(service.link_account("nobody", "google", "x")["error"], "unknown_account");
}

TEST_F(CompetitiveAccounts, MergeCarriesRecapsAndRelationships) {
    for (const char* id : {"src", "tgt", "x", "third"}) add(id);
    // Gives src and tgt a common rival x, and gives third a relationship with both, so the merge
    // has to join entries on the owner's side and on the rival's side.
    duel("a1", "src", "x", T0);
    duel("a2", "tgt", "x", T0 + 1);
    duel("a3", "third", "src", T0 + 2);
    duel("a4", "third", "tgt", T0 + 3);
    ASSERT_TRUE(service.rollover_season("season_b", "r1", T0 + 10)["applied"].get<bool>());
    // Only src and x play in season_b, which gives the source a season that the target lacks.
    duel("b1", "src", "x", T0 + 20);
    ASSERT_TRUE(service.rollover_season("season_c", "r2", T0 + 30)["applied"].get<bool>());
    // Each side sets a different flag on x; the merged relationship must end up with both.
    service.set_rival_state("src", ref_of("src", "x"), "followed", true);
    service.set_rival_state("tgt", ref_of("tgt", "x"), "muted", true);
    // Read before the merge, as the refs that the target's side holds are the ones that must
    // survive it.
    const std::string tgt_ref_x = ref_of("tgt", "x");
    const std::string third_ref_tgt = ref_of("third", "tgt");

    // The target holds the first season only, the source both.
    Json stored = service.document();
    Json& tgt_history = stored["season_recaps"]["tgt"];
    // Erase-remove keeps only the first season's recap in the target's history.
    tgt_history.erase(std::remove_if(tgt_history.begin(), tgt_history.end(),
                                     [](const Json& r) { return r["season_id"] != "season_zero_foundry_uprising"; }),
                      tgt_history.end());
    // Without two recaps at the source, the check of the merged history below would prove nothing.
    ASSERT_EQ(stored["season_recaps"]["src"].size(), 2U);
    const auto dir = test::scratch_dir("merge");
    const std::string path = (dir / "doc.json").string();
    { std::ofstream(path) << stored.dump(); }
    // The edited copy is loaded as a second service, so `service` itself keeps the unedited state.
    CompetitiveBackendMock loaded = CompetitiveBackendMock::load_or_create(path, clock);
    // The order picks the survivor: tgt takes the subject first, so the second link finds it held
    // and merges src into tgt.
    loaded.link_account("tgt", "apple", "s");
    loaded.link_account("src", "apple", "s");

    const Json history = loaded.season_recap_history("tgt");
    // The season that both sides had appears once, and the source's extra season follows it.
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0]["season_id"], "season_zero_foundry_uprising");
    EXPECT_EQ(history[1]["season_id"], "season_b");
    const Json doc = loaded.document();
    const Json& to_x = doc["rival_relationships"]["tgt"]["x"];
    EXPECT_TRUE(to_x["followed"].get<bool>());
    EXPECT_TRUE(to_x["muted"].get<bool>());
    EXPECT_EQ(to_x["public_ref"], tgt_ref_x);
    EXPECT_FALSE(doc["rival_relationships"].contains("src"));
    // third knew both accounts. Its two entries become the one for tgt, with the ref it already
    // held for tgt.
    EXPECT_FALSE(doc["rival_relationships"]["third"].contains("src"));
    EXPECT_EQ(doc["rival_relationships"]["third"]["tgt"]["public_ref"], third_ref_tgt);
    EXPECT_FALSE(doc["rival_relationships"]["x"].contains("src"));
    EXPECT_TRUE(doc["rival_relationships"]["x"].contains("tgt"));
}

TEST_F(CompetitiveAccounts, DeletionLeavesNoTraceOfTheIdAndRepeatsItsReceipt) {
    // "ann2" starts with "ann", so a deletion that matched ids by prefix would show up as damage
    // to it.
    for (const char* id : {"ann", "ann2", "bob"}) add(id);
    service.grant_currency("t1", "ann", "coins", 5, "match");
    service.grant_entitlement("e1", "ann", "banner_a", "shop");
    service.link_account("ann", "google", "ann-sub");
    duel("m1", "ann", "bob", T0);
    duel("m2", "ann2", "bob", T0 + 1);
    duel("m3", "bob", "ann", T0 + 2);
    // The set-up spreads "ann" over many parts of the document: ledgers, provider link, results,
    // reactions, a challenge, a voided match and an archived season.
    service.send_rival_reaction("bob", ref_of("bob", "ann"), "rematch", "r1");
    service.send_rival_reaction("bob", ref_of("bob", "ann2"), "rematch", "r2");
    service.create_rival_challenge("ann", ref_of("ann", "bob"), "c1", T0);
    // m3 has to be the newest match at this point, so the void comes before the rollover and the
    // later duels.
    service.void_latest_ranked_match("m3", "void-1", "test");
    service.rollover_season("season_b", "roll", T0 + 10);
    // Played after the rollover, so that "ann" stands in the new season as well as in the archived
    // one.
    duel("m4", "ann", "bob", T0 + 20);
    duel("m5", "ann2", "bob", T0 + 21);

    const Json first = service.delete_account("ann", " del-1 ", T0 + 99);
    ASSERT_TRUE(first["applied"].get<bool>());
    // Compared as a whole: the receipt has just these three fields and no account id, so keeping
    // it does not break the check for traces below. The request id comes back trimmed.
    EXPECT_EQ(first["receipt"], Json({{"request_id", "del-1"}, {"completed_at_unix", T0 + 99}, {"status", "deleted"}}));
    const Json doc = service.document();
    EXPECT_FALSE(names(doc, "ann")) << doc.dump();
    // The account whose id begins with the deleted one keeps everything.
    EXPECT_TRUE(service.accounts().contains("ann2"));
    EXPECT_TRUE(doc["match_results"].contains("m2"));
    // Encounter counts are keyed by joined ids, where "ann2|bob" also begins with "ann".
    EXPECT_TRUE(doc["encounter_counts"].contains("ann2|bob"));
    EXPECT_EQ(service.rival_reaction_inbox("ann2").size(), 1U);

    // The request id decides, not the account named with it: bob gets the first receipt back and
    // must not be deleted.
    const Json again = service.delete_account("bob", "del-1");
    EXPECT_TRUE(again["duplicate"].get<bool>());
    EXPECT_EQ(again["receipt"], first["receipt"]);
    EXPECT_TRUE(service.accounts().contains("bob"));
    EXPECT_EQ(service.delete_account("ann", "del-2")["error"], "unknown_account");
    EXPECT_EQ(service.delete_account("bob", "  ")["error"], "missing_deletion_request_id");
}

TEST_F(CompetitiveAccounts, ExportAndModeTable) {
    add("ann");
    const Json empty = service.account_data_export("ann");
    EXPECT_TRUE(empty["available"].get<bool>());
    for (const char* list : {"wallet_ledger", "entitlement_ledger", "season_profiles", "archived_season_profiles",
                             "season_recaps", "match_results", "rivals", "blocked_rivals", "rival_challenges"}) {
        // A new account exports each list as an empty array rather than leaving it out, so a
        // reader can loop over it without a check.
        EXPECT_TRUE(empty[list].is_array() && empty[list].empty()) << list;
    }
    EXPECT_EQ(service.account_data_export("nobody"), Json({{"available", false}, {"error", "unknown_account"}}));

    // An unknown mode gives an empty object, not an error.
    EXPECT_EQ(CompetitiveBackendMock::mode_definition("no_such_mode"), Json::object());
    const Json duel_mode = CompetitiveBackendMock::mode_definition("ranked_duel_v1");
    EXPECT_EQ(duel_mode["rating_pool"], "duel_s0");
    EXPECT_EQ(duel_mode["map_pool"], Json::array({"kvx_arena_12:duel_nw_se", "kvx_arena_12:duel_ne_sw"}));
    EXPECT_EQ(duel_mode["control_policy"], "manual_and_semi_auto_only");
    // Teams list seat numbers: seats 0 and 1 play against 2 and 3.
    EXPECT_EQ(CompetitiveBackendMock::mode_definition("team_league_2v2_v1")["teams"], Json::parse("[[0,1],[2,3]]"));
    EXPECT_EQ(CompetitiveBackendMock::mode_definition("grand_melee_8_v1")["teams"].size(), 8U);
    EXPECT_FALSE(CompetitiveBackendMock::mode_definition("commander_trial_v1")["ranked"].get<bool>());
    // The trial is unranked but has a rating pool all the same, so a pool does not imply a ranked
    // mode.
    EXPECT_EQ(CompetitiveBackendMock::mode_definition("commander_trial_v1")["rating_pool"], "trial_s0");
    // map_pool is an optional key; look for it before reading it.
    EXPECT_FALSE(CompetitiveBackendMock::mode_definition("arena_cup_ffa4_v1").contains("map_pool"));
}

}  // namespace
}  // namespace qv
