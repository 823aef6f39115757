// Admission by signed tickets: the signature is verified with the authority's
// key, then the runtime checks the claims against the match and the clock.
#include <gtest/gtest.h>

#include <functional>

#include "server/admission_ticket_verifier.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv {
namespace {

// Runs the way into a match: a ticket is signed, verified, and its claims are checked against the
// match and the clock before the player is connected. SetUp loads the public key of authority into
// the verifier and configures a ranked duel, and it must succeed before claims can describe that
// match. A test takes claims, may alter them, has them signed, and hands the token to present,
// which stops at the verifier or goes on to the runtime. The runtime keeps spent nonces and
// connection states across calls, so the order of tickets inside a test matters.
class RuntimeAdmission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(verifier.load_public_key_pem(authority.public_key_pem())["loaded"].get<bool>());
        ASSERT_TRUE(runtime.configure(test::ranked_duel())["configured"].get<bool>());
    }

    Json claims(const std::string& account, std::int64_t slot, const std::string& nonce) const {
        return test::claims_for(runtime, account, slot, clock.unix_seconds(), nonce);
    }

    // The game server's path: verify the token, then admit on its claims.
    Json present(const std::string& token) {
        // A token that fails here never reaches the runtime, so it can spend no nonce. The
        // verifier's error is returned under the same "error" key the runtime uses, which lets one
        // table cover refusals from both.
        const Json verified = verifier.verify(token);
        if (!verified["verified"].get<bool>()) return {{"joined", false}, {"error", verified["error"]}};
        return runtime.admit_verified_ticket(verified["claims"], true);
    }

    test::TicketAuthority authority;
    // Signs with a key the verifier was not given; only the key of authority is loaded in SetUp.
    test::TicketAuthority stranger;
    AdmissionTicketVerifier verifier;
    // Must stay declared above runtime, which is constructed from it: members are initialised in
    // declaration order.
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
};

TEST_F(RuntimeAdmission, RefusalsTable) {
    const std::int64_t now = clock.unix_seconds();
    struct Case {
        const char* name;
        std::function<std::string()> token;
        const char* error;
    };
    // The returned lambda copies change. The parameter refers to a temporary std::function that is
    // gone by the time the row's token is built, so capturing it by reference would dangle.
    const auto signed_with = [this](const std::function<void(Json&)>& change) {
        return [this, change] {
            Json c = claims("acct-0", 0, "nonce-table");
            change(c);
            return authority.ticket(c);
        };
    };
    // Each row departs in one respect from a ticket that would be admitted. "wrong type" removes
    // the claim altogether, and 1.0e300 is a number no 64-bit integer can hold. An empty nonce and
    // one of 129 characters are answered like a spent one, and a ticket from the future like an
    // expired one.
    const std::vector<Case> cases = {
        {"another key", [this] { return stranger.ticket(claims("acct-0", 0, "nonce-table")); },
         "ticket_signature_invalid"},
        {"other match", signed_with([](Json& c) { c["match_id"] = "other"; }), "ticket_claims_mismatch"},
        {"old client", signed_with([](Json& c) { c["client_revision"] = "2025.01.01"; }), "ticket_claims_mismatch"},
        {"wrong type", signed_with([](Json& c) { c.erase("type"); }), "ticket_claims_mismatch"},
        {"expired", signed_with([now](Json& c) { c["iat"] = now - 100; c["exp"] = now - 1; }), "ticket_expired"},
        {"not yet valid", signed_with([now](Json& c) { c["iat"] = now + 6; c["exp"] = now + 60; }),
         "ticket_expired"},
        // Absent times count as 0: long expired.
        {"no exp", signed_with([](Json& c) { c.erase("exp"); }), "ticket_expired"},
        {"exp as text", signed_with([now](Json& c) { c["exp"] = std::to_string(now + 60); }), "ticket_expired"},
        {"exp out of range", signed_with([](Json& c) { c["exp"] = 1.0e300; }), "ticket_expired"},
        {"exp before iat", signed_with([now](Json& c) { c["iat"] = now; c["exp"] = now - 1; }), "ticket_expired"},
        {"no nonce", signed_with([](Json& c) { c["nonce"] = ""; }), "ticket_already_consumed"},
        {"long nonce", signed_with([](Json& c) { c["nonce"] = std::string(129, 'n'); }), "ticket_already_consumed"},
        {"stranger account", signed_with([](Json& c) { c["account_id"] = "acct-9"; }), "ticket_account_not_assigned"},
        {"other slot", signed_with([](Json& c) { c["player_slot"] = 1; }), "ticket_slot_mismatch"},
        {"no slot", signed_with([](Json& c) { c.erase("player_slot"); }), "ticket_slot_mismatch"},
    };
    // All rows run against the same runtime, so a row that wrongly spent the nonce or took the
    // seat would show in the checks below.
    for (const Case& c : cases) EXPECT_EQ(present(c.token())["error"], c.error) << c.name;
    // None of them consumed the nonce or connected anyone.
    EXPECT_TRUE(runtime.consumed_ticket_nonces.empty());
    EXPECT_EQ(runtime.connections.at("acct-0").state, "reserved");
    // The unaltered claims with the same nonce are admitted, which proves that each refusal came
    // from the row's own change.
    EXPECT_EQ(present(authority.ticket(claims("acct-0", 0, "nonce-table")))["joined"], true);
}

// Only the two clock checks bound a ticket's times: the authority may issue
// tickets of any lifetime, a 900 s one among them.
TEST_F(RuntimeAdmission, TimesAtTheirBoundsAreAdmitted) {
    // These are the partners of the refusals above: iat may lie 5 s ahead but not 6, and exp may
    // equal the current second but not the one before it.
    const std::int64_t now = clock.unix_seconds();
    const struct {
        const char* name;
        std::int64_t iat;
        std::int64_t exp;
    } cases[] = {
        {"issued 5 s ahead", now + 5, now + 605},
        {"last second", now - 600, now},
        {"900 s lifetime", now - 1, now + 899},
        {"no issue time", 0, now + 60},
        {"a day", now, now + 86400},
    };
    for (const auto& c : cases) {
        ManualClock case_clock{0, now};
        // A new runtime for each case, because acct-0 can be connected only once per match.
        AuthoritativeMatchRuntime fresh{case_clock};
        ASSERT_TRUE(fresh.configure(test::ranked_duel())["configured"].get<bool>());
        // The claims are built from the fixture's runtime, yet fresh accepts them, since both were
        // configured from the same ranked_duel assignment.
        Json ticket = claims("acct-0", 0, std::string("n-") + c.name);
        ticket["iat"] = c.iat;
        ticket["exp"] = c.exp;
        // 0 in the table marks a ticket without iat. A missing iat passes as issued long ago,
        // while a missing exp is refused.
        if (c.iat == 0) ticket.erase("iat");
        EXPECT_EQ(fresh.admit_verified_ticket(ticket, true)["joined"], true) << c.name;
    }
}

TEST_F(RuntimeAdmission, AllConnectedMakesTheMatchActiveAndNoncesAreSpent) {
    // Genuine claims are still refused when the caller says the signature was not verified. The
    // nonce stays unspent, as the signed ticket with n-0 is admitted next.
    EXPECT_EQ(runtime.admit_verified_ticket(claims("acct-0", 0, "n-0"), false)["error"],
              "ticket_signature_not_verified");
    const std::string first = authority.ticket(claims("acct-0", 0, "n-0"));
    const Json joined = present(first);
    ASSERT_TRUE(joined["joined"].get<bool>()) << joined.dump();
    EXPECT_EQ(joined["player_slot"], 0);
    EXPECT_EQ(joined["snapshot"]["kind"], "full");
    EXPECT_EQ(joined["snapshot"]["local_player_slot"], 0);
    EXPECT_EQ(runtime.status, "waiting_for_players");
    // The same ticket again is spent before the connection is looked at.
    EXPECT_EQ(present(first)["error"], "ticket_already_consumed");
    // A new nonce is needed to get past the spent check and reach the one for a connected player.
    EXPECT_EQ(present(authority.ticket(claims("acct-0", 0, "n-0b")))["error"], "player_already_connected");
    EXPECT_EQ(present(authority.ticket(claims("acct-1", 1, "n-1")))["joined"], true);
    EXPECT_EQ(runtime.status, "active");
}

TEST_F(RuntimeAdmission, ClosedSocketsCanComeBackWithAFreshTicket) {
    ASSERT_EQ(present(authority.ticket(claims("acct-0", 0, "n-0")))["joined"], true);
    // Still waiting for the other player: the seat is freed, not held.
    EXPECT_EQ(runtime.disconnect_player("acct-0")["applied"], true);
    EXPECT_EQ(runtime.connections.at("acct-0").state, "disconnected");
    // The first ticket's nonce is spent, so coming back takes a newly issued one.
    EXPECT_EQ(present(authority.ticket(claims("acct-0", 0, "n-0b")))["joined"], true);
    ASSERT_EQ(present(authority.ticket(claims("acct-1", 1, "n-1")))["joined"], true);
    ASSERT_EQ(runtime.status, "active");

    runtime.advance_ticks(12);
    const Json gone = runtime.disconnect_player("acct-1");
    // In an active match the seat is held for a while: 212 is the current tick 12 plus 200.
    // Comparing the whole object also rules out additional fields.
    EXPECT_EQ(gone, Json({{"applied", true}, {"reconnect_until_tick", 212}}));
    EXPECT_EQ(runtime.disconnect_player("acct-1")["error"], "player_not_connected");
    EXPECT_EQ(runtime.touch("acct-1")["error"], "player_not_connected");
    EXPECT_EQ(runtime.touch("nobody")["error"], "account_not_assigned");
    EXPECT_EQ(present(authority.ticket(claims("acct-1", 1, "n-1b")))["joined"], true);
    // Rejoining resets the record: -1 stands for not disconnected, and last_seen_tick moves to the
    // tick of the return.
    const AuthoritativeMatchRuntime::ConnectionRecord& back = runtime.connections.at("acct-1");
    EXPECT_EQ(back.state, "connected");
    EXPECT_EQ(back.disconnected_at_tick, -1);
    EXPECT_EQ(back.last_seen_tick, 12);
}

TEST(RuntimeAdmissionModes, CasualDuelAgainstABotStartsOnItsOnlyAdmissionAndUnconfiguredRefuses) {
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime unconfigured(clock);
    // Empty claims are enough, because an unconfigured runtime refuses before it looks at them.
    EXPECT_EQ(unconfigured.admit_verified_ticket({}, true)["error"], "match_not_joinable");
    AuthoritativeMatchRuntime runtime(clock);
    runtime.configure(test::casual_duel_vs_bot());
    // The bot needs no ticket, so the single human's admission fills the match and starts it.
    test::admit_all(runtime, clock);
    EXPECT_EQ(runtime.status, "active");
}

}  // namespace
}  // namespace qv
