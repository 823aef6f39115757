#include "net/match_protocol.hpp"

#include <gtest/gtest.h>

#include "core/digest.hpp"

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

}  // namespace
}  // namespace qv
