#pragma once
// A player's action on a match: built by the scene, bots and the network,
// validated and queued by the engine, applied at the start of the next tick.
// The dictionary form is a wire and stored format.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

// The ten command types in the order of their string ids; UNKNOWN for any
// other text. Intake switches on this instead of comparing strings.
enum class CommandType : std::uint8_t {
    BUY_UPGRADE,
    BUILD_BARRICADE,
    REBUILD_TOWER,
    ACTIVATE_SUPER,
    BUY_PEON,
    ORDER_UNITS,
    TRADE_LUMBER,
    TRADE_GOLD,
    CLAIM_HERO_UPGRADE,
    SET_ARMY_CONTROL_MODE,
    UNKNOWN,
};

struct SimCommand {
    static constexpr std::string_view TYPE_BUY_UPGRADE = "buy_upgrade";
    static constexpr std::string_view TYPE_BUILD_BARRICADE = "build_barricade";
    static constexpr std::string_view TYPE_REBUILD_TOWER = "rebuild_tower";
    static constexpr std::string_view TYPE_ACTIVATE_SUPER = "activate_super";
    static constexpr std::string_view TYPE_BUY_PEON = "buy_peon";
    static constexpr std::string_view TYPE_ORDER_UNITS = "order_units";
    static constexpr std::string_view TYPE_TRADE_LUMBER = "trade_lumber";
    static constexpr std::string_view TYPE_TRADE_GOLD = "trade_gold";
    static constexpr std::string_view TYPE_CLAIM_HERO_UPGRADE = "claim_hero_upgrade";
    static constexpr std::string_view TYPE_SET_ARMY_CONTROL_MODE = "set_army_control_mode";

    // Indexed by CommandType.
    static constexpr std::array<std::string_view, 10> TYPES = {
        TYPE_BUY_UPGRADE,   TYPE_BUILD_BARRICADE, TYPE_REBUILD_TOWER,      TYPE_ACTIVATE_SUPER,
        TYPE_BUY_PEON,      TYPE_ORDER_UNITS,     TYPE_TRADE_LUMBER,       TYPE_TRADE_GOLD,
        TYPE_CLAIM_HERO_UPGRADE, TYPE_SET_ARMY_CONTROL_MODE,
    };

    static constexpr std::string_view ORDER_KIND_MOVE = "move";
    static constexpr std::string_view ORDER_KIND_ATTACK = "attack";
    static constexpr std::string_view TARGET_KIND_UNIT = "unit";
    static constexpr std::string_view TARGET_KIND_BARRICADE = "barricade";
    static constexpr std::string_view TARGET_KIND_TOWER = "tower";
    static constexpr std::string_view TARGET_KIND_BASE = "base";

    std::string type;
    std::int64_t player_id = -1;
    Json payload = Json::object();
    std::int64_t client_command_id = 0;

    // ---- type ids ----
    static CommandType type_from_id(std::string_view type_id);
    // "" for UNKNOWN.
    static std::string_view type_id(CommandType type_code);
    CommandType type_code() const { return type_from_id(type); }

    // ---- factories: acting player first, client command id last ----
    static SimCommand buy_upgrade(std::int64_t player_id, std::string_view upgrade_id,
                                  std::int64_t client_command_id = 0);
    static SimCommand build_barricade(std::int64_t player_id, std::int64_t slot = -1,
                                      std::int64_t client_command_id = 0);
    static SimCommand rebuild_tower(std::int64_t player_id, std::int64_t slot = -1,
                                    std::int64_t client_command_id = 0);
    static SimCommand activate_super(std::int64_t player_id, std::int64_t client_command_id = 0);
    static SimCommand buy_peon(std::int64_t player_id, std::int64_t client_command_id = 0);
    static SimCommand claim_hero_upgrade(std::int64_t player_id, std::int64_t client_command_id = 0);
    static SimCommand trade_lumber(std::int64_t player_id, std::int64_t client_command_id = 0);
    static SimCommand trade_gold(std::int64_t player_id, std::int64_t client_command_id = 0);
    static SimCommand order_units(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids, std::int64_t x,
                                  std::int64_t y, std::int64_t client_command_id = 0);
    static SimCommand attack_structure(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids,
                                       std::string_view structure_kind, std::int64_t target_id,
                                       std::int64_t target_player_id, std::int64_t x, std::int64_t y,
                                       std::int64_t client_command_id = 0);
    static SimCommand attack_unit(std::int64_t player_id, const std::vector<std::int64_t>& unit_ids,
                                  std::int64_t target_unit_id, std::int64_t x, std::int64_t y,
                                  std::int64_t client_command_id = 0);
    static SimCommand set_army_control_mode(std::int64_t player_id, std::string_view mode,
                                            std::int64_t client_command_id = 0);

    // ---- payload reads: numbers truncated to integers, wrong kinds read as the fallback ----
    bool payload_has(std::string_view key) const;
    std::int64_t payload_int(std::string_view key, std::int64_t fallback) const;
    std::string payload_string(std::string_view key, std::string_view fallback = {}) const;

    // ---- dictionary form ----
    Json to_dict() const;
    // nullopt when one of the four keys is missing or of the wrong kind
    // ("type" a text, "player_id" and "client_command_id" numbers, "payload" a dictionary).
    static std::optional<SimCommand> try_from_dict(const Json& dict);
    // As try_from_dict; a malformed dictionary gives a command of type "" that
    // validation refuses as an unknown command, never a half-read one.
    static SimCommand from_dict(const Json& dict);

    bool operator==(const SimCommand& other) const = default;
};

}  // namespace qv
