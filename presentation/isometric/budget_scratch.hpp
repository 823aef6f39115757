#pragma once
// The containers one budget pass works in, kept by the pass and cleared, never
// rebuilt, so a phone frame allocates nothing once they have grown: the units
// taken, the presence units, the ids seen, and the race sets of the report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class BudgetScratch {
public:
    // Distinct non-empty race ids, in the order first met.
    class RaceSet {
    public:
        void clear() { _races.clear(); }
        void add(const std::string& race);
        bool contains(const std::string& race) const;
        std::int64_t size() const { return static_cast<std::int64_t>(_races.size()); }

    private:
        std::vector<std::string> _races;
    };

    // Empties the units taken, the presence units, the ids seen and the covered races.
    void clear_taken();
    void clear_race_sets();
    // Enters an alive unit's race in the sets of all, non-super, super and
    // human-owned non-super units.
    void note_alive_race(const std::string& race, bool is_super, bool human_owned);
    // Takes `unit` into `result` unless `result` holds `budget` units, the
    // entry is not a record, or its id is negative or already seen.
    bool append(std::vector<const Json*>& result, const Json& unit, std::int64_t budget);
    bool seen(std::int64_t id) const { return _seen.count(id) != 0; }
    void mark_seen(std::int64_t id) { _seen.insert(id); }

    std::vector<const Json*> taken;
    std::vector<const Json*> presence;
    RaceSet covered;
    RaceSet all_races;
    RaceSet normal_peon_races;
    RaceSet super_races;
    RaceSet human_owned_races;
    std::int64_t alive_count = 0;
    std::int64_t scan_count = 0;

private:
    std::unordered_set<std::int64_t> _seen;
};

}  // namespace qv
