/*
 * Builds player commands and turns them into dictionaries and back. Each factory starts from make,
 * which sets the type text and the two ids, and then adds only its own payload keys. The two
 * attack factories build on order_units, so all three carry the same type and differ in their
 * payload. On the way back try_from_dict refuses anything incomplete, and from_dict turns that
 * refusal into a command with an empty type.
 */
#include "sim/commands.hpp"

#include "core/dict.hpp"

namespace qv {
namespace {

// The payload stays the empty object of the member initialiser, so a factory that adds no key
// yields {} and not null.
SimCommand make(CommandType type, std::int64_t player_id, std::int64_t client_command_id) {
    SimCommand c;
    c.type = std::string(SimCommand::type_id(type));
    c.player_id = player_id;
    c.client_command_id = client_command_id;
    return c;
}

Json id_list(const std::vector<std::int64_t>& ids) {
    Json list = Json::array();
    for (const std::int64_t id : ids) list.push_back(id);
    return list;
}

}  // namespace

// The position in TYPES is the enumerator's value, so both lists must keep the same order:
// "buy_peon" is found at index 4, which is BUY_PEON. The match is exact, including case.
CommandType SimCommand::type_from_id(std::string_view type_id) {
    for (std::size_t i = 0; i < TYPES.size(); ++i) {
        if (TYPES[i] == type_id) return static_cast<CommandType>(i);
    }
    return CommandType::UNKNOWN;
}

std::string_view SimCommand::type_id(CommandType type_code) {
    const auto i = static_cast<std::size_t>(type_code);
    // UNKNOWN has the value 10, which equals TYPES.size(), so the bounds test catches it. A new
    // type has to go before UNKNOWN and take the same position in TYPES.
    return i < TYPES.size() ? TYPES[i] : std::string_view{};
}

SimCommand SimCommand::buy_upgrade(std::int64_t player_id, std::string_view upgrade_id,
                                   std::int64_t client_command_id) {
    SimCommand c = make(CommandType::BUY_UPGRADE, player_id, client_command_id);
    c.payload["upgrade_id"] = std::string(upgrade_id);
    return c;
}

SimCommand SimCommand::build_barricade(std::int64_t player_id, std::int64_t slot, std::int64_t client_command_id) {
    SimCommand c = make(CommandType::BUILD_BARRICADE, player_id, client_command_id);
    // A negative slot leaves the key out instead of storing -1, so payload_has("slot") tells an
    // open choice from slot 0, which is written.
    if (slot >= 0) c.payload["slot"] = slot;
    return c;
}

SimCommand SimCommand::rebuild_tower(std::int64_t player_id, std::int64_t slot, std::int64_t client_command_id) {
    SimCommand c = make(CommandType::REBUILD_TOWER, player_id, client_command_id);
    // With the default of -1 the payload stays empty, as in build_barricade.
    if (slot >= 0) c.payload["slot"] = slot;
    return c;
}

SimCommand SimCommand::activate_super(std::int64_t player_id, std::int64_t client_command_id) {
    return make(CommandType::ACTIVATE_SUPER, player_id, client_command_id);
}

SimCommand SimCommand::buy_peon(std::int64_t player_id, std::int64_t client_command_id) {
    return make(CommandType::BUY_PEON, player_id, client_command_id);
}

SimCommand SimCommand::claim_hero_upgrade(std::int64_t player_id, std::int64_t client_command_id) {
    return make(CommandType::CLAIM_HERO_UPGRADE, player_id, client_command_id);
}

SimCommand SimCommand::trade_lumber(std::int64_t player_id, std::int64_t client_command_id) {
    return make(CommandType::TRADE_LUMBER, player_id, client_command_id);
}

SimCommand SimCommand::trade_gold(std::int64_t player_id, std::int64_t client_command_id) {
    return make(CommandType::TRADE_GOLD, player_id, client_command_id);
}

SimCommand SimCommand::order_units(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids, std::int64_t x,
                                   std::int64_t y, std::int64_t client_command_id) {
    SimCommand c = make(CommandType::ORDER_UNITS, player_id, client_command_id);
    // The ids keep the caller's order and any duplicates; an empty selection is written as [] and
    // the key is still present.
    c.payload["unit_ids"] = id_list(unit_ids);
    c.payload["x"] = x;
    c.payload["y"] = y;
    return c;
}

SimCommand SimCommand::attack_structure(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids,
                                        std::string_view structure_kind, std::int64_t target_id,
                                        std::int64_t target_player_id, std::int64_t x, std::int64_t y,
                                        std::int64_t client_command_id) {
    // The type remains "order_units". Only order_kind marks the attack, and a plain order_units
    // writes no order_kind at all, so a reader needs a fallback for it.
    SimCommand c = order_units(player_id, unit_ids, x, y, client_command_id);
    c.payload["order_kind"] = std::string(ORDER_KIND_ATTACK);
    c.payload["target_kind"] = std::string(structure_kind);
    c.payload["target_id"] = target_id;
    c.payload["target_player_id"] = target_player_id;
    return c;
}

SimCommand SimCommand::attack_unit(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids,
                                   std::int64_t target_unit_id, std::int64_t x, std::int64_t y,
                                   std::int64_t client_command_id) {
    // Unlike attack_structure this writes no target_player_id; the target is named by its unit id
    // alone.
    SimCommand c = order_units(player_id, unit_ids, x, y, client_command_id);
    c.payload["order_kind"] = std::string(ORDER_KIND_ATTACK);
    c.payload["target_kind"] = std::string(TARGET_KIND_UNIT);
    c.payload["target_id"] = target_unit_id;
    return c;
}

SimCommand SimCommand::set_army_control_mode(std::int64_t player_id, std::string_view mode,
                                             std::int64_t client_command_id) {
    SimCommand c = make(CommandType::SET_ARMY_CONTROL_MODE, player_id, client_command_id);
    c.payload["mode"] = std::string(mode);
    return c;
}

bool SimCommand::payload_has(std::string_view key) const { return Dict::has(payload, key); }

std::int64_t SimCommand::payload_int(std::string_view key, std::int64_t fallback) const {
    return Dict::get_int(payload, key, fallback);
}

std::string SimCommand::payload_string(std::string_view key, std::string_view fallback) const {
    return Dict::get_string(payload, key, fallback);
}

Json SimCommand::to_dict() const {
    Json d = Json::object();
    d["type"] = type;
    d["player_id"] = player_id;
    // The payload is a public field and may have been given another kind of value. Writing {} in
    // that case keeps the result acceptable to try_from_dict, which demands an object.
    d["payload"] = payload.is_object() ? payload : Json::object();
    d["client_command_id"] = client_command_id;
    return d;
}

std::optional<SimCommand> SimCommand::try_from_dict(const Json& dict) {
    const Json* type = Dict::find(dict, "type");
    const Json* player = Dict::find(dict, "player_id");
    const Json* payload = Dict::find(dict, "payload");
    const Json* client_id = Dict::find(dict, "client_command_id");
    // All four keys must be present before any is dereferenced below.
    if (!type || !player || !payload || !client_id) return std::nullopt;
    if (!type->is_string() || !payload->is_object()) return std::nullopt;
    const auto player_id = Dict::to_int64(*player);
    const auto client_command_id = Dict::to_int64(*client_id);
    // An id that does not convert refuses the whole dictionary; no default takes its place here.
    if (!player_id || !client_command_id) return std::nullopt;
    // The command is filled only after every check has passed. The type text is not compared with
    // TYPES: an unlisted text is kept as it is, and type_code() then answers UNKNOWN.
    SimCommand c;
    c.type = type->get<std::string>();
    c.player_id = *player_id;
    c.payload = *payload;
    c.client_command_id = *client_command_id;
    return c;
}

SimCommand SimCommand::from_dict(const Json& dict) {
    // The move takes the command, payload included, out of the optional; returning *c would copy
    // it.
    if (auto c = try_from_dict(dict)) return std::move(*c);
    // The ids are read again with fallbacks, so a refused command still carries its player and
    // client command id where they were readable. The payload is left empty even if the dictionary
    // held a good one.
    SimCommand refused;
    refused.player_id = Dict::get_int(dict, "player_id", -1);
    refused.client_command_id = Dict::get_int(dict, "client_command_id", 0);
    return refused;
}

}  // namespace qv
