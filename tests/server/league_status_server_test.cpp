// The polled status listener on real loopback sockets, with the time of each
// poll given by the test.
#include "server/league_status_server.hpp"

#include <gtest/gtest.h>

#include "tests/support/poll_until.hpp"
#include "tests/support/raw_tcp_client.hpp"

namespace qv {
namespace {

// Tests the status server from a single thread by taking turns: a client acts on a loopback
// socket, then the test polls the server. The handler passed to each poll records the request and
// returns the fixture's answer, so a test can count calls and compare bytes. Time enters only as
// the now_ms argument, so limits are checked to the millisecond without sleeping.
class LeagueStatusServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, and an empty string from listen() means success.
    void SetUp() override { ASSERT_EQ(server.listen("127.0.0.1", 0), ""); }
    void poll(std::int64_t now_ms) {
        server.poll(
            [this](const std::string& request) {
                requests.push_back(request);
                return answer;
            },
            now_ms);
    }
    LeagueStatusServer server;
    std::vector<std::string> requests;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
};

TEST_F(LeagueStatusServerTest, AnswersOneRequestAndCloses) {
    ASSERT_GT(server.port(), 0);
    test::RawTcpClient client(server.port());
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(client.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(test::poll_until([&] { return client.read_available(); }, [&] { poll(10); }));
    EXPECT_EQ(client.received, answer);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /healthz", 0), 0u);
    EXPECT_EQ(server.peer_count(), 0u);
}

// A head may come in pieces: it is answered once whole, from all of it; one
// that never becomes whole is dropped at the time limit without an answer.
TEST_F(LeagueStatusServerTest, RequestHeadInPiecesIsAnsweredOnceWhole) {
    test::RawTcpClient split(server.port());
    test::RawTcpClient cut(server.port());
    ASSERT_TRUE(split.send("GET /heal"));
    ASSERT_TRUE(cut.send("GET /healthz HTTP/1.1\r\nHost: x\r\n"));
    // Both peers are accepted at time 0, which fixes the start of their time limits.
    ASSERT_TRUE(test::poll_until([&] { return server.peer_count() == 2; }, [&] { poll(0); }));
    // Repeated polls at one instant must neither pass on a partial head nor use up the limit.
    for (int i = 0; i < 20; ++i) poll(100);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(split.read_available());
    ASSERT_TRUE(split.send("thz HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(test::poll_until([&] { return split.read_available(); }, [&] { poll(200); }));
    EXPECT_EQ(split.received, answer);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    // The cut peer is now 2001 ms old, one past the limit; the bytes it sent have not extended its
    // time.
    poll(2001);
    EXPECT_EQ(server.peer_count(), 0u);
    EXPECT_TRUE(test::poll_until([&] { return cut.read_available(); }, [] {}));
    EXPECT_EQ(cut.received, "");
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(LeagueStatusServerTest, SilentPeerIsClosedAfterTwoSecondsWithNothingSent) {
    test::RawTcpClient silent(server.port());
    // Accepting at 1000 instead of 0 shows that the limit runs from the accept, not from time
    // zero.
    ASSERT_TRUE(test::poll_until([&] { return server.peer_count() == 1; }, [&] { poll(1000); }));
    poll(3000);  // 2000 ms after the accept: still within the limit
    EXPECT_EQ(server.peer_count(), 1u);
    EXPECT_FALSE(silent.read_available());
    poll(3001);
    EXPECT_EQ(server.peer_count(), 0u);
    // True with nothing received: what the client sees here is the end of the connection.
    EXPECT_TRUE(test::poll_until([&] { return silent.read_available(); }, [] {}));
    EXPECT_EQ(silent.received, "");
    EXPECT_TRUE(requests.empty());
}

TEST_F(LeagueStatusServerTest, PeerThatHangsUpFirstIsDropped) {
    {
        test::RawTcpClient gone(server.port());
        ASSERT_TRUE(test::poll_until([&] { return server.peer_count() == 1; }, [&] { poll(0); }));
    }
    // At 5 ms the time limit cannot be the cause, so the drop must come from the hang-up itself.
    EXPECT_TRUE(test::poll_until([&] { return server.peer_count() == 0; }, [&] { poll(5); }));
    EXPECT_TRUE(requests.empty());
}

TEST_F(LeagueStatusServerTest, LargeAnswerArrivesWholeOverSeveralPolls) {
    answer = std::string(8u << 20, 'x');  // far more than one socket buffer takes
    test::RawTcpClient client(server.port());
    ASSERT_TRUE(client.send("GET /v1/bot-league HTTP/1.1\r\n\r\n"));
    // The client reads nothing for a while: the server must keep the rest.
    ASSERT_TRUE(test::poll_until([&] { return !requests.empty(); }, [&] { poll(0); }));
    for (int i = 0; i < 5; ++i) poll(1);
    // The peer has to stay while part of its answer is unsent; dropping it now would cut the
    // answer short.
    EXPECT_EQ(server.peer_count(), 1u);
    ASSERT_TRUE(test::poll_until([&] { return client.read_available(); }, [&] { poll(100); }));
    EXPECT_EQ(client.received.size(), answer.size());
    // The handler ran once: later polls send the rest of the stored answer and do not ask for a
    // new one.
    EXPECT_EQ(requests.size(), 1u);
}

TEST(LeagueStatusServerListen, BadAddressOrTakenPortIsAnError) {
    LeagueStatusServer server;
    EXPECT_NE(server.listen("not-an-address", 0), "");
    EXPECT_FALSE(server.listening());
    LeagueStatusServer first;
    ASSERT_EQ(first.listen("127.0.0.1", 0), "");
    LeagueStatusServer second;
    // The first server is still in scope and holds the port, so the second cannot bind it.
    EXPECT_NE(second.listen("127.0.0.1", first.port()), "");
}

}  // namespace
}  // namespace qv
