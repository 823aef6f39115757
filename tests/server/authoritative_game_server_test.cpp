/*
 * Runs the match server inside the test process and talks to it through real TLS WebSocket
 * connections, from the first hello to the end of the match and the shutdown. Nothing moves by
 * itself: a test has to call the server's `frame` and poll its clients in turn. Two kinds of time
 * are kept apart, the clock that deadlines and wake-ups are read from and the seconds handed to
 * `frame`, which drive the match ticks. The rigs build on each other: one makes certificates,
 * tickets and environment, others add a manual clock, the project's own client or a fake sidecar.
 * The flood tests put their strangers on separate threads, so the server is stepped while they
 * press on it.
 */
#include "server/authoritative_game_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/digest.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/fake_http_server.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/protocol_client.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

using Server = AuthoritativeGameServer;

// A server on the system clock with its own certificates, ticket authority, port and assignment.
// Several tests take only `env`, `pki`, `tls` and `hello` from it and build a second server on a
// manual clock. Such a test must leave `server` here unstarted, because both would take the same
// port from `env`.
struct ServerRig {
    explicit ServerRig(const std::string& name, const Json& assignment = test::ranked_duel())
        : pki(name), tls(*TlsClientSettings::custom_root(pki.cert_path, "localhost")) {
        env[std::string(Server::ENV_AUTHORITY_KEY)] = pki.authority_public_path;
        env[std::string(Server::ENV_TLS_CERT)] = pki.cert_path;
        env[std::string(Server::ENV_TLS_KEY)] = pki.key_path;
        env[std::string(Server::ENV_PORT)] = std::to_string(test::free_port());
        env[std::string(Server::ENV_ASSIGNMENT)] = assignment.dump();
        server = std::make_unique<Server>(env, SystemClock::instance(), [this](const Json& e) { events.push_back(e); },
                                          [this](const std::string& line) { errors.push_back(line); });
    }
    std::string url() const { return "wss://127.0.0.1:" + std::to_string(server->port()) + "/"; }
    // The handshake needs both ends, so the server is stepped along with the client. The client is
    // returned even if it did not open, with the failure already recorded; what the caller sends
    // next then fails in its own checks.
    std::unique_ptr<test::ProtocolClient> connect() {
        auto c = std::make_unique<test::ProtocolClient>(url(), &tls);
        EXPECT_TRUE(test::poll_until([&] { return c->open(); }, [&] { pump(*c); }));
        return c;
    }
    // Gives the match 1 ms for each call, whatever real time has passed. With ticks of 100 ms, one
    // tick takes about a hundred calls.
    void pump(test::ProtocolClient& c) {
        server->frame(0.001);
        c.poll();
    }
    // Overrides replace claims before signing, so an altered ticket still carries a valid
    // signature and is refused for the altered claim. The issue time comes from the system clock.
    // Tests with a manual clock therefore sign through `pki.authority` with that clock's seconds.
    std::string ticket(const std::string& account, std::int64_t slot, const std::string& nonce,
                       const Json& overrides = Json::object()) const {
        const std::int64_t now = SystemClock::instance().unix_seconds();
        Json claims = test::claims_for(server->runtime(), account, slot, now, nonce);
        for (auto it = overrides.begin(); it != overrides.end(); ++it) claims[it.key()] = it.value();
        return pki.authority.ticket(claims);
    }
    // A hello that the server accepts when the token is good; `overrides` changes single fields.
    // The slot stays 0 even for player 1, since the slot in the ticket is the one that counts.
    Json hello(const std::string& token, const Json& overrides = Json::object()) const {
        Json h{{"schema", 2},
               {"type", "client_hello"},
               {"match_id", "match-test-1"},
               {"player_slot", 0},
               {"connection_token", token},
               {"client_revision", "2026.07.29"},
               {"host_revision", "quorv-velkane-headless-v2"}};
        for (auto it = overrides.begin(); it != overrides.end(); ++it) h[it.key()] = it.value();
        return h;
    }
    // Sends the frame and waits for the server to close the connection.
    std::pair<int, std::string> refused(test::ProtocolClient& c) {
        // The offending frame must already have been sent by the caller. This only steps both ends
        // until the close arrives and hands back its code and reason.
        EXPECT_TRUE(test::poll_until([&] { return c.closed(); }, [&] { pump(c); }));
        return {c.client.close_code(), c.client.close_reason()};
    }

    test::TestPki pki;
    TlsClientSettings tls;
    Server::Environment env;
    std::vector<Json> events;
    std::vector<std::string> errors;
    // Last member, so it is destroyed first, while the vectors its callbacks append to still
    // exist.
    std::unique_ptr<Server> server;
};

// A frame written once for all its peers reads, with each peer's number, as
// the canonical text of that frame with the number set.
TEST(GameServerFrames, SequencedFrameTextIsTheCanonicalTextWithTheNumber) {
    // Canonical text has its keys sorted, so the number may have to go to the front, the end or
    // the middle. The second frame with number 7 must read
    // {"server_sequence":7,"snapshot":{"z":0.1},"tick":1}.
    const std::vector<Json> frames = {
        {{"type", "snapshot"}, {"tick", 12}, {"snapshot_kind", "delta"}, {"base_tick", 10}, {"state_hash", "ab"},
         {"changed", {{"units", Json::array({1, 2.5, "x"})}}}, {"removed", Json::array()}, {"schema", 2},
         {"match_id", "m"}},
        {{"snapshot", {{"z", 0.1}}}, {"tick", 1}},     // nothing sorts before the number
        {{"base_tick", -1}, {"schema", 2}},            // nothing sorts after it
        Json::object(),                                // nothing at all
        {{"server_sequence", 99}, {"tick", 3}},        // a number already set is replaced
        {{"server_sequenc", 1}, {"server_sequencf", 2}},  // neighbours in the key order
    };
    for (const Json& frame : frames) {
        const Server::SequencedFrame shared = Server::SequencedFrame::from(frame);
        // The last value does not fit in 32 bits, and the widths of 1 and 12 digits show that the
        // text around the number does not depend on its length.
        for (const std::int64_t sequence : {std::int64_t{0}, std::int64_t{7}, std::int64_t{123456789012}}) {
            Json expected = frame;
            expected["server_sequence"] = sequence;
            EXPECT_EQ(shared.text(sequence), JsonText::canonical(expected)) << frame.dump();
        }
    }
}

// A snapshot frame written straight from a projection's texts is the
// canonical text of the frame built as a dictionary, for full and delta
// projections and match ids that need escaping or are left out.
TEST(GameServerFrames, SnapshotFrameOfAProjectionIsTheCanonicalFrame) {
    using Projection = AuthoritativeMatchRuntime::WireProjection;
    const Json snapshot = {{"tick", 12}, {"units", Json::array({{{"id", 1}, {"x", -3}}})}, {"name", "K\u00e4"}};
    const Json changed = {{"tick", 12}, {"units", Json::array()}};
    const Json removed = Json::array({"gone", "old"});
    const std::string hash(64, 'c');
    std::vector<Projection> projections;
    // A full projection carries the snapshot text, leaves both delta texts empty and has -1 as its
    // base tick. A delta leaves the snapshot text empty and fills the other two. The loop below
    // parses only the texts that belong to the kind, as an empty text is not JSON.
    projections.push_back({"full", -1, 12, hash, JsonText::canonical(snapshot), "", ""});
    projections.push_back({"delta", 10, 12, hash, "", JsonText::canonical(changed), JsonText::canonical(removed)});
    // A delta from tick 0 in which nothing changed and nothing was removed, with a tick too large
    // for 32 bits.
    projections.push_back({"delta", 0, 123456789012, hash, "", "{}", "[]"});
    // A plain id, an empty one, one with characters JSON must escape, one in UTF-8 beyond ASCII,
    // and one with a byte that is not valid UTF-8. For the last, both ways of writing must agree
    // on what stands in its place.
    const std::vector<std::string> match_ids = {"duel-0", "", "quote\" back\\ tab\t", "caf\xC3\xA9", "bad \xFF"};
    for (const Projection& projection : projections) {
        for (const std::string& match_id : match_ids) {
            Json frame = MatchProtocol::message(MatchProtocol::TYPE_SNAPSHOT, match_id);
            frame["tick"] = projection.server_tick;
            frame["snapshot_kind"] = projection.kind;
            frame["base_tick"] = projection.base_tick;
            frame["state_hash"] = projection.state_hash;
            if (projection.kind == "delta") {
                frame["changed"] = *JsonText::parse(projection.changed_text);
                frame["removed"] = *JsonText::parse(projection.removed_text);
            } else {
                frame["snapshot"] = *JsonText::parse(projection.snapshot_text);
            }
            // The call takes its projection by move, while this one is still needed for the checks
            // and for the next match id.
            Projection copy = projection;
            const Server::SequencedFrame written = Server::SequencedFrame::of_snapshot(match_id, std::move(copy));
            EXPECT_EQ(written.tick, projection.server_tick);
            EXPECT_EQ(written.state_hash, projection.state_hash);
            frame["server_sequence"] = 41;
            EXPECT_EQ(written.text(41), JsonText::canonical(frame)) << projection.kind << " " << match_id;
        }
    }
}

// One player is admitted first, to use up a ticket. Each case then opens a new connection, sends a
// single bad frame, and must be closed with code 4002 and its own reason. At the end slot 1 joins
// normally, which shows that the refusals left the seat free.
TEST(GameServerConnections, RefusalTable) {
    ServerRig rig("server_refusals");
    ASSERT_TRUE(rig.server->start());
    EXPECT_TRUE(rig.server->tls());
    // A second authority with a key of its own. The server knows only the public key named in the
    // rig's environment, so tickets signed here fail on the signature although their claims are
    // right.
    test::TestPki stranger("server_refusals_other");
    const std::int64_t now = SystemClock::instance().unix_seconds();
    const std::string used = rig.ticket("acct-0", 0, "nonce-used");
    {
        auto first = rig.connect();
        first->send(rig.hello(used));
        // Waiting for the snapshot rather than the hello makes sure that both frames have arrived,
        // so reading `received[1]` below is within bounds.
        ASSERT_TRUE(test::poll_until([&] { return !first->of_type("snapshot").empty(); }, [&] { rig.pump(*first); }));
        // Server sequence numbers start at 1 on every connection.
        EXPECT_EQ(first->received[0]["type"], "server_hello");
        EXPECT_EQ(first->received[0]["server_sequence"], 1);
        EXPECT_EQ(first->received[0]["player_slot"], 0);
        EXPECT_EQ(first->received[1]["server_sequence"], 2);
        EXPECT_EQ(first->received[1]["snapshot_kind"], "full");
    }
    struct Case {
        const char* what;
        std::function<void(test::ProtocolClient&)> send;
        std::string reason;
    };
    // Each slot 1 ticket has its own nonce, so no case fails because an earlier one spent its
    // ticket. The expired ticket ended two seconds before `now`. The oversized frame is valid JSON
    // of 70,010 bytes, which leaves its size as the ground for refusal.
    const std::vector<Case> cases = {
        {"first frame not a hello",
         [&](auto& c) { c.send({{"schema", 2}, {"type", "command"}, {"match_id", "match-test-1"}}); },
         "client_hello_required"},
        {"wrong host revision",
         [&](auto& c) { c.send(rig.hello(rig.ticket("acct-1", 1, "n-rev"), {{"host_revision", "quorv-velkane-headless-v1"}})); },
         "client_hello_mismatch"},
        {"wrong client revision",
         [&](auto& c) { c.send(rig.hello(rig.ticket("acct-1", 1, "n-crev"), {{"client_revision", "2026.01.01"}})); },
         "client_hello_mismatch"},
        {"ticket of another key",
         [&](auto& c) {
             c.send(rig.hello(stranger.authority.ticket(test::claims_for(rig.server->runtime(), "acct-1", 1, now, "n-key"))));
         },
         "ticket_signature_invalid"},
        {"ticket used twice", [&](auto& c) { c.send(rig.hello(used)); }, "ticket_already_consumed"},
        {"expired ticket",
         [&](auto& c) { c.send(rig.hello(rig.ticket("acct-1", 1, "n-exp", {{"iat", now - 100}, {"exp", now - 2}}))); },
         "ticket_expired"},
        {"not a ticket", [&](auto& c) { c.send(rig.hello("just-text-without-a-dot-at-all-here")); }, "ticket_format_invalid"},
        {"oversized frame", [&](auto& c) { c.send_raw("{\"pad\":\"" + std::string(70000, 'x') + "\"}"); }, "packet_size_invalid"},
        {"frame not JSON", [&](auto& c) { c.send_raw("{not json"); }, "packet_json_invalid"},
        {"wrong schema", [&](auto& c) { c.send({{"schema", 1}, {"type", "client_hello"}}); }, "protocol_schema_invalid"},
    };
    for (const auto& c : cases) {
        auto client = rig.connect();
        c.send(*client);
        const auto [code, reason] = rig.refused(*client);
        // All cases share one close code; the reason text is what tells them apart.
        EXPECT_EQ(code, 4002) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_TRUE(client->received.empty()) << c.what;  // nothing before admission
    }
    // The ticket of another key consumed nothing: the player can still come in.
    auto second = rig.connect();
    second->send(rig.hello(rig.ticket("acct-1", 1, "n-key")));
    ASSERT_TRUE(test::poll_until([&] { return !second->of_type("server_hello").empty(); }, [&] { rig.pump(*second); }))
        << second->client.close_reason();
    EXPECT_EQ(second->of_type("server_hello")[0]["player_slot"], 1);
}

// The rules after admission, with a fresh connection once the old one is closed: a command may
// leave out the match id, a snapshot may be acknowledged once, a foreign match id closes the
// connection, and so does a second hello.
TEST(GameServerConnections, AdmittedPeerRules) {
    ServerRig rig("server_admitted");
    ASSERT_TRUE(rig.server->start());
    auto a = rig.connect();
    a->send(rig.hello(rig.ticket("acct-0", 0, "n-a")));
    auto b = rig.connect();
    b->send(rig.hello(rig.ticket("acct-1", 1, "n-b"), {{"player_slot", 0}}));  // the ticket decides the slot
    // `rig.pump` already steps the server and the first client. The second client is only polled,
    // so the server still runs one frame a round.
    auto pump_both = [&] {
        rig.pump(*a);
        b->poll();
    };
    // Two snapshots for the first player mean that there is one to acknowledge, and the hello for
    // the second means that its seat is settled before its slot is checked.
    ASSERT_TRUE(test::poll_until([&] { return a->of_type("snapshot").size() >= 2 && !b->of_type("server_hello").empty(); },
                                 pump_both));
    EXPECT_EQ(b->of_type("server_hello")[0]["player_slot"], 1);
    // A command without match id is handled; the acknowledgement echoes its id.
    a->send({{"schema", 2}, {"type", "command"}, {"command_id", 1}, {"client_tick", 0},
             {"command", {{"type", "buy_peon"}, {"player_id", 0}, {"payload", Json::object()}, {"client_command_id", 1}}}});
    ASSERT_TRUE(test::poll_until([&] { return !a->of_type("command_ack").empty(); }, pump_both));
    EXPECT_EQ(a->of_type("command_ack")[0]["command_id"], 1);
    // Acknowledging the same snapshot twice: the second closes.
    const Json snap = a->of_type("snapshot").back();
    // An acknowledgement names a snapshot by tick and state hash. The first of the two is accepted
    // and uses that snapshot up, so the identical second one matches nothing that is still open.
    const Json ack{{"schema", 2}, {"type", "snapshot_ack"}, {"server_tick", snap["tick"]}, {"state_hash", snap["state_hash"]}};
    a->send(ack);
    a->send(ack);
    EXPECT_EQ(rig.refused(*a), (std::pair<int, std::string>{4002, "snapshot_ack_invalid"}));
    // Sequence numbers rose by one per frame.
    for (std::size_t i = 0; i < a->received.size(); ++i) EXPECT_EQ(a->received[i]["server_sequence"], i + 1);
    b->send({{"schema", 2}, {"type", "pong"}, {"match_id", "another-match"}, {"nonce", "x"}});
    EXPECT_EQ(rig.refused(*b), (std::pair<int, std::string>{4002, "match_id_mismatch"}));
    // The first connection for this account has been closed, so the seat can be taken again, with
    // a new nonce because its old ticket is spent.
    auto c = rig.connect();
    c->send(rig.hello(rig.ticket("acct-0", 0, "n-c")));
    ASSERT_TRUE(test::poll_until([&] { return !c->of_type("server_hello").empty(); }, [&] { rig.pump(*c); }));
    // The ticket itself is fresh. The refusal comes from the message type: a hello belongs to the
    // time before admission and is unknown afterwards.
    c->send(rig.hello(rig.ticket("acct-0", 0, "n-d")));
    EXPECT_EQ(rig.refused(*c), (std::pair<int, std::string>{4002, "message_type_unknown"}));
}

// Player 1 gives up, so slot 0 must win. Both clients get the completion message, and it must be
// the last frame the winner has received, after any snapshot.
TEST(GameServerConnections, DuelSurrenderCompletesInTheSameFrame) {
    ServerRig rig("server_surrender");
    ASSERT_TRUE(rig.server->start());
    auto a = rig.connect();
    auto b = rig.connect();
    a->send(rig.hello(rig.ticket("acct-0", 0, "n-a")));
    b->send(rig.hello(rig.ticket("acct-1", 1, "n-b")));
    auto pump_both = [&] {
        rig.pump(*a);
        b->poll();
    };
    ASSERT_TRUE(test::poll_until([&] { return rig.server->runtime().status == "active"; }, pump_both));
    // Steps of 100 ms reach tick 4 in a few rounds; the 1 ms steps of `pump_both` would need about
    // four hundred.
    ASSERT_TRUE(test::poll_until([&] { return rig.server->runtime().server_tick() >= 4; }, [&] {
        rig.server->frame(0.1);
        a->poll();
        b->poll();
    }));
    b->send({{"schema", 2}, {"type", "surrender"}, {"match_id", "match-test-1"}});
    ASSERT_TRUE(test::poll_until([&] { return !a->of_type("match_complete").empty() && !b->of_type("match_complete").empty(); },
                                 pump_both));
    const Json done = a->of_type("match_complete")[0];
    EXPECT_EQ(done["winner_slot"], 0);
    EXPECT_EQ(done["result_digest"], rig.server->runtime().result["result_digest"]);
    EXPECT_EQ(a->received.back()["type"], "match_complete");
    EXPECT_TRUE(a->open());  // the socket stays open after the result
}

// A client that opens its socket and says nothing must be closed once the hello deadline has
// passed. The second server takes the manual clock, so the deadline is reached by a step and not
// by waiting.
TEST(GameServerConnections, UnadmittedConnectionsAreClosedAfterTheirDeadline) {
    ManualClock clock(1000);
    ServerRig rig("server_deadline");
    Server server(rig.env, clock, [](const Json&) {});
    ASSERT_TRUE(server.start());
    test::ProtocolClient silent("wss://127.0.0.1:" + std::to_string(server.port()) + "/", &rig.tls);
    // The server has to have the connection in its table before the clock moves, otherwise the
    // deadline would be counted from a later moment.
    ASSERT_TRUE(test::poll_until([&] { return silent.open() && server.peer_count() == 1; }, [&] {
        server.frame(0.0);
        silent.poll();
    }));
    // One millisecond past the limit. The frames get 0.0 seconds, so the close can come from the
    // clock alone and not from match time.
    clock.advance_ms(Server::HELLO_TIMEOUT_MS + 1);
    ASSERT_TRUE(test::poll_until([&] { return silent.closed(); }, [&] {
        server.frame(0.0);
        silent.poll();
    }));
    EXPECT_EQ(silent.client.close_reason(), "client_hello_timeout");
    // Closed peers leave the table.
    EXPECT_TRUE(test::poll_until([&] { return server.peer_count() == 0; }, [&] { server.frame(0.0); }));
}

// TCP sockets from one address that never send a byte, each opened again as
// soon as the server drops it.
class IdleFlood {
public:
    // Starts the connects without waiting for them; they complete during later calls of `poll`.
    // Handlers run inside that call on the test's own thread, which is why a plain int is enough
    // as the counter.
    IdleFlood(unsigned short port, int count) : _endpoint(boost::asio::ip::make_address("127.0.0.1"), port) {
        for (int i = 0; i < count; ++i) _open_one();
    }
    void poll() {
        _io.poll();
        // An Asio context that runs out of work counts as stopped and would run no further
        // handlers. Restarting after each poll keeps the next one effective.
        _io.restart();
    }
    int dropped() const { return _dropped; }

private:
    void _open_one() {
        // Shared with the handlers below, which keep the socket alive while a connect or read is
        // pending. When the last of them has gone, the socket closes by itself.
        auto socket = std::make_shared<boost::asio::ip::tcp::socket>(_io);
        socket->async_connect(_endpoint, [this, socket](boost::system::error_code ec) {
            if (ec) return _open_one();
            auto byte = std::make_shared<char>();
            // A TLS server waits for the client to speak first, and this client does not. The read
            // therefore ends when the server closes the connection, and its completion is counted
            // as a drop.
            socket->async_read_some(boost::asio::buffer(byte.get(), 1),
                                    [this, socket, byte](boost::system::error_code, std::size_t) {
                                        ++_dropped;
                                        _open_one();
                                    });
        });
    }

    boost::asio::io_context _io;
    boost::asio::ip::tcp::endpoint _endpoint;
    int _dropped = 0;
};

// 64 sockets that do not even begin TLS press on the server while two players join one after the
// other. Flood and server share one loop here, so both advance in every round.
TEST(GameServerConnections, AFloodOfIdleSocketsLocksNoPlayerOut) {
    ServerRig rig("server_flood");
    ASSERT_TRUE(rig.server->start());
    IdleFlood flood(rig.server->port(), 64);
    const auto pump = [&] {
        rig.server->frame(0.001);
        flood.poll();
    };
    // Let the flood take hold first.
    test::poll_until([] { return false; }, pump, 500);
    std::vector<std::unique_ptr<test::ProtocolClient>> players;
    for (std::int64_t slot = 0; slot < 2; ++slot) {
        const std::string account = "acct-" + std::to_string(slot);
        players.push_back(std::make_unique<test::ProtocolClient>(rig.url(), &rig.tls));
        test::ProtocolClient& player = *players.back();
        bool greeted = false;
        const bool joined = test::poll_until(
            [&] {
                // Sends the hello as soon as the socket is open and tries again in later rounds
                // until `send` returns 0. After that it must not be repeated, since a second hello
                // closes an admitted connection.
                if (!greeted && player.open()) greeted = player.send(rig.hello(rig.ticket(account, slot, account))) == 0;
                return !player.of_type("server_hello").empty();
            },
            [&] {
                pump();
                player.poll();
            },
            1000);
        EXPECT_TRUE(joined) << account << " open " << player.open() << " closed " << player.closed();
    }
    // The duel turns active when both slots are filled, so this confirms the two joins from the
    // server's side.
    EXPECT_EQ(rig.server->runtime().status, "active");
    EXPECT_GT(flood.dropped(), 0);  // idle sockets made way
}

// Sockets that complete the TLS handshake (and, with `upgrade`, the WebSocket
// upgrade) and then say nothing, each opened again as soon as the server
// drops it; they run on a thread of their own, as another machine would.
class SilentFlood {
public:
    // Peer certificates are not checked, as these sockets only need to finish the handshake. The
    // first connects are started before the thread exists; from then on handlers run on `_thread`
    // alone, so they need no lock between them.
    SilentFlood(unsigned short port, const std::vector<std::string>& sources, int per_source, bool upgrade)
        : _port(port), _upgrade(upgrade), _tls(boost::asio::ssl::context::tls_client) {
        _tls.set_verify_mode(boost::asio::ssl::verify_none);
        for (const std::string& source : sources) {
            for (int i = 0; i < per_source; ++i) _open_one(boost::asio::ip::make_address(source));
        }
        _thread = std::thread([this] { _io.run(); });
    }
    ~SilentFlood() {
        // The order matters: the guard is released, `stop` makes `run` return even with reads
        // pending, and the join waits for a handler that is still running. Only then may the
        // members be destroyed, because the handlers use them through `this`.
        _work.reset();
        _io.stop();
        _thread.join();
    }
    // Counts handshakes completed since the start, including those of sockets opened again after a
    // drop, so it can exceed the number of sockets held at one time.
    int opened() const { return _opened.load(); }

private:
    using Tls = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    using Ws = boost::beast::websocket::stream<Tls>;

    void _open_one(const boost::asio::ip::address& source) {
        // A handler may still be running while the destructor stops the context; no new connection
        // is started then.
        if (_io.stopped()) return;
        auto ws = std::make_shared<Ws>(_io, _tls);
        auto& socket = boost::beast::get_lowest_layer(*ws);
        boost::system::error_code ec;
        // Opened by hand because the socket has to be bound to its source address before it
        // connects. Port 0 lets the system choose a free one.
        socket.open(boost::asio::ip::tcp::v4(), ec);
        if (!ec) socket.bind({source, 0}, ec);
        // Tries the same source again after 20 ms. The pause keeps a failing connect from spinning
        // the thread, and the timer stays alive because its own handler holds it.
        const auto again = [this, source] {
            auto timer = std::make_shared<boost::asio::steady_timer>(_io, std::chrono::milliseconds(20));
            timer->async_wait([this, source, timer](boost::system::error_code) { _open_one(source); });
        };
        if (ec) return again();
        const boost::asio::ip::tcp::endpoint server(boost::asio::ip::make_address("127.0.0.1"), _port);
        socket.async_connect(server, [this, ws, source, again](boost::system::error_code connect_ec) {
            if (connect_ec) return again();
            // The handshakes run from the inside out: TCP first, then TLS on the next layer, then
            // the WebSocket upgrade on `ws` itself. Each handler captures `ws`, which keeps the
            // stream alive from one stage to the next.
            ws->next_layer().async_handshake(boost::asio::ssl::stream_base::client,
                                             [this, ws, source, again](boost::system::error_code tls_ec) {
                if (tls_ec) return again();
                // Without the upgrade the socket stops after TLS, and the server is left waiting
                // for a WebSocket request.
                if (!_upgrade) return _hold(ws, source);
                ws->async_handshake("localhost", "/", [this, ws, source, again](boost::system::error_code ws_ec) {
                    if (ws_ec) return again();
                    _hold(ws, source);
                });
            });
        });
    }
    // Silent until the server drops it, then opened again.
    void _hold(const std::shared_ptr<Ws>& ws, const boost::asio::ip::address& source) {
        ++_opened;
        auto byte = std::make_shared<char>();
        // A single read on the bare TCP layer. When it completes, a successor is opened from the
        // same source address, and this connection closes as its last reference goes.
        boost::beast::get_lowest_layer(*ws).async_read_some(
            boost::asio::buffer(byte.get(), 1), [this, ws, source, byte](boost::system::error_code, std::size_t) {
                _open_one(source);
            });
    }

    unsigned short _port;
    bool _upgrade;
    boost::asio::io_context _io;
    // Keeps `run` from returning at a moment when no operation is pending. It is optional so that
    // the destructor can release it early.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> _work{
        boost::asio::make_work_guard(_io)};
    boost::asio::ssl::context _tls;
    std::atomic<int> _opened{0};
    std::thread _thread;
};

// One join from a thread of its own, as from another machine: the player's
// handshakes go on while the server is busy with the flood. It says hello as
// soon as the socket opens, then closes once greeted or refused.
class RemoteJoin {
public:
    // `tls` is held by reference, so the caller has to keep it alive until the destructor has
    // joined the thread. The URL and the hello are moved into the thread's function and belong to
    // it.
    RemoteJoin(std::string url, const TlsClientSettings& tls, Json hello, int limit_ms)
        : _thread([this, url = std::move(url), &tls, hello = std::move(hello), limit_ms] {
              test::ProtocolClient player(url, &tls);
              bool greeted = false;
              // Ends on a server hello, on a close, or after `limit_ms`, whichever comes first. A
              // refused player therefore does not use up the whole limit.
              test::poll_until(
                  [&] {
                      if (!greeted && player.open()) greeted = player.send(hello) == 0;
                      return !player.of_type("server_hello").empty() || player.closed();
                  },
                  [&] { player.poll(); }, limit_ms);
              // Taken before the client closes itself, so that the reason below is the one the
              // server gave and not that of our own close.
              _admitted = !player.of_type("server_hello").empty();
              _reason = (greeted ? "said hello, closed with \"" : "never open, \"") + player.client.close_reason() + "\"";
              // A proper close tells the server that the seat is free, and up to a second is
              // allowed for it to finish. Ending the thread straight away could leave the next
              // join facing a seat still in use.
              player.client.close(1000, "client_disconnect");
              test::poll_until([&] { return player.closed(); }, [&] { player.poll(); }, 1000);
              // Set last. It is atomic, so a reader who has seen it true also sees the two results
              // written before it.
              _done = true;
          }) {}
    ~RemoteJoin() { _thread.join(); }
    bool done() const { return _done.load(); }
    // Read once `done`.
    bool admitted() const { return _admitted; }
    const std::string& reason() const { return _reason; }

private:
    bool _admitted = false;
    std::string _reason;
    std::atomic<bool> _done{false};
    // Last member on purpose: the thread starts while the object is being built and writes the
    // three members above, so these have to be initialised first.
    std::thread _thread;
};

// A player with a valid ticket joins `joins` times, one join every
// `spacing_ms`, while strangers hold open, silent connections; returns how
// many joins were admitted.
int joins_under_a_silent_flood(ServerRig& rig, const std::vector<std::string>& sources, int per_source, bool upgrade,
                               int joins, int spacing_ms) {
    SilentFlood flood(rig.server->port(), sources, per_source, upgrade);
    const auto started = std::chrono::steady_clock::now();
    auto last = started;
    // Hands the server the real time since its previous frame, so the match runs at wall-clock
    // speed here. A slow frame is followed by a larger step.
    const auto pump = [&] {
        const auto now = std::chrono::steady_clock::now();
        rig.server->frame(std::chrono::duration<double>(now - last).count());
        last = now;
    };
    test::poll_until([] { return false; }, pump, 1000);  // the flood takes hold first
    // The flood has taken hold: at least as many silent sockets got through
    // their handshakes as the caps leave room for.
    const int sockets = static_cast<int>(sources.size()) * per_source;
    EXPECT_GE(flood.opened(), std::min(sockets, static_cast<int>(Server::MAX_UNADMITTED_CONNECTIONS)));
    int admitted = 0;
    for (int join = 0; join < joins; ++join) {
        // Joins follow a fixed timetable from the start, not a gap after the previous one. With a
        // spacing of 500, join 3 is due at 1000 + 3 * 500 = 2500 ms. If an earlier join overran,
        // the next begins at once.
        const auto due = started + std::chrono::milliseconds(1000 + join * spacing_ms);
        test::poll_until([&] { return std::chrono::steady_clock::now() >= due; }, pump, spacing_ms + 1000);
        {
            // Signed at the moment of joining and with a nonce of its own, since a ticket works
            // once. All joins are for the same account and slot. The enclosing block ends the
            // object's life, and with it the thread, before the wait for the free seat.
            RemoteJoin player(rig.url(), rig.tls, rig.hello(rig.ticket("acct-0", 0, "join-" + std::to_string(join))),
                              3000);
            // The player's thread takes at most about 3 s to be greeted and 1 s to close, so 6 s
            // let it finish while the server is still being stepped. Without those frames its
            // close would get no answer.
            test::poll_until([&] { return player.done(); }, pump, 6000);
            if (player.done() && player.admitted()) {
                ++admitted;
            } else {
                // Records a failure but lets the loop go on, so one run shows how many of the
                // joins got through and why the others did not.
                ADD_FAILURE() << "join " << join << " not admitted: " << player.reason();
            }
        }
        // The seat is freed when the server sees the close.
        test::poll_until([&] { return rig.server->runtime().connections.at("acct-0").state != "connected"; }, pump,
                         3000);
    }
    // One line of JSON for whoever reads the measures. The socket count is sources times sockets
    // for each, for instance 100 * 2 = 200.
    std::printf("{\"event\":\"silent_flood_joins\",\"upgrade\":%s,\"sources\":%zu,\"sockets\":%zu,"
                "\"admitted\":%d,\"joins\":%d,\"flood_opened\":%d}\n",
                upgrade ? "true" : "false", sources.size(), sources.size() * std::size_t(per_source), admitted, joins,
                flood.opened());
    return admitted;
}

// Two blocks of fifty loopback addresses: i = 0 ends in 1.1, i = 49 in 1.50, i = 50 in 2.1 and i =
// 99 in 2.50. A limit for a single address therefore sees few sockets from each, and the total is
// what weighs on the server.
std::vector<std::string> a_hundred_addresses() {
    std::vector<std::string> sources;
    for (int i = 0; i < 100; ++i) sources.push_back("127.0." + std::to_string(1 + i / 50) + "." + std::to_string(1 + i % 50));
    return sources;
}

// Eight upgraded sockets from the player's own address fill its cap; each
// one the server drops comes straight back. The player still gets in, every
// time, with no grace period to wait out.
TEST(GameServerFlood, JoinsPassSilentUpgradedSocketsThatFillThePlayersAddress) {
    ServerRig rig("server_own_address_flood");
    ASSERT_TRUE(rig.server->start());
    // Four joins are due between 1 s and 2.5 s after the start. The return value has to equal the
    // number of joins, so a single player locked out fails the test.
    EXPECT_EQ(joins_under_a_silent_flood(rig, {"127.0.0.1"}, 8, true, 4, 500), 4);
}

// Two hundred TLS sockets from a hundred addresses, silent after the
// handshake and re-opened when dropped, keep the server's handlers busy:
// its frames still come round and the player gets in.
TEST(GameServerFlood, JoinsPassTwoHundredSilentTlsSocketsFromAHundredAddresses) {
    ServerRig rig("server_wide_flood");
    ASSERT_TRUE(rig.server->start());
    // The flood stops after TLS here, so the server holds connections that have not yet become
    // WebSockets.
    EXPECT_EQ(joins_under_a_silent_flood(rig, a_hundred_addresses(), 2, false, 3, 500), 3);
}

// Two 40 s measures, run by hand (--gtest_also_run_disabled_tests): twelve
// joins over 40 s each.
TEST(GameServerFlood, DISABLED_TwelveJoinsPassTwoHundredSilentTlsSocketsFromAHundredAddresses) {
    ServerRig rig("server_tls_flood");
    ASSERT_TRUE(rig.server->start());
    // 40000 / 12 is 3333 in whole numbers, so the twelfth join is due at 1000 + 11 * 3333 = 37,663
    // ms.
    EXPECT_EQ(joins_under_a_silent_flood(rig, a_hundred_addresses(), 2, false, 12, 40000 / 12), 12);
}

TEST(GameServerFlood, DISABLED_TwelveJoinsPassEightSilentUpgradedSocketsFromThePlayersAddress) {
    ServerRig rig("server_upgraded_flood");
    ASSERT_TRUE(rig.server->start());
    EXPECT_EQ(joins_under_a_silent_flood(rig, {"127.0.0.1"}, 8, true, 12, 40000 / 12), 12);
}

// Two servers on one manual clock. The first gets a frame of 2 s and may turn only half a second
// of it into ticks; the second has a duel with a single player present and must give up when the
// admission time is over.
TEST(GameServerLoop, StallAddsAtMostHalfASecondAndAdmissionTimesOut) {
    ManualClock clock(1000);
    // With a bot in the other slot, one admitted human is enough to make the match active.
    ServerRig rig("server_pacing", test::casual_duel_vs_bot());
    std::vector<Json> events;
    Server server(rig.env, clock, [&](const Json& e) { events.push_back(e); });
    ASSERT_TRUE(server.start());
    test::ProtocolClient c("wss://127.0.0.1:" + std::to_string(server.port()) + "/", &rig.tls);
    ASSERT_TRUE(test::poll_until([&] { return c.open(); }, [&] {
        server.frame(0.0);
        c.poll();
    }));
    const std::int64_t unix_now = clock.unix_seconds();
    // The ticket takes its time from the manual clock, because the server judges issue and expiry
    // by that clock. `rig.ticket` would use the system time.
    c.send(rig.hello(rig.pki.authority.ticket(test::claims_for(server.runtime(), "acct-0", 0, unix_now, "n-0"))));
    ASSERT_TRUE(test::poll_until([&] { return server.runtime().status == "active"; }, [&] {
        // Zero seconds a frame keep the match at tick 0 until the long frame below, which makes
        // the exact tick count after it possible.
        server.frame(0.0);
        c.poll();
    }));
    // Two seconds would be 20 ticks of 100 ms; capped at 500 ms they give 5.
    server.frame(2.0);
    EXPECT_EQ(server.runtime().server_tick(), 5);  // 500 ms, not 2 s

    ServerRig lonely_rig("server_lonely");
    Server lonely(lonely_rig.env, clock, [](const Json&) {});
    ASSERT_TRUE(lonely.start());
    test::ProtocolClient one("wss://127.0.0.1:" + std::to_string(lonely.port()) + "/", &lonely_rig.tls);
    ASSERT_TRUE(test::poll_until([&] { return one.open(); }, [&] {
        lonely.frame(0.0);
        one.poll();
    }));
    one.send(lonely_rig.hello(
        lonely_rig.pki.authority.ticket(test::claims_for(lonely.runtime(), "acct-0", 0, clock.unix_seconds(), "n-1"))));
    // The player has to be admitted before the clock moves. Otherwise the connection could be
    // closed for its missing hello instead of with the match.
    ASSERT_TRUE(test::poll_until([&] { return !one.of_type("server_hello").empty(); }, [&] {
        lonely.frame(0.0);
        one.poll();
    }));
    // The clock has not moved since this server started, so this lands exactly on the limit, and
    // reaching it must already be enough.
    clock.advance_ms(Server::ADMISSION_TIMEOUT_MS);
    ASSERT_TRUE(test::poll_until([&] { return one.closed(); }, [&] {
        lonely.frame(0.0);
        one.poll();
    }));
    EXPECT_EQ(lonely.runtime().status, "aborted");
    EXPECT_EQ(lonely.runtime().result["reason"], "admission_timeout");
    EXPECT_EQ(one.client.close_reason(), "match_aborted");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A server on a manual clock with both duel players admitted.
struct DuelOnManualClock {
    // `start_ms` sets where on the clock the server begins, which the grid test varies. Nothing in
    // here advances the clock, so the match becomes active at `start_ms` itself. The member order
    // matters: the server refers to the clock and the event list, so both come before it, and the
    // clients go first at the end.
    explicit DuelOnManualClock(const std::string& name, const Json& assignment = test::ranked_duel(),
                               std::int64_t start_ms = 1000)
        : clock(start_ms), rig(name, assignment), server(rig.env, clock, [this](const Json& e) { events.push_back(e); }) {
        EXPECT_TRUE(server.start());
        const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
        // Joined one after the other, each with a ticket timed by the manual clock. `pump` polls
        // every client made so far, so the first stays served while the second connects.
        for (int slot = 0; slot < 2; ++slot) {
            clients.push_back(std::make_unique<test::ProtocolClient>(url, &rig.tls));
            auto& c = *clients.back();
            EXPECT_TRUE(test::poll_until([&] { return c.open(); }, [&] { pump(); }));
            const std::string account = "acct-" + std::to_string(slot);
            c.send(rig.hello(rig.pki.authority.ticket(
                test::claims_for(server.runtime(), account, slot, clock.unix_seconds(), "n-" + account))));
        }
        EXPECT_TRUE(test::poll_until([&] { return server.runtime().status == "active"; }, [&] { pump(); }));
    }
    // Moves match time by `seconds` and leaves the clock alone. A test that lets time pass has to
    // do both: advance the clock and pass the same span here. The default of 0.0 just carries
    // messages back and forth.
    void pump(double seconds = 0.0) {
        server.frame(seconds);
        for (auto& c : clients) c->poll();
    }
    std::vector<std::string> event_names() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.value("event", ""));
        return out;
    }
    ManualClock clock;
    ServerRig rig;
    std::vector<Json> events;
    Server server;
    std::vector<std::unique_ptr<test::ProtocolClient>> clients;
};

// A match can end at the start of a frame, before a tick has run. Clients must then still get a
// snapshot of the final state ahead of the completion message, not the message alone.
TEST(GameServerLoop, AForfeitInAFrameWithoutATickStillSendsTheFinalSnapshot) {
    DuelOnManualClock duel("server_forfeit");
    // Runs the match for 600 ms, about six ticks, so that several snapshots have gone out before
    // the forfeit.
    for (int i = 0; i < 6; ++i) {
        duel.clock.advance_ms(100);
        duel.pump(0.1);
    }
    auto& watcher = *duel.clients[0];
    ASSERT_TRUE(test::poll_until([&] { return watcher.of_type("snapshot").size() >= 3; }, [&] { duel.pump(); }));
    for (int i = 0; i < 20; ++i) duel.pump();  // nothing still on its way
    const std::size_t seen = watcher.received.size();
    // Player 1's grace ran out between two frames: the next call ends the
    // match before it runs any tick.
    auto& record = duel.server.runtime().connections.at("acct-1");
    record.state = std::string(AuthoritativeMatchRuntime::CONNECTION_DISCONNECTED);
    // Puts the disconnect exactly one grace period back: current tick minus this value equals the
    // grace, so it has run out at the next check.
    record.disconnected_at_tick = duel.server.runtime().server_tick() - AuthoritativeMatchRuntime::RECONNECT_GRACE_TICKS;
    duel.clock.advance_ms(100);
    duel.pump(0.1);
    ASSERT_TRUE(test::poll_until([&] { return !watcher.of_type("match_complete").empty(); }, [&] { duel.pump(); }));
    EXPECT_EQ(duel.server.runtime().result["reason"], "disconnect_or_afk_forfeit");
    // At least two new frames, which also keeps the index of the last but one within bounds.
    ASSERT_GE(watcher.received.size(), seen + 2);
    // The completion message is last, so the final snapshot has to stand directly before it and
    // carry the tick at which the match ended.
    const Json& final_snapshot = watcher.received[watcher.received.size() - 2];
    EXPECT_EQ(final_snapshot["type"], "snapshot");
    EXPECT_EQ(final_snapshot["tick"], duel.server.runtime().server_tick());
    EXPECT_EQ(watcher.received.back()["type"], "match_complete");
}

// While the match plays, each wake falls on the tick of the next snapshot:
// the frame then runs the ticks due, up to that one, and every client gets
// that tick's snapshot, with the match at ten ticks a second.
TEST(GameServerLoop, WhileTheMatchPlaysEachWakeRunsTheTicksUpToTheNextSnapshot) {
    DuelOnManualClock duel("server_wake_cadence");
    auto& watcher = *duel.clients[0];
    std::int64_t elapsed_ms = 0;
    const std::int64_t first_tick = duel.server.runtime().server_tick();
    for (int wake = 0; wake < 8; ++wake) {
        const std::int64_t wait = duel.server.idle_wait_ms();
        // A wait of zero would make the server's loop spin. The upper limit is one snapshot period
        // of 2 * 100 ms plus the millisecond by which a wake falls after its tick: 201 ms.
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, Server::SNAPSHOT_INTERVAL_TICKS * Balance::TICK_MS + 1);
        const std::size_t snapshots = watcher.of_type("snapshot").size();
        // Clock and frame get the same span, as they would in a real loop that slept for `wait`:
        // 200 ms becomes 0.2 s.
        duel.clock.advance_ms(wait);
        elapsed_ms += wait;
        duel.pump(static_cast<double>(wait) / 1000.0);
        const std::int64_t tick = duel.server.runtime().server_tick();
        // The snapshot may need a few rounds to cross the socket. These pumps add no time, so the
        // tick read above stays the current one.
        ASSERT_TRUE(test::poll_until([&] { return watcher.of_type("snapshot").size() > snapshots; }, [&] { duel.pump(); }))
            << "wake " << wake << " at tick " << tick;
        EXPECT_EQ(watcher.of_type("snapshot").back()["tick"], tick) << "wake " << wake;
        // The first wait may be short, as it only leads up to the grid. From the second on it must
        // be longer than the 100 ms of one tick.
        if (wake > 0) {
            EXPECT_GT(wait, Balance::TICK_MS) << "one wake a snapshot, not one a tick";
        }
    }
    const std::int64_t ticks = duel.server.runtime().server_tick() - first_tick;
    // Over 1500 ms, for example, 14 to 16 ticks are accepted. The one tick of slack covers the
    // single shift onto the grid.
    EXPECT_NEAR(static_cast<double>(ticks), static_cast<double>(elapsed_ms) / Balance::TICK_MS, 1.0);
}

// The server reads its sockets once a snapshot, two ticks apart: the cap of
// commands an account may give holds for each tick the commands land on, so
// two bursts of eight a tick apart both pass, and only a seventeenth command
// in one wake goes over it.
TEST(GameServerLoop, TheCommandCapCountsEachTickOfAWake) {
    struct Case {
        std::vector<int> bursts;  // commands sent, one burst every 100 ms
        int accepted;
    };
    // Two bursts of 8 fill two ticks exactly. One burst of 17 is spread in the same way, 8 on the
    // first tick and 8 on the second, which leaves one command over.
    for (const Case& c : {Case{{8, 8}, 16}, Case{{17}, 16}}) {
        DuelOnManualClock duel("server_cap_per_tick");
        auto& player = *duel.clients[0];
        // Line up on a wake, with nothing on its way.
        std::int64_t wait = duel.server.idle_wait_ms();
        duel.clock.advance_ms(wait);
        // The first wait may be shorter than a full period because it leads up to the grid. After
        // this wake the next one spans two whole ticks, which the counts below depend on.
        duel.pump(static_cast<double>(wait) / 1000.0);
        for (int i = 0; i < 20; ++i) duel.pump();
        const std::int64_t first_tick = duel.server.runtime().server_tick();
        wait = duel.server.idle_wait_ms();  // the two ticks up to the next snapshot
        std::int64_t id = 0;
        for (const int burst : c.bursts) {
            for (int i = 0; i < burst; ++i) {
                // Numbers start at 1 and run on across the bursts, since the server accepts
                // commands only in unbroken order.
                ++id;
                player.send({{"schema", 2}, {"type", "command"}, {"command_id", id}, {"client_tick", first_tick},
                             {"command", {{"type", "set_army_control_mode"}, {"player_id", 0},
                                          {"payload", {{"mode", "semi_auto"}}}, {"client_command_id", id}}}});
            }
            // Sends the frames on their way without running the server. The commands gather at its
            // socket, and the single frame below has to deal with them together.
            for (int i = 0; i < 5; ++i) player.poll();
            duel.clock.advance_ms(Balance::TICK_MS);
        }
        // The wake itself, once every command has reached the server's socket.
        for (int i = 0; i < 20; ++i) {
            player.poll();
            // Twenty rounds of 5 ms give the loopback connection about 100 ms of real time to
            // deliver everything. The manual clock does not move meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Called directly and once, so the two ticks checked below come from this one wake.
        duel.server.frame(static_cast<double>(wait) / 1000.0);
        EXPECT_EQ(duel.server.runtime().server_tick(), first_tick + 2);
        // Refused commands are answered too, so as many acknowledgements as commands are expected.
        ASSERT_TRUE(test::poll_until([&] { return player.of_type("command_ack").size() == std::size_t(id); },
                                     [&] { duel.pump(); }));
        const auto acks = player.of_type("command_ack");
        int accepted = 0;
        for (const Json& ack : acks) accepted += ack["accepted"].get<bool>() ? 1 : 0;
        EXPECT_EQ(accepted, c.accepted);
        if (id > c.accepted) {
            // With 16 accepted, index 16 is the seventeenth command, the first one over the cap.
            EXPECT_EQ(acks[std::size_t(c.accepted)]["reason"], "command_rate_exceeded");
        }
        std::map<std::int64_t, int> per_tick;
        for (const Json& entry : duel.server.runtime().command_stream) ++per_tick[entry["server_tick"].get<std::int64_t>()];
        // The stream holds the accepted commands only: the two entries add up to 16 in both cases,
        // although 17 commands were sent in the second.
        EXPECT_EQ(per_tick, (std::map<std::int64_t, int>{{first_tick, 8}, {first_tick + 1, 8}}));
    }
}

// Whenever its match began, a server's snapshots go out on the shared grid
// of snapshot periods of the monotonic clock (so that the servers of one
// machine wake together), the match moved by at most a tick once, and then
// at ten ticks a second.
TEST(GameServerLoop, SnapshotsFallOnTheSharedGridWhenTheMatchBegan) {
    // 2 * 100 = 200 ms. Measured against this grid the starts below lie at 0, 37, 99, 101, 150,
    // 199 and 83 ms, so they cover a grid point itself and both sides of the middle and of the
    // end.
    const std::int64_t period = Server::SNAPSHOT_INTERVAL_TICKS * Balance::TICK_MS;
    for (const std::int64_t start_ms : {1000, 1037, 1099, 1101, 1150, 1199, 1283}) {
        DuelOnManualClock duel("server_grid_" + std::to_string(start_ms), test::ranked_duel(), start_ms);
        auto& watcher = *duel.clients[0];
        const std::int64_t first_tick = duel.server.runtime().server_tick();
        // Equal to `start_ms`, since building the duel does not advance the clock.
        const std::int64_t began_ms = duel.clock.monotonic_ms();
        for (int wake = 0; wake < 12; ++wake) {
            const std::int64_t wait = duel.server.idle_wait_ms();
            const std::size_t snapshots = watcher.of_type("snapshot").size();
            duel.clock.advance_ms(wait);
            duel.pump(static_cast<double>(wait) / 1000.0);
            if (watcher.of_type("snapshot").size() == snapshots) {
                // Gives a snapshot already sent the time to arrive. No match time passes, so no
                // new one can fall due. The result is not checked here because the comparison
                // below reports a missing snapshot with its start and wake.
                test::poll_until([&] { return watcher.of_type("snapshot").size() > snapshots; }, [&] { duel.pump(); }, 500);
            }
            // Every wake sends a snapshot, a millisecond after its tick fell
            // due; the first may still come sooner, to reach the grid.
            EXPECT_EQ(watcher.of_type("snapshot").size(), snapshots + 1) << "start " << start_ms << " wake " << wake;
            if (wake >= 1) {
                // A wake at 1401 passes: 1401 - 1 = 1400, a multiple of 200. Wake 0 is left out,
                // as it may come early to reach the grid.
                EXPECT_EQ((duel.clock.monotonic_ms() - 1) % period, 0) << "start " << start_ms << " wake " << wake;
            }
        }
        const std::int64_t ticks = duel.server.runtime().server_tick() - first_tick;
        const double elapsed_ticks = static_cast<double>(duel.clock.monotonic_ms() - began_ms) / Balance::TICK_MS;
        // The match may be moved once by up to a tick to reach the grid. A shift at each wake
        // would add up over twelve wakes and go beyond this margin.
        EXPECT_NEAR(static_cast<double>(ticks), elapsed_ticks, 1.0) << "start " << start_ms;
    }
}

TEST(GameServerLoop, ReplayUploadFailuresAreReportedOnceAndPlainHttpGoesOnlyToLoopback) {
    // Answers every upload with a 500, so the first case gets as far as a response and fails
    // there.
    test::FakeHttpServer failing([](const test::RecordedRequest&) { return test::FakeReply{500, "down"}; });
    struct Case {
        std::string url;
        std::string expected;
    };
    // The second address is plain HTTP to a host that is not loopback. It has to fail as a request
    // error, with no response code, so the token does not travel unencrypted.
    for (const auto& c : std::vector<Case>{{failing.url("/up"), "response_code"},
                                           {"http://replays.example/up", "request_error"}}) {
        Json assignment = test::ranked_duel();
        assignment["replay_upload"] = {{"url", c.url}, {"token", "secret-upload-token"}};
        DuelOnManualClock duel("server_upload", assignment);
        // Surrendering ends the match at once, and the upload of the replay starts from there.
        duel.clients[1]->send({{"schema", 2}, {"type", "surrender"}});
        ASSERT_TRUE(test::poll_until([&] {
            const auto names = duel.event_names();
            return std::find(names.begin(), names.end(), "replay_upload_failed") != names.end();
        }, [&] { duel.pump(); }));
        // Fifty more rounds after the first report would bring a second one to light, which the
        // count below rules out.
        for (int i = 0; i < 50; ++i) duel.pump();
        const auto names = duel.event_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "replay_upload_failed"), 1) << c.url;
        for (const auto& e : duel.events) {
            // No event at all may contain the upload token, whether or not it concerns the upload.
            EXPECT_EQ(e.dump().find("secret-upload-token"), std::string::npos);
            if (e.value("event", "") == "replay_upload_failed") {
                EXPECT_TRUE(e.contains(c.expected)) << e.dump();
                if (c.expected == "response_code") {
                    EXPECT_EQ(e["response_code"], 500);
                }
            }
        }
    }
    // One request over both cases: the failed upload was not tried again.
    EXPECT_EQ(failing.requests().size(), 1u);
}

}  // namespace
}  // namespace qv

#include "net/transport/production_ranked_match_transport.hpp"

namespace qv {
namespace {

// A real client socket whose network can be pulled out from under it. It
// checks the server's certificate against the test root it is given.
class DroppablePeer final : public WebSocketPeer {
public:
    // The flag is shared with the rig, so a single switch affects each peer made from it, later
    // ones included. The TLS settings are copied and belong to the peer.
    DroppablePeer(std::shared_ptr<bool> dropped, const TlsClientSettings& tls) : _dropped(std::move(dropped)), _tls(tls) {}
    // The settings passed by the caller are ignored in favour of the test root; with other roots
    // the server's certificate would not verify.
    int dial(const std::string& url, const TlsClientSettings*) override { return _client.dial(url, &_tls); }
    void poll() override { _client.poll(); }
    // Only the report changes; the real socket stays open. The server therefore sees no close, as
    // when a cable is pulled, and still counts the player as connected.
    ReadyState ready_state() const override { return *_dropped ? ReadyState::CLOSED : _client.ready_state(); }
    std::size_t frames_waiting() const override { return *_dropped ? 0 : _client.frames_waiting(); }
    WebSocketFrame take_frame() override { return _client.take_frame(); }
    int send_text(std::string_view text) override { return _client.send_text(text); }
    void close(int code, std::string_view reason) override { _client.close(code, reason); }

private:
    std::shared_ptr<bool> _dropped;
    TlsClientSettings _tls;
    WebSocketClient _client;
};

// The game's own client as player 1 of a ranked duel on a real server, with
// a bare protocol client as player 0; its network can be pulled away.
struct OwnClientRig {
    // The transport is declared after the flag and the three lists, because its callbacks use them
    // through `this`. The peer factory reads the flag when it runs, so a reconnect gets a peer
    // tied to the same switch.
    explicit OwnClientRig(const std::string& name)
        : rig(name),
          transport(
              {"quorv-velkane-headless-v2"},
              [this]() -> std::unique_ptr<WebSocketPeer> { return std::make_unique<DroppablePeer>(dropped, rig.tls); },
              "", "",
              [this](const Json& request) {
                  // Only records the request for a new session and reports it as started. The
                  // session itself comes later, when the test calls `connect_session`.
                  requests.push_back(request);
                  return Json{{"started", true}};
              },
              [](const Json&) { return Json(true); }) {
        transport.command_acknowledged.connect([this](const Json& a) { acks.push_back(a); });
        transport.snapshot_received.connect([this](const Json& s) { snapshots.push_back(s); });
    }
    // Starts the server, admits player 0 and connects the client.
    void join() {
        // A failed ASSERT returns from this method but not from the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(rig.server->start());
        other = rig.connect();
        other->send(rig.hello(rig.ticket("acct-0", 0, "n-0")));
        ASSERT_TRUE(transport.connect_session(session())["started"].get<bool>());
        ASSERT_TRUE(test::poll_until([&] { return transport.state() == "active" && !snapshots.empty(); },
                                     [&] { pump(); }));
    }
    // A join session with a fresh ticket.
    Json session() {
        // The counter makes each nonce new: fresh-0 for the first join, fresh-1 for the reconnect.
        // A ticket used twice would be refused.
        return Json{{"host_endpoint", rig.url()}, {"match_id", "match-test-1"},
                    {"host_revision", "quorv-velkane-headless-v2"}, {"mode_id", "ranked_duel_v1"}, {"player_slot", 1},
                    {"connection_token", rig.ticket("acct-1", 1, "fresh-" + std::to_string(nonce++))}};
    }
    void pump() {
        // 20 ms of match time a round, so about five rounds make a tick.
        rig.server->frame(0.02);
        other->poll();
        transport.process_frame();
    }

    ServerRig rig;
    std::shared_ptr<bool> dropped = std::make_shared<bool>(false);
    std::vector<Json> requests;
    std::vector<Json> acks;
    std::vector<Json> snapshots;
    ProductionRankedMatchTransport transport;
    std::unique_ptr<test::ProtocolClient> other;
    int nonce = 0;
};

// Player 1 buys once, loses the network, asks for a new session and returns with a fresh ticket.
// The match must go on with the same seat, a full snapshot and the command numbering unbroken.
TEST(GameServerConnections, AFreshTicketBringsADroppedPlayerBackIntoTheMatch) {
    OwnClientRig c("server_reconnect");
    ASSERT_NO_FATAL_FAILURE(c.join());
    const auto pump = [&] { c.pump(); };
    ProductionRankedMatchTransport& transport = c.transport;
    const Json buy{{"type", "buy_peon"}, {"player_id", 1}, {"payload", Json::object()}};
    ASSERT_EQ(transport.submit_command(buy)["command_id"], 1);
    // The acknowledgement shows that number 1 reached the server before the network goes, which
    // the number 2 expected later rests on.
    ASSERT_TRUE(test::poll_until([&] { return c.acks.size() == 1; }, pump));

    // The network goes away: the client sees a closed socket; the server's
    // side of it stays silent until the server notices.
    *c.dropped = true;
    ASSERT_TRUE(test::poll_until([&] { return transport.state() == "disconnected"; }, pump));
    EXPECT_TRUE(transport.session_snapshot()["reconnect_available"].get<bool>());
    // The retry does not dial by itself. It asks the application for a session through the request
    // callback, and that request may name the match but must not carry the spent ticket.
    ASSERT_TRUE(transport.retry_reconnect_now()["started"].get<bool>());
    ASSERT_EQ(c.requests.size(), 1u);
    EXPECT_EQ(c.requests[0]["match_id"], "match-test-1");
    EXPECT_EQ(c.requests[0].dump().find("connection_token"), std::string::npos);
    // The application object comes back with a fresh join session.
    *c.dropped = false;
    // Index of the first snapshot to arrive after the reconnect, which has to be a full one.
    const std::size_t before = c.snapshots.size();
    ASSERT_TRUE(transport.connect_session(c.session())["started"].get<bool>());
    ASSERT_TRUE(test::poll_until([&] { return transport.state() == "active" && c.snapshots.size() > before; }, pump))
        << transport.session_snapshot().dump();
    EXPECT_EQ(c.snapshots[before]["snapshot_kind"], "full");
    // The numbering goes on from the last number that reached the server.
    EXPECT_EQ(transport.submit_command(buy)["command_id"], 2);
    ASSERT_TRUE(test::poll_until([&] { return c.acks.size() == 2; }, pump));
    EXPECT_TRUE(c.acks[1]["accepted"].get<bool>()) << c.acks[1].dump();
    EXPECT_EQ(c.rig.server->runtime().connections.at("acct-1").state, "connected");
}

// The project's own client against the real server: a burst beyond the rate
// limit is refused without spending numbers, and the client's next commands
// carry the numbers the server expects.
TEST(GameServerConnections, TheClientKeepsToTheNumberingAfterRefusals) {
    OwnClientRig c("server_numbering");
    ASSERT_NO_FATAL_FAILURE(c.join());
    const auto pump = [&] { c.pump(); };
    ProductionRankedMatchTransport& transport = c.transport;
    std::vector<Json>& acks = c.acks;

    const Json semi_auto{{"type", "set_army_control_mode"}, {"player_id", 1}, {"payload", {{"mode", "semi_auto"}}}};
    // Ten commands in one server frame: eight pass the rate limit, the ninth
    // is refused over it and the tenth, behind it, as out of order.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(transport.submit_command(semi_auto)["accepted"].get<bool>());
    ASSERT_TRUE(test::poll_until([&] { return acks.size() == 10; }, pump));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(acks[std::size_t(i)]["accepted"].get<bool>()) << acks[std::size_t(i)].dump();
    // Commands 1 to 8 are taken and number 9 is over the cap, which does not use its number up.
    // The server still expects 9, so number 10 arrives too early.
    EXPECT_EQ(acks[8]["reason"], "command_rate_exceeded");
    EXPECT_EQ(acks[9]["reason"], "sequence_out_of_order");

    for (int i = 0; i < 3; ++i) {
        // One command a tick, clear of the cap the burst's tick reached.
        const std::int64_t tick = c.rig.server->runtime().server_tick();
        ASSERT_TRUE(test::poll_until([&] { return c.rig.server->runtime().server_tick() > tick; }, pump));
        const Json sent = transport.submit_command(semi_auto);
        // The refused numbers are used again: the three commands carry 9, 10 and 11.
        EXPECT_EQ(sent["command_id"], 9 + i);
        ASSERT_TRUE(test::poll_until([&] { return acks.size() == std::size_t(11 + i); }, pump));
        EXPECT_TRUE(acks.back()["accepted"].get<bool>()) << acks.back().dump();
    }
    // 8 commands from the burst and 3 single ones make 11, without a gap for the two that were
    // refused.
    EXPECT_EQ(c.rig.server->runtime().connections.at("acct-1").last_client_sequence, 11);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// While the sidecar refuses the result annotation, the server has to stay up although its drain
// time is over. Once the write succeeds, the shutdown may follow, and the order of the two is
// checked in the sidecar's own record.
TEST(GameServerLoop, ShutdownWaitsUntilTheResultAnnotationIsWritten) {
    ManualClock clock(1000);
    ServerRig rig("server_result_first", test::casual_duel_vs_bot());
    std::atomic<bool> accept_result = false;
    const std::string assignment = test::casual_duel_vs_bot().dump();
    test::FakeHttpServer sidecar([&](const test::RecordedRequest& r) {
        if (r.target == "/gameserver") {
            const Json gs{{"status", {{"state", "Allocated"}}},
                          {"object_meta", {{"annotations", {{AgonesRestClient::assignment_annotation(), assignment}}}}}};
            return test::FakeReply{200, gs.dump()};
        }
        // Only the write of the result is refused. Ready, health and the other annotations go
        // through, so the result is the one thing holding the shutdown back.
        if (r.body.find("match-result") != std::string::npos && !accept_result) return test::FakeReply{503, "busy"};
        return test::FakeReply{};
    });
    Server::Environment env = rig.env;
    // Without an assignment in the environment the server has to fetch it from the sidecar, whose
    // port is set on the next line.
    env.erase(std::string(Server::ENV_ASSIGNMENT));
    env[std::string(Server::ENV_AGONES_PORT)] = std::to_string(sidecar.port);
    std::vector<Json> events;
    Server server(env, clock, [&](const Json& e) { events.push_back(e); });
    ASSERT_TRUE(server.start());
    auto frame = [&] { server.frame(0.0); };
    auto step_second = [&] {
        // Retries and polls are a second apart on the server's clock.
        clock.advance_ms(1000);
        // Thirty frames with a short real pause between them let the HTTP exchanges of this second
        // finish. The frames add no match time.
        for (int i = 0; i < 30; ++i) {
            server.frame(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // This state shows that the assignment has come from the sidecar. Tickets are made from the
    // runtime, so they have to wait for it.
    ASSERT_TRUE(test::poll_until([&] { return server.runtime().status == "waiting_for_players"; }, frame));
    test::ProtocolClient c("wss://127.0.0.1:" + std::to_string(server.port()) + "/", &rig.tls);
    ASSERT_TRUE(test::poll_until([&] { return c.open(); }, [&] {
        frame();
        c.poll();
    }));
    c.send(rig.hello(rig.pki.authority.ticket(test::claims_for(server.runtime(), "acct-0", 0, clock.unix_seconds(), "n"))));
    ASSERT_TRUE(test::poll_until([&] { return server.runtime().status == "active"; }, [&] {
        frame();
        c.poll();
    }));
    c.send({{"schema", 2}, {"type", "surrender"}});
    ASSERT_TRUE(test::poll_until([&] { return server.runtime().status == "completed"; }, [&] {
        frame();
        c.poll();
    }));
    for (int s = 0; s < 20; ++s) step_second();  // well past the 15 s drain
    auto shutdowns = [&] {
        int n = 0;
        for (const auto& call : sidecar.calls()) n += call == "POST /shutdown" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shutdowns(), 0);  // the result is not written yet
    accept_result = true;
    // Allows a few seconds for the retried write and then the shutdown, and stops as soon as the
    // shutdown is seen.
    for (int s = 0; s < 5 && shutdowns() == 0; ++s) step_second();
    EXPECT_EQ(shutdowns(), 1);
    const auto calls = sidecar.calls();
    std::size_t last_result = 0;
    std::size_t shutdown_at = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "POST /shutdown") shutdown_at = i;
    }
    const auto requests = sidecar.requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Keeps overwriting, so it ends on the last attempt. The comparison below sets an index in
        // `requests()` against one in `calls()`, which works as long as both list the requests in
        // the order of arrival.
        if (requests[i].body.find("match-result") != std::string::npos) last_result = i;
    }
    EXPECT_LT(last_result, shutdown_at);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A server in orchestrated mode on a manual clock, beside a sidecar fake that
// hands out the assignment, holds annotations the test sets, and refuses the
// result annotation while told to.
struct OrchestratedServer {
    // Returns once the server has taken its assignment from the sidecar, so a test can admit
    // players straight away. The handler is in place before the server starts, because the first
    // poll already needs the assignment.
    OrchestratedServer(const std::string& name, const Json& assignment)
        : rig(name, assignment), assignment_text(assignment.dump()) {
        sidecar.set_handler([this](const test::RecordedRequest& r) {
            std::lock_guard<std::mutex> g(lock);
            if (r.target == "/gameserver") {
                // Starts from a copy of the test's annotations and sets the assignment afterwards,
                // so `set_annotation` cannot replace it by accident.
                Json annotations = extra_annotations;
                annotations[AgonesRestClient::assignment_annotation()] = assignment_text;
                const Json gs{{"status", {{"state", "Allocated"}}}, {"object_meta", {{"annotations", annotations}}}};
                return test::FakeReply{200, gs.dump()};
            }
            if (r.body.find("match-result") != std::string::npos && refuse_result) return test::FakeReply{503, "busy"};
            return test::FakeReply{};
        });
        Server::Environment env = rig.env;
        env.erase(std::string(Server::ENV_ASSIGNMENT));
        env[std::string(Server::ENV_AGONES_PORT)] = std::to_string(sidecar.port);
        server = std::make_unique<Server>(env, clock, [this](const Json& e) { events.push_back(e); });
        EXPECT_TRUE(server->start());
        EXPECT_TRUE(test::poll_until([&] { return server->runtime().status == "waiting_for_players"; }, [&] { pump(); }));
    }
    void pump() {
        server->frame(0.0);
        for (auto& c : clients) c->poll();
    }
    // Retries and polls are a second apart on the server's clock.
    void step_second() {
        clock.advance_ms(1000);
        for (int i = 0; i < 30; ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The reference stays valid when more clients are added, since the vector holds pointers. The
    // nonce is made from the account name, so an account can be admitted once for each rig.
    test::ProtocolClient& admit(const std::string& account, std::int64_t slot) {
        clients.push_back(std::make_unique<test::ProtocolClient>(
            "wss://127.0.0.1:" + std::to_string(server->port()) + "/", &rig.tls));
        auto& c = *clients.back();
        EXPECT_TRUE(test::poll_until([&] { return c.open(); }, [&] { pump(); }));
        c.send(rig.hello(rig.pki.authority.ticket(
            test::claims_for(server->runtime(), account, slot, clock.unix_seconds(), "n-" + account))));
        EXPECT_TRUE(test::poll_until([&] { return !c.of_type("server_hello").empty(); }, [&] { pump(); }));
        return c;
    }
    // Takes effect with the next poll that the sidecar answers, not at once. The lock is needed
    // because the handler copies the same object.
    void set_annotation(const std::string& name, const std::string& value) {
        std::lock_guard<std::mutex> g(lock);
        extra_annotations[AgonesRestClient::annotation_key(name)] = value;
    }
    int calls_of(const std::string& call) const {
        const auto calls = sidecar.calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // The values written under the match-result annotation, in order.
    std::vector<Json> result_annotations() const {
        // Reads the recorded requests, so refused attempts are in the list as well. The value is
        // JSON text inside a JSON string and is therefore parsed a second time.
        std::vector<Json> out;
        for (const auto& r : sidecar.requests()) {
            const auto body = JsonText::parse(r.body);
            if (body && body->is_object() && body->value("key", "") == "match-result") {
                out.push_back(*JsonText::parse(body->value("value", "")));
            }
        }
        return out;
    }
    std::vector<Json> events_named(const std::string& name) const {
        std::vector<Json> out;
        for (const auto& e : events) {
            if (e.value("event", "") == name) out.push_back(e);
        }
        return out;
    }

    ManualClock clock{1000};
    ServerRig rig;
    std::string assignment_text;
    std::mutex lock;
    Json extra_annotations = Json::object();
    std::atomic<bool> refuse_result = false;
    // Declared after the lock, the annotations and the flag that its handler uses, so it is gone
    // before they are.
    test::FakeHttpServer sidecar;
    std::vector<Json> events;
    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<test::ProtocolClient>> clients;
};

// The sidecar refuses the result for good. The server may wait for the drain plus a margin, then
// has to report that it gave up and shut down all the same.
TEST(GameServerLoop, ShutdownStopsWaitingForARefusedResultAfterTheDrainAndItsMargin) {
    OrchestratedServer o("server_result_refused", test::casual_duel_vs_bot());
    o.refuse_result = true;
    auto& c = o.admit("acct-0", 0);
    ASSERT_TRUE(test::poll_until([&] { return o.server->runtime().status == "active"; }, [&] { o.pump(); }));
    c.send({{"schema", 2}, {"type", "surrender"}});
    ASSERT_TRUE(test::poll_until([&] { return o.server->runtime().status == "completed"; }, [&] { o.pump(); }));
    const std::int64_t bound_s = (Server::RESULT_DRAIN_MS + Server::RESULT_PUBLISH_MARGIN_MS) / 1000;
    // Stops one second short of the limit, so a shutdown seen here would have come too early.
    for (std::int64_t s = 0; s < bound_s - 1; ++s) o.step_second();
    EXPECT_EQ(o.calls_of("POST /shutdown"), 0);  // still waiting for the result
    // The write is tried again about once a second, so this wait has to bring well over ten
    // failures.
    EXPECT_GT(o.events_named("agones_control_failed").size(), 10u);
    // Up to three more seconds take the clock over the limit and leave room for the shutdown call
    // itself.
    for (int s = 0; s < 3 && o.calls_of("POST /shutdown") == 0; ++s) o.step_second();
    EXPECT_EQ(o.calls_of("POST /shutdown"), 1);
    const auto gave_up = o.events_named("agones_result_unpublished_shutdown");
    ASSERT_EQ(gave_up.size(), 1u);
    EXPECT_EQ(gave_up[0]["match_id"], o.server->runtime().match_id);
    EXPECT_TRUE(o.events_named("agones_result_published").empty());
    EXPECT_TRUE(test::poll_until([&] { return !o.server->frame(0.0); }, [] {}));  // the confirmed shutdown ends it
}

// One of two players shows up and the admission time runs out. Under the orchestrator the aborted
// match needs a published result too, with the reason in it and no winner.
TEST(GameServerLoop, AnAdmissionTimeOutUnderTheOrchestratorPublishesTheAbortedResult) {
    OrchestratedServer o("server_admission_agones", test::ranked_duel());
    auto& lone = o.admit("acct-0", 0);
    o.clock.advance_ms(Server::ADMISSION_TIMEOUT_MS);
    ASSERT_TRUE(test::poll_until([&] { return lone.closed(); }, [&] { o.pump(); }));
    EXPECT_EQ(lone.client.close_reason(), "match_aborted");
    ASSERT_TRUE(test::poll_until([&] { return !o.events_named("agones_result_published").empty(); }, [&] { o.pump(); }));
    const auto results = o.result_annotations();
    // One write in total: the sidecar accepts it the first time, so there is nothing to repeat.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (Json{{"schema", 1}, {"match_id", "match-test-1"}, {"completed", false}, {"aborted", true},
                                {"reason", "admission_timeout"}}));
    // The drain runs after an aborted match too, then the server goes.
    for (int s = 0; s < Server::RESULT_DRAIN_MS / 1000 - 1; ++s) o.step_second();
    EXPECT_EQ(o.calls_of("POST /shutdown"), 0);
    for (int s = 0; s < 3 && o.calls_of("POST /shutdown") == 0; ++s) o.step_second();
    EXPECT_EQ(o.calls_of("POST /shutdown"), 1);
}

// An annotation set from outside can make a player surrender. Since it ends the match, any value
// that is not plainly the slot of a human must leave the match running.
TEST(GameServerLoop, ASurrenderSlotAnnotationActsOnlyForAHumanSlotNumber) {
    // Human in slot 0, bot in slot 1.
    OrchestratedServer o("server_surrender_slot", test::casual_duel_vs_bot());
    o.admit("acct-0", 0);
    ASSERT_TRUE(test::poll_until([&] { return o.server->runtime().status == "active"; }, [&] { o.pump(); }));
    // The "1" is a proper number but the bot's slot, and "12" and "-1" are no slots at all. The
    // others are no plain whole number, even where a lenient parser would read a 0 out of them.
    for (const char* ignored : {"1", "one", "0.0", "0x0", "+0 0", "-1", "12", ""}) {
        o.set_annotation("surrender-slot", ignored);
        const int polls = o.calls_of("GET /gameserver");
        // Two further polls, because one may have been under way with the previous value when the
        // annotation changed. After the second, the new value has been read.
        for (int s = 0; s < 3 && o.calls_of("GET /gameserver") < polls + 2; ++s) o.step_second();
        ASSERT_GE(o.calls_of("GET /gameserver"), polls + 2) << ignored;
        EXPECT_EQ(o.server->runtime().status, "active") << "'" << ignored << "'";
    }
    // Blanks around the number are allowed, in contrast to the blank inside "+0 0" above.
    o.set_annotation("surrender-slot", " 0 ");
    for (int s = 0; s < 3 && o.server->runtime().status == "active"; ++s) o.step_second();
    EXPECT_EQ(o.server->runtime().status, "completed");
    // The human in slot 0 gave up, so the win goes to the bot.
    EXPECT_EQ(o.server->runtime().result["winner_slot"], 1);
}

}  // namespace
}  // namespace qv
