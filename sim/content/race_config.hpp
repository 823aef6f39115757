#pragma once
// A race (a faction of the menus): its roster of unit archetypes with spawn
// weights and stat modifiers, race-wide unit modifiers, an optional resource
// hook, a colour palette and labels. Records are typed so the simulation reads
// modifiers and hooks without dictionary lookups; the dictionary form is the
// boundary form (and is hashed into balance digests, so it must stay exact).
#include <array>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct RaceConfig {
    // Flat modifiers, key to integer, kept in stored order with every key the
    // dictionary names (zero entries included, since they are part of the
    // dictionary form). The keys the stat formulas read also sit in a fixed
    // array, so `value(KEY)` is a plain index.
    class ModifierSet {
    public:
        enum Key : int {
            DAMAGE_FLAT = 0,
            MAX_HP_FLAT,
            SPEED_FLAT,
            ATTACK_COOLDOWN_DELTA,
            DAMAGE_REDUCTION_FLAT,
            CRIT_PCT_FLAT,
            STUN_PCT_FLAT,
            POISON_PCT_FLAT,
            EVASION_PCT_FLAT,
            REFLECT_PCT_FLAT,
            PULVERIZE_PCT_FLAT,
            SPAWN_INTERVAL_DELTA,
            SPAWN_COUNT_FLAT,
            FOOD_CAP_FLAT,
            COMBAT_BRANCH_RANGED,
            KEY_COUNT,
        };
        static constexpr std::array<std::string_view, KEY_COUNT> KEYS = {
            "damage_flat",        "max_hp_flat",          "speed_flat",       "attack_cooldown_delta",
            "damage_reduction_flat", "crit_pct_flat",     "stun_pct_flat",    "poison_pct_flat",
            "evasion_pct_flat",   "reflect_pct_flat",     "pulverize_pct_flat", "spawn_interval_delta",
            "spawn_count_flat",   "food_cap_flat",        "combat_branch_ranged",
        };
        // Index into KEYS, -1 for a key no formula knows.
        static constexpr int key_index(std::string_view key) {
            for (std::size_t i = 0; i < KEYS.size(); ++i) {
                if (KEYS[i] == key) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        }

        ModifierSet() = default;
        ModifierSet(std::initializer_list<std::pair<std::string_view, std::int64_t>> entries);

        // Sets a key (an existing key keeps its position).
        void set(std::string_view key, std::int64_t value);
        // Adds to a key (a missing key counts 0); sums saturate at the 64-bit range.
        void add(std::string_view key, std::int64_t delta);
        // This set plus `other` key by key; `other`'s new keys follow in its order.
        ModifierSet merged_with(const ModifierSet& other) const;

        std::int64_t value(Key key) const { return _values[static_cast<std::size_t>(key)]; }
        // 0 when the key is absent.
        std::int64_t get(std::string_view key) const;
        bool has(std::string_view key) const;
        bool empty() const { return _entries.empty(); }
        std::size_t size() const { return _entries.size(); }
        const std::vector<std::pair<std::string, std::int64_t>>& entries() const { return _entries; }

        Json to_dict() const;
        // Entries whose value is not a number are dropped; reals are truncated.
        static ModifierSet from_dict(const Json& dict);

        // Equal as dictionaries: the same keys with the same values, in any order.
        friend bool operator==(const ModifierSet& a, const ModifierSet& b);

    private:
        std::vector<std::pair<std::string, std::int64_t>> _entries;
        std::array<std::int64_t, KEY_COUNT> _values{};
    };

    static constexpr std::string_view BRANCH_MELEE = "melee";
    static constexpr std::string_view BRANCH_RANGED = "ranged";

    // One roster entry. The id is unique within its race only.
    struct Archetype {
        std::string id;
        std::string display_name;
        std::string role;
        std::string branch{BRANCH_MELEE};
        std::int64_t spawn_weight = 0;
        std::int64_t attack_range_mu = 0;
        ModifierSet stat_modifiers;

        bool is_ranged() const { return branch == BRANCH_RANGED; }

        friend bool operator==(const Archetype&, const Archetype&) = default;

        Json to_dict() const;
        // A missing branch reads "melee", a missing range the melee range,
        // a missing weight 0.
        static Archetype from_dict(const Json& dict);
    };

    static constexpr std::string_view HOOK_ON_KILL_BONUS = "on_kill_bonus";
    static constexpr std::string_view HOOK_ON_HIT_STEAL = "on_hit_steal";

    // A resource hook, keyed by its kind in the dictionary form.
    struct ResourceHook {
        std::string kind;
        std::int64_t gold = 0;
        std::int64_t lumber = 0;
        std::string source;

        friend bool operator==(const ResourceHook&, const ResourceHook&) = default;

        // {"gold", "lumber", "source"}; the kind is the key it is stored under.
        Json to_dict() const;
        // A missing source reads as the kind (the name the event log falls back to).
        static ResourceHook from_dict(std::string kind, const Json& dict);
    };

    struct EconomyModifiers {
        std::int64_t starting_gold_pct = 100;
        std::int64_t starting_lumber_pct = 100;
        std::int64_t income_pct = 100;

        friend bool operator==(const EconomyModifiers&, const EconomyModifiers&) = default;
        Json to_dict() const;
        static EconomyModifiers from_dict(const Json& dict);
    };

    // Colours as six hexadecimal digits RRGGBB without "#".
    struct Palette {
        std::string primary;
        std::string secondary;
        std::string accent;

        friend bool operator==(const Palette&, const Palette&) = default;
        Json to_dict() const;
        static Palette from_dict(const Json& dict);
    };

    std::string id;
    std::string display_name;
    std::string fantasy;
    std::vector<Archetype> unit_roster;
    std::map<std::string, std::string> building_set;
    std::vector<std::string> upgrade_ids;
    std::vector<std::string> ability_ids;
    EconomyModifiers economy_modifiers;
    ModifierSet unit_modifiers;
    // At most one hook per kind, in stored order.
    std::vector<ResourceHook> resource_hooks;
    Palette visual_palette;
    std::vector<std::string> ai_tags;

    friend bool operator==(const RaceConfig&, const RaceConfig&) = default;

    // A race with the fixed building set, the purchasable upgrade ids in
    // catalog order and neutral economy modifiers. A later hook of a kind
    // already given replaces the earlier one.
    static RaceConfig _race(std::string id, std::string display_name, std::string fantasy,
                            std::vector<Archetype> roster, std::vector<std::string> ability_ids, Palette palette,
                            ModifierSet unit_modifiers, std::vector<std::string> ai_tags,
                            std::vector<ResourceHook> resource_hooks = {});

    // Roster queries. Archetype pointers point into this record.
    const Archetype* primary_archetype() const;  // nullptr for an empty roster
    // First entry with the id, or nullptr.
    const Archetype* find_archetype(std::string_view archetype_id) const;
    // Sum of the weights, negative weights counting 0.
    std::int64_t total_spawn_weight() const;
    // Sum of the weights of one branch ("melee" or "ranged").
    std::int64_t branch_spawn_weight(std::string_view branch) const;
    // The weighted pick for a roll in [0, total): walking the roster in order,
    // the first entry whose running weight exceeds the roll; entry 0 when no
    // entry does; nullptr only for an empty roster.
    const Archetype* archetype_for_roll(std::int64_t roll) const;

    // Hook queries; nullptr when the race has no hook of that kind.
    const ResourceHook* resource_hook(std::string_view kind) const;
    const ResourceHook* on_kill_bonus() const { return resource_hook(HOOK_ON_KILL_BONUS); }
    const ResourceHook* on_hit_steal() const { return resource_hook(HOOK_ON_HIT_STEAL); }

    // Error ids of the record, empty when it is sound. Ability ids are checked
    // against `known_ability_ids` only when that list is not empty.
    std::vector<std::string> validate(const std::vector<std::string>& known_ability_ids = {}) const;
    // Error ids of a dictionary form: what its typed record cannot show (entries
    // of the wrong type, which reading drops), then the errors of the record read from it.
    static std::vector<std::string> validate_dict(const Json& dict,
                                                  const std::vector<std::string>& known_ability_ids = {});

    Json to_dict() const;
    // Never fails: wrong types read as defaults; roster entries and hooks that
    // are not dictionaries and list entries that are not texts are dropped.
    static RaceConfig from_dict(const Json& dict);

    static constexpr std::size_t BUILT_IN_COUNT = 9;
    // The built-in records in registration order; the content registry calls it once.
    static std::vector<RaceConfig> built_in_races();
    // Their ids, in the same order, without making them.
    static std::vector<std::string> built_in_race_ids();
    // The built-in record of the id, made alone and equal to its entry in
    // built_in_races(); nullopt for an id that is none.
    static std::optional<RaceConfig> built_in_race(std::string_view race_id);
};

}  // namespace qv
