#include <gtest/gtest.h>

#include <cctype>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "net/server_trust_store.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class ServerTrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pem = authority.public_key_pem();
        pin = ServerTrustStore::fingerprint_of(pem);
    }
    std::string sign(const std::string& bytes) const { return Base64::encode(authority.sign_bytes(bytes)); }

    test::TicketAuthority authority;
    std::string pem;
    std::string pin;
};

TEST_F(ServerTrustStoreTest, PinIsTheDigestOfTheKeyFileWithLineFeeds) {
    const std::string lf = PlainText::trimmed(pem) + "\n";
    EXPECT_EQ(ServerTrustStore::fingerprint_of(lf), Digest::sha256_hex(lf));
    for (const std::string& variant :
         {replaced(lf, "\n", "\r\n"), replaced(lf, "\n", "\r"), lf + "\n\n\n", "  " + lf + " \r\n"}) {
        EXPECT_EQ(ServerTrustStore::fingerprint_of(variant), pin);
        ServerTrustStore store;
        EXPECT_EQ(store.load_pinned_public_key(variant, pin), (Json{{"loaded", true}, {"fingerprint", pin}}));
    }
    ServerTrustStore store;
    EXPECT_TRUE(store.load_pinned_public_key(pem, upper(pin))["loaded"].get<bool>());
    EXPECT_EQ(store.status(), (Json{{"configured", true}, {"fingerprint", pin}, {"private_key_present", false}}));
}

TEST_F(ServerTrustStoreTest, RefusedLoadsKeepTheEarlierKey) {
    const std::string private_block = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    const std::string garbled = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";
    const struct {
        std::string pem;
        std::string pin;
        const char* error;
    } cases[] = {
        {pem + private_block, ServerTrustStore::fingerprint_of(pem + private_block), "private_key_forbidden"},
        {"just text", ServerTrustStore::fingerprint_of("just text"), "public_key_invalid"},
        {pem, std::string(64, '0'), "public_key_pin_mismatch"},
        {garbled, ServerTrustStore::fingerprint_of(garbled), "public_key_parse_failed"},
    };
    ServerTrustStore empty;
    ServerTrustStore loaded;
    ASSERT_TRUE(loaded.load_pinned_public_key(pem, pin)["loaded"].get<bool>());
    const std::string signature = sign("payload");
    for (const auto& c : cases) {
        const Json answer = empty.load_pinned_public_key(c.pem, c.pin);
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_EQ(answer["loaded"], false);
        EXPECT_EQ(loaded.load_pinned_public_key(c.pem, c.pin)["error"], c.error);
    }
    EXPECT_EQ(empty.load_pinned_public_key(pem, std::string(64, '0'))["actual_fingerprint"], pin);
    EXPECT_EQ(empty.status(), (Json{{"configured", false}, {"fingerprint", ""}, {"private_key_present", false}}));
    EXPECT_FALSE(empty.verify_bytes("payload", signature));
    EXPECT_FALSE(empty.verify(Json::object(), signature));
    EXPECT_TRUE(loaded.verify_bytes("payload", signature));
    EXPECT_EQ(loaded.fingerprint(), pin);
}

TEST_F(ServerTrustStoreTest, VerifiesExactBytesAndCanonicalTexts) {
    ServerTrustStore store;
    ASSERT_TRUE(store.load_pinned_public_key(pem, pin)["loaded"].get<bool>());
    const std::string body = R"({"ok":true,"data":{"season_id":"season_one"}})";
    const std::string signature = sign(body);
    EXPECT_TRUE(store.verify_bytes(body, signature));
    EXPECT_FALSE(store.verify_bytes(R"({"ok": true, "data": {"season_id": "season_one"}})", signature));
    EXPECT_FALSE(store.verify_bytes(body, ""));
    EXPECT_FALSE(store.verify_bytes("", signature));
    EXPECT_FALSE(store.verify_bytes(body, "not base64!"));
    EXPECT_FALSE(store.verify_bytes(body, replaced(signature, "=", "")));  // one spelling only

    Json first = Json::object();
    first["zeta"] = 1;
    first["alpha"] = Json::array({0.1, 1.5, "text"});
    const Json second = Json::parse(R"({"alpha":[0.1,1.5,"text"],"zeta":1})");
    const std::string text = ServerTrustStore::canonical_text(first);
    EXPECT_EQ(text, R"({"alpha":[0.100000000000000006,1.5,"text"],"zeta":1})");
    const std::string value_signature = sign(text);
    EXPECT_TRUE(store.verify(first, value_signature));
    EXPECT_TRUE(store.verify(second, value_signature));
    EXPECT_FALSE(store.verify(Json::parse(R"({"alpha":[0.1,1.5,"text"],"zeta":2})"), value_signature));
    EXPECT_FALSE(store.verify(first, ""));
}

}  // namespace
}  // namespace qv
