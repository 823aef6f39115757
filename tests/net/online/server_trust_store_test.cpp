#include "net/online/server_trust_store.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "core/digest.hpp"
#include "net/online/authority_json_text.hpp"
#include "core/base64_standard.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv {
namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ServerTrustStore, PinsTheNormalisedKeyText) {
    const test::TicketAuthority authority;
    const std::string pem = authority.public_key_pem();
    const std::string pin = Digest::sha256_hex(pem);  // LF line ends, one final LF
    for (const std::string& variant : {pem, replace_all(pem, "\n", "\r\n"), replace_all(pem, "\n", "\r"),
                                       pem + "\n\n\n", "  \n" + pem + "\r\n\r\n"}) {
        ServerTrustStore store;
        const Json loaded = store.load_pinned_public_key(variant, pin);
        EXPECT_TRUE(loaded["loaded"]) << loaded;
        EXPECT_EQ(loaded["fingerprint"], pin);
    }
    ServerTrustStore store;
    EXPECT_TRUE(store.load_pinned_public_key(pem, upper(pin))["loaded"]);
    EXPECT_EQ(store.status(), (Json{{"configured", true}, {"fingerprint", pin}, {"private_key_present", false}}));
}

TEST(ServerTrustStore, RefusesWhatIsNotThePinnedPublicKey) {
    const test::TicketAuthority authority;
    const std::string pem = authority.public_key_pem();
    const std::string pin = Digest::sha256_hex(pem);
    const std::string private_block = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    const std::string broken = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";
    struct Case {
        std::string pem;
        std::string pin;
        std::string error;
    };
    const Case cases[] = {
        {pem + private_block, Digest::sha256_hex(pem + private_block), "private_key_forbidden"},
        {"-----BEGIN RSA PRIVATE KEY-----\n", "", "private_key_forbidden"},
        {"-----BEGIN CERTIFICATE-----\n", "", "public_key_invalid"},
        {pem, std::string(64, '0'), "public_key_pin_mismatch"},
        {broken, Digest::sha256_hex(broken), "public_key_parse_failed"},
    };
    ServerTrustStore store;
    for (const auto& c : cases) {
        const Json r = store.load_pinned_public_key(c.pem, c.pin);
        EXPECT_FALSE(r["loaded"]);
        EXPECT_EQ(r["error"], c.error);
        // Nothing loaded so far: every check answers false.
        EXPECT_FALSE(store.verify_bytes("x", Base64Standard::encode(authority.sign_bytes("x"))));
        EXPECT_EQ(store.status(), (Json{{"configured", false}, {"fingerprint", ""}, {"private_key_present", false}}));
    }
    EXPECT_EQ(store.load_pinned_public_key(pem, std::string(64, '0'))["actual_fingerprint"], pin);

    // A failed load after a good one keeps the good key.
    ASSERT_TRUE(store.load_pinned_public_key(pem, pin)["loaded"]);
    EXPECT_FALSE(store.load_pinned_public_key(broken, Digest::sha256_hex(broken))["loaded"]);
    EXPECT_TRUE(store.verify_bytes("x", Base64Standard::encode(authority.sign_bytes("x"))));
}

TEST(ServerTrustStore, VerifiesExactBytesAndCanonicalValues) {
    const test::TicketAuthority authority;
    const std::string pem = authority.public_key_pem();
    ServerTrustStore store;
    ASSERT_TRUE(store.load_pinned_public_key(pem, Digest::sha256_hex(pem))["loaded"]);

    const std::string body = R"({"data":{"ok":true},"request_id":"r","schema":1})";
    const std::string signature = Base64Standard::encode(authority.sign_bytes(body));
    EXPECT_TRUE(store.verify_bytes(body, signature));
    EXPECT_FALSE(store.verify_bytes(R"({"data": {"ok": true}, "request_id": "r", "schema": 1})", signature));
    EXPECT_FALSE(store.verify_bytes(body, ""));
    EXPECT_FALSE(store.verify_bytes("", signature));
    EXPECT_FALSE(store.verify_bytes(body, "not base64!"));
    EXPECT_FALSE(store.verify_bytes(body, signature.substr(0, signature.size() - 4)));

    Json first = Json::object();
    first["weight"] = 0.1;
    first["name"] = "x";
    Json second = Json::object();
    second["name"] = "x";
    second["weight"] = 0.1;
    const std::string value_signature =
        Base64Standard::encode(authority.sign_bytes(R"({"name":"x","weight":0.100000000000000006})"));
    EXPECT_TRUE(store.verify(first, value_signature));
    EXPECT_TRUE(store.verify(second, value_signature));
    EXPECT_FALSE(store.verify(Json{{"name", "y"}, {"weight", 0.1}}, value_signature));
    EXPECT_FALSE(store.verify(first, ""));
}

}  // namespace
}  // namespace qv
