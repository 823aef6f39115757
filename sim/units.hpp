#pragma once
// The one place a unit's numbers come from: stateless integer formulas over a
// player's upgrade tiers, the race's (and a soldier's archetype's) flat
// modifiers and a hero's flat modifiers, plus the weighted archetype pick and
// the armour and shield-block reductions of a hit.
//
// Nothing here keeps state and nothing in a formula allocates, so the engine
// may cache any result per player and tick and get the same value as a direct
// call. Roster and modifier lookups by configuration walk short lists by text;
// per-tick callers resolve them once per player and use the typed overloads.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/balance.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/content/race_config.hpp"
#include "sim/match_config.hpp"
#include "sim/player_state.hpp"
#include "sim/sim_rng.hpp"
#include "sim/upgrades.hpp"

namespace qv {

// The modifier keys the formulas read, as a fixed array: what a formula
// sees of a modifier dictionary. Built from a `ModifierSet` implicitly, so
// every formula takes either form without allocating.
struct UnitModifierValues {
    std::array<std::int64_t, RaceConfig::ModifierSet::KEY_COUNT> values{};

    UnitModifierValues() = default;
    // Implicit on purpose: a modifier set reads as its values.
    UnitModifierValues(const RaceConfig::ModifierSet& set);

    std::int64_t value(RaceConfig::ModifierSet::Key key) const { return values[static_cast<std::size_t>(key)]; }
    // Adds with the sum saturating at the 64-bit range.
    void add(RaceConfig::ModifierSet::Key key, std::int64_t delta);

    friend bool operator==(const UnitModifierValues&, const UnitModifierValues&) = default;
};

class UnitMath {
public:
    using UpgradeTiers = PlayerState::UpgradeTiers;
    using ModifierSet = RaceConfig::ModifierSet;
    using ModifierKey = RaceConfig::ModifierSet::Key;
    using Archetype = RaceConfig::Archetype;
    using ResourceHook = RaceConfig::ResourceHook;
    using HeroModifiers = HeroCatalog::StatModifiers;

    using ModifierValues = UnitModifierValues;

    // Race modifiers that replace the catalog's under the legacy pre-hero
    // content rule, in stored order.
    struct LegacyModifier {
        std::string_view key;
        std::int64_t value;
    };
    struct LegacyRaceRow {
        std::string_view race_id;
        std::size_t size;
        std::array<LegacyModifier, 5> modifiers;
    };
    static constexpr std::array<LegacyRaceRow, 4> LEGACY_PRE_HERO_RACE_MODIFIERS = {{
        {"human", 3, {{{"max_hp_flat", 8}, {"damage_reduction_flat", 1}, {"reflect_pct_flat", 2}}}},
        {"dwarf", 4, {{{"damage_flat", 1}, {"max_hp_flat", -5}, {"crit_pct_flat", 3}, {"poison_pct_flat", 2}}}},
        {"elf",
         5,
         {{{"max_hp_flat", 5},
           {"food_cap_flat", 2},
           {"spawn_interval_delta", -2},
           {"poison_pct_flat", 2},
           {"evasion_pct_flat", 1}}}},
        {"orc",
         5,
         {{{"max_hp_flat", 10}, {"damage_flat", 1}, {"speed_flat", -20}, {"crit_pct_flat", 2}, {"stun_pct_flat", 1}}}},
    }};

    static constexpr std::string_view DEFAULT_ARCHETYPE_ID = "peon";
    static constexpr std::string_view COMBAT_BRANCH_RANGED_KEY = "combat_branch_ranged";

    // ---- Tiers ----

    // Effective tier: 0 for a retired catalog id, the stored tier clamped to
    // 0 .. max_tier for a purchasable one, max(0, stored) for an id outside the catalog.
    static std::int64_t tier(const UpgradeTiers& upgrades, std::string_view upgrade_id);
    // The same by catalog row index (UpgradeCatalog::Index for the purchasable
    // rows); 0 for an index without a row.
    static std::int64_t tier_at(const UpgradeTiers& upgrades, int row_index);

    // ---- Races, rosters and archetypes ----

    // True without a configuration, with no hero assignments, or when every
    // assignment is "legacy_hero"; evaluated afresh on each call.
    static bool _uses_legacy_pre_hero_content(const MatchConfig* config);

    // The player's race modifiers; empty for no configuration, a pid outside
    // the race list or a race the catalog does not hold. Read-only, valid for
    // the life of the process.
    static const ModifierSet& race_modifiers(const MatchConfig* config, std::int64_t pid);
    // The same for a race id with the legacy rule already decided.
    static const ModifierSet& race_modifiers_for(std::string_view race_id, bool legacy_pre_hero_content);
    // The legacy table's entry for a race id, or nullptr.
    static const ModifierSet* legacy_pre_hero_race_modifiers(std::string_view race_id);

    // nullptr for no configuration, an out-of-range pid or an unknown race.
    static const RaceConfig* race_config(const MatchConfig* config, std::int64_t pid);
    // The race's roster, or an empty list; read-only.
    static const std::vector<Archetype>& roster_for_player(const MatchConfig* config, std::int64_t pid);
    // The race's resource hooks, or an empty list; read-only.
    static const std::vector<ResourceHook>& race_resource_hooks(const MatchConfig* config, std::int64_t pid);

    // {"peon", "Unit", "zurezaziz", melee, weight 100, range 1200, no modifiers}.
    static const Archetype& _default_archetype();

    static Archetype primary_archetype(const MatchConfig* config, std::int64_t pid);
    // The first roster entry with the id, else the primary archetype.
    static Archetype archetype_for(const MatchConfig* config, std::int64_t pid, std::string_view archetype_id);
    // Weighted pick; draws exactly one roll from `rng` when the roster's
    // weights (negative ones counting 0) sum above 0, and none otherwise.
    static Archetype pick_archetype(const MatchConfig* config, std::int64_t pid, SimRng& rng);

    // Roster forms of the three above, returning references into the roster
    // (or the default archetype) instead of copies.
    static const Archetype& primary_in_roster(const std::vector<Archetype>& roster);
    static const Archetype& archetype_in_roster(const std::vector<Archetype>& roster, std::string_view archetype_id);
    static const Archetype& pick_in_roster(const std::vector<Archetype>& roster, SimRng& rng);

    // A new set: the race modifiers, "combat_branch_ranged" (1 for a ranged
    // archetype, else 0), then each archetype modifier added in the entry's order.
    static ModifierSet unit_modifiers(const MatchConfig* config, std::int64_t pid, std::string_view archetype_id);
    static ModifierSet unit_modifiers_for(const ModifierSet& race_modifiers, const Archetype& archetype);
    // The same merge on fixed arrays, without allocating.
    static ModifierValues unit_modifier_values(const ModifierValues& race_modifiers, const Archetype& archetype);

    // Integer value of a key, 0 when absent.
    static std::int64_t mod_value(const ModifierSet& modifiers, std::string_view key);
    static std::int64_t mod_value(const ModifierValues& modifiers, ModifierKey key) { return modifiers.value(key); }

    // ---- Ranges ----

    // Every non-hero unit attacks at the melee range; roster ranges never enter combat.
    // Inline: every attack and approach asks it.
    static std::int64_t attack_range_mu(const MatchConfig* /*config*/ = nullptr, std::int64_t /*pid*/ = 0,
                                        std::string_view /*archetype_id*/ = {}, bool /*is_super*/ = false) {
        return Balance::UNIT_ATTACK_RANGE_MU;
    }
    static std::int64_t hero_attack_range_mu() { return Balance::HERO_ATTACK_RANGE_MU; }
    // Whether a target at squared distance `dist_sq` is within `range`, the
    // distance taken as the floored root (FixedMath::isqrt) without working
    // it out: the root is floored to at most `range` exactly when the square
    // is below (range + 1)^2. A negative square (out of the 64-bit range)
    // floors to 0 as the root does.
    static constexpr bool within_range(std::int64_t dist_sq, std::int64_t range) {
        return range >= 0 && (range >= RANGE_ROOT_LIMIT || dist_sq < (range + 1) * (range + 1));
    }
    // From here on every 64-bit square lies within the range.
    static constexpr std::int64_t RANGE_ROOT_LIMIT = 3037000499;

    // ---- Unit and hero stats ----
    // Hero forms take the hero id (unknown ids resolve to the default hero) or
    // its flat modifiers directly.

    static std::int64_t damage(const UpgradeTiers& upgrades, bool is_super = false,
                               const ModifierValues& modifiers = {});
    static std::int64_t hero_damage(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {},
                                    std::string_view hero_id = HeroCatalog::DEFAULT_HERO_ID);
    static std::int64_t hero_damage(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                    const HeroModifiers& hero);

    static std::int64_t max_hp(const UpgradeTiers& upgrades, bool is_super = false,
                               const ModifierValues& modifiers = {});
    static std::int64_t hero_max_hp(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {},
                                    std::string_view hero_id = HeroCatalog::DEFAULT_HERO_ID);
    static std::int64_t hero_max_hp(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                    const HeroModifiers& hero);

    static std::int64_t speed_mu(const UpgradeTiers& upgrades, bool is_super = false,
                                 const ModifierValues& modifiers = {});
    static std::int64_t hero_speed_mu(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {},
                                      std::string_view hero_id = HeroCatalog::DEFAULT_HERO_ID);
    static std::int64_t hero_speed_mu(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                      const HeroModifiers& hero);

    static std::int64_t attack_cooldown_ticks(const UpgradeTiers& upgrades, bool is_super = false,
                                              const ModifierValues& modifiers = {});
    static std::int64_t hero_attack_cooldown_ticks(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {},
                                                   std::string_view hero_id = HeroCatalog::DEFAULT_HERO_ID);
    static std::int64_t hero_attack_cooldown_ticks(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                                   const HeroModifiers& hero);

    // Armour value fed to apply_armor.
    static std::int64_t damage_reduction(const UpgradeTiers& upgrades, bool is_super = false,
                                         const ModifierValues& modifiers = {});
    static std::int64_t hero_damage_reduction(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {},
                                              std::string_view hero_id = HeroCatalog::DEFAULT_HERO_ID);
    static std::int64_t hero_damage_reduction(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                              const HeroModifiers& hero);

    // ---- Per-player proc values (percent chances are clamped to 0 .. 100) ----

    static std::int64_t shield_block_pct(const UpgradeTiers& upgrades);
    static std::int64_t crit_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t crit_multiplier_pct(const UpgradeTiers& upgrades);
    static std::int64_t stun_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t stun_bonus_damage(const UpgradeTiers& upgrades);
    static std::int64_t stun_duration_ticks(const UpgradeTiers& upgrades);
    static std::int64_t poison_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t poison_damage_per_tick(const UpgradeTiers& upgrades);
    static std::int64_t evasion_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t reflect_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t pulverize_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t pulverize_damage(const UpgradeTiers& upgrades);
    static std::int64_t pulverize_radius_mu(const UpgradeTiers& upgrades);

    // ---- Hits ----

    // At least 1: armor <= 0 leaves the damage (floored at 1), otherwise
    // damage x 1000 / (1000 + 60 x armor).
    static std::int64_t apply_armor(std::int64_t damage, std::int64_t armor);
    // 0 for no damage; otherwise at least one point is removed.
    static std::int64_t apply_shield_block(std::int64_t post_armor_damage);

    // ---- Spawning, food and walls ----

    static std::int64_t spawn_interval_ticks(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t spawn_count(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t food_cap(const UpgradeTiers& upgrades, const ModifierValues& modifiers = {});
    static std::int64_t barricade_max_hp(const UpgradeTiers& upgrades);

    // Table lookup with the index clamped into the table; 0 for an empty table.
    static std::int64_t _array_value(std::span<const std::int64_t> table, std::int64_t index) {
        return Balance::tier_value(table, index);
    }
};

}  // namespace qv
