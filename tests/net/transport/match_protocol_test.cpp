#include "net/transport/match_protocol.hpp"

#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/json_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(MatchProtocol, HashTextAndDeltas) {
    EXPECT_TRUE(MatchProtocol::is_hash_hex(std::string(64, 'f')));
    EXPECT_FALSE(MatchProtocol::is_hash_hex(std::string(64, 'F')));
    EXPECT_FALSE(MatchProtocol::is_hash_hex(std::string(63, 'a')));
    // Integers and the reals a parser reads back hash alike.
    const Json ints{{"hp", 30}, {"x", 1000}};
    const Json reals{{"hp", 30.0}, {"x", 1000.0}};
    EXPECT_EQ(MatchProtocol::snapshot_hash(ints), MatchProtocol::snapshot_hash(reals));
    EXPECT_EQ(MatchProtocol::snapshot_hash(ints), Digest::canonical_digest(ints));
    const Json base{{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(*MatchProtocol::apply_delta(base, {{"b", 5}, {"d", 4}}, Json::array({"c"})),
              (Json{{"a", 1}, {"b", 5}, {"d", 4}}));
    EXPECT_FALSE(MatchProtocol::apply_delta(base, Json::object(), Json::array({1})).has_value());
}

// What the general parser makes of a text as an object, types included.
std::optional<Json> general_object(const std::string& text) {
    auto parsed = JsonText::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// Equal values of equal types, member by member (an unsigned 5 and a signed
// 5 compare equal as values).
bool same_typed(const std::optional<Json>& a, const std::optional<Json>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (*a != *b || a->size() != b->size()) return false;
    for (auto it = a->begin(); it != a->end(); ++it) {
        if (it.value().type() != (*b)[it.key()].type()) return false;
    }
    return true;
}

// Texts flat and not, well formed and not, acknowledgements among them.
const std::vector<std::string>& sample_texts() {
    static const std::vector<std::string> texts = {
        R"({"match_id":"duel-0","schema":2,"server_tick":120,"state_hash":"ab12","type":"snapshot_ack"})",
        R"({})",
        R"({"a":-5,"b":0,"c":true,"d":false,"e":null,"f":""})",
        R"({"a":1,"a":2})",
        R"({"":1})",
        R"({"big":999999999999999999,"neg":-999999999999999999})",
        R"({"big":9999999999999999999,"bigger":123456789012345678901234})",
        R"({"lead":01})",
        R"({"negzero":-0})",
        R"({"real":1.5,"exp":1e3,"Exp":2E3})",
        R"({"plus":+1})",
        R"({"minus":-})",
        R"({"esc":"a\"b"})",
        R"({"u":"\u0041"})",
        R"({"a":"b"c"})",
        R"({"nested":{"a":1},"list":[1,2]})",
        R"({ "space":1 })",
        R"({"a":1} )",
        R"({"a":1}x)",
        R"({"a":1,})",
        R"({"a"1})",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":truex})",
        R"({"a":1)",
        R"({"a)",
        R"([1,2])",
        R"("text")",
        R"(12)",
        "",
        "{",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"caf\xC3\xA9\"}",
        "{\"a\":\"bad \xFF\"}",
        "{\"a\":\"del\x7F\"}",
        std::string("{\"a\":1}\0{\"b\":2}", 15),
        std::string("{\"a\":\"n\0l\"}", 11),
        R"({"match_id":"","schema":-3,"server_tick":-1,"state_hash":"","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":999999999999999999,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":1234567890123456789,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":012,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":-0,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":1.0,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":"1","state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack","x":1})",
        R"({"match_id":"d","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_acks"})",
        R"({"match_id":"d\"","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack"})",
        R"({"match_id":"d","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack"} )",
        R"({"schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack"})",
    };
    return texts;
}

// Mutations of a real acknowledgement: bytes replaced, dropped and doubled.
std::vector<std::string> mutated_acks(int rounds) {
    const std::string ack = sample_texts().front();
    const std::string alphabet = "{}[]\":,-+.eE0123456789truefalsn \\\x01\x7F\xC3";
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::string> out;
    for (int round = 0; round < rounds; ++round) {
        std::string text = ack;
        for (int edits = 1 + static_cast<int>(next() % 3); edits > 0; --edits) {
            const std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0: text[at] = alphabet[next() % alphabet.size()]; break;
                case 1: text.erase(at, 1); break;
                default: text = text.substr(0, at + 1) + text.substr(at); break;
            }
            if (text.empty()) text.push_back('{');
        }
        out.push_back(std::move(text));
    }
    return out;
}

// Flat messages are read without the general parser; every text, flat or
// not, well formed or not, must read exactly as the general parser reads it.
TEST(MatchProtocol, ParseObjectReadsEveryTextAsTheGeneralParser) {
    for (const std::string& text : sample_texts()) {
        EXPECT_TRUE(same_typed(MatchProtocol::parse_object(text), general_object(text))) << text;
    }
    for (const std::string& text : mutated_acks(4000)) {
        ASSERT_TRUE(same_typed(MatchProtocol::parse_object(text), general_object(text))) << text;
    }
}

// The acknowledgement reader answers only for the exact canonical shape,
// and then with what the general reading holds.
TEST(MatchProtocol, SnapshotAckReaderAgreesWithTheObjectWhereItAnswers) {
    std::vector<std::string> texts = sample_texts();
    const std::vector<std::string> mutated = mutated_acks(4000);
    texts.insert(texts.end(), mutated.begin(), mutated.end());
    int answered = 0;
    for (const std::string& text : texts) {
        const auto ack = MatchProtocol::read_snapshot_ack(text);
        if (!ack) continue;
        ++answered;
        const std::optional<Json> object = general_object(text);
        ASSERT_TRUE(object.has_value()) << text;
        ASSERT_EQ(object->size(), 5u) << text;
        EXPECT_EQ(Dict::get_string(*object, "type"), "snapshot_ack") << text;
        EXPECT_EQ(Json(std::string(ack->match_id)), (*object)["match_id"]) << text;
        EXPECT_EQ(Json(std::string(ack->state_hash)), (*object)["state_hash"]) << text;
        EXPECT_EQ(ack->schema, Dict::get_int(*object, "schema", 0)) << text;
        EXPECT_EQ(ack->server_tick, Dict::get_int(*object, "server_tick", -1)) << text;
        EXPECT_TRUE((*object)["server_tick"].is_number_integer() && (*object)["schema"].is_number_integer()) << text;
    }
    // The client's own form, and the odd values of it above, are read.
    const auto real = MatchProtocol::read_snapshot_ack(sample_texts().front());
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(real->match_id, "duel-0");
    EXPECT_EQ(real->schema, 2);
    EXPECT_EQ(real->server_tick, 120);
    EXPECT_EQ(real->state_hash, "ab12");
    EXPECT_GE(answered, 3);
    for (const char* declined : {R"({"match_id":"d","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack","x":1})",
                                 R"({"match_id":"d","schema":2,"server_tick":012,"state_hash":"x","type":"snapshot_ack"})",
                                 R"({"match_id":"d\"","schema":2,"server_tick":1,"state_hash":"x","type":"snapshot_ack"})"}) {
        EXPECT_FALSE(MatchProtocol::read_snapshot_ack(declined).has_value()) << declined;
    }
}

}  // namespace
}  // namespace qv
