// Ticket signatures are checked with the authority's PEM key before any
// claim is read.
#include <gtest/gtest.h>

#include "core/base64_url.hpp"
#include "server/admission_ticket_verifier.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv {
namespace {

const Json CLAIMS = {{"type", "match_admission_v1"}, {"nonce", "n-1"}, {"account_id", "a"}};

TEST(AdmissionTicketVerifier, SignedTicketVerifiesAndEveryFaultHasItsCode) {
    const test::TicketAuthority authority;
    const test::TicketAuthority stranger;
    AdmissionTicketVerifier verifier;
    ASSERT_EQ(verifier.load_public_key_pem(authority.public_key_pem()), Json({{"loaded", true}}));

    const std::string good = authority.ticket(CLAIMS);
    const Json ok = verifier.verify(good);
    ASSERT_TRUE(ok["verified"].get<bool>()) << ok.dump();
    EXPECT_EQ(ok["claims"], CLAIMS);
    const std::size_t dot = good.find('.');

    const std::string claims_part = good.substr(0, dot);
    const std::string not_json = Base64Url::encode("[1]");
    struct Case {
        std::string token;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no-dot", "ticket_format_invalid"},
        {"a.b.c", "ticket_format_invalid"},
        {good.substr(dot), "ticket_format_invalid"},
        {good.substr(0, dot + 1), "ticket_format_invalid"},
        {std::string(4097, 'A') + "." + good.substr(dot + 1), "ticket_format_invalid"},
        {claims_part + ".!!!", "ticket_encoding_invalid"},
        {stranger.ticket(CLAIMS), "ticket_signature_invalid"},
        {Base64Url::encode(JsonText::plain({{"type", "other"}})) + good.substr(dot), "ticket_signature_invalid"},
        {not_json + "." + Base64Url::encode(authority.sign_bytes("[1]")), "ticket_claims_invalid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifier.verify(c.token), Json({{"verified", false}, {"error", c.error}})) << c.token.substr(0, 40);
    }
}

// The same signed bytes under another spelling of the text are refused: the
// token the authority issued is the only one that verifies.
TEST(AdmissionTicketVerifier, OtherSpellingsOfASignedTicketAreRefused) {
    const test::TicketAuthority authority;
    AdmissionTicketVerifier verifier;
    ASSERT_TRUE(verifier.load_public_key_pem(authority.public_key_pem())["loaded"].get<bool>());
    // Claims of 2 mod 3 bytes, so both parts end in a letter with unused bits.
    Json claims = CLAIMS;
    std::string good;
    for (int pad = 0; pad < 3; ++pad) {
        claims["nonce"] = "n-" + std::string(std::size_t(pad), 'x');
        good = authority.ticket(claims);
        if (good.find('.') % 4 == 3) break;
    }
    const std::size_t dot = good.find('.');
    ASSERT_EQ(dot % 4, 3u);
    ASSERT_TRUE(verifier.verify(good)["verified"].get<bool>());
    const std::string head = good.substr(0, dot);
    const std::string tail = good.substr(dot + 1);
    // Set the lowest bit of the last letter of the claims, a bit that carries
    // no byte: a lenient reader decodes the same bytes.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string odd_head = head;
    odd_head.back() = alphabet[alphabet.find(head.back()) | 1];
    const struct {
        std::string token;
        const char* error;
    } cases[] = {
        {head + "=." + tail, "ticket_encoding_invalid"},
        {head + "." + tail + "=", "ticket_encoding_invalid"},
        {head + ".." + tail, "ticket_format_invalid"},
        {head + "." + tail + ".", "ticket_format_invalid"},
        {good.substr(dot) + good, "ticket_format_invalid"},
        {odd_head + "." + tail, "ticket_encoding_invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(verifier.verify(c.token)["error"], c.error) << c.token.substr(0, 60);
}

TEST(AdmissionTicketVerifier, KeysThatAreNotRsaPublicKeysAreRefused) {
    AdmissionTicketVerifier verifier;
    EXPECT_EQ(verifier.load_public_key_pem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")["error"],
              "authority_key_invalid");
    EXPECT_EQ(verifier.load_public_key_file("/nonexistent/authority.pem")["error"], "authority_key_unreadable");
    EXPECT_FALSE(verifier.has_key());
    const test::TicketAuthority authority;
    EXPECT_EQ(verifier.verify(authority.ticket(CLAIMS))["error"], "ticket_signature_invalid");
}

}  // namespace
}  // namespace qv
