#include "net/transport/net_context.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace qv {
namespace {

// Handlers that keep more handlers ready, as a stream of connections does:
// a bounded poll or wait still comes back, and the handlers go on next time.
TEST(NetContext, ABoundedPollAndAWaitComeBackWhileHandlersKeepComing) {
    NetContext context;
    int ran = 0;
    std::function<void()> again = [&] {
        ++ran;
        boost::asio::post(context.io(), again);
    };
    boost::asio::post(context.io(), again);
    for (const bool waiting : {false, true}) {
        const auto start = std::chrono::steady_clock::now();
        const int before = ran;
        const std::size_t handled = waiting ? context.wait(5) : context.poll_for(5);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GT(handled, 0u);
        EXPECT_EQ(ran - before, static_cast<int>(handled));
        EXPECT_LT(took, std::chrono::seconds(2)) << (waiting ? "wait" : "poll_for");
    }
    EXPECT_GT(context.poll_for(0), 0u);  // at least one handler even with no time
}

}  // namespace
}  // namespace qv
