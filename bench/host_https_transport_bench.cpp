// The online client's HTTPS transport and signature checks. Two questions:
//  - what one frame's poll costs the main thread with 32 requests in flight
//    (TLS on loopback to an in-process server), as a share of a 16 ms frame
//    (goal: under 2 %) and as a multiple of an idle transport's frame
//    measured first in the same run: once while all 32 wait for their
//    answers, once with answers every 40 ms so that new handshakes run too;
//  - how many signed envelopes the trust store verifies per second, as a
//    multiple of the SHA-256 of the same bytes measured just before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "core/digest.hpp"
#include "core/thread_cpu_clock.hpp"
#include "core/base64_standard.hpp"
#include "net/transport/net_context.hpp"
#include "net/online/production_http_transport.hpp"
#include "net/online/server_trust_store.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "tests/support/test_ca.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr int IN_FLIGHT = 32;
constexpr double FRAME_SECONDS = 0.016;

// A TLS server on its own thread that answers every request after a pause.
class SlowTlsServer {
public:
    SlowTlsServer(const qv::test::TestCa::Issued& cert, int delay_ms)
        : _delay_ms(delay_ms), _tls(qv::TlsServerSettings::load(cert.cert_path, cert.key_path)),
          _acceptor(_io, {asio::ip::make_address("127.0.0.1"), 0}) {
        port = _acceptor.local_endpoint().port();
        if (_tls) _accept();
        _thread = std::thread([this] { _io.run(); });
    }
    ~SlowTlsServer() {
        _io.stop();
        _thread.join();
    }
    bool ok() const { return _tls != nullptr; }
    unsigned short port = 0;

private:
    struct Session : std::enable_shared_from_this<Session> {
        Session(tcp::socket s, asio::ssl::context& ctx) : stream(std::move(s), ctx), timer(stream.get_executor()) {}
        beast::ssl_stream<beast::tcp_stream> stream;
        asio::steady_timer timer;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        std::string reply;
    };
    void _accept() {
        _acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            auto s = std::make_shared<Session>(std::move(socket), _tls->context());
            const int delay = _delay_ms;
            s->stream.async_handshake(asio::ssl::stream_base::server, [s, delay](beast::error_code hec) {
                if (hec) return;
                http::async_read(s->stream, s->buffer, s->request, [s, delay](beast::error_code rec, std::size_t) {
                    if (rec) return;
                    s->timer.expires_after(std::chrono::milliseconds(delay));
                    s->timer.async_wait([s](beast::error_code) {
                        s->reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                                   "Connection: close\r\n\r\n{\"ok\":true}";
                        asio::async_write(s->stream, asio::buffer(s->reply),
                                          [s](beast::error_code, std::size_t) { s->stream.async_shutdown([s](beast::error_code) {}); });
                    });
                });
            });
            _accept();
        });
    }
    int _delay_ms;
    std::shared_ptr<qv::TlsServerSettings> _tls;
    asio::io_context _io;
    tcp::acceptor _acceptor;
    std::thread _thread;
};

struct Material {
    Material() : ca("bench"), loopback(ca.issue("loopback", "IP:127.0.0.1")) {
        ::setenv("SSL_CERT_FILE", ca.ca_path.c_str(), 1);
    }
    qv::test::TestCa ca;
    qv::test::TestCa::Issued loopback;
    static Material& shared() {
        static Material m;
        return m;
    }
};

double& idle_frame_seconds() {
    static double s = 0.0;
    return s;
}

// Main-thread CPU time of one frame's poll and update, in seconds: wall time
// on a shared machine would also count the time the thread waited for a core.
double time_frame(qv::NetContext& context, qv::ProductionHttpTransport& transport) {
    static const qv::ThreadCpuClock clock;
    const double start = clock.thread_cpu_time_usec();
    context.poll();
    transport.process_frame();
    return (clock.thread_cpu_time_usec() - start) / 1e6;
}

void BM_TransportFrameIdle(benchmark::State& state) {
    qv::NetContext context;
    qv::ProductionHttpTransport transport(context);
    double total = 0.0;
    for (auto _ : state) {
        const double spent = time_frame(context, transport);
        state.SetIterationTime(spent);
        total += spent;
    }
    idle_frame_seconds() = total / static_cast<double>(state.iterations());
    state.counters["share_of_16ms_frame"] = idle_frame_seconds() / FRAME_SECONDS;
    state.SetLabel("baseline: idle transport");
}
BENCHMARK(BM_TransportFrameIdle)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// range(0) requests kept in flight; the server answers after range(1) ms.
// With a long pause the timed frames only poll requests that wait for their
// answer (the handshakes are done before timing starts); with a short one
// every frame also runs the handshakes of the requests that replace the
// answered ones.
void BM_TransportFrameInFlight(benchmark::State& state) {
    SlowTlsServer server(Material::shared().loopback, static_cast<int>(state.range(1)));
    if (!server.ok()) {
        state.SkipWithError("the TLS server did not load its certificate");
        return;
    }
    qv::NetContext context;
    qv::ProductionHttpTransport transport(context);
    int finished = 0;
    int failed = 0;
    transport.request_finished.connect([&](std::string, qv::Json r) {
        ++finished;
        failed += r.value("transport_ok", false) ? 0 : 1;
    });
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/v1/health";
    int next_id = 0;
    int in_flight = 0;
    int waiting = 0;
    transport.request_phase.connect([&](std::string, std::string phase, std::int64_t) { waiting += phase == "request"; });
    if (state.range(1) >= 1000) {
        for (; in_flight < state.range(0); ++in_flight) {
            transport.dispatch_async({{"request_id", "warm_" + std::to_string(in_flight)}, {"url", url}, {"method", "GET"}});
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waiting < state.range(0) && std::chrono::steady_clock::now() < end) time_frame(context, transport);
        if (waiting < state.range(0)) {
            state.SkipWithError("the requests did not reach the server");
            return;
        }
    }
    double total = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        // Keep 32 requests in flight: top up as answers come in.
        in_flight = static_cast<int>(transport.pending_count());
        for (; in_flight < state.range(0); ++in_flight) {
            const qv::Json started = transport.dispatch_async(
                {{"request_id", "bench_" + std::to_string(++next_id)}, {"url", url}, {"method", "GET"}});
            if (!started.value("started", false)) {
                state.SkipWithError("a request did not start");
                return;
            }
        }
        const double spent = time_frame(context, transport);
        state.SetIterationTime(spent);
        total += spent;
        worst = std::max(worst, spent);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (failed > 0 || (finished == 0 && state.range(1) < 1000)) {
        state.SkipWithError("requests failed on loopback");
        return;
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["share_of_16ms_frame"] = mean / FRAME_SECONDS;
    state.counters["worst_share_of_16ms_frame"] = worst / FRAME_SECONDS;
    if (idle_frame_seconds() > 0.0) state.counters["x_idle_frame"] = mean / idle_frame_seconds();
    state.counters["requests_finished"] = finished;
}
BENCHMARK(BM_TransportFrameInFlight)
    ->Args({IN_FLIGHT, 60000})
    ->Args({1, 40})
    ->Args({IN_FLIGHT, 40})
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

// A 1 KiB envelope and its signature by a key made for the run.
struct Envelope {
    Envelope() {
        qv::test::TestKey key;
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        const std::string pem(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        loaded = store.load_pinned_public_key(pem, qv::Digest::sha256_hex(pem)).value("loaded", false);
        bytes = qv::Json{{"schema", 1}, {"request_id", "client_request_0"}, {"data", {{"pad", std::string(900, 'x')}}}}.dump();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key.get());
        std::size_t length = 0;
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        std::string sig(length, '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(length);
        signature = qv::Base64Standard::encode(sig);
    }
    qv::ServerTrustStore store;
    bool loaded = false;
    std::string bytes;
    std::string signature;
};

double& sha256_seconds() {
    static double s = 0.0;
    return s;
}

void BM_Sha256OfEnvelope(benchmark::State& state) {
    const Envelope envelope;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(qv::Digest::sha256_hex(envelope.bytes));
    sha256_seconds() =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("baseline: SHA-256 of the bytes");
}
BENCHMARK(BM_Sha256OfEnvelope);

void BM_VerifySignedEnvelope(benchmark::State& state) {
    const Envelope envelope;
    if (!envelope.loaded || !envelope.store.verify_bytes(envelope.bytes, envelope.signature)) {
        state.SkipWithError("the envelope does not verify");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(envelope.store.verify_bytes(envelope.bytes, envelope.signature));
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                       static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    if (sha256_seconds() > 0.0) state.counters["x_sha256"] = per / sha256_seconds();
}
BENCHMARK(BM_VerifySignedEnvelope);

}  // namespace
