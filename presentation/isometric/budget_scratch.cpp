/*
 * Keeps the bookkeeping of a budget pass: which units are taken, which ids are used up and which
 * races appeared. The two clear methods leave the alive and scan counts alone, so a pass resets
 * those itself.
 */
#include "presentation/isometric/budget_scratch.hpp"

#include <algorithm>

#include "core/dict.hpp"

namespace qv {

void BudgetScratch::RaceSet::add(const std::string& race) {
    if (race.empty() || contains(race)) return;
    _races.push_back(race);
}

bool BudgetScratch::RaceSet::contains(const std::string& race) const {
    return std::find(_races.begin(), _races.end(), race) != _races.end();
}

void BudgetScratch::clear_taken() {
    taken.clear();
    presence.clear();
    _seen.clear();
    covered.clear();
}

void BudgetScratch::clear_race_sets() {
    all_races.clear();
    normal_peon_races.clear();
    super_races.clear();
    human_owned_races.clear();
}

void BudgetScratch::note_alive_race(const std::string& race, bool is_super, bool human_owned) {
    if (race.empty()) return;
    all_races.add(race);
    // A human-owned super unit therefore enters the sets of all and super races, but not the
    // human-owned one.
    if (is_super) {
        super_races.add(race);
        return;
    }
    normal_peon_races.add(race);
    if (human_owned) human_owned_races.add(race);
}

// The id is marked after every check has passed, so a refused unit changes nothing. The stored
// pointer needs `unit` to outlive `result`.
bool BudgetScratch::append(std::vector<const Json*>& result, const Json& unit, std::int64_t budget) {
    if (static_cast<std::int64_t>(result.size()) >= budget || !unit.is_object()) return false;
    const std::int64_t id = Dict::get_int(unit, "id", -1);
    if (id < 0 || seen(id)) return false;
    mark_seen(id);
    result.push_back(&unit);
    return true;
}

}  // namespace qv
