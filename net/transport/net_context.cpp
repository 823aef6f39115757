#include "net/transport/net_context.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace qv {

struct NetContext::Impl {
    boost::asio::io_context io{1};
    // Keeps `wait` waiting even while no operation is pending.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
};

NetContext::NetContext() : _impl(std::make_unique<Impl>()) {}
NetContext::~NetContext() = default;

std::size_t NetContext::poll() {
    if (_impl->io.stopped()) _impl->io.restart();
    return _impl->io.poll();
}

namespace {

std::size_t run_ready_until(boost::asio::io_context& io, std::chrono::steady_clock::time_point end) {
    std::size_t ran = 0;
    while (io.poll_one() > 0) {
        ++ran;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    return ran;
}

}  // namespace

std::size_t NetContext::poll_for(std::int64_t max_ms) {
    if (_impl->io.stopped()) _impl->io.restart();
    return run_ready_until(_impl->io, std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(max_ms, 0)));
}

std::size_t NetContext::wait(std::int64_t max_ms) {
    if (_impl->io.stopped()) _impl->io.restart();
    if (max_ms <= 0) return _impl->io.poll();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    // Returns after the first batch of ready handlers, so a frame starts as
    // soon as there is something to do.
    const std::size_t ran = _impl->io.run_one_for(std::chrono::milliseconds(max_ms));
    return ran + run_ready_until(_impl->io, end);
}

boost::asio::io_context& NetContext::io() { return _impl->io; }

}  // namespace qv
