/*
 * Follows a rival challenge through its life: created with a rival's ref, begun by each
 * participant for a match config, completed with a result and perhaps a replay, and then
 * optionally shared. The order matters, since a result needs a begin by the same participant and
 * sharing needs a verified replay. Answers and inbox views are seen from one participant's side,
 * while the stored document holds both, so the tests compare the two. Times are passed in with
 * most calls, which lets expiry and inbox order be tested without moving the clock.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/digest.hpp"
#include "core/string_hash.hpp"
#include "sim/commands.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::DAY;
using test::T0;

// Every test starts with ann and bob as rivals who have met. The helpers create a challenge, look
// at it through one participant's eyes and build a replay that fits its config.
class RivalChallenges : public test::CompetitiveFixture {
protected:
    void SetUp() override {
        add("ann");
        add("bob");
        // The factions matter later: elf and orc are the races expected in the match config.
        service.update_public_profile("ann", "Ann", "elf");
        service.update_public_profile("bob", "Bob", "orc");
        // A challenge is addressed by a rival ref, and that exists only once the two have met in a
        // recorded match.
        duel("meet", "ann", "bob");
    }
    std::string create(const std::string& from, const std::string& to, const std::string& request, std::int64_t at = T0) {
        const Json answer = service.create_rival_challenge(from, ref_of(from, to), request, at);
        // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(answer.value("applied", false)) << answer.dump();
        return Dict::get_string(Dict::get_object(answer, "challenge"), "challenge_id");
    }
    Json view(const std::string& viewer, const std::string& id) {
        // The inbox is built for the viewer, so direction, outcome and my_result differ between
        // the two sides. An id that is not in it gives an empty object.
        for (const Json& v : service.rival_challenge_inbox(viewer)) {
            if (v["challenge_id"] == id) return v;
        }
        return Json::object();
    }
    // A replay of the begun challenge as the match scene captures it.
    static Json replay(const std::string& challenge_id, const Json& config, std::int64_t perspective = 0) {
        Json stream = Json::array();
        // Both commands come from the seat whose view the replay claims, and their ticks rise
        // within the 1200 of the match.
        stream.push_back({{"tick", 3}, {"command", SimCommand::buy_peon(perspective).to_dict()}});
        stream.push_back({{"tick", 40}, {"command", SimCommand::trade_gold(perspective).to_dict()}});
        // The stream hash is taken from the stream as built here. A test that changes the stream
        // afterwards without a new hash gets a mismatch.
        return {{"schema", 1},
                {"replay_id", "rival_replay_0011"},
                {"challenge_id", challenge_id},
                {"config", config},
                {"perspective_player_id", perspective},
                {"duration_ticks", 1200},
                {"command_stream", stream},
                {"command_stream_hash", Digest::plain_digest(stream)},
                {"final_state_hash", std::string(64, 'f')},
                {"result", "win"},
                {"created_at_unix", T0}};
    }
};

TEST_F(RivalChallenges, CreatedBegunAndCompletedByBothWithAVerifiedReplay) {
    const Json created = service.create_rival_challenge("ann", ref_of("ann", "bob"), " req-1 ", T0);
    ASSERT_TRUE(created["applied"].get<bool>());
    const Json& v = created["challenge"];
    const std::string id = v["challenge_id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("rival_[0-9a-f]{24}")));
    EXPECT_EQ(v["direction"], "outgoing");
    EXPECT_EQ(v["status"], "open");
    EXPECT_EQ(v["mode_id"], "rival_duel_v1");
    // Open for three days: T0 + 259200 seconds.
    EXPECT_EQ(v["expires_at_unix"], T0 + 3 * DAY);
    // The exact comparison shows that the opponent is described by ref, name and faction, without
    // an account id.
    EXPECT_EQ(v["opponent"], Json({{"rival_ref", ref_of("ann", "bob")}, {"display_name", "Bob"}, {"faction_id", "orc"}}));
    EXPECT_FALSE(v["competitive_rewards"].get<bool>());
    EXPECT_EQ(v["outcome"], "pending");

    const Json begun = service.begin_rival_challenge("ann", id, T0 + 10);
    ASSERT_TRUE(begun["started"].get<bool>());
    const Json& config = begun["config"];
    // Derived from the challenge id, then the creator, then the target, so both attempts get the
    // same seed whoever begins. The remainder plus one lies between 1 and 2000000000, which is
    // never 0 and fits a signed 32-bit number.
    const std::int64_t seed = static_cast<std::int64_t>(StringHash::hash(id + ":ann:bob") % 2000000000U) + 1;
    EXPECT_EQ(config["rng_seed"], seed);
    EXPECT_EQ(config["player_count"], 2);
    EXPECT_EQ(config["map_id"], "kvx_arena_12");
    EXPECT_EQ(config["ruleset_id"], "fast_mobile");
    EXPECT_EQ(config["difficulty"], 1);
    // The player who begins takes seat 0 with their own faction; the opponent's faction sits in
    // seat 1, which bot_slots gives to a bot.
    EXPECT_EQ(config["race_assignments"], Json::array({"elf", "orc"}));
    EXPECT_EQ(config["team_assignments"], Json::array({0, 1}));
    EXPECT_EQ(config["bot_slots"], Json::array({1}));
    EXPECT_EQ(begun["challenge"]["status"], "active");

    // Uses the config just handed out; a replay recorded under any other set-up is not verified.
    const Json done = service.complete_rival_challenge("ann", id, true, 1200, T0 + 20, replay(id, config));
    ASSERT_TRUE(done["applied"].get<bool>());
    EXPECT_TRUE(done["challenge"]["my_result"]["replay_verified"].get<bool>());
    // The view tells that a replay exists but does not carry it; fetching it is a separate call.
    EXPECT_FALSE(done["challenge"]["my_result"].contains("replay_artifact"));
    // A win scores 1000000 less its duration: 998800 here.
    EXPECT_EQ(done["challenge"]["my_result"]["score"], 1000000 - 1200);
    EXPECT_TRUE(done["challenge"]["my_replay_available"].get<bool>());
    EXPECT_EQ(done["challenge"]["status"], "awaiting_opponent");
    EXPECT_TRUE(view("bob", id)["opponent_complete"].get<bool>());

    // The target plays the same seed with the races the other way round.
    const Json theirs = service.begin_rival_challenge("bob", id, T0 + 30);
    EXPECT_EQ(theirs["config"]["rng_seed"], seed);
    EXPECT_EQ(theirs["config"]["race_assignments"], Json::array({"orc", "elf"}));
    EXPECT_EQ(theirs["challenge"]["direction"], "incoming");
    // 1500 ticks give 998500, below ann's 998800, so bob's win still loses the challenge.
    service.complete_rival_challenge("bob", id, true, 1500, T0 + 40);
    EXPECT_EQ(view("ann", id)["outcome"], "win");
    EXPECT_EQ(view("bob", id)["outcome"], "loss");
    EXPECT_EQ(view("bob", id)["status"], "completed");
    // The document names one winner, from which each view gets its own outcome.
    EXPECT_EQ(service.document()["rival_challenges"][id]["winner_account_id"], "ann");
    // bob sent no replay, so the key is missing altogether; false is kept for a replay that failed
    // the check.
    EXPECT_FALSE(view("bob", id)["my_result"].contains("replay_verified"));
}

TEST_F(RivalChallenges, ReplaysFromAnotherSetupAreKeptUnverified) {
    using Edit = std::function<Json(const std::string&, const Json&)>;
    // Each edit takes the challenge id and its config and returns a replay that differs in one
    // point, paired with the error expected for it. Edits that change the config take it by value
    // and so work on a copy.
    const std::vector<std::tuple<const char*, Edit, std::string>> cases = {
        {"seat one", [](const std::string& id, const Json& c) { return replay(id, c, 1); },
         "replay_challenge_config_mismatch"},
        {"races swapped",
         [](const std::string& id, Json c) {
             c["race_assignments"] = Json::array({"orc", "elf"});
             return replay(id, c);
         },
         "replay_challenge_config_mismatch"},
        {"another seed",
         [](const std::string& id, Json c) {
             c["rng_seed"] = c["rng_seed"].get<std::int64_t>() + 1;
             return replay(id, c);
         },
         "replay_challenge_config_mismatch"},
        {"bot on seat zero",
         [](const std::string& id, Json c) {
             c["bot_slots"] = Json::array({0});
             return replay(id, c);
         },
         "replay_challenge_config_mismatch"},
        {"another challenge", [](const std::string&, const Json& c) { return replay("rival_other", c); },
         "replay_challenge_mismatch"},
        {"tampered stream",
         [](const std::string& id, const Json& c) {
             Json r = replay(id, c);
             // The tick goes from 3 to 4 after the hash was taken, so stream and hash no longer
             // agree.
             r["command_stream"][0]["tick"] = 4;
             return r;
         },
         "replay_stream_hash_mismatch"},
    };
    int n = 0;
    for (const auto& [name, edit, error] : cases) {
        SCOPED_TRACE(name);
        // One open challenge per pair: each case its own rival.
        const std::string rival = add(test::id_of("foe_", n));
        // Each new rival needs a recorded match before ann holds a ref for it.
        duel(test::id_of("meet_", n), "ann", rival);
        const std::string id = create("ann", rival, test::id_of("req_", n));
        const Json config = service.begin_rival_challenge("ann", id, T0 + 1)["config"];
        const Json done = service.complete_rival_challenge("ann", id, true, 900, T0 + 2, edit(id, config));
        // A replay that fails the check does not cost the player the attempt: the result is stored
        // with its full score of 999100, only marked as unverified.
        ASSERT_TRUE(done["applied"].get<bool>());
        EXPECT_FALSE(done["challenge"]["my_result"]["replay_verified"].get<bool>());
        EXPECT_EQ(done["challenge"]["my_result"]["score"], 1000000 - 900);
        EXPECT_EQ(service.document()["rival_challenges"][id]["results"]["ann"]["replay_error"], error);
        // What an unverified replay does lose is sharing.
        EXPECT_EQ(service.share_rival_replay("ann", id)["error"], "verified_replay_unavailable");
        // Finish it, so that the open limit never stops the next case.
        service.begin_rival_challenge(rival, id, T0 + 3);
        // The rival must begin before this counts. With both results in, the challenge is closed
        // and no longer takes one of ann's open places.
        service.complete_rival_challenge(rival, id, false, 0, T0 + 4);
        // Raised last, because the rival, the match and the request of one case share the number.
        ++n;
    }
}

TEST_F(RivalChallenges, ExpiryIsCheckedAtTheBeginOnly) {
    const std::string id = create("ann", "bob", "r", T0);
    // One second before the limit a begin still works, and at T0 + 3 * DAY it does not: the expiry
    // time itself is already too late.
    EXPECT_TRUE(service.begin_rival_challenge("bob", id, T0 + 3 * DAY - 1)["started"].get<bool>());
    const Json late = service.begin_rival_challenge("ann", id, T0 + 3 * DAY);
    EXPECT_EQ(late["error"], "rival_challenge_expired");
    // The refused begin is not without effect: it is what writes the expired status.
    EXPECT_EQ(view("ann", id)["status"], "expired");
    // An earlier time does not bring the challenge back. The stored status now decides, hence the
    // different error.
    EXPECT_EQ(service.begin_rival_challenge("ann", id, T0)["error"], "rival_challenge_not_playable");
    // A participant who has begun may still complete it.
    EXPECT_TRUE(service.complete_rival_challenge("bob", id, true, 10, T0 + 4 * DAY)["applied"].get<bool>());
    // bob's late result also moves the status on from expired.
    EXPECT_EQ(view("bob", id)["status"], "awaiting_opponent");
    // Until a begin marks it, a challenge past its time still holds its pair.
    add("cat");
    duel("meet_cat", "ann", "cat");
    const std::string second = create("ann", "cat", "r2", T0);
    // The time passed here is long after the expiry, but creating a challenge only looks at the
    // stored status.
    EXPECT_EQ(service.create_rival_challenge("cat", ref_of("cat", "ann"), "r3", T0 + 9 * DAY)["error"],
              "rival_challenge_already_open");
    EXPECT_EQ(service.begin_rival_challenge("cat", second, T0 + 9 * DAY)["error"], "rival_challenge_expired");
    // r3 was refused above and works now, so a refused creation does not use up its request id.
    EXPECT_TRUE(service.create_rival_challenge("cat", ref_of("cat", "ann"), "r3", T0 + 9 * DAY)["applied"].get<bool>());
}

TEST_F(RivalChallenges, TheHigherScoreWinsAndEqualScoresDraw) {
    struct Case {
        const char* name;
        bool ann_won;
        std::int64_t ann_ticks;
        bool bob_won;
        std::int64_t bob_ticks;
        const char* ann_outcome;
    };
    // The scores behind the outcomes: 1200 ticks give 998800 and 1500 give 998500. A win after
    // 35000 ticks still scores 965000 and beats any loss. Losses of 100 and 900 ticks draw, so
    // duration does not count in a loss. -50 is raised to 0, which makes both scores 1000000.
    const std::vector<Case> cases = {
        {"faster win", true, 1200, true, 1500, "win"},
        {"slower win", true, 1500, true, 1200, "loss"},
        {"win against loss", false, 10, true, 35000, "loss"},
        {"two losses", false, 100, false, 900, "draw"},
        {"two equal wins", true, 800, true, 800, "draw"},
        {"negative duration counts as zero", true, -50, true, 0, "draw"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same pair can play again because the previous case ended with both results in. The
        // request id must be new each time, or the old challenge would come back as a duplicate.
        const std::string id = create("ann", "bob", test::id_of("score_", n++));
        service.begin_rival_challenge("ann", id, T0 + 1);
        service.begin_rival_challenge("bob", id, T0 + 1);
        service.complete_rival_challenge("ann", id, c.ann_won, c.ann_ticks, T0 + 2);
        service.complete_rival_challenge("bob", id, c.bob_won, c.bob_ticks, T0 + 2);
        EXPECT_EQ(view("ann", id)["outcome"], c.ann_outcome);
        // Only ann's outcome is listed; bob's has to be its mirror image, and a draw stays a draw.
        const std::string opposite = std::string(c.ann_outcome) == "win" ? "loss"
                                     : std::string(c.ann_outcome) == "loss" ? "win" : "draw";
        EXPECT_EQ(view("bob", id)["outcome"], opposite);
    }
}

TEST_F(RivalChallenges, CreationIsIdempotentAndLimited) {
    const Json first = service.create_rival_challenge("ann", ref_of("ann", "bob"), "same", T0);
    const Json second = service.create_rival_challenge("ann", ref_of("ann", "bob"), " same ", T0 + 5);
    EXPECT_TRUE(second["duplicate"].get<bool>());
    // The whole view is equal although the second call came five seconds later, so the repeat
    // moved neither creation nor expiry.
    EXPECT_EQ(second["challenge"], first["challenge"]);
    EXPECT_EQ(service.rival_challenge_inbox("ann").size(), 1U);
    EXPECT_EQ(service.create_rival_challenge("ann", "rival_ref_none", "x", T0)["error"], "rival_not_available");
    EXPECT_EQ(service.create_rival_challenge("ann", ref_of("ann", "bob"), " ", T0)["error"], "challenge_request_id_required");

    // Two more open challenges, one of them received: three in all.
    for (const char* id : {"cat", "dan", "eve"}) {
        add(id);
        duel(std::string("meet_") + id, "ann", id);
    }
    create("ann", "cat", "c-cat", T0 + 1);
    // dan is the creator here, but the challenge counts against ann's limit all the same.
    create("dan", "ann", "c-dan", T0 + 2);
    // ann stands at three: bob, cat and dan. eve would be the fourth.
    EXPECT_EQ(service.create_rival_challenge("ann", ref_of("ann", "eve"), "c-eve", T0)["error"],
              "rival_challenge_open_limit_reached");
    // ann is at her limit here too, yet hears about the pair: an open challenge between the two is
    // checked before the count.
    EXPECT_EQ(service.create_rival_challenge("ann", ref_of("ann", "bob"), "c-bob", T0)["error"],
              "rival_challenge_already_open");
    // The opponent's count is not looked at.
    EXPECT_TRUE(service.create_rival_challenge("eve", ref_of("eve", "ann"), "e-ann", T0 - 5)["applied"].get<bool>());
    // Inbox: newest first.
    const Json inbox = service.rival_challenge_inbox("ann");
    // Four, one more than ann could open herself, because eve's challenge was measured against
    // eve's own count.
    ASSERT_EQ(inbox.size(), 4U);
    // The creation times decide: dan at T0 + 2, cat at T0 + 1, bob at T0 and eve at T0 - 5,
    // although eve's was made last.
    EXPECT_EQ(inbox[0]["direction"], "incoming");
    EXPECT_EQ(inbox[0]["opponent"]["display_name"], service.accounts()["dan"]["display_name"]);
    EXPECT_EQ(inbox[2]["opponent"]["display_name"], "Bob");
    EXPECT_EQ(inbox[3]["opponent"]["display_name"], service.accounts()["eve"]["display_name"]);
}

TEST_F(RivalChallenges, BeginAndCompleteRefusals) {
    add("cat");
    const std::string id = create("ann", "bob", "r");
    EXPECT_EQ(service.begin_rival_challenge("ann", "rival_none")["error"], "rival_challenge_not_found");
    // cat exists but takes no part, which is told apart from a challenge that does not exist.
    EXPECT_EQ(service.begin_rival_challenge("cat", id, T0)["error"], "rival_challenge_forbidden");
    EXPECT_EQ(service.complete_rival_challenge("ann", "rival_none", true, 1)["error"], "rival_challenge_not_found");
    EXPECT_EQ(service.complete_rival_challenge("cat", id, true, 1)["error"], "rival_challenge_forbidden");
    EXPECT_EQ(service.complete_rival_challenge("ann", id, true, 1)["error"], "rival_challenge_not_started");
    service.begin_rival_challenge("ann", id, T0 + 5);
    // Beginning again before a result is in is allowed, and the later start time replaces the
    // first.
    service.begin_rival_challenge("ann", id, T0 + 9);
    EXPECT_EQ(service.document()["rival_challenges"][id]["starts"]["ann"], T0 + 9);
    ASSERT_TRUE(service.complete_rival_challenge("ann", id, true, 100, T0 + 10)["applied"].get<bool>());
    // The first result stands: this call reports a loss, but the answer is a duplicate that still
    // shows the win.
    const Json again = service.complete_rival_challenge("ann", id, false, 5, T0 + 11);
    EXPECT_TRUE(again["duplicate"].get<bool>());
    EXPECT_EQ(again["challenge"]["my_result"]["won"], true);
    EXPECT_EQ(service.begin_rival_challenge("ann", id, T0 + 12)["error"], "rival_challenge_attempt_complete");
    // A block by either one ends the shared challenge: bob sets it, ann sees it cancelled, and bob
    // can no longer begin.
    service.set_rival_state("bob", ref_of("bob", "ann"), "blocked", true);
    EXPECT_EQ(view("ann", id)["status"], "cancelled");
    EXPECT_EQ(service.begin_rival_challenge("bob", id, T0 + 13)["error"], "rival_challenge_not_playable");
}

TEST_F(RivalChallenges, SharingAVerifiedReplayWithTheOpponent) {
    const std::string id = create("ann", "bob", "r");
    const Json config = service.begin_rival_challenge("ann", id, T0 + 1)["config"];
    service.complete_rival_challenge("ann", id, true, 1200, T0 + 2, replay(id, config));
    // ann's replay is verified but not yet shared, and this is the error bob gets until then.
    EXPECT_EQ(service.shared_rival_replay("bob", id)["error"], "replay_schema_invalid");
    // bob has no result of his own, so he has nothing to share; ann's verified replay does not
    // count for him.
    EXPECT_EQ(service.share_rival_replay("bob", id)["error"], "verified_replay_unavailable");
    EXPECT_EQ(service.share_rival_replay("ann", "rival_none")["error"], "rival_challenge_not_found");
    add("cat");
    EXPECT_EQ(service.share_rival_replay("cat", id)["error"], "rival_challenge_forbidden");
    EXPECT_EQ(service.shared_rival_replay("cat", id)["error"], "rival_challenge_forbidden");

    const Json shared = service.share_rival_replay("ann", id);
    ASSERT_TRUE(shared["applied"].get<bool>()) << shared.dump();
    EXPECT_TRUE(shared["challenge"]["my_replay_shared"].get<bool>());
    EXPECT_TRUE(view("bob", id)["shared_replay_available"].get<bool>());
    // The flag speaks of the opponent's replay, so ann does not see it for her own; hers is
    // my_replay_shared.
    EXPECT_FALSE(view("ann", id)["shared_replay_available"].get<bool>());
    EXPECT_TRUE(service.share_rival_replay("ann", id)["duplicate"].get<bool>());
    const Json fetched = service.shared_rival_replay("bob", id);
    ASSERT_TRUE(fetched["available"].get<bool>());
    // The stream arrives unchanged, so bob can play back what ann recorded.
    EXPECT_EQ(fetched["artifact"]["command_stream"], replay(id, config)["command_stream"]);
    EXPECT_EQ(fetched["artifact"]["challenge_id"], id);

    service.set_rival_state("ann", ref_of("ann", "bob"), "blocked", true);
    // The replay was shared before, and a repeat answered duplicate above. Now the block is found
    // first and the call is refused.
    EXPECT_EQ(service.share_rival_replay("ann", id)["error"], "rival_not_available");
    // Fetching a shared replay looks at no block.
    EXPECT_TRUE(service.shared_rival_replay("bob", id)["available"].get<bool>());
}

}  // namespace
}  // namespace qv
