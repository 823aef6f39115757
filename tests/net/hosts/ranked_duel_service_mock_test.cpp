// The ranked duel service's queue, matchmaker and stored document.
#include "net/hosts/ranked_duel_service_mock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/atomic_file.hpp"
#include "core/json_text.hpp"
#include "tests/net/hosts/fake_competitive_backend.hpp"

namespace qv {
namespace {

using Service = RankedDuelServiceMock;

// Four ordinary accounts, plus two that fail one entry condition each: novice is at level 7, below
// the required 8, and muted is at 8 so that it gets past the level check and is stopped by its
// restriction.
class RankedDuelQueue : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"ana", "bo", "cy", "dee"}) backend.add_account(id);
        backend.add_account("novice", 7);
        backend.add_account("muted", 8, 1500.0, "block_ranked");
        // The directory carries the name of the running test, so tests do not load each other's
        // documents. It is emptied first because load_or_create would otherwise pick up a document
        // left by an earlier run.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("ranked_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    std::string path() const { return (dir / "ranked_duel_service.json").string(); }

    test::FakeCompetitiveBackend backend;
    // An empty storage path keeps this service in memory only. Tests about the stored document
    // build their own service on path() instead.
    Service service{"", &backend, "test-signing-key"};
    std::filesystem::path dir;
};

TEST_F(RankedDuelQueue, EnqueueRefusalsInOrder) {
    struct Case {
        const char* account;
        const char* faction;
        std::int64_t latency;
        const char* revision;
        const char* hero;
        const char* error;
    };
    // Each row spoils a single part of an otherwise acceptable request, so the error names the
    // check that caught it. Latency is refused on both sides of its range, at 251 and at -1.
    const Case cases[] = {
        {"stranger", "human", 40, "2026.07.29", "aegis_marshal", "unknown_account"},
        {"novice", "human", 40, "2026.07.29", "aegis_marshal", "ranked_locked_until_velkane_level_8"},
        {"muted", "human", 40, "2026.07.29", "aegis_marshal", "ranked_access_restricted"},
        {"ana", "goblin", 40, "2026.07.29", "aegis_marshal", "faction_not_ranked_eligible"},
        {"ana", "human", 40, "2026.07.29", "legacy_hero", "hero_not_ranked_eligible"},
        {"ana", "human", 251, "2026.07.29", "aegis_marshal", "latency_outside_ranked_limit"},
        {"ana", "human", -1, "2026.07.29", "aegis_marshal", "latency_outside_ranked_limit"},
        {"ana", "human", 40, "2026.07.28", "aegis_marshal", "client_revision_not_allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(service.enqueue(c.account, c.faction, c.latency, c.revision, c.hero),
                  (Json{{"queued", false}, {"error", c.error}}));
    }
    // A refusal uses up no sequence number, so the first accepted ticket gets 1.
    EXPECT_EQ(service.queue_sequence, 0);
    // With no backend there is nowhere to look an account up, and the service answers as it does
    // for a stranger.
    Service no_backend;
    EXPECT_EQ(no_backend.enqueue("ana", "human", 40)["error"], "unknown_account");
}

TEST_F(RankedDuelQueue, ATicketIsPublicOnceAndDuplicatesKeepTheSequence) {
    const Json first = service.enqueue("ana", "elf", 40, "2026.07.29", "trailblazer");
    ASSERT_EQ(first["queued"], true);
    const Json& ticket = first["ticket"];
    // The ticket handed to the caller has exactly six fields; a field added to it changes what
    // clients see and has to be counted here.
    EXPECT_EQ(ticket.size(), 6U);
    EXPECT_EQ(ticket["status"], "queued");
    EXPECT_EQ(ticket["faction_id"], "elf");
    const std::string id = ticket["ticket_id"];
    EXPECT_EQ(id.rfind("duel_ticket_", 0), 0U);
    // The prefix duel_ticket_ is 12 characters long and is followed by 20 more.
    EXPECT_EQ(id.size(), 12U + 20U);
    // The second request names another faction and latency, but the account keeps the ticket it
    // has. The sequence stays 1, so asking again neither loses nor improves the place in the
    // queue.
    const Json again = service.enqueue("ana", "human", 10);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["ticket"]["sequence"], 1);
    EXPECT_EQ(again["ticket"]["hidden_mmr"], 1500.0);
    EXPECT_EQ(service.queue_sequence, 1);
    EXPECT_EQ(service.cancel_queue("ana"), (Json{{"cancelled", true}, {"ticket_id", id}}));
    // The first cancel removed the ticket, so the second finds none and reports that instead of
    // succeeding twice.
    EXPECT_EQ(service.cancel_queue("ana"), (Json{{"cancelled", false}, {"error", "not_queued"}}));
}

// The numbers fit a window of 100 plus 10 for each second of the shorter wait. With no wait it is
// 100, and after 5 s it is 150, just enough for the gap between 1500 and 1650; one millisecond
// earlier it is not.
TEST_F(RankedDuelQueue, TheMmrWindowGrowsWithTheShorterWait) {
    const Json a{{"account_id", "a"}, {"hidden_mmr", 1500.0}, {"latency_ms", 40}, {"enqueued_at_ms", 0}};
    Json b{{"account_id", "b"}, {"hidden_mmr", 1650.0}, {"latency_ms", 40}, {"enqueued_at_ms", 0}};
    EXPECT_FALSE(Service::_tickets_compatible(a, b, 0));
    EXPECT_FALSE(Service::_tickets_compatible(a, b, 4999));
    EXPECT_TRUE(Service::_tickets_compatible(a, b, 5000));
    // Waits of 60 s and 1 s: the window is 110.
    b["enqueued_at_ms"] = 59000;
    b["hidden_mmr"] = 1610.0;
    // The gap of 110 equals the window and passes, while 111 fails. Were the longer wait of 60 s
    // used, both would pass.
    EXPECT_TRUE(Service::_tickets_compatible(a, b, 60000));
    b["hidden_mmr"] = 1611.0;
    EXPECT_FALSE(Service::_tickets_compatible(a, b, 60000));
    // The window stops at 500.
    b["enqueued_at_ms"] = 0;
    b["hidden_mmr"] = 2001.0;
    // An hour of waiting would open the window far beyond this gap of 501, so it is the cap of 500
    // that refuses the pair.
    EXPECT_FALSE(Service::_tickets_compatible(a, b, 3600000));
    // Latency spread of 120 passes, 121 does not; one account never pairs with itself.
    Json c{{"account_id", "c"}, {"hidden_mmr", 1500.0}, {"latency_ms", 140}, {"enqueued_at_ms", 0}};
    const Json low{{"account_id", "d"}, {"hidden_mmr", 1500.0}, {"latency_ms", 20}, {"enqueued_at_ms", 0}};
    EXPECT_TRUE(Service::_tickets_compatible(low, c, 0));
    c["latency_ms"] = 141;
    EXPECT_FALSE(Service::_tickets_compatible(low, c, 0));
    EXPECT_FALSE(Service::_tickets_compatible(a, a, 0));
}

// The three tickets have equal ratings and latencies, so only the order of arrival can decide: ana
// picks first and takes bo, who came before cy.
TEST_F(RankedDuelQueue, TheOldestTicketTakesTheEarliestEqualPartner) {
    for (const char* id : {"ana", "bo", "cy"}) ASSERT_EQ(service.enqueue(id, "human", 40)["queued"], true);
    const Json notices = service.run_matchmaker();
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0]["accounts"], Json::array({"ana", "bo"}));
    EXPECT_EQ(notices[0]["spawn_assignment_index"], 0);
    EXPECT_EQ(notices[0]["map_variant_id"], "kvx_arena_12:duel_nw_se");
    // Matched accounts leave the ticket index while cy stays in it, so the next run finds a lone
    // ticket and returns an empty array.
    EXPECT_TRUE(service.account_ticket_index.contains("cy"));
    EXPECT_FALSE(service.account_ticket_index.contains("ana"));
    EXPECT_EQ(service.run_matchmaker(), Json::array());
    // In a session: not queued again until it ends.
    EXPECT_EQ(service.enqueue("ana", "human", 40)["error"], "account_already_in_session");

    const std::string session_id = notices[0]["session_id"];
    const Json& session = service.sessions[session_id];
    EXPECT_EQ(session["status"], "waiting_for_players");
    EXPECT_EQ(session["base_slot_assignments"], Json::array({1, 10}));
    const SimMatch* sim = service.live_simulation(session_id);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->state.config.ruleset_id, "fast_mobile");
    // The simulation's own limit equals HARD_RESOLUTION_TICK, so the match cannot run on past the
    // tick at which the service settles it.
    EXPECT_EQ(sim->state.config.max_ticks, 6600);
    for (const PlayerState& player : sim->state.players) EXPECT_EQ(player.army_control_mode, "semi_auto");
    // The seed lies from 1 to 2147483646, which is two less than 2 to the power 31. Zero is left
    // out, and the value fits a signed 32-bit integer.
    EXPECT_GE(sim->state.config.rng_seed, 1);
    EXPECT_LE(sim->state.config.rng_seed, 2147483646);
}

// The sides swap at every meeting, while the map variant changes only after two. A pair therefore
// plays a variant from both sides before it moves to the other one.
TEST_F(RankedDuelQueue, RepeatedPairsSwapSidesAndVariants) {
    std::vector<std::pair<Json, std::string>> seen;
    for (int meeting = 0; meeting < 3; ++meeting) {
        ASSERT_EQ(service.enqueue("ana", "human", 40)["queued"], true);
        ASSERT_EQ(service.enqueue("bo", "orc", 40)["queued"], true);
        // The repeat penalty (250 per meeting) must fit in the window.
        service.advance_queue_time(60000);
        const Json notices = service.run_matchmaker();
        ASSERT_EQ(notices.size(), 1U) << meeting;
        seen.emplace_back(notices[0]["accounts"], notices[0]["map_variant_id"].get<std::string>());
        const std::string id = notices[0]["session_id"];
        // Ending the session frees both accounts; otherwise the next enqueue would answer
        // account_already_in_session. The aborted meeting still counts for the pair.
        service.abort_server_fault(id);
    }
    EXPECT_EQ(seen[0].first, Json::array({"ana", "bo"}));
    EXPECT_EQ(seen[1].first, Json::array({"bo", "ana"}));
    EXPECT_EQ(seen[2].first, Json::array({"ana", "bo"}));
    EXPECT_EQ(seen[0].second, "kvx_arena_12:duel_nw_se");
    EXPECT_EQ(seen[1].second, "kvx_arena_12:duel_nw_se");
    EXPECT_EQ(seen[2].second, "kvx_arena_12:duel_ne_sw");
    // There is one counter whichever side each account was given: the second meeting listed bo
    // first and was still added here.
    EXPECT_EQ(service.pair_match_counts["ana|bo"], 3);
    service.advance_queue_time(-5000);
    // Three steps of 60000 make 180000. The negative step is ignored, so the queue clock never
    // runs backwards and waits cannot shrink.
    EXPECT_EQ(service.queue_clock_ms, 180000);
}

TEST_F(RankedDuelQueue, TheDocumentReloadsAfterARestart) {
    std::string session_id;
    std::string hash_before;
    {
        auto first = Service::load_or_create(path(), &backend, "test-signing-key");
        // With no document at the path, load_or_create writes one at once, before any request is
        // made.
        ASSERT_TRUE(AtomicFile::exists(path()));
        EXPECT_EQ(first->last_error, "");
        first->enqueue("ana", "human", 40);
        first->enqueue("bo", "dwarf", 60);
        first->enqueue("cy", "elf", 80);
        const Json notices = first->run_matchmaker();
        ASSERT_EQ(notices.size(), 1U);
        session_id = notices[0]["session_id"];
        for (const char* account : {"ana", "bo"}) {
            const std::string token = first->session_invitation(session_id, account)["connection_token"];
            ASSERT_EQ(first->join_session(session_id, account, token)["joined"], true);
        }
        first->advance_session(session_id, 50);
        // Advancing a session that does not end saves nothing by itself, so the 50 ticks reach the
        // document only through this call.
        ASSERT_TRUE(first->save());
        hash_before = first->live_simulation(session_id)->state.state_hash();
    }
    auto second = Service::load_or_create(path(), &backend, "test-signing-key");
    EXPECT_EQ(second->queue_sequence, 3);
    EXPECT_TRUE(second->account_ticket_index.contains("cy"));
    ASSERT_NE(second->live_simulation(session_id), nullptr);
    // An equal hash means that the reloaded simulation stands in the same state as the one that
    // was saved, not merely at the same tick.
    EXPECT_EQ(second->live_simulation(session_id)->state.state_hash(), hash_before);
    const Json& connection = second->sessions[session_id]["connections"]["ana"];
    // Both players were connected when the document was saved, but no connection outlives the
    // service. Each is loaded as disconnected from the saved tick, so the grace of 200 runs from
    // 50 to 250.
    EXPECT_EQ(connection["status"], "disconnected");
    EXPECT_EQ(connection["disconnected_at_tick"], 50);
    // A player who comes back within the grace continues the match.
    const std::string token = second->session_invitation(session_id, "ana")["connection_token"];
    EXPECT_EQ(second->join_session(session_id, "ana", token)["joined"], true);
}

TEST_F(RankedDuelQueue, AnUnreadableDocumentIsMovedAsideNotOverwritten) {
    // The first text is cut off in the middle and is not valid JSON. The second parses but carries
    // another schema number. Both are treated as unreadable.
    for (const std::string& text : {std::string("{\"schema\":1,\"tick"), std::string("{\"schema\":2}")}) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the service reads it.
        std::ofstream(path()) << text;
        auto service_after = Service::load_or_create(path(), &backend, "k");
        ASSERT_FALSE(service_after->moved_aside_path.empty());
        // The old text must survive unchanged under the new name, since that copy is all that is
        // left for recovering the data. A fresh document with schema 1 takes its place at the
        // usual path.
        EXPECT_EQ(*AtomicFile::read_text(service_after->moved_aside_path), text);
        EXPECT_EQ(service_after->queue_sequence, 0);
        const std::optional<std::string> fresh = AtomicFile::read_text(path());
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh->find("\"schema\":1"), std::string::npos);
        std::filesystem::remove(service_after->moved_aside_path);
    }
}

TEST_F(RankedDuelQueue, ADamagedSessionRecordLoadsWithoutBreakingLaterCalls) {
    std::string session_id;
    {
        auto first = Service::load_or_create(path(), &backend, "k");
        first->enqueue("ana", "human", 40);
        first->enqueue("bo", "human", 40);
        session_id = first->run_matchmaker()[0]["session_id"];
    }
    // There is no explicit save above, yet the session is in the file: the queue and matchmaker
    // calls store the document themselves.
    Json doc = *JsonText::parse(*AtomicFile::read_text(path()));
    // The record stays valid JSON but has the wrong shapes: an array and a string where objects
    // keyed by account or command belong, and a number in place of a whole session.
    doc["sessions"][session_id]["connections"] = Json::array({1, 2});
    doc["sessions"][session_id]["command_acks"] = "none";
    doc["sessions"]["junk"] = 5;
    ASSERT_TRUE(AtomicFile::write_text(path(), JsonText::plain(doc)));
    auto second = Service::load_or_create(path(), &backend, "k");
    const std::string token = second->session_invitation(session_id, "ana")["connection_token"];
    // The join succeeds because the misshapen connections were replaced on loading by records that
    // can be used.
    EXPECT_EQ(second->join_session(session_id, "ana", token)["joined"], true);
    // The junk id is still known, so the answers are not unknown_session. It has no simulation to
    // advance and no participants to invite.
    EXPECT_EQ(second->advance_session("junk", 1)["error"], "session_state_unavailable");
    EXPECT_EQ(second->session_invitation("junk", "ana")["error"], "not_session_participant");
}

TEST_F(RankedDuelQueue, AFailedSaveSaysSo) {
    // The directory named missing is never created, so the file cannot be opened for writing.
    Service broken((dir / "missing" / "doc.json").string(), &backend, "k");
    EXPECT_FALSE(broken.save());
    EXPECT_EQ(broken.last_error, "cannot_open_ranked_service_state");
    const Json answer = broken.enqueue("ana", "human", 40);
    // A failed save does not undo the request. The ticket is queued in memory, and the answer
    // carries the storage error beside the success, so callers must look at both.
    EXPECT_EQ(answer["queued"], true);
    EXPECT_EQ(answer["saved"], false);
    EXPECT_EQ(answer["save_error"], "cannot_open_ranked_service_state");
    broken.enqueue("bo", "human", 40);
    const std::string id = broken.run_matchmaker()[0]["session_id"];
    const Json joined = broken.join_session(id, "ana", broken.session_invitation(id, "ana")["connection_token"]);
    EXPECT_EQ(joined["joined"], true);
    EXPECT_EQ(joined["save_error"], "cannot_open_ranked_service_state");
    broken.join_session(id, "bo", broken.session_invitation(id, "bo")["connection_token"]);
    EXPECT_FALSE(broken.advance_session(id, 3).contains("save_error"));  // nothing was saved
    // Unlike a plain advance, a surrender ends the session and saves, so the storage error appears
    // again.
    const Json ended =
        broken.surrender(id, "bo", broken.session_invitation(id, "bo")["connection_token"]);
    EXPECT_EQ(ended["applied"], true);
    EXPECT_EQ(ended["save_error"], "cannot_open_ranked_service_state");
    // Without a storage path nothing is stored, and nothing is reported.
    EXPECT_FALSE(service.save());
    // The missing path makes save() return false, but it is a chosen mode and not a failure, so
    // answers carry no error.
    EXPECT_FALSE(service.enqueue("ana", "human", 40).contains("save_error"));
}

}  // namespace
}  // namespace qv
