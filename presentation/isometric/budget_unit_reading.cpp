/*
 * Reads a unit record into plain fields in a single pass over its keys. Keys are sorted by length
 * first, so each is compared with just the few names of that length; a new field has to go under
 * the case of its exact length. Absent or unusable values end as the struct's defaults.
 */
#include "presentation/isometric/budget_unit_reading.hpp"

#include "core/dict.hpp"

namespace qv {

namespace {

std::int64_t int_or(const Json& value, std::int64_t fallback) { return Dict::to_int64(value).value_or(fallback); }
double real_or(const Json& value, double fallback) { return Dict::to_real(value).value_or(fallback); }
// Numbers are not taken as flags: a 1 gives the fallback.
bool bool_or(const Json& value, bool fallback) { return value.is_boolean() ? value.get<bool>() : fallback; }

}  // namespace

// One walk over the record's keys instead of a lookup per field: the pass
// reads every unit of a late-game field on each frame.
BudgetUnitReading BudgetUnitReading::read(const Json& unit) {
    BudgetUnitReading r;
    // The result keeps `record` false, so alive() is false for anything that is not an object.
    if (!unit.is_object()) return r;
    r.record = true;
    bool has_team = false;
    for (const auto& [name, value] : unit.get_ref<const Json::object_t&>()) {
        const std::string_view key = name;
        switch (key.size()) {
        case 1:
            if (key == "x") r.x = real_or(value, 0.0);
            if (key == "y") r.y = real_or(value, 0.0);
            break;
        case 2:
            if (key == "id") r.id = int_or(value, -1);
            if (key == "hp") r.hp = int_or(value, 0);
            break;
        case 7:
            if (key == "team_id") {
                const std::optional<std::int64_t> team = Dict::to_int64(value);
                has_team = team.has_value();
                r.team_id = team.value_or(-1);
            } else if (key == "stunned") {
                r.stunned = bool_or(value, false);
            } else if (key == "race_id" && value.is_string() && !value.get_ref<const std::string&>().empty()) {
                // Points into the record's own string, so the reading must not outlive or survive
                // changes to it.
                r.race_id = &value.get_ref<const std::string&>();
            }
            break;
        case 8:
            if (key == "owner_id") r.owner_id = int_or(value, -1);
            if (key == "is_super") r.is_super = bool_or(value, false);
            if (key == "poisoned") r.poisoned = bool_or(value, false);
            break;
        case 14:
            if (key == "target_unit_id") r.target_unit_id = int_or(value, -1);
            if (key == "has_move_order") r.has_move_order = bool_or(value, false);
            break;
        case 15:
            if (key == "attack_cooldown") r.attack_cooldown = int_or(value, 0);
            break;
        default:
            break;
        }
    }
    // Waits until the loop ends because owner_id may come after team_id. A team_id that yields no
    // integer also falls back: with owner 3 the team is 3, while an explicit -1 stays -1.
    if (!has_team) r.team_id = r.owner_id;
    return r;
}

}  // namespace qv
