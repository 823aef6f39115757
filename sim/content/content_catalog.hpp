#pragma once
// The registry of all built-in content: maps, races, rulesets, phone layouts,
// effects and abilities. Each table is filled once per process, under a
// once-flag, by the first operation that reads it, and is read-only afterwards;
// getters hand out the registered record itself (never copied) or nullptr.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/content/ability_definition.hpp"
#include "sim/content/effect_definition.hpp"
#include "sim/content/map_config.hpp"
#include "sim/content/mobile_ui_config.hpp"
#include "sim/content/race_config.hpp"
#include "sim/content/ruleset_config.hpp"

namespace qv {

class ContentCatalog {
public:
    static constexpr std::string_view DEFAULT_MAP_ID = "kvx_arena_12";
    static constexpr std::string_view DEFAULT_RULESET_ID = "fast_mobile";
    static constexpr std::string_view DEFAULT_MOBILE_UI_ID = "phone_compact_v1";

    static constexpr std::string_view MAP_KVX_ARENA_12 = "kvx_arena_12";
    static constexpr std::string_view MAP_DUEL_2 = "prototype_duel_2";
    static constexpr std::string_view MAP_TRIANGLE_3 = "prototype_triangle_3";
    static constexpr std::string_view MAP_CROSS_4 = "foundry_cross_4";
    static constexpr std::string_view MAP_STAR_5 = "prototype_star_5";
    static constexpr std::string_view MAP_HEX_6 = "prototype_hex_6";
    static constexpr std::string_view MAP_RING_8 = "foundry_ring_8";
    static constexpr std::string_view MAP_WAR_16 = "foundry_war_16";

    static constexpr std::string_view RULESET_FAST_MOBILE = "fast_mobile";
    static constexpr std::string_view RULESET_CLASSIC_MARATHON = "classic_marathon";
    static constexpr std::string_view RULESET_LARGE_BETA = "large_beta";

    // Race pools. Their order is part of the contract (default assignments,
    // evaluator seeds and menu order all follow it).
    static constexpr std::array<std::string_view, 4> FREE_RACE_IDS = {"human", "dwarf", "elf", "orc"};
    static constexpr std::array<std::string_view, 1> PREMIUM_CANDIDATE_RACE_IDS = {"devil"};
    static constexpr std::array<std::string_view, 1> LATER_RACE_IDS = PREMIUM_CANDIDATE_RACE_IDS;
    static constexpr std::array<std::string_view, 5> OFFLINE_PLAYABLE_RACE_IDS = {"human", "dwarf", "elf", "orc",
                                                                                  "devil"};
    static constexpr std::array<std::string_view, 4> DORMANT_INTERNAL_RACE_IDS = {
        "sunspire_covenant", "geargrin_cartel", "roadside_freeblades", "storm_archive"};

    // Default lists never grow past this many entries, whatever count a caller
    // passes (far beyond any map; keeps an unchecked count from exhausting memory).
    static constexpr std::int64_t MAX_DEFAULT_SLOTS = 4096;

    // Record getters (fill their table first; a map or a race is made alone,
    // on its own first look-up). nullptr for an unknown id.
    static const MapConfig* get_map(std::string_view map_id);
    static const RulesetConfig* get_ruleset(std::string_view ruleset_id);
    static const RaceConfig* get_race(std::string_view race_id);
    static const MobileUiConfig* get_mobile_ui(std::string_view ui_id = DEFAULT_MOBILE_UI_ID);
    // Whether get_mobile_ui knows the id, answered without filling its table
    // (every configuration is checked before its match, and a match reads no layout).
    static bool has_mobile_ui(std::string_view ui_id);
    static const EffectDefinition* get_effect(std::string_view effect_id);
    static const AbilityDefinition* get_ability(std::string_view ability_id);

    // Registered ids of each table, in registration order (fill that table first).
    static std::vector<std::string> map_ids();
    static std::vector<std::string> ruleset_ids();
    static std::vector<std::string> registered_race_ids();
    static std::vector<std::string> mobile_ui_ids();
    static std::vector<std::string> effect_ids();
    static std::vector<std::string> ability_ids();

    // Maps offered in menus and the map of a configuration made by player
    // count (these two do not fill the tables).
    static std::vector<std::string> selectable_map_ids();
    static std::string map_id_for_player_count(std::int64_t player_count);

    // Race pools as fresh lists (these fill no table).
    static std::vector<std::string> playable_race_ids();
    static std::vector<std::string> ranked_race_ids();
    static std::vector<std::string> locked_race_ids();
    // The ranked pool followed by the locked pool.
    static std::vector<std::string> race_ids();

    // Defaults that complete a match configuration, one entry per slot;
    // empty for a count of 0 or less.
    static std::vector<std::string> default_race_assignments(std::int64_t player_count);
    static std::vector<std::int32_t> default_team_assignments(std::int64_t player_count);
    static std::vector<std::int32_t> default_bot_slots(std::int64_t player_count, std::int64_t human_player_id = 0);

    // Error ids of every table (each record's own validation, abilities
    // against the registered effects, races against the registered
    // abilities), of ids registered twice, and of pool or constant ids
    // without a record; empty when the content is sound.
    static std::vector<std::string> validate_all();
    // One record's errors as validate_all reports them, each prefixed with the
    // table and the record id: "effect:<id>:<error>", "ability:<id>:<error>".
    static std::vector<std::string> effect_errors(const EffectDefinition& effect);
    static std::vector<std::string> ability_errors(const AbilityDefinition& ability,
                                                   const std::vector<std::string>& known_effect_ids);

    // True once every table is completely filled.
    static bool is_loaded();

    // An id -> record table that keeps registration order. Registering an id
    // that is present replaces its record in place (the id keeps its first
    // position). Lookup is a binary search over a sorted index, no copy.
    template <class T>
    class Table {
    public:
        void clear() {
            _records.clear();
            _index.clear();
        }

        // True when the id was new; false when it replaced a record.
        bool put(T record) {
            auto it = _lower(record.id);
            if (it != _index.end() && it->first == record.id) {
                _records[it->second] = std::move(record);
                return false;
            }
            const std::size_t slot = _records.size();
            _index.insert(it, std::make_pair(record.id, slot));
            _records.push_back(std::move(record));
            return true;
        }

        const T* find(std::string_view id) const {
            auto it = std::lower_bound(_index.begin(), _index.end(), id,
                                       [](const std::pair<std::string, std::size_t>& entry, std::string_view key) {
                                           return std::string_view(entry.first) < key;
                                       });
            if (it == _index.end() || it->first != id) {
                return nullptr;
            }
            return &_records[it->second];
        }

        std::size_t size() const { return _records.size(); }
        const std::vector<T>& records() const { return _records; }

        std::vector<std::string> ids() const {
            std::vector<std::string> out;
            out.reserve(_records.size());
            for (const T& record : _records) {
                out.push_back(record.id);
            }
            return out;
        }

    private:
        using Index = std::vector<std::pair<std::string, std::size_t>>;

        typename Index::iterator _lower(std::string_view id) {
            return std::lower_bound(_index.begin(), _index.end(), id,
                                    [](const std::pair<std::string, std::size_t>& entry, std::string_view key) {
                                        return std::string_view(entry.first) < key;
                                    });
        }

        std::vector<T> _records;
        Index _index;
    };

private:
    // One table with the ids its loader registered twice ("<table>:<id>",
    // the later record won).
    template <class T>
    struct Loaded {
        Table<T> table;
        std::vector<std::string> duplicate_ids;
    };

    // Each table is filled on its own first use (a run reads only some of
    // them: a duel never asks for an effect or an ability).
    static const Loaded<EffectDefinition>& _effects();
    static const Loaded<AbilityDefinition>& _abilities();
    static const Loaded<RaceConfig>& _races();
    static const Loaded<RulesetConfig>& _rulesets();
    static const Loaded<MobileUiConfig>& _mobile_uis();
    static const Loaded<MapConfig>& _maps();
    // The table of T, filled by `load` on the first call.
    template <class T>
    static const Loaded<T>& _filled_once(void (*load)(Loaded<T>&));
    // Counts a completely filled table for is_loaded().
    static void _count_filled();

    static void _load_effects(Loaded<EffectDefinition>& loaded);
    static void _load_abilities(Loaded<AbilityDefinition>& loaded);
    static void _load_races(Loaded<RaceConfig>& loaded);
    static void _load_rulesets(Loaded<RulesetConfig>& loaded);
    static void _load_mobile_ui(Loaded<MobileUiConfig>& loaded);
    static void _load_maps(Loaded<MapConfig>& loaded);
};

}  // namespace qv
