#include "net/match_protocol.hpp"

#include <gtest/gtest.h>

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

// Flat messages are read without the general parser; every text, flat or
// not, well formed or not, must read exactly as the general parser reads it.
TEST(MatchProtocol, ParseObjectReadsEveryTextAsTheGeneralParser) {
    const std::vector<std::string> texts = {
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
    };
    for (const std::string& text : texts) {
        EXPECT_TRUE(same_typed(MatchProtocol::parse_object(text), general_object(text))) << text;
    }
    // Mutations of a real message: bytes replaced, dropped and doubled.
    const std::string ack = texts.front();
    const std::string alphabet = "{}[]\":,-+.eE0123456789truefalsn \\\x01\x7F\xC3";
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 4000; ++round) {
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
        ASSERT_TRUE(same_typed(MatchProtocol::parse_object(text), general_object(text))) << text;
    }
}

}  // namespace
}  // namespace qv
