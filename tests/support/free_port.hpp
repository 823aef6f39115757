#pragma once
// A TCP port on 127.0.0.1 that nothing listens on right now, for programs
// that must be told their port up front.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace qv::test {

inline unsigned short free_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

}  // namespace qv::test
