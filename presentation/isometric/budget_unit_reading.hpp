#pragma once
// The fields of one unit record the budget pass reads, each looked up once,
// with the defaults a compact payload leaves implied by an absent key.
#include <cstdint>

#include "core/json_text.hpp"

namespace qv {

struct BudgetUnitReading {
    bool record = false;
    std::int64_t id = -1;
    std::int64_t owner_id = -1;
    // The owner id when absent.
    std::int64_t team_id = -1;
    std::int64_t hp = 0;
    std::int64_t target_unit_id = -1;
    std::int64_t attack_cooldown = 0;
    double x = 0.0;
    double y = 0.0;
    bool is_super = false;
    bool has_move_order = false;
    bool stunned = false;
    bool poisoned = false;
    // The record's own "race_id" (not owned; empty when absent or not text).
    const std::string* race_id = nullptr;

    static BudgetUnitReading read(const Json& unit);
    bool alive() const { return record && hp > 0; }
    bool in_combat() const { return target_unit_id >= 0 || attack_cooldown > 0; }
};

}  // namespace qv
