/*
 * Runs the ad reward service against a profile kept in a test folder and checks what it refuses,
 * what it credits and what it stores. A test sets the privacy state, opens a request, builds a
 * signed completion for that request's id and applies it. Consent has to be given before a request
 * can start, and the request has to exist before its completion counts. The profile holds the
 * coins while the state file holds requests, completed events and completions by day, so a reload
 * has to read both. Times are plain seconds chosen by the test, 86400 to a day.
 */
#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "meta/profile/rewarded_ad_service.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

// Keeps only the path of the state file. Services are built on demand, so one test can load the
// same file twice, or again after changing it.
class RewardedAdServiceTest : public ProfileFolder {
protected:
    // The base set-up comes first, since the path is built from dir, which this fixture does not
    // set itself.
    void SetUp() override {
        ProfileFolder::SetUp();
        ad_path = (dir / "rewarded_ad_state.json").string();
    }
    // Loads from ad_path on each call, so a later call sees what an earlier service saved. The
    // service credits the profile given here in later calls that do not name it, so the profile
    // must outlive the service.
    RewardedAdService service(PlayerProgression& profile) { return RewardedAdService::load_or_create(ad_path, profile); }
    // Opens a request on the day (at noon unless said otherwise) and answers its id.
    std::string open(RewardedAdService& ads, std::int64_t at, const std::string& reward = "daily_supply_coins") {
        // The two flags are player-initiated and online, both granted here. Consent is not, so the
        // test must have set it before.
        const Json answer = ads.request_reward("acct_1", reward, true, true, at);
        EXPECT_TRUE(answer.value("started", false)) << answer.dump();
        return answer["request"]["request_id"].get<std::string>();
    }
    // The account is fixed to acct_1 as in open, and the reward must be the one the request was
    // opened for, or the answer is completion_request_mismatch.
    Json complete(RewardedAdService& ads, const std::string& request_id, const std::string& event_id,
                  std::int64_t at, const std::string& reward = "daily_supply_coins") {
        return ads.apply_completion(RewardedAdService::make_test_completion(request_id, "acct_1", reward, event_id),
                                    at);
    }
    std::string ad_path;
};

TEST_F(RewardedAdServiceTest, EligibilityAndRequestRefusals) {
    PlayerProgression profile(path, clock);
    RewardedAdService ads = service(profile);
    // A new service starts without consent, and that is the reason given although none of the
    // day's two rewards is used.
    const Json fresh = ads.eligibility_state(true, NOON);
    EXPECT_EQ(fresh, (Json{{"eligible", false}, {"reason", "consent_required"}, {"completed_today", 0},
                           {"remaining_today", 2}, {"forced_ads", false}, {"player_initiated_only", true}}));
    // Not player-initiated comes before every eligibility reason.
    EXPECT_EQ(ads.request_reward("acct_1", "daily_supply_coins", false, false, NOON)["error"], "not_player_initiated");

    // An empty error marks the row that must start a request.
    struct Case {
        bool consent, underage, online;
        std::string account, reward, error;
    };
    // Each refused row breaks a single condition and leaves the others good, so the rows fix the
    // codes but not which one wins when two conditions fail.
    const std::vector<Case> cases = {
        {false, false, true, "acct_1", "daily_supply_coins", "consent_required"},
        {true, true, true, "acct_1", "daily_supply_coins", "underage_ads_disabled"},
        {true, false, false, "acct_1", "daily_supply_coins", "offline"},
        {true, false, true, "acct_1", "free_diamonds", "unknown_reward"},
        {true, false, true, "   ", "daily_supply_coins", "missing_account"},
        {true, false, true, "acct_1", "daily_supply_coins", ""},
    };
    for (const Case& c : cases) {
        // Set again for each row because the rows share one service and would otherwise inherit
        // the privacy state of the row before.
        EXPECT_TRUE(ads.set_privacy_state(c.consent, c.underage)["saved"].get<bool>());
        const Json answer = ads.request_reward(c.account, c.reward, true, c.online, NOON);
        // An answer without an error key reads as empty text here, which is what the last row
        // expects.
        EXPECT_EQ(answer.value("error", std::string()), c.error) << c.error;
        EXPECT_EQ(answer["started"].get<bool>(), c.error.empty());
        if (c.error.empty()) {
            EXPECT_TRUE(answer["saved"].get<bool>());
            const std::string id = answer["request"]["request_id"];
            // The prefix has 11 characters, so a whole id has 35.
            EXPECT_EQ(id.size(), std::string("ad_request_").size() + 24);
            EXPECT_EQ(answer["request"]["day_index"], DAY);
            EXPECT_EQ(answer["request"]["status"], "awaiting_verified_completion");
        }
    }
}

TEST_F(RewardedAdServiceTest, CompletionCreditsOnceThroughTheProfile) {
    PlayerProgression profile(path, clock);
    RewardedAdService ads = service(profile);
    ads.set_privacy_state(true, false);
    const std::string request = open(ads, NOON);
    // Read after the request is open, so the difference of 25 checked below belongs to the
    // completion alone.
    const std::int64_t coins_before = profile.coins();

    const Json first = complete(ads, request, "evt_1", NOON + 30);
    ASSERT_TRUE(first["applied"].get<bool>()) << first.dump();
    EXPECT_TRUE(first["saved"].get<bool>());
    EXPECT_EQ(first["result"]["completed_today"], 1);
    EXPECT_EQ(first["result"]["remaining_today"], 1);
    EXPECT_EQ(profile.coins(), coins_before + 25);
    // The profile keeps its own mark for the credit: the event id behind a fixed prefix.
    EXPECT_TRUE(profile.has_reward("rewarded_ad:evt_1"));

    // The same event again gets the stored result of the first call and adds no coins.
    EXPECT_EQ(complete(ads, request, "evt_1", NOON + 40),
              (Json{{"applied", false}, {"duplicate", true}, {"result", first["result"]}}));
    // A new event id does not reopen a request that is done. This counts as a duplicate too, but
    // it names an error and carries no result.
    EXPECT_EQ(complete(ads, request, "evt_2", NOON + 40),
              (Json{{"applied", false}, {"duplicate", true}, {"error", "request_already_completed"}}));
    EXPECT_EQ(profile.coins(), coins_before + 25);

    // Stored: the profile and the state both hold the credit after a reload.
    PlayerProgression reloaded = PlayerProgression::load_or_create(path, clock);
    EXPECT_EQ(reloaded.coins(), coins_before + 25);
    RewardedAdService again = service(reloaded);
    EXPECT_EQ(again.completed_events()["evt_1"], first["result"]);
    EXPECT_EQ(complete(again, request, "evt_1", NOON + 50)["duplicate"], true);
}

TEST_F(RewardedAdServiceTest, CapCountsOnTheRequestsDay) {
    PlayerProgression profile(path, clock);
    RewardedAdService ads = service(profile);
    ads.set_privacy_state(true, false);
    // Four requests are opened on a day that allows two, which works because the cap counts
    // completions and not open requests.
    const std::string a = open(ads, NOON);
    const std::string b = open(ads, NOON + 1);
    const std::string c = open(ads, NOON + 2);
    // Late on the day: answered after midnight, still counted on day D.
    const std::string late = open(ads, (DAY + 1) * 86400 - 5);
    EXPECT_TRUE(complete(ads, a, "e_a", NOON + 10)["applied"].get<bool>());
    EXPECT_TRUE(complete(ads, late, "e_late", (DAY + 1) * 86400 + 5)["applied"].get<bool>());
    // The key is the day index as text. Both a and late land here, although late was answered 5
    // seconds into the next day.
    EXPECT_EQ(ads.completions_by_day()[std::to_string(DAY)], 2);
    // Answered on the next day, which has no completion yet, and still refused: the day of the
    // request decides, and that day is full.
    EXPECT_EQ(complete(ads, b, "e_b", (DAY + 1) * 86400 + 6)["error"], "daily_cap_reached");
    EXPECT_EQ(complete(ads, c, "e_c", NOON + 12)["error"], "daily_cap_reached");
    const Json eligibility = ads.eligibility_state(true, NOON + 20);
    EXPECT_EQ(eligibility["reason"], "daily_cap_reached");
    EXPECT_EQ(eligibility["remaining_today"], 0);
    EXPECT_EQ(ads.request_reward("acct_1", "daily_supply_coins", true, true, NOON + 21)["error"], "daily_cap_reached");
    // A request of the next day is credited; a refused one left its request open.
    const std::string next = open(ads, NOON + 86400, "daily_supply_cosmetic_trial");
    // The reward is named in both helper calls, since their default is the coin reward and the two
    // must agree.
    EXPECT_TRUE(complete(ads, next, "e_next", NOON + 86400 + 1, "daily_supply_cosmetic_trial")["applied"].get<bool>());
    EXPECT_EQ(ads.requests()[b]["status"], "awaiting_verified_completion");
}

TEST_F(RewardedAdServiceTest, CompletionValidation) {
    PlayerProgression profile(path, clock);
    RewardedAdService ads = service(profile);
    ads.set_privacy_state(true, false);
    const std::string request = open(ads, NOON);
    const Json good = RewardedAdService::make_test_completion(request, "acct_1", "daily_supply_coins", "evt_1");
    struct Case {
        std::string name;
        Json completion;
        std::string error;
    };
    // Copies the good completion and changes one key. With resign the signature is made again to
    // fit the change, so the completion gets past the signature check and meets the rule under
    // test. Without it, the signature that no longer fits is what must be caught.
    auto edited = [&](const char* key, const Json& value, bool resign) {
        Json c = good;
        c[key] = value;
        if (resign) c["signature"] = RewardedAdService::_sign_completion(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"changed after signing", edited("event_id", "evt_9", false), "invalid_signature"},
        {"signature cut", edited("signature", good["signature"].get<std::string>().substr(1), false),
         "invalid_signature"},
        {"empty state", edited("state", "", true), "missing_state"},
        {"no request", edited("request_id", "", true), "missing_request_id"},
        {"other provider", edited("provider", "some_network", true), "untrusted_provider"},
        {"pending", edited("state", "pending", true), "completion_not_verified"},
        {"unknown request", edited("request_id", "ad_request_00", true), "unknown_request"},
        {"other reward", edited("reward_id", "daily_supply_cosmetic_trial", true), "completion_request_mismatch"},
        {"other account", edited("account_id", "acct_2", true), "completion_request_mismatch"},
    };
    for (const Case& c : cases) {
        const Json answer = ads.apply_completion(c.completion, NOON + 5);
        // Compares the whole answer, so an extra key such as duplicate would fail as well.
        EXPECT_EQ(answer, (Json{{"applied", false}, {"error", c.error}})) << c.name;
    }
    // A refused event must not be remembered, or a later valid completion with the same id would
    // be taken for a duplicate.
    EXPECT_TRUE(ads.completed_events().empty());
}

TEST_F(RewardedAdServiceTest, FailedSaveIsReported) {
    PlayerProgression profile(path, clock);
    // A folder where the file should be: every write fails.
    RewardedAdService ads = RewardedAdService::load_or_create(dir.string(), profile);
    // The consent takes effect in memory though it could not be stored, as the request that starts
    // next shows.
    EXPECT_FALSE(ads.set_privacy_state(true, false)["saved"].get<bool>());
    const Json answer = ads.request_reward("acct_1", "daily_supply_coins", true, true, NOON);
    EXPECT_TRUE(answer["started"].get<bool>());
    EXPECT_FALSE(answer["saved"].get<bool>());
}

TEST_F(RewardedAdServiceTest, RefusedStateFileIsMovedAside) {
    PlayerProgression profile(path, clock);
    // Schema 2 is refused as a whole, so the consent it grants must not reach the new state.
    ASSERT_TRUE(AtomicFile::write_text(ad_path, R"({"schema":2,"consent_granted":true})"));
    RewardedAdService ads = service(profile);
    EXPECT_FALSE(ads.consent_granted());
    EXPECT_FALSE(AtomicFile::exists(ad_path));
    EXPECT_EQ(files_starting("rewarded_ad_state.json.corrupt-").size(), 1u);
    EXPECT_EQ(ads.last_load_error(), "rewarded_ad_state_schema_unsupported");
    EXPECT_EQ(ads.last_kept_path(), files_starting("rewarded_ad_state.json.corrupt-").front());
    // Numbers read back as reals still count.
    ASSERT_TRUE(AtomicFile::write_text(
        ad_path, R"({"schema":1.0,"consent_granted":true,"underage":false,"requests":{},"completed_events":{},)"
                 R"("completions_by_day":{")" + std::to_string(DAY) + R"(":2.0}})"));
    // This reason shows that both reals were read: had schema 1.0 been refused, the reason would
    // be consent_required, and 2.0 has to count as the two completions that fill the day.
    EXPECT_EQ(service(profile).eligibility_state(true, NOON)["reason"], "daily_cap_reached");
}

}  // namespace
}  // namespace qv
