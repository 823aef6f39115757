#pragma once
// The static table of upgrades a player buys with gold and lumber: fifteen
// purchasable ids in three shop groups, plus retired ids that old stored
// matches may still name. The order of IDS is part of the match contract
// (bot purchase order, state migrations), so rows are kept in that order and
// the row index doubles as a small integer id for hot paths.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

// How one resource is priced per current tier t (already bounded).
struct UpgradePriceScheme {
    enum class Kind : std::uint8_t {
        none,      // price 0
        list,      // costs[t], clamped into the list
        linear,    // start + step * t
        multiple,  // base * (t + 1)
    };
    Kind kind = Kind::none;
    std::span<const std::int64_t> costs = {};
    std::int64_t start = 0;
    std::int64_t step = 0;
    std::int64_t base = 0;

    constexpr std::int64_t price(std::int64_t bounded_tier) const {
        switch (kind) {
            case Kind::list: return Balance::tier_value(costs, bounded_tier);
            case Kind::linear: return start + step * bounded_tier;
            case Kind::multiple: return base * (bounded_tier + 1);
            case Kind::none: break;
        }
        return 0;
    }

    static constexpr UpgradePriceScheme none() { return {}; }
    static constexpr UpgradePriceScheme of_list(std::span<const std::int64_t> list) {
        return {Kind::list, list, 0, 0, 0};
    }
    static constexpr UpgradePriceScheme of_linear(std::int64_t start_value, std::int64_t step_value) {
        return {Kind::linear, {}, start_value, step_value, 0};
    }
    static constexpr UpgradePriceScheme of_multiple(std::int64_t base_value) {
        return {Kind::multiple, {}, 0, 0, base_value};
    }
};

struct UpgradeRow {
    std::string_view id;
    std::string_view display;
    std::int64_t max_tier = 0;
    UpgradePriceScheme gold;
    UpgradePriceScheme lumber;
    bool retired = false;
};

struct UpgradeCost {
    std::int64_t gold = 0;
    std::int64_t lumber = 0;

    // {"gold": integer, "lumber": integer}
    Json to_dict() const;
    friend constexpr bool operator==(const UpgradeCost&, const UpgradeCost&) = default;
};

struct UpgradeGroup {
    std::string_view id;
    std::span<const std::string_view> ids;
};

class UpgradeCatalog {
public:
    static constexpr std::string_view GROUP_EQUIPMENT = "equipment";
    static constexpr std::string_view GROUP_PASSIVES = "passives";
    static constexpr std::string_view GROUP_ECONOMY = "economy";

    static constexpr std::size_t PURCHASABLE_COUNT = 15;
    static constexpr std::size_t ROW_COUNT = 19;

    // Canonical order of the purchasable ids; also the row index of each.
    static constexpr std::array<std::string_view, PURCHASABLE_COUNT> IDS = {
        "weapon", "helm",      "armor",   "shield",     "wings",        "crit",        "poison",   "evasion",
        "stun",   "pulverize", "reflect", "spawn_rate", "food_cap",     "wall_fortify", "tower_guard",
    };
    // Row indices of the purchasable ids, for callers that hold an index.
    enum Index : int {
        WEAPON = 0,
        HELM,
        ARMOR,
        SHIELD,
        WINGS,
        CRIT,
        POISON,
        EVASION,
        STUN,
        PULVERIZE,
        REFLECT,
        SPAWN_RATE,
        FOOD_CAP,
        WALL_FORTIFY,
        TOWER_GUARD,
    };

    static constexpr std::array<std::string_view, 5> EQUIPMENT_IDS = {"weapon", "helm", "armor", "shield", "wings"};
    static constexpr std::array<std::string_view, 6> PASSIVES_IDS = {"crit", "poison",    "evasion",
                                                                     "stun", "pulverize", "reflect"};
    static constexpr std::array<std::string_view, 4> ECONOMY_IDS = {"spawn_rate", "food_cap", "wall_fortify",
                                                                    "tower_guard"};
    // The shop groups in order, each with its members in order.
    static constexpr std::array<UpgradeGroup, 3> GROUPS = {{
        {GROUP_EQUIPMENT, EQUIPMENT_IDS},
        {GROUP_PASSIVES, PASSIVES_IDS},
        {GROUP_ECONOMY, ECONOMY_IDS},
    }};

    static constexpr std::array<std::int64_t, 10> SHIELD_LUMBER_COSTS = {25, 60, 105, 160, 225, 300, 385, 480, 585, 700};
    static constexpr std::array<std::int64_t, 5> MOBILITY_LUMBER_COSTS = {75, 150, 250, 375, 525};
    static constexpr std::array<std::int64_t, 10> QUARTERS_GOLD_COSTS = {25, 50, 80, 115, 155, 200, 250, 305, 365, 430};

    // Purchasable rows first, in IDS order; retired rows after them.
    static constexpr std::array<UpgradeRow, ROW_COUNT> ROWS = {{
        {"weapon", "Blade Drill", 10, UpgradePriceScheme::none(), UpgradePriceScheme::of_linear(15, 15), false},
        {"helm", "Headguard", 10, UpgradePriceScheme::none(), UpgradePriceScheme::of_linear(10, 20), false},
        {"armor", "Conditioning", 10, UpgradePriceScheme::of_linear(10, 5), UpgradePriceScheme::none(), false},
        {"shield", "Shieldcraft", 10, UpgradePriceScheme::none(), UpgradePriceScheme::of_list(SHIELD_LUMBER_COSTS),
         false},
        {"wings", "Mobility Rig", 5, UpgradePriceScheme::none(), UpgradePriceScheme::of_list(MOBILITY_LUMBER_COSTS),
         false},
        {"crit", "Focus Strike", 5, UpgradePriceScheme::of_linear(80, 50), UpgradePriceScheme::none(), false},
        {"poison", "Corrosive Edge", 5, UpgradePriceScheme::of_linear(80, 60), UpgradePriceScheme::none(), false},
        {"evasion", "Slip Drill", 5, UpgradePriceScheme::of_linear(70, 60), UpgradePriceScheme::none(), false},
        {"stun", "Impact Training", 5, UpgradePriceScheme::of_linear(80, 60), UpgradePriceScheme::none(), false},
        {"pulverize", "Blast Drill", 5, UpgradePriceScheme::of_linear(100, 90), UpgradePriceScheme::none(), false},
        {"reflect", "Return Plating", 5, UpgradePriceScheme::of_linear(80, 65), UpgradePriceScheme::none(), false},
        {"spawn_rate", "Recruit Wave", 5, UpgradePriceScheme::of_linear(101, 101), UpgradePriceScheme::none(), false},
        {"food_cap", "Quarters", 10, UpgradePriceScheme::of_list(QUARTERS_GOLD_COSTS), UpgradePriceScheme::none(),
         false},
        {"wall_fortify", "Barricade Bracing", 5, UpgradePriceScheme::of_multiple(60),
         UpgradePriceScheme::of_multiple(5), false},
        {"tower_guard", "Tower Sentries", 5, UpgradePriceScheme::of_multiple(80), UpgradePriceScheme::of_multiple(6),
         false},
        {"weapon_ranged", "Ranged Drill (Legacy)", 40, UpgradePriceScheme::none(),
         UpgradePriceScheme::of_linear(15, 15), true},
        {"bow", "Range Rig (Legacy)", 25, UpgradePriceScheme::none(), UpgradePriceScheme::of_linear(8, 15), true},
        {"arrows", "Ammunition (Legacy)", 4, UpgradePriceScheme::none(), UpgradePriceScheme::of_linear(200, 200), true},
        {"shield_ranged", "Ranged Guard Plating (Legacy)", 20, UpgradePriceScheme::none(),
         UpgradePriceScheme::of_linear(20, 20), true},
    }};

    // ---- Index API: no allocation, for per-command and per-tick use.

    // Row index of the id (0..14 purchasable in IDS order, 15..18 retired), -1 when unknown.
    static constexpr int index_of(std::string_view upgrade_id) {
        for (std::size_t i = 0; i < ROW_COUNT; ++i) {
            if (ROWS[i].id == upgrade_id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // nullptr when the index or id has no row.
    static constexpr const UpgradeRow* row_at(int index) {
        return index >= 0 && static_cast<std::size_t>(index) < ROW_COUNT ? &ROWS[static_cast<std::size_t>(index)]
                                                                          : nullptr;
    }
    static constexpr const UpgradeRow* row(std::string_view upgrade_id) { return row_at(index_of(upgrade_id)); }

    static constexpr bool is_purchasable_index(int index) {
        const UpgradeRow* r = row_at(index);
        return r != nullptr && static_cast<std::size_t>(index) < PURCHASABLE_COUNT && !r->retired;
    }
    // 0 for an index without a row.
    static constexpr std::int64_t max_tier_at(int index) {
        const UpgradeRow* r = row_at(index);
        return r == nullptr ? 0 : r->max_tier;
    }
    // Price of the tier after `current_tier`; the tier is bounded to
    // 0 .. max_tier - 1 first. {0, 0} for an index without a row.
    static constexpr UpgradeCost cost_at(int index, std::int64_t current_tier) {
        const UpgradeRow* r = row_at(index);
        if (r == nullptr) {
            return {};
        }
        const std::int64_t top = r->max_tier - 1 > 0 ? r->max_tier - 1 : 0;
        const std::int64_t bounded = current_tier < 0 ? 0 : (current_tier > top ? top : current_tier);
        return {r->gold.price(bounded), r->lumber.price(bounded)};
    }

    // ---- Id API.

    static constexpr bool exists(std::string_view upgrade_id) { return index_of(upgrade_id) >= 0; }
    static constexpr bool is_purchasable(std::string_view upgrade_id) {
        return is_purchasable_index(index_of(upgrade_id));
    }
    // Unknown ids (no caller passes one) read as "", 0 and {0, 0}.
    static std::string display_name(std::string_view upgrade_id);
    static constexpr std::int64_t max_tier(std::string_view upgrade_id) { return max_tier_at(index_of(upgrade_id)); }
    static constexpr UpgradeCost cost_of(std::string_view upgrade_id, std::int64_t current_tier) {
        return cost_at(index_of(upgrade_id), current_tier);
    }
    // {"gold": integer, "lumber": integer}
    static Json cost(std::string_view upgrade_id, std::int64_t current_tier);

    // Shop group of a purchasable id; "" for retired and unknown ids.
    static std::string_view group_of(std::string_view upgrade_id);
    // IDS as owned strings (races and records keep a copy).
    static std::vector<std::string> id_list();
    // Members of a group in order; empty for an unknown group.
    static std::vector<std::string> group_members(std::string_view group_id);

    // Consistency of the table itself; empty when sound.
    static std::vector<std::string> validate();
    // The same checks over any rows, purchasable ids and groups (rows must list
    // the purchasable ids first, in order).
    static std::vector<std::string> validate_table(std::span<const UpgradeRow> rows,
                                                   std::span<const std::string_view> ids,
                                                   std::span<const UpgradeGroup> groups);
};

}  // namespace qv
