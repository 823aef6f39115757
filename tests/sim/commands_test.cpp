/*
 * Checks how a SimCommand is built, stored and read back. Factories fill in the type, ids and
 * payload, to_dict turns the command into a four-key dictionary, and from_dict or try_from_dict
 * rebuilds it. The tests follow that path through real JSON text, then feed the reading side input
 * that no factory produces. They separate input with the wrong shape, which is rejected as a
 * whole, from well-shaped input with odd values, which is kept.
 */
#include "sim/commands.hpp"

#include <gtest/gtest.h>

#include "core/json_text.hpp"

namespace qv {
namespace {

// Goes through text and not just a Json value, so number formatting and parsing are covered too.
// If parsing fails, the empty object stands in and reads back as an unknown command, so the
// caller's comparison fails as well instead of the test reading an empty optional.
SimCommand through_text(const SimCommand& c) {
    const auto parsed = JsonText::parse(JsonText::plain(c.to_dict()));
    EXPECT_TRUE(parsed.has_value());
    return SimCommand::from_dict(parsed.value_or(Json::object()));
}

TEST(SimCommand, EveryTypeRoundTripsThroughJsonText) {
    // The repeated 5 makes the round trip prove that order and duplicates in the unit list
    // survive.
    const std::vector<std::int64_t> units{5, 9, 5};
    // The first ten entries must stay in enum order, because the loop below uses their index as
    // the type code. Further variants of a type go after them. The last id, 9007199254740991, is
    // 2^53 - 1, the top of the range in which a double holds every integer exactly.
    const std::vector<SimCommand> all{
        SimCommand::buy_upgrade(1, "weapon", 11),
        SimCommand::build_barricade(2, 3, 12),
        SimCommand::rebuild_tower(0),
        SimCommand::activate_super(3, 13),
        SimCommand::buy_peon(4),
        SimCommand::order_units(5, units, 12000, 34000, 14),
        SimCommand::trade_lumber(6),
        SimCommand::trade_gold(7, 15),
        SimCommand::claim_hero_upgrade(8),
        SimCommand::set_army_control_mode(9, "manual", 16),
        SimCommand::attack_structure(10, units, "tower", 44, 3, 100, 200, 17),
        SimCommand::attack_unit(11, {1}, 77, 0, 0, 9007199254740991),
    };
    std::vector<CommandType> seen;
    for (const SimCommand& c : all) {
        EXPECT_EQ(through_text(c), c) << JsonText::plain(c.to_dict());
        seen.push_back(c.type_code());
    }
    // Each of the ten types is built by one factory, in the order of the enum.
    for (std::size_t i = 0; i < SimCommand::TYPES.size(); ++i) {
        EXPECT_EQ(seen[i], static_cast<CommandType>(i));
        EXPECT_EQ(SimCommand::type_id(seen[i]), all[i].type);
    }
    // Attacks have no type of their own: both attack factories build an order_units command and
    // tell it apart through extra payload keys such as order_kind.
    EXPECT_EQ(seen[10], CommandType::ORDER_UNITS);
    EXPECT_EQ(seen[11], CommandType::ORDER_UNITS);
}

// The size check makes an additional key fail, which the four lookups alone would let through.
TEST(SimCommand, DictionaryHoldsExactlyTheFourKeys) {
    const Json d = SimCommand::order_units(2, {4, 6}, 1, 2, 99).to_dict();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.at("type"), "order_units");
    EXPECT_EQ(d.at("player_id"), 2);
    EXPECT_EQ(d.at("client_command_id"), 99);
    EXPECT_EQ(d.at("payload"), Json::parse(R"({"unit_ids":[4,6],"x":1,"y":2})"));
}

// A negative slot means no choice and leaves the key out, so build_barricade(0, -1) equals
// build_barricade(0), whereas slot 0 is a real slot and is written. The target_id of
// attack_structure is different: its -1 is stored as given.
TEST(SimCommand, FactoryPayloads) {
    struct Case { SimCommand command; const char* payload; };
    const std::vector<Case> cases{
        {SimCommand::build_barricade(0, -1), "{}"},
        {SimCommand::build_barricade(0), "{}"},
        {SimCommand::build_barricade(0, 2), R"({"slot":2})"},
        {SimCommand::build_barricade(0, 0), R"({"slot":0})"},
        {SimCommand::rebuild_tower(0, -5), "{}"},
        {SimCommand::rebuild_tower(0, 3), R"({"slot":3})"},
        {SimCommand::activate_super(0), "{}"},
        {SimCommand::buy_peon(0), "{}"},
        {SimCommand::trade_gold(0), "{}"},
        {SimCommand::trade_lumber(0), "{}"},
        {SimCommand::claim_hero_upgrade(0), "{}"},
        {SimCommand::buy_upgrade(0, "crit"), R"({"upgrade_id":"crit"})"},
        {SimCommand::set_army_control_mode(0, "semi_auto"), R"({"mode":"semi_auto"})"},
        {SimCommand::attack_structure(0, {1, 2}, "base", -1, 3, 5, 6),
         R"({"unit_ids":[1,2],"x":5,"y":6,"order_kind":"attack","target_kind":"base","target_id":-1,
             "target_player_id":3})"},
        {SimCommand::attack_unit(0, {}, 8, 5, 6),
         R"({"unit_ids":[],"x":5,"y":6,"order_kind":"attack","target_kind":"unit","target_id":8})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.command.payload, Json::parse(c.payload)) << c.payload;
        // Every case omits the client command id, which then defaults to 0.
        EXPECT_EQ(c.command.client_command_id, 0);
    }
    // An attack on a unit names no owner: readers see the default -1.
    EXPECT_EQ(SimCommand::attack_unit(0, {1}, 8, 5, 6).payload_int("target_player_id", -1), -1);
}

// The payload owns its ids, so a caller may reuse or change its vector after building the command.
TEST(SimCommand, OrderCopiesTheUnitList) {
    std::vector<std::int64_t> ids{1, 2};
    const SimCommand c = SimCommand::order_units(0, ids, 0, 0);
    ids.push_back(3);
    EXPECT_EQ(c.payload.at("unit_ids").size(), 2u);
}

// Reals are cut toward zero, so -3.9 reads as -3 and not -4, and the same holds for the player id,
// where 1.9 becomes 1. A string, even "2", or an array is not converted and gives the caller's
// default.
TEST(SimCommand, PayloadReadsTruncateRealsAndDefaultWrongKinds) {
    SimCommand c = SimCommand::from_dict(Json::parse(
        R"({"type":"order_units","player_id":1.9,"client_command_id":3.0,
            "payload":{"x":2500.75,"y":-3.9,"slot":"2","unit_ids":[1],"mode":7}})"));
    EXPECT_EQ(c.type_code(), CommandType::ORDER_UNITS);
    EXPECT_EQ(c.player_id, 1);
    EXPECT_EQ(c.client_command_id, 3);
    EXPECT_EQ(c.payload_int("x", -1), 2500);
    EXPECT_EQ(c.payload_int("y", 0), -3);
    EXPECT_EQ(c.payload_int("slot", -1), -1);
    EXPECT_EQ(c.payload_int("unit_ids", -1), -1);
    EXPECT_EQ(c.payload_int("absent", 42), 42);
    EXPECT_EQ(c.payload_string("mode", "none"), "none");
    // Presence says nothing about kind: unit_ids is reported as present although payload_int falls
    // back to its default for it.
    EXPECT_TRUE(c.payload_has("unit_ids"));
    EXPECT_FALSE(c.payload_has("absent"));
}

// The cases cover non-objects, each of the four keys missing, values of the wrong kind, and
// numbers that do not fit a signed 64-bit integer: 1e300 and 2^64 - 1. One bad field rejects the
// whole command.
TEST(SimCommand, MalformedDictionariesReadAsUnknownCommands) {
    const std::vector<const char*> bad{
        "null", "[]", "5", R"("buy_peon")", "{}",
        R"({"player_id":0,"payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","player_id":0,"client_command_id":0})",
        R"({"type":"buy_peon","player_id":0,"payload":{}})",
        R"({"type":7,"player_id":0,"payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","player_id":"0","payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","player_id":true,"payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","player_id":0,"payload":[],"client_command_id":0})",
        R"({"type":"buy_peon","player_id":0,"payload":null,"client_command_id":0})",
        R"({"type":"buy_peon","player_id":1e300,"payload":{},"client_command_id":0})",
        R"({"type":"buy_peon","player_id":0,"payload":{},"client_command_id":18446744073709551615})",
    };
    for (const char* text : bad) {
        const Json d = Json::parse(text);
        // try_from_dict reports the failure, while from_dict hides it behind an empty type and an
        // object payload, so payload reads still work and simply find no keys.
        EXPECT_FALSE(SimCommand::try_from_dict(d).has_value()) << text;
        const SimCommand c = SimCommand::from_dict(d);
        EXPECT_EQ(c.type, "") << text;
        EXPECT_EQ(c.type_code(), CommandType::UNKNOWN) << text;
        EXPECT_TRUE(c.payload.is_object()) << text;
    }
}

// Reading checks the kinds of the fields, not their meaning. A player id of -7 is neither rejected
// nor clamped, so code that uses it as an index has to check the range itself.
TEST(SimCommand, UnknownTypesAndNegativeIdsStayAsStored) {
    const SimCommand c = SimCommand::from_dict(
        Json::parse(R"({"type":"launch_nukes","player_id":-7,"payload":{"a":[1]},"client_command_id":-2})"));
    EXPECT_EQ(c.type, "launch_nukes");
    EXPECT_EQ(c.type_code(), CommandType::UNKNOWN);
    EXPECT_EQ(c.player_id, -7);
    EXPECT_EQ(c.client_command_id, -2);
    // Names match exactly, including case. Since UNKNOWN maps back to an empty name, only the type
    // field still tells which unknown command was stored.
    EXPECT_EQ(SimCommand::type_from_id(""), CommandType::UNKNOWN);
    EXPECT_EQ(SimCommand::type_from_id("Buy_Peon"), CommandType::UNKNOWN);
    EXPECT_EQ(SimCommand::type_id(CommandType::UNKNOWN), "");
}

}  // namespace
}  // namespace qv
