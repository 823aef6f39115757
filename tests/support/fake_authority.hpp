#pragma once
// Starts the test-only fake authority program with a scenario, a server
// certificate of a test CA and a signing key made at test time; stops it by
// its process id when it goes out of scope.
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/digest.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_ca.hpp"

#ifndef QV_FAKE_AUTHORITY
#define QV_FAKE_AUTHORITY ""
#endif

namespace qv::test {

// The authority's signing key and its public half as the client pins it.
class AuthorityKey {
public:
    explicit AuthorityKey(const std::string& dir) : private_path(dir + "/authority_signing_key.pem") {
        key.write_private(private_path);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        public_pem.assign(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        pin = Digest::sha256_hex(public_pem);
    }
    TestKey key;
    std::string private_path;
    std::string public_pem;
    std::string pin;
};

class FakeAuthority {
public:
    FakeAuthority(const TestCa::Issued& certificate, const AuthorityKey& signing, const Json& scenario,
                  const std::string& scenario_path) {
        AtomicFile::write_text(scenario_path, scenario.dump());
        _process = std::make_unique<ChildProcess>(
            QV_FAKE_AUTHORITY, std::vector<std::string>{},
            std::vector<std::string>{"--cert", certificate.cert_path, "--key", certificate.key_path, "--signing-key",
                                     signing.private_path, "--scenario", scenario_path});
        poll_until([this] { return _process->event("listening").has_value() || !_process->running(); }, [] {}, 10000);
        if (const auto listening = _process->event("listening")) port = listening->value("port", 0);
    }

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port); }
    // The requests logged so far, in arrival order.
    std::vector<Json> requests() {
        std::vector<Json> out;
        for (const auto& e : _process->events()) {
            if (e.is_object() && e.value("event", "") == "request") out.push_back(e);
        }
        return out;
    }
    // The value of a logged request's header, "" when absent.
    static std::string header(const Json& request, const std::string& name) {
        for (const auto& pair : request["headers"]) {
            if (pair[0] == name) return pair[1].get<std::string>();
        }
        return "";
    }
    static bool has_header(const Json& request, const std::string& name) {
        for (const auto& pair : request["headers"]) {
            if (pair[0] == name) return true;
        }
        return false;
    }
    pid_t pid() const { return _process->pid; }

    int port = 0;

private:
    std::unique_ptr<ChildProcess> _process;
};

}  // namespace qv::test
