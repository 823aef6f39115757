#pragma once
// The I/O context that sockets and HTTP requests run on. Nothing here owns a
// thread: the main loop polls it once per frame (or waits on it for at most
// a given time when it has nothing else to do).
#include <cstddef>
#include <cstdint>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace qv {

class NetContext {
public:
    NetContext();
    ~NetContext();
    NetContext(const NetContext&) = delete;
    NetContext& operator=(const NetContext&) = delete;

    // Runs every handler that is ready now; never blocks.
    std::size_t poll();
    // The same, but stops taking handlers once `max_ms` milliseconds have
    // passed: a stream of connections that keeps handlers ready (a flood
    // re-opening what is dropped) cannot hold the loop for ever.
    std::size_t poll_for(std::int64_t max_ms);
    // Runs handlers as they become ready for at most `max_ms` milliseconds.
    std::size_t wait(std::int64_t max_ms);

    boost::asio::io_context& io();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace qv
