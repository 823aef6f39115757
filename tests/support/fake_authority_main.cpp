// A stand-in for the online authority, for tests only: serves HTTPS on
// 127.0.0.1 (a port of the system's choosing, announced on the first output
// line), answers each request from a scenario file, signs every envelope over
// its exact bytes with a key made at test time, and logs every request as a
// JSON line. The test that starts it stops it by its process id.
//
// Scenario: {"routes": {"GET /v1/health": [answer, ...]}, "default": answer}.
// A route's answers are given in turn, the last one repeating. An answer:
//   "status" (200), "schema" (1), "data" ({}), "error" (absent), "request_id"
//   (the request's "X-Request-ID" unless given), "server_time_unix",
//   "signature": "valid" | "none" | "corrupt" | "respaced" (signed compact,
//   sent with spaces), "body" (a raw body instead of the envelope),
//   "body_size" (an object body of exactly that many bytes), "delay_ms",
//   "header_bytes" (one filler header of that size), "headers" ([[name, value]]),
//   "signature_header" (the header's name, "X-Server-Signature"), "data_file"
//   (a file whose JSON object, read at each request, replaces "data").
//
// It also plays the sign-in provider under "<any issuer>/protocol/openid-connect/":
// "auth" answers 302 to the loopback redirect it is given (any port) with a
// code (or scenario "oidc" {"error"} / {"state": text}); "token" checks that
// S256 of "code_verifier" is the challenge and that no client secret came, and
// answers an ID token carrying the nonce (scenario "oidc" {"token_body_size"}
// pads the body). "POST /v1/account/link/oidc" checks the nonce it issued.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/base64_standard.hpp"
#include "core/base64_url.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "tests/support/rsa_signing.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using qv::Dict;
using qv::Json;

EVP_PKEY* signing_key = nullptr;
Json scenario;
// Counts only routes with a list of their own; uses of the default answer are not counted.
std::map<std::string, std::size_t> served;  // route -> answers given

std::string sign(const std::string& bytes) { return qv::test::rsa_sha256_signature(signing_key, bytes); }

// Picks the next answer by the route's counter and holds at the last one: with two answers, three
// requests get index 0, 1 and 1. A route that is missing, not an array or empty gets the default
// answer.
Json answer_for(const std::string& route) {
    const Json& routes = Dict::get_object(scenario, "routes");
    const auto it = routes.find(route);
    if (it == routes.end() || !it->is_array() || it->empty()) return Dict::get_object(scenario, "default");
    const std::size_t index = served[route]++;
    return (*it)[std::min(index, it->size() - 1)];
}

// What the "auth" request sent, kept under its code so that the "token" request can be compared
// with it.
struct IssuedCode {
    std::string challenge;
    std::string nonce;
    std::string redirect_uri;
};
// A code is erased by a successful exchange, so it works once; a refused exchange leaves it in
// place.
std::map<std::string, IssuedCode> codes;
// Filled when a token is issued and read by the account link route, which ties the two requests
// together. Entries are not removed, so a nonce can be linked again.
std::map<std::string, bool> issued_nonces;
int code_counter = 0;

std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign: "%3A" becomes ":", while a trailing "%3" is
        // copied as it stands. A plus sign is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits at "&" and then at the first "=", decoding names and values after the split so that an
// encoded "&" or "=" stays inside its value. "a=1&b" gives a = "1" and b = "". Empty pieces are
// skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> form_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another "&" the end is the text's size, so start becomes size + 1 and the loop
        // stops after the last piece.
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string piece = text.substr(start, end - start);
        const std::size_t eq = piece.find('=');
        if (!piece.empty()) fields[percent_decoded(piece.substr(0, eq))] = eq == std::string::npos ? "" : percent_decoded(piece.substr(eq + 1));
        start = end + 1;
    }
    return fields;
}

std::string plain_response(int status, const std::string& reason, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The provider's two endpoints, or "" when the target is not one of them.
std::string provider_reply(const std::string& method, const std::string& target, const std::string& body) {
    const std::string path = target.substr(0, target.find('?'));
    const Json oidc = Dict::get_object(scenario, "oidc");
    // Only the tail of the path is compared, which lets a test put any issuer path in front of it.
    if (method == "GET" && ends_with(path, "/protocol/openid-connect/auth")) {
        // The map is not const because the lookups below use operator[]: a missing field reads as
        // "" and so fails the comparisons with a 400.
        auto query = form_fields(target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1));
        const std::string redirect = query["redirect_uri"];
        const std::string prefix = "http://127.0.0.1:";
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // port and whatever else stands before "/callback" are left open.
        if (redirect.rfind(prefix, 0) != 0 || !ends_with(redirect, "/callback") ||
            query["code_challenge_method"] != "S256" || query["response_type"] != "code") {
            return plain_response(400, "Bad Request", "", "invalid_request");
        }
        std::string location = redirect + "?";
        // With a provider error no code is issued, but the caller's state still goes back, so the
        // client can match the error to its own sign-in.
        if (Dict::has(oidc, "error")) {
            location += "error=" + Dict::get_string(oidc, "error") + "&state=" + query["state"];
        } else {
            const std::string code = "code" + std::to_string(++code_counter);
            codes[code] = IssuedCode{query["code_challenge"], query["nonce"], redirect};
            // The caller's state is echoed unless the scenario gives another text, which lets a
            // test send back a state that does not match.
            location += "state=" + Dict::get_string(oidc, "state", query["state"]) + "&code=" + code;
        }
        return plain_response(302, "Found", "Location: " + location + "\r\n", "");
    }
    if (method == "POST" && ends_with(path, "/protocol/openid-connect/token")) {
        auto fields = form_fields(body);
        const auto issued = codes.find(fields["code"]);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        // This reference stays valid although later lookups may add fields, because inserting into
        // a std::map does not move its entries.
        const std::string& verifier = fields["code_verifier"];
        SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
        // The S256 rule: the encoded SHA-256 of the verifier must equal the challenge given to
        // "auth", which shows that both requests come from the same client.
        const std::string challenge =
            qv::Base64Url::encode(std::string_view(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH));
        // The unknown code is tested first, since the later conditions read through the iterator.
        // The mere presence of "client_secret" is refused, even when its value is empty.
        if (issued == codes.end() || fields.count("client_secret") > 0 || fields["grant_type"] != "authorization_code" ||
            issued->second.challenge != challenge || issued->second.redirect_uri != fields["redirect_uri"]) {
            return plain_response(400, "Bad Request", "Content-Type: application/json\r\n", "{\"error\":\"invalid_grant\"}");
        }
        // Copied before the erase, which destroys the entry the iterator points to.
        const std::string nonce = issued->second.nonce;
        codes.erase(issued);
        issued_nonces[nonce] = true;
        const std::string claims = qv::Base64Url::encode(Json{{"nonce", nonce}, {"sub", "google-subject-1"}}.dump());
        // The first and last parts of the ID token are fixed text and only the claims change, so
        // signing_key plays no part here.
        Json token = {{"id_token", "eyJhbGciOiJSUzI1NiJ9." + claims + ".c2lnbmF0dXJl"},
                      {"access_token", "provider_access_token"},
                      {"token_type", "Bearer"},
                      {"expires_in", 300}};
        std::string text = token.dump();
        // The added member costs 13 bytes besides its letters: a comma, the quoted name (9), a
        // colon and two quotes. To grow 200 bytes to 1000, 787 letters are added, and 200 + 787 +
        // 13 = 1000. A size no larger than the text leaves it unpadded.
        if (const std::int64_t size = Dict::get_int(oidc, "token_body_size", 0); size > static_cast<std::int64_t>(text.size())) {
            token["padding"] = std::string(static_cast<std::size_t>(size) - text.size() - 13, 'p');
            text = token.dump();
        }
        return plain_response(200, "OK", "Content-Type: application/json\r\n", text);
    }
    // answer() takes the empty text as the sign to go on to the scenario's routes.
    return "";
}

// Changes the bytes but not the structure: {"a":1,"b":2} becomes {"a": 1, "b": 2}. A client that
// parses and writes the JSON again before checking the signature would hide the difference.
std::string respaced(const std::string& compact) {
    std::string out;
    for (const char c : compact) {
        out.push_back(c);
        if (c == ':' || c == ',') out.push_back(' ');
    }
    return out;
}

// Builds the whole HTTP answer as text. "body" wins over "body_size", and the envelope is built
// only when neither is given, so "data", "error" and "schema" have no effect on a raw body. Raw
// bodies are signed like envelopes.
std::string response_text(const Json& answer, const std::string& request_id) {
    const int status = static_cast<int>(Dict::get_int(answer, "status", 200));
    std::string body;
    std::string signed_bytes;
    if (Dict::has(answer, "body")) {
        body = Dict::get_string(answer, "body");
    } else if (Dict::has(answer, "body_size")) {
        const std::size_t size = static_cast<std::size_t>(Dict::get_int(answer, "body_size", 2));
        // The text around the filler takes 8 bytes, so size 100 gets 92 letters. Sizes below 8
        // still give the 8-byte object.
        body = "{\"p\":\"" + std::string(size > 8 ? size - 8 : 0, 'x') + "\"}";
    } else {
        // The request's own id comes back unless the answer sets one, and the default time is a
        // constant, so answers do not depend on the clock.
        Json envelope = {{"schema", Dict::get_int(answer, "schema", 1)},
                         {"request_id", Dict::get_string(answer, "request_id", request_id)},
                         {"data", Dict::has(answer, "data") ? answer["data"] : Json::object()},
                         {"server_time_unix", Dict::get_int(answer, "server_time_unix", 1800000000)}};
        if (Dict::has(answer, "error")) envelope["error"] = answer["error"];
        body = envelope.dump();
    }
    // Taken before any spaces are added: in "respaced" mode the signature covers the compact text
    // while the spaced text is sent.
    signed_bytes = body;
    const std::string mode = Dict::get_string(answer, "signature", "valid");
    if (mode == "respaced") body = respaced(body);
    std::string headers = "Content-Type: application/json\r\n";
    if (mode != "none") {
        std::string signature = sign(signed_bytes);
        // Swaps one character in the middle and keeps the length. Choosing "B" when an "A" is
        // already there makes sure that the text really changes.
        if (mode == "corrupt") signature[signature.size() / 2] = signature[signature.size() / 2] == 'A' ? 'B' : 'A';
        headers += Dict::get_string(answer, "signature_header", "X-Server-Signature") + ": " + signature + "\r\n";
    }
    for (const auto& pair : Dict::get_array(answer, "headers")) {
        headers += pair[0].get<std::string>() + ": " + pair[1].get<std::string>() + "\r\n";
    }
    // The number counts the filler letters alone; the header's name, separator and line end add 12
    // bytes more.
    if (const std::int64_t filler = Dict::get_int(answer, "header_bytes", 0); filler > 0) {
        headers += "X-Filler: " + std::string(static_cast<std::size_t>(filler), 'f') + "\r\n";
    }
    // The length is taken from the final body, so spaces added by "respaced" are counted.
    return "HTTP/1.1 " + std::to_string(status) + " Answer\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Serves one request: run() does the TLS handshake and reads, answer() logs, waits and writes, and
// then the stream is shut down. Each pending handler holds a shared pointer to the connection, so
// it lives as long as work is outstanding and goes away when a step fails and returns. It must
// therefore be owned by a shared pointer before run() is called.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket socket, ssl::context& tls) : stream(std::move(socket), tls), timer(stream.get_executor()) {}
    beast::ssl_stream<beast::tcp_stream> stream;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // A member and not a local, because asio::buffer only points at the text and the write ends
    // after answer() has returned.
    std::string reply;

    void run() {
        auto self = shared_from_this();
        stream.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
            if (ec) return;
            http::async_read(self->stream, self->buffer, self->request, [self](beast::error_code read_ec, std::size_t) {
                if (read_ec) return;
                self->answer();
            });
        });
    }

    void answer() {
        const std::string method(request.method_string());
        const std::string target(request.target());
        Json headers = Json::array();
        // Pairs in an array keep the order and repeated names, which a JSON object would lose.
        for (const auto& field : request) headers.push_back({std::string(field.name_string()), std::string(field.value())});
        // Logged before the answer is sent, so a client that has its reply can expect the request
        // in the log. std::endl flushes, since a piped stream would otherwise hold the line back.
        std::cout << Json{{"event", "request"}, {"method", method}, {"target", target}, {"headers", headers},
                          {"body", request.body()}}
                         .dump()
                  << std::endl;
        // The query is cut off for the lookup, so "GET /a?x=1" uses the answers of "GET /a"; the
        // log above keeps the full target.
        const std::string route = method + " " + target.substr(0, target.find('?'));
        reply = provider_reply(method, target, request.body());
        Json answer = Json::object();
        if (reply.empty() && route == "POST /v1/account/link/oidc") {
            const Json body = qv::JsonText::parse(request.body()).value_or(Json::object());
            // The nonce must be one that the token endpoint gave out. The ID token itself is only
            // checked for containing a dot.
            const bool known = issued_nonces.count(Dict::get_string(body, "nonce")) > 0 &&
                               Dict::get_string(body, "id_token").find('.') != std::string::npos;
            answer = known ? Json{{"data", {{"session_token", "linked_session_token_0123456789"}, {"account_id", "acct_linked"}}}}
                           : Json{{"status", 403}, {"error", "oidc_nonce_mismatch"}};
            // A scenario answer for this route replaces the built-in success, but only after the
            // check passed; a wrong nonce gets the 403 whatever the scenario says.
            if (known && Dict::has(Dict::get_object(scenario, "routes"), route)) answer = answer_for(route);
        } else if (reply.empty()) {
            answer = answer_for(route);
        }
        // "data_file": the data is read from that file at each request, so a
        // test can change what the authority knows while it runs.
        if (const std::string data_file = Dict::get_string(answer, "data_file"); !data_file.empty()) {
            // A file that cannot be read, or that holds no JSON object, leaves the answer's own
            // "data" in place.
            const auto text = qv::AtomicFile::read_text(data_file);
            const auto data = text ? qv::JsonText::parse(*text) : std::nullopt;
            if (data && data->is_object()) answer["data"] = *data;
        }
        // A provider reply is already complete and is sent as it is, without an envelope or
        // signature. A request without the id header gives an empty request_id.
        if (reply.empty()) reply = response_text(answer, std::string(request["X-Request-ID"]));
        auto self = shared_from_this();
        // A timer delays this answer without holding up the other connections, which share the one
        // thread in io.run(). Provider replies use an empty answer here and so have no delay.
        timer.expires_after(std::chrono::milliseconds(Dict::get_int(answer, "delay_ms", 0)));
        timer.async_wait([self](beast::error_code) {
            asio::async_write(self->stream, asio::buffer(self->reply), [self](beast::error_code, std::size_t) {
                self->stream.async_shutdown([self](beast::error_code) {});
            });
        });
    }
};

void accept(tcp::acceptor& acceptor, ssl::context& tls) {
    acceptor.async_accept([&acceptor, &tls](beast::error_code ec, tcp::socket socket) {
        if (!ec) std::make_shared<Connection>(std::move(socket), tls)->run();
        // Queued again after success and failure alike, so one failed accept does not end the
        // server and io.run() does not run out of work. The acceptor and context are held by
        // reference and must outlive that loop; main owns both.
        accept(acceptor, tls);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: fake_authority --cert PEM --key PEM --signing-key PEM --scenario JSON\n";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::cout << usage;
            return 0;
        }
    }
    std::map<std::string, std::string> options;
    // Arguments are read as name and value pairs; a last name without a value is ignored and then
    // shows up as a missing option.
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    if (!options.count("--cert") || !options.count("--key") ||
        !options.count("--signing-key") || !options.count("--scenario")) {
        std::cerr << usage;
        return 2;
    }
    const auto tls = qv::TlsServerSettings::load(options["--cert"], options["--key"]);
    const auto scenario_text = qv::AtomicFile::read_text(options["--scenario"]);
    std::FILE* key_file = std::fopen(options["--signing-key"].c_str(), "rb");
    if (key_file != nullptr) {
        signing_key = PEM_read_PrivateKey(key_file, nullptr, nullptr, nullptr);
        std::fclose(key_file);
    }
    // Leaves before a port is announced, so the starting test sees the process end and need not
    // wait out its time limit.
    if (!tls || !scenario_text || signing_key == nullptr) {
        std::cerr << "fake_authority: cannot load its files\n";
        return 2;
    }
    scenario = qv::JsonText::parse(*scenario_text).value_or(Json::object());
    asio::io_context io;
    // Port 0 lets the system choose, and the real number is read back below. The acceptor already
    // listens once constructed, so a client may connect as soon as it has read the line.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::cout << Json{{"event", "listening"}, {"port", acceptor.local_endpoint().port()}}.dump() << std::endl;
    accept(acceptor, tls->context());
    io.run();
    return 0;
}
