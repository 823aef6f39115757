#pragma once
// A TCP port on 127.0.0.1 that nothing listens on right now, for programs
// that must be told their port up front.
//
// The port is drawn below the kernel's ephemeral range: a port the kernel
// hands out for "port 0" listeners or outgoing connections of tests running
// beside this one can never be it, so the program told this port finds it
// still free when it binds a moment later.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <fstream>
#include <random>

namespace qv::test {

inline unsigned short free_port() {
    unsigned first_ephemeral = 32768;
    {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        unsigned low = 0;
        if (range >> low && low > 12000) first_ephemeral = low;
    }
    const unsigned low = 10000;
    const unsigned high = first_ephemeral - 1;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<unsigned> draw(low, high);
    boost::asio::io_context io;
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto port = static_cast<unsigned short>(draw(pick));
        boost::asio::ip::tcp::acceptor acceptor(io);
        boost::system::error_code error;
        acceptor.open(boost::asio::ip::tcp::v4(), error);
        if (error) continue;
        acceptor.bind({boost::asio::ip::address_v4::any(), port}, error);
        if (!error) return port;
    }
    // Every draw was taken: fall back to a port the kernel picks.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

}  // namespace qv::test
