#pragma once
// One test CA, two server certificates (for 127.0.0.1, and for another name)
// and one authority signing key per test program, shared by its tests; and
// the frame loop those tests drive: poll the I/O context, then the transport's
// per-frame update, then whatever runs at the frame's end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "net/online/production_http_transport.hpp"
#include "net/transport/net_context.hpp"
#include "tests/support/fake_authority.hpp"

namespace qv::test {

struct AuthorityMaterial {
    AuthorityMaterial()
        : ca("authority"), loopback(ca.issue("loopback", "IP:127.0.0.1")),
          other_name(ca.issue("other", "DNS:other.invalid")), signing(ca.dir) {}
    TestCa ca;
    TestCa::Issued loopback;
    TestCa::Issued other_name;
    AuthorityKey signing;
    int scenarios = 0;

    static AuthorityMaterial& shared() {
        static AuthorityMaterial material;
        return material;
    }
    std::unique_ptr<FakeAuthority> start(const Json& scenario, bool other_certificate = false) {
        const std::string path = ca.dir + "/scenario_" + std::to_string(++scenarios) + ".json";
        return std::make_unique<FakeAuthority>(other_certificate ? other_name : loopback, signing, scenario, path);
    }
    // Clients made after this trust the test CA through the platform default.
    void trust_test_ca() const { ::setenv("SSL_CERT_FILE", ca.ca_path.c_str(), 1); }
};

// Runs frames until `done` or the wall-clock limit.
inline bool run_frames(NetContext& context, ProductionHttpTransport& transport, const std::function<bool()>& done,
                       int limit_ms = 8000, const std::function<void()>& frame_end = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        context.poll();
        transport.process_frame();
        if (frame_end) frame_end();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace qv::test
