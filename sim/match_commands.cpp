// Player commands on the engine: validation (one refusal reason, "" when the
// command may act), intake into the pending queue, and at the start of the
// next tick a second validation and the effect of each command, in
// submission order.
//
// Validation reads the live state, never the per-tick caches: between ticks
// and between the commands of one tick the state has moved on from the
// picture the caches took.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/dict.hpp"
#include "sim/event_text.hpp"
#include "sim/match.hpp"

#include "sim/fixed_math.hpp"
#include "sim/units.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;

// Row indices of the hero upgrade rotation, resolved once at compile time.
constexpr std::size_t ROTATION_LENGTH = Balance::HERO_FREE_UPGRADE_ROTATION.size();
// Position i here matches position i of HERO_FREE_UPGRADE_ROTATION, so one rotation position gives
// both the upgrade's id and its catalogue index without a lookup by text at run time.
constexpr std::array<int, ROTATION_LENGTH> ROTATION_INDICES = [] {
    std::array<int, ROTATION_LENGTH> indices{};
    for (std::size_t i = 0; i < ROTATION_LENGTH; ++i) {
        indices[i] = UpgradeCatalog::index_of(Balance::HERO_FREE_UPGRADE_ROTATION[i]);
    }
    return indices;
}();

// The unit ids of an "order_units" payload, read once. A value that is not a
// list reads as an absent list; an entry that is not a number reads as -1,
// an id no unit has, so validation refuses it instead of half-reading it.
struct OrderUnitIds {
    // Only the first count entries are meaningful. The rest stay zero, so every loop or sort over
    // this array has to stop at count, or zero would be treated as a listed id.
    std::array<std::int64_t, SimMatch::MAX_ORDER_UNIT_IDS> ids{};
    std::size_t count = 0;
    // Set with count left at 0, so a reader must test this flag before testing for an empty list;
    // otherwise an overlong order would be reported as one without units.
    bool too_many = false;
};

OrderUnitIds read_order_unit_ids(const SimCommand& command) {
    OrderUnitIds out;
    const Json* list = Dict::find(command.payload, "unit_ids");
    if (list == nullptr || !list->is_array()) {
        return out;
    }
    // The size is checked before anything is copied because the loop below writes into a fixed
    // array without a bound of its own. An overlong list is turned down whole, not cut to its
    // first entries.
    if (list->size() > SimMatch::MAX_ORDER_UNIT_IDS) {
        out.too_many = true;
        return out;
    }
    for (const Json& entry : *list) {
        out.ids[out.count++] = Dict::to_int64(entry).value_or(-1);
    }
    return out;
}

// For each listed id, the index of the unit with that id in `state.units`,
// or -1. One pass over the units against the sorted distinct ids, so an
// order costs one walk of the unit list whatever its length.
std::array<std::int32_t, SimMatch::MAX_ORDER_UNIT_IDS> resolve_order_units(const MatchState& state,
                                                                            const OrderUnitIds& listed) {
    // Works on a sorted copy, since the result must follow the caller's order. For listed ids 7,
    // 3, 7 the distinct keys are 3, 7; if unit 3 sits at index 4 and unit 7 at index 0,
    // found_by_sorted begins 4, 0 and the returned array begins 0, 4, 0.
    std::array<std::int64_t, SimMatch::MAX_ORDER_UNIT_IDS> sorted = listed.ids;
    const auto sorted_begin = sorted.begin();
    auto sorted_end = sorted.begin() + static_cast<std::ptrdiff_t>(listed.count);
    std::sort(sorted_begin, sorted_end);  // plain integers: equal keys are indistinguishable
    sorted_end = std::unique(sorted_begin, sorted_end);
    const auto distinct = static_cast<std::size_t>(sorted_end - sorted_begin);

    std::array<std::int32_t, SimMatch::MAX_ORDER_UNIT_IDS> found_by_sorted{};
    found_by_sorted.fill(-1);
    if (distinct > 0) {
        for (std::size_t u = 0; u < state.units.size(); ++u) {
            const auto it = std::lower_bound(sorted_begin, sorted_end, state.units[u].id);
            // lower_bound gives the first key not less than the unit's id, which may be a larger
            // one, so equality must be tested before the slot is written.
            if (it != sorted_end && *it == state.units[u].id) {
                std::int32_t& slot = found_by_sorted[static_cast<std::size_t>(it - sorted_begin)];
                // The first unit with a given id keeps the slot, which agrees with find_unit
                // returning the first match.
                if (slot < 0) {
                    slot = static_cast<std::int32_t>(u);
                }
            }
        }
    }

    std::array<std::int32_t, SimMatch::MAX_ORDER_UNIT_IDS> by_listed{};
    by_listed.fill(-1);
    for (std::size_t i = 0; i < listed.count; ++i) {
        // Each listed id was copied into the sorted keys, so this search lands exactly on it and
        // needs no test for the end. Repeated ids land on the same slot and get the same unit
        // index.
        const auto it = std::lower_bound(sorted_begin, sorted_end, listed.ids[i]);
        by_listed[i] = found_by_sorted[static_cast<std::size_t>(it - sorted_begin)];
    }
    return by_listed;
}

// Units with no hp left are found too, so the caller has to check hp itself. The pointer refers
// into state.units and must not be kept across anything that adds or removes units.
const UnitState* find_unit(const MatchState& state, std::int64_t unit_id) {
    for (const UnitState& unit : state.units) {
        if (unit.id == unit_id) {
            return &unit;
        }
    }
    return nullptr;
}

// Barricades and towers share state.barricades, so the id may turn out to belong to either; hp is
// again left to the caller.
const BarricadeState* find_structure(const MatchState& state, std::int64_t structure_id) {
    for (const BarricadeState& structure : state.barricades) {
        if (structure.id == structure_id) {
            return &structure;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- validation

std::string_view SimMatch::validate(const SimCommand& command) const {
    return _validate_typed(command, command.type_code());
}

// The checks run from the match to the player to the command, and the first failure is the one
// reported. The _apply methods dereference get_player without a null test, which holds only
// because this function has passed for the same command just before. The type is a parameter so
// that the tick loop decodes it once and uses it for both the check and the effect.
std::string_view SimMatch::_validate_typed(const SimCommand& command, CommandType type) const {
    if (state.over) {
        return REASON_MATCH_OVER;
    }
    const PlayerState* player = state.get_player(command.player_id);
    if (player == nullptr) {
        return REASON_UNKNOWN_PLAYER;
    }
    if (!player->alive) {
        return REASON_PLAYER_DEAD;
    }
    switch (type) {
        case CommandType::BUY_UPGRADE: return _validate_buy_upgrade(command, *player);
        case CommandType::BUILD_BARRICADE: return _validate_build_barricade(command, *player);
        case CommandType::REBUILD_TOWER: return _validate_rebuild_tower(command, *player);
        case CommandType::ACTIVATE_SUPER: return _validate_activate_super(*player);
        case CommandType::BUY_PEON: return _validate_buy_peon(*player);
        case CommandType::ORDER_UNITS: return _validate_order_units(command, *player);
        case CommandType::TRADE_LUMBER:
            return player->lumber < Balance::TRADE_LUMBER_COST ? REASON_INSUFFICIENT_LUMBER : std::string_view{};
        case CommandType::TRADE_GOLD:
            return player->gold < Balance::TRADE_RESOURCE_COST ? REASON_INSUFFICIENT_GOLD : std::string_view{};
        case CommandType::CLAIM_HERO_UPGRADE: return _validate_claim_hero_upgrade(*player);
        case CommandType::SET_ARMY_CONTROL_MODE:
            return PlayerState::valid_control_mode(command.payload_string("mode", ""))
                       ? std::string_view{}
                       : REASON_UNKNOWN_CONTROL_MODE;
        // An unknown type leaves the switch and gets the refusal below; the other cases return
        // from inside the switch.
        case CommandType::UNKNOWN: break;
    }
    return REASON_UNKNOWN_COMMAND;
}

std::string_view SimMatch::_validate_buy_upgrade(const SimCommand& command, const PlayerState& player) const {
    const int index = UpgradeCatalog::index_of(command.payload_string("upgrade_id", ""));
    if (index < 0) {
        return REASON_UNKNOWN_UPGRADE;
    }
    if (!UpgradeCatalog::is_purchasable_index(index)) {
        return REASON_RETIRED_UPGRADE;
    }
    // The tier already held is what selects the price: a player at tier 0 is quoted cost_at(index,
    // 0), the price of reaching tier 1. The maximum is tested first so that no price is asked for
    // a step past the last tier.
    const std::int64_t tier = player.upgrade_tier_at(index);
    if (tier >= UpgradeCatalog::max_tier_at(index)) {
        return REASON_MAX_TIER;
    }
    const UpgradeCost cost = UpgradeCatalog::cost_at(index, tier);
    if (player.gold < cost.gold) {
        return REASON_INSUFFICIENT_GOLD;
    }
    if (player.lumber < cost.lumber) {
        return REASON_INSUFFICIENT_LUMBER;
    }
    return {};
}

std::string_view SimMatch::_validate_build_barricade(const SimCommand& command, const PlayerState& player) const {
    // A missing slot reads as -1, and any negative value means the engine picks the slot. Only
    // values at or above BARRICADE_SLOTS are refused as unknown.
    const std::int64_t slot = command.payload_int("slot", -1);
    if (slot >= Balance::BARRICADE_SLOTS) {
        return REASON_UNKNOWN_SLOT;
    }
    if (slot >= 0) {
        if (state.barricade_slot_taken(player.id, slot)) {
            return REASON_SLOT_TAKEN;
        }
        if (_barricade_slot_contested(player.id, slot)) {
            return REASON_BARRICADE_SLOT_CONTESTED;
        }
    } else {
        // Two separate questions, so that the player learns which one failed. If slot 0 is taken
        // and the others are empty but have hostile units close by, the first test passes and the
        // second refuses as contested, not as full.
        if (state.free_barricade_slot(player.id) < 0) {
            return REASON_NO_FREE_SLOT;
        }
        if (_free_buildable_barricade_slot(player.id) < 0) {
            return REASON_BARRICADE_SLOT_CONTESTED;
        }
    }
    if (player.gold < Balance::BARRICADE_COST_GOLD) {
        return REASON_INSUFFICIENT_GOLD;
    }
    if (player.lumber < Balance::BARRICADE_COST_LUMBER) {
        return REASON_INSUFFICIENT_LUMBER;
    }
    return {};
}

std::string_view SimMatch::_validate_rebuild_tower(const SimCommand& command, const PlayerState& player) const {
    // Uses the same convention as barricades, with a negative slot meaning any free one. Hostile
    // units near the site play no part in this check; only occupancy counts.
    const std::int64_t slot = command.payload_int("slot", -1);
    if (slot >= Balance::TOWER_SLOTS) {
        return REASON_UNKNOWN_SLOT;
    }
    if (slot >= 0 && state.tower_slot_taken(player.id, slot)) {
        return REASON_SLOT_TAKEN;
    }
    if (slot < 0 && state.free_tower_slot(player.id) < 0) {
        return REASON_NO_FREE_SLOT;
    }
    if (player.gold < Balance::TOWER_REBUILD_COST_GOLD) {
        return REASON_INSUFFICIENT_GOLD;
    }
    if (player.lumber < Balance::TOWER_REBUILD_COST_LUMBER) {
        return REASON_INSUFFICIENT_LUMBER;
    }
    return {};
}

std::string_view SimMatch::_validate_activate_super(const PlayerState& player) const {
    if (player.super_alive) {
        return REASON_SUPER_ALIVE;
    }
    // The ready tick itself is allowed: with super_ready_tick at 600, tick 599 is refused and tick
    // 600 passes. No gold or lumber is checked, and applying the command charges none.
    if (state.tick < player.super_ready_tick) {
        return REASON_SUPER_NOT_READY;
    }
    return {};
}

std::string_view SimMatch::_validate_buy_peon(const PlayerState& player) const {
    const BaseState* base = state.get_base(player.id);
    if (base == nullptr || base->destroyed) {
        return REASON_BASE_DESTROYED;
    }
    // Spawn and food numbers use the bare race modifiers.
    const std::int64_t cap = UnitMath::food_cap(player.upgrades, UnitMath::race_modifiers(&state.config, player.id));
    // Reaching the cap already refuses: with a cap of 10, 10 food in use is turned down and 9
    // passes. Since this is asked again before each command takes effect, peons bought earlier in
    // the same tick count if they use food.
    if (state.food_used(player.id) >= cap) {
        return REASON_FOOD_CAP;
    }
    if (player.gold < Balance::BUY_PEON_COST_GOLD) {
        return REASON_INSUFFICIENT_GOLD;
    }
    if (player.lumber < Balance::BUY_PEON_COST_LUMBER) {
        return REASON_INSUFFICIENT_LUMBER;
    }
    return {};
}

// A claim needs a living hero and an available point, and it also costs the gold and lumber of the
// tier being raised. The upgrade is not chosen by the command: it comes from the rotation.
std::string_view SimMatch::_validate_claim_hero_upgrade(const PlayerState& player) const {
    if (!player.hero_alive || player.hero_unit_id < 0) {
        return REASON_HERO_DEAD;
    }
    if (player.hero_upgrade_points_available() <= 0) {
        return REASON_HERO_NO_UPGRADE;
    }
    // The pick only reads the rotation cursor and the tiers, so asking here changes nothing.
    // Applying the claim asks again on the same state and gets the same upgrade, which is why the
    // price checked here is the price charged.
    const int index = UpgradeCatalog::index_of(_next_hero_upgrade_id(&player));
    if (index < 0) {
        return REASON_HERO_ALL_UPGRADES_MAX;
    }
    const UpgradeCost cost = UpgradeCatalog::cost_at(index, player.upgrade_tier_at(index));
    if (player.gold < cost.gold) {
        return REASON_INSUFFICIENT_GOLD;
    }
    if (player.lumber < cost.lumber) {
        return REASON_INSUFFICIENT_LUMBER;
    }
    return {};
}

// The order stands or falls as a whole: one listed unit that fails refuses it for the others as
// well. The cheap checks on the list and the point come before the walk over the units.
std::string_view SimMatch::_validate_order_units(const SimCommand& command, const PlayerState& player) const {
    const OrderUnitIds listed = read_order_unit_ids(command);
    if (listed.too_many) {
        return REASON_TOO_MANY_UNITS;
    }
    if (listed.count == 0) {
        return REASON_NO_UNITS;
    }
    // Missing coordinates read as -1 and so fail the bounds test. Attack orders need a valid point
    // too, because this runs before the order kind is looked at.
    const std::int64_t x = command.payload_int("x", -1);
    const std::int64_t y = command.payload_int("y", -1);
    const auto [map_width, map_height] = _map_size_mu();
    // Both edges belong to the map: x equal to map_width is accepted, matching the clamp that is
    // used when the move is applied.
    if (x < 0 || y < 0 || x > map_width || y > map_height) {
        return REASON_TARGET_OUT_OF_BOUNDS;
    }
    const auto resolved = resolve_order_units(state, listed);
    for (std::size_t i = 0; i < listed.count; ++i) {
        if (resolved[i] < 0) {
            return REASON_UNKNOWN_UNIT;
        }
        const UnitState& unit = state.units[static_cast<std::size_t>(resolved[i])];
        // A dead unit still present in the list is reported just like an id that was never there.
        // This comes before the ownership test, so a dead unit of another player is also reported
        // as unknown.
        if (unit.hp <= 0) {
            return REASON_UNKNOWN_UNIT;
        }
        if (unit.owner_id != player.id) {
            return REASON_NOT_OWNER;
        }
        if (unit.is_super) {
            return REASON_NOT_PEON;
        }
    }
    // Without an order_kind the order is a move, and a move returns here without its target fields
    // being examined. _order_target_of relies on the same split and drops those fields for a move.
    const std::string order_kind = command.payload_string("order_kind", SimCommand::ORDER_KIND_MOVE);
    if (order_kind == SimCommand::ORDER_KIND_MOVE) {
        return {};
    }
    if (order_kind != SimCommand::ORDER_KIND_ATTACK) {
        return REASON_UNKNOWN_ORDER_KIND;
    }
    return _validate_attack_target(command, player);
}

// Each kind of target finds its owner in its own way, and the one hostility test at the end serves
// them all. A kind that matches none of the branches, including a missing one, is refused before
// that test.
std::string_view SimMatch::_validate_attack_target(const SimCommand& command, const PlayerState& player) const {
    const std::string target_kind = command.payload_string("target_kind", "");
    std::int64_t target_owner = -1;
    if (target_kind == SimCommand::TARGET_KIND_UNIT) {
        const UnitState* target = find_unit(state, command.payload_int("target_id", -1));
        if (target == nullptr || target->hp <= 0) {
            return REASON_UNKNOWN_TARGET;
        }
        target_owner = target->owner_id;
    } else if (target_kind == SimCommand::TARGET_KIND_BARRICADE || target_kind == SimCommand::TARGET_KIND_TOWER) {
        // Either kind names any structure: the record's own kind is not compared.
        const BarricadeState* target = find_structure(state, command.payload_int("target_id", -1));
        if (target == nullptr || target->hp <= 0) {
            return REASON_UNKNOWN_TARGET;
        }
        target_owner = target->player_id;
    } else if (target_kind == SimCommand::TARGET_KIND_BASE) {
        // A base is named by its owner's player id rather than by target_id, so target_id is not
        // read in this branch.
        target_owner = command.payload_int("target_player_id", -1);
        const BaseState* base = state.get_base(target_owner);
        if (base == nullptr || base->destroyed) {
            return REASON_UNKNOWN_TARGET;
        }
    } else {
        return REASON_UNKNOWN_TARGET;
    }
    return state.is_hostile(player.id, target_owner) ? std::string_view{} : REASON_FRIENDLY_TARGET;
}

// True when a living hostile unit stands within the exclusion radius of the spot where the
// barricade would rise. A slot outside the range counts as not contested; refusing it is the
// caller's job.
bool SimMatch::_barricade_slot_contested(std::int64_t pid, std::int64_t slot) const {
    if (slot < 0 || slot >= Balance::BARRICADE_SLOTS) {
        return false;
    }
    const auto [slot_x, slot_y] = _barricade_position(pid, slot);
    constexpr std::int64_t RADIUS_SQ =
        Balance::BARRICADE_REBUILD_EXCLUSION_RADIUS_MU * Balance::BARRICADE_REBUILD_EXCLUSION_RADIUS_MU;
    for (const UnitState& unit : state.units) {
        // Squared distances are compared, so no root is needed and the boundary is included. With
        // a radius of 100, a unit 60 away on one axis and 80 on the other gives 3600 + 6400 =
        // 10000 and still blocks the slot.
        if (unit.hp > 0 && state.is_hostile(pid, unit.owner_id) &&
            FixedMath::dist_sq(unit.x, unit.y, slot_x, slot_y) <= RADIUS_SQ) {
            return true;
        }
    }
    return false;
}

// Returns the lowest slot that is both empty and uncontested, or -1. Validation and the build
// itself both use it, so the slot that made the command valid is the slot that gets built.
std::int64_t SimMatch::_free_buildable_barricade_slot(std::int64_t pid) const {
    for (std::int64_t slot = 0; slot < Balance::BARRICADE_SLOTS; ++slot) {
        if (!state.barricade_slot_taken(pid, slot) && !_barricade_slot_contested(pid, slot)) {
            return slot;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- intake

Json SimMatch::submit_command(const SimCommand& command) {
    // Submitting changes nothing but the queue. The result always carries both fields, with an
    // empty reason on acceptance.
    const std::string_view reason = validate(command);
    Json result = Json::object();
    result["accepted"] = reason.empty();
    result["reason"] = std::string(reason);
    if (reason.empty()) {
        // Nothing is reserved for a queued command. With 100 gold, two commands costing 60 each
        // are both accepted here, and the shortage shows only when the second is checked again at
        // the tick.
        _pending_commands.push_back(command);
    }
    return result;
}

void SimMatch::_apply_pending_commands() {
    // Each command is judged against the state left by the ones before it,
    // so two that together overspend, or build one slot twice, drop the later.
    for (const SimCommand& command : _pending_commands) {
        const CommandType type = command.type_code();
        // The reason serves only as a yes or no here: a refused command is skipped and the loop
        // goes on to the next. The check must sit directly before its own effect, not in a
        // separate pass, or it would miss what earlier commands spent or built.
        if (_validate_typed(command, type).empty()) {
            _apply_command(command, type);
        }
    }
    // Applied and refused commands leave the queue together, so none is retried on a later tick.
    // No effect may add to the queue during the loop, since growing a container can invalidate the
    // iteration over it.
    _pending_commands.clear();
}

// Expects a command that has just passed _validate_typed with this same type; the effects charge
// the player without testing the balance again.
void SimMatch::_apply_command(const SimCommand& command, CommandType type) {
    switch (type) {
        case CommandType::BUY_UPGRADE: _apply_buy_upgrade(command); return;
        case CommandType::BUILD_BARRICADE: _apply_build_barricade(command); return;
        case CommandType::REBUILD_TOWER: _apply_rebuild_tower(command); return;
        case CommandType::ACTIVATE_SUPER: _apply_activate_super(command); return;
        case CommandType::BUY_PEON: _apply_buy_peon(command); return;
        case CommandType::ORDER_UNITS: _apply_order_units(command); return;
        case CommandType::TRADE_LUMBER: _apply_trade_lumber(command); return;
        case CommandType::TRADE_GOLD: _apply_trade_gold(command); return;
        case CommandType::CLAIM_HERO_UPGRADE: _apply_claim_hero_upgrade(command); return;
        case CommandType::SET_ARMY_CONTROL_MODE: _apply_set_army_control_mode(command); return;
        case CommandType::UNKNOWN: return;
    }
}

// ---------------------------------------------------------------- upgrades

SimMatch::PaidUpgrade SimMatch::_apply_paid_upgrade_tier(PlayerState& player, std::string_view upgrade_id) {
    // Shared by bought upgrades and hero claims, so both pay the same price for the same tier. An
    // id missing from the catalogue returns the default PaidUpgrade before anything is charged.
    const int index = UpgradeCatalog::index_of(upgrade_id);
    PaidUpgrade paid;
    if (index < 0) {
        return paid;
    }
    const std::int64_t tier = player.upgrade_tier_at(index);
    // The price must be read before the tier is raised. A player at tier 1 pays cost_at(index, 1)
    // and ends at tier 2; reading it after set_at would quote the step after that.
    const UpgradeCost cost = UpgradeCatalog::cost_at(index, tier);
    player.gold -= cost.gold;
    player.lumber -= cost.lumber;
    player.upgrades.set_at(index, tier + 1);
    _apply_upgrade_immediate_effects(player, upgrade_id);
    paid.tier = tier + 1;
    paid.gold = cost.gold;
    paid.lumber = cost.lumber;
    return paid;
}

// Raises the current hp of what already stands on the map; things created later take their hp from
// the player's upgrades instead. Upgrades other than these two need no change here.
void SimMatch::_apply_upgrade_immediate_effects(const PlayerState& player, std::string_view upgrade_id) {
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index == UpgradeCatalog::ARMOR) {
        for (UnitState& unit : state.units) {
            // Without the hp test a unit at 0 would be lifted back above zero by the bonus. The
            // amount is flat, so a wounded unit at 30 with a bonus of 10 goes to 40 and keeps its
            // wounds. Supers are included.
            if (unit.owner_id == player.id && unit.hp > 0) {
                unit.hp += Balance::UNIT_HP_PER_ARMOR_TIER;
            }
        }
    } else if (index == UpgradeCatalog::WALL_FORTIFY) {
        for (BarricadeState& structure : state.barricades) {
            // Towers are in the same list and must be left out, because fortifying applies to
            // barricades alone.
            if (structure.player_id == player.id && structure.is_barricade() && structure.hp > 0) {
                structure.hp += Balance::BARRICADE_HP_PER_FORTIFY_TIER;
            }
        }
    }
}

void SimMatch::_apply_buy_upgrade(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    const int index = UpgradeCatalog::index_of(command.payload_string("upgrade_id", ""));
    const UpgradeRow* row = UpgradeCatalog::row_at(index);
    if (row == nullptr) {
        return;
    }
    const PaidUpgrade paid = _apply_paid_upgrade_tier(player, row->id);
    // Logged after payment, so the balances are what the player has left and the tier is the one
    // just reached.
    state.log_event(EventText("upgrade")
                        .add("pid", player.id)
                        .add("id", row->id)
                        .add("tier", paid.tier)
                        .add("cost_gold", paid.gold)
                        .add("cost_lumber", paid.lumber)
                        .add("balance_gold", player.gold)
                        .add("balance_lumber", player.lumber)
                        .text());
}

// Walks the rotation once around from the cursor and returns the first upgrade that can be bought
// and is below its maximum, or an empty id when there is none. With length 4 and cursor 6, the
// start is 2 and the positions tried are 2, 3, 0, 1.
std::string_view SimMatch::_next_hero_upgrade_id(const PlayerState* player) {
    if (player == nullptr || ROTATION_LENGTH == 0) {
        return {};
    }
    const auto length = static_cast<std::int64_t>(ROTATION_LENGTH);
    const std::int64_t start = FixedMath::mod_non_negative(player->hero_upgrade_rotation_cursor, length);
    for (std::int64_t step = 0; step < length; ++step) {
        const auto at = static_cast<std::size_t>((start + step) % length);
        const int index = ROTATION_INDICES[at];
        if (!UpgradeCatalog::is_purchasable_index(index)) {
            continue;
        }
        if (player->upgrade_tier_at(index) < UpgradeCatalog::max_tier_at(index)) {
            return Balance::HERO_FREE_UPGRADE_ROTATION[at];
        }
    }
    return {};
}

// Puts the cursor just past the claimed entry, so entries skipped as maxed or retired are passed
// as well. With length 4, a claim at position 3 moves it to 0. Searching from the same start as
// the pick finds the very position that was picked, even if an id occurs twice.
void SimMatch::_advance_hero_upgrade_rotation_after_claim(PlayerState& player, std::string_view upgrade_id) {
    if (ROTATION_LENGTH == 0) {
        return;
    }
    const auto length = static_cast<std::int64_t>(ROTATION_LENGTH);
    const std::int64_t start = FixedMath::mod_non_negative(player.hero_upgrade_rotation_cursor, length);
    for (std::int64_t step = 0; step < length; ++step) {
        const std::int64_t at = (start + step) % length;
        if (Balance::HERO_FREE_UPGRADE_ROTATION[static_cast<std::size_t>(at)] == upgrade_id) {
            player.hero_upgrade_rotation_cursor = (at + 1) % length;
            return;
        }
    }
}

void SimMatch::_apply_claim_hero_upgrade(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    // The id is fixed before paying, since raising the tier can change what the rotation would
    // offer. The cursor is then moved according to this saved id.
    const std::string_view upgrade_id = _next_hero_upgrade_id(&player);
    if (upgrade_id.empty()) {
        return;
    }
    const PaidUpgrade paid = _apply_paid_upgrade_tier(player, upgrade_id);
    player.hero_upgrade_claims += 1;
    _advance_hero_upgrade_rotation_after_claim(player, upgrade_id);
    state.log_event(EventText("hero_upgrade")
                        .add("pid", player.id)
                        .add("id", upgrade_id)
                        .add("tier", paid.tier)
                        .add("xp", player.hero_xp)
                        .add("claims", player.hero_upgrade_claims)
                        .add("cost_gold", paid.gold)
                        .add("cost_lumber", paid.lumber)
                        .add("balance_gold", player.gold)
                        .add("balance_lumber", player.lumber)
                        .text());
}

// ---------------------------------------------------------------- structures

void SimMatch::_apply_build_barricade(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    std::int64_t slot = command.payload_int("slot", -1);
    if (slot < 0) {
        // The slot is chosen now rather than at submission, so it takes account of barricades
        // built earlier in the tick and of where units stand at this moment.
        slot = _free_buildable_barricade_slot(player.id);
    }
    // Leaving before the charge means that a build without a slot costs nothing.
    if (slot < 0) {
        return;
    }
    player.gold -= Balance::BARRICADE_COST_GOLD;
    player.lumber -= Balance::BARRICADE_COST_LUMBER;
    // The new barricade starts with the hp its owner's upgrades allow, so fortify tiers bought
    // before it was built are already included.
    BarricadeState barricade = _create_barricade(player.id, slot, UnitMath::barricade_max_hp(player.upgrades));
    // The id is kept for the event because the record is moved into the list on the next line.
    const std::int64_t id = barricade.id;
    state.barricades.push_back(std::move(barricade));
    state.log_event(EventText("barricade_rebuilt").add("pid", player.id).add("slot", slot).add("id", id).text());
}

void SimMatch::_apply_rebuild_tower(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    std::int64_t slot = command.payload_int("slot", -1);
    if (slot < 0) {
        // Takes a free slot without regard to nearby units, in line with what validation asked for
        // towers.
        slot = state.free_tower_slot(player.id);
    }
    if (slot < 0) {
        return;
    }
    player.gold -= Balance::TOWER_REBUILD_COST_GOLD;
    player.lumber -= Balance::TOWER_REBUILD_COST_LUMBER;
    // Bracing strengthens barricades only: a tower always comes back at base hp.
    BarricadeState tower = _create_tower(player.id, slot, Balance::TOWER_HP);
    const std::int64_t id = tower.id;
    state.barricades.push_back(std::move(tower));
    state.log_event(EventText("tower_rebuilt").add("pid", player.id).add("slot", slot).add("id", id).text());
}

// ---------------------------------------------------------------- trades

void SimMatch::_apply_trade_lumber(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    // One command trades one fixed batch; larger amounts take several commands, each checked
    // against the balance the previous one left. Both trades log under the same event name, with
    // the resource given added first and the one received second.
    player.lumber -= Balance::TRADE_LUMBER_COST;
    player.gold += Balance::TRADE_GOLD_YIELD;
    state.log_event(EventText("trade")
                        .add("pid", player.id)
                        .add("lumber", Balance::TRADE_LUMBER_COST)
                        .add("gold", Balance::TRADE_GOLD_YIELD)
                        .text());
}

void SimMatch::_apply_trade_gold(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    player.gold -= Balance::TRADE_RESOURCE_COST;
    player.lumber += Balance::TRADE_RESOURCE_YIELD;
    state.log_event(EventText("trade")
                        .add("pid", player.id)
                        .add("gold", Balance::TRADE_RESOURCE_COST)
                        .add("lumber", Balance::TRADE_RESOURCE_YIELD)
                        .text());
}

// ---------------------------------------------------------------- units

void SimMatch::_apply_activate_super(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    // A player record always has its garage; the default stands in for a
    // state without one so the summon still lands inside the map.
    static const BaseState NO_GARAGE{};
    const BaseState* base = state.get_base(player.id);

    UnitState unit;
    // The id is taken from the shared counter, which moves on at once so that the next unit
    // created gets a different one.
    unit.id = state.next_unit_id;
    state.next_unit_id += 1;
    unit.owner_id = player.id;
    unit.is_super = true;
    unit.archetype_id = std::string(UnitState::ARCHETYPE_SUPER);
    unit.combat_branch = std::string(UnitState::BRANCH_SUPER);
    unit.spawn_tick = state.tick;
    unit.attack_wave_released = true;
    // Only under the legacy roster contract is the unit's id passed on for placement; otherwise a
    // fixed value is passed, whatever the id.
    const std::int64_t placement_index = _uses_legacy_roster_rng_contract() ? unit.id : -2;
    const Point position = _spawn_position_for_player(player.id, base != nullptr ? *base : NO_GARAGE, placement_index);
    unit.x = position.first;
    unit.y = position.second;
    unit.hp = UnitMath::max_hp(player.upgrades, true, UnitMath::race_modifiers(&state.config, player.id));
    // Counted from the current tick: summoned at tick 500 with a duration of 300, the super gets
    // 800 as its expiry tick.
    unit.super_expire_tick = state.tick + Balance::SUPER_DURATION_TICKS;
    const std::int64_t id = unit.id;
    state.units.push_back(std::move(unit));
    // This is what refuses a second summon, including one queued for the same tick, because the
    // next command is validated against this flag.
    player.super_alive = true;
    state.log_event(EventText("super_summoned").add("pid", player.id).add("id", id).text());
}

void SimMatch::_apply_buy_peon(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    const BaseState* base = state.get_base(player.id);
    // Tested before the charge, so a player without a base record loses no resources.
    if (base == nullptr) {
        return;
    }
    player.gold -= Balance::BUY_PEON_COST_GOLD;
    player.lumber -= Balance::BUY_PEON_COST_LUMBER;
    _spawn_unit(player, *base);
    state.log_event(EventText("peon_bought").add("pid", player.id).text());
}

std::pair<std::int64_t, std::int64_t> SimMatch::_move_order_formation_offset(std::int64_t index,
                                                                              std::int64_t count) {
    // Places the units on a near-square grid centred on the ordered point. Five units use 3
    // columns and 2 rows; with spacing S, index 0 gets (-S, -S/2) and index 3, first in the second
    // row, gets (-S/2, +S/2).
    if (count <= 1) {
        return {0, 0};
    }
    std::int64_t columns = 1;
    // Finds the smallest column count whose square holds all units: for 5 it goes past 1 and 2, as
    // 4 is too small, and stops at 3.
    while (columns * columns < count) {
        ++columns;
    }
    const std::int64_t rows = (count + columns - 1) / columns;
    const std::int64_t row = index / columns;
    const std::int64_t column = index % columns;
    // The last row may be short, and using its own length centres it. For 5 units in 3 columns the
    // second row holds min(3, 5 - 3) = 2.
    const std::int64_t row_count = std::min(columns, count - row * columns);
    constexpr std::int64_t SPACING = Balance::MOVE_ORDER_FORMATION_SPACING_MU;
    // Works in doubled steps and halves last, because the centre of an even row lies between two
    // units. Two units side by side come out at -S/2 and +S/2, which halving the step count first
    // would lose.
    return {(2 * column - (row_count - 1)) * SPACING / 2, (2 * row - (rows - 1)) * SPACING / 2};
}

void SimMatch::_apply_order_units(const SimCommand& command) {
    const std::int64_t pid = command.player_id;
    const std::int64_t x = command.payload_int("x", -1);
    const std::int64_t y = command.payload_int("y", -1);
    const std::string order_kind = command.payload_string("order_kind", SimCommand::ORDER_KIND_MOVE);
    const OrderTarget target = _order_target_of(command, order_kind);
    const std::string& target_kind = target.kind;
    const std::int64_t target_id = target.id;
    const std::int64_t target_player_id = target.player_id;

    // The listed units in list order (a repeat collected again), then by unit id.
    const OrderUnitIds listed = read_order_unit_ids(command);
    const auto resolved = resolve_order_units(state, listed);
    std::array<std::int32_t, MAX_ORDER_UNIT_IDS> collected{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < listed.count; ++i) {
        if (resolved[i] < 0) {
            continue;
        }
        const UnitState& unit = state.units[static_cast<std::size_t>(resolved[i])];
        // Repeats the ownership, life and super tests of validation, so the orders below are
        // written only to units the player may command.
        if (unit.owner_id != pid || unit.hp <= 0 || unit.is_super) {
            continue;
        }
        collected[n++] = resolved[i];
    }
    const auto ids_below = [this](std::int32_t a, std::int32_t b) {
        return state.units[static_cast<std::size_t>(a)].id < state.units[static_cast<std::size_t>(b)].id;
    };
    // Sorting by id makes each unit's place in the formation independent of the order in which the
    // ids were listed: 9, 4 and 4, 9 give the same places. Repeats end up side by side, each takes
    // a place, and the later write decides the unit's point.
    std::stable_sort(collected.begin(), collected.begin() + static_cast<std::ptrdiff_t>(n), ids_below);

    // Attack orders and single units keep the exact point; only a move of several entries is
    // spread out.
    const bool spread = order_kind == SimCommand::ORDER_KIND_MOVE && n > 1;
    const auto [map_width, map_height] = _map_size_mu();
    const auto count = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t point_x = x;
        std::int64_t point_y = y;
        if (spread) {
            const auto [offset_x, offset_y] = _move_order_formation_offset(static_cast<std::int64_t>(i), count);
            // Only the ordered point was validated, and an offset can carry it over the edge. Near
            // a border, several units may therefore share the same clamped coordinate.
            point_x = std::clamp<std::int64_t>(x + offset_x, 0, map_width);
            point_y = std::clamp<std::int64_t>(y + offset_y, 0, map_height);
        }
        UnitState& unit = state.units[static_cast<std::size_t>(collected[i])];
        // The order replaces the earlier one completely: the point, kind and target are all
        // written, and the unit's current target, manual control and gate choice are cleared so
        // that nothing from before steers it.
        unit.has_move_order = true;
        unit.order_x = point_x;
        unit.order_y = point_y;
        unit.order_kind = order_kind;
        unit.order_target_kind = target_kind;
        unit.order_target_id = target_id;
        unit.order_target_player_id = target_player_id;
        unit.manual_control_until_tick = 0;
        unit.target_unit_id = -1;
        // Marks the unit as released from its wave. A later change of control mode leaves this
        // alone while the unit still has its move order.
        unit.attack_wave_released = true;
        unit.nav_gate_plot = -1;
        unit.nav_gate = -1;
    }
    state.log_event(EventText("unit_order")
                        .add("pid", pid)
                        .add("kind", order_kind)
                        .add("target", target_kind)
                        .add("units", count)
                        .add("x", x)
                        .add("y", y)
                        .text());
}

// Only target fields that validation checked, or that name a player of the
// match, reach the units: every other payload value would be stored as it
// came (an id beyond the stored range makes every later save unrestorable).
// A move has no target; an attack keeps the checked kind and, for units and
// structures, the checked id; the garage owner is kept only when it is a
// player (a barricade order falls back to that garage; any other value finds
// none, exactly as -1 does).
SimMatch::OrderTarget SimMatch::_order_target_of(const SimCommand& command, std::string_view order_kind) const {
    OrderTarget target;
    if (order_kind != SimCommand::ORDER_KIND_ATTACK) {
        return target;
    }
    target.kind = command.payload_string("target_kind", "");
    // A base is identified by its player, and validation did not check target_id for it, so the id
    // keeps its default.
    if (target.kind != SimCommand::TARGET_KIND_BASE) {
        target.id = command.payload_int("target_id", -1);
    }
    const std::int64_t player_id = command.payload_int("target_player_id", -1);
    // For a unit or structure target, validation never looked at this field, so this lookup is
    // what decides whether it is stored.
    if (state.get_player(player_id) != nullptr) {
        target.player_id = player_id;
    }
    return target;
}

void SimMatch::_apply_set_army_control_mode(const SimCommand& command) {
    PlayerState& player = *state.get_player(command.player_id);
    player.army_control_mode = PlayerState::normalized_control_mode(command.payload_string("mode", ""));
    // Applied even when the mode is unchanged: the army drops its targets,
    // groups and objectives, and units without an order gather again.
    for (UnitState& unit : state.units) {
        // Dead units, supers and the units of other players keep their state; the reset reaches
        // just the units that the player can also give orders to.
        if (unit.owner_id != player.id || unit.hp <= 0 || unit.is_super) {
            continue;
        }
        unit.target_unit_id = -1;
        unit.manual_control_until_tick = 0;
        unit.attack_group_id = -1;
        unit.auto_objective_player_id = -1;
        unit.auto_objective_gate = -1;
        // A unit with a move order goes on carrying it out under the new mode. Clearing the flag
        // for it too would put it back among the units that wait to gather.
        if (!unit.has_move_order) {
            unit.attack_wave_released = false;
        }
    }
    state.log_event(EventText("army_control_mode").add("pid", player.id).add("mode", player.army_control_mode).text());
}

}  // namespace qv
