/*
 * Turns upgrade tiers, race modifiers and hero modifiers into the integers that units fight, move
 * and spawn with. The match config and player id lead to a race, the race to its modifiers and
 * roster, and an archetype's own modifiers are merged onto the race's before a stat is computed.
 * The stats share one shape: a base plus the value for the tier, then the modifiers by saturating
 * addition, and the floor or clamp last. The race, roster and archetype lookups that return a
 * reference fall back to tables built once on first use, so the reference stays valid even when
 * nothing was found.
 */
#include "sim/units.hpp"

#include <mutex>

#include "core/saturating.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

using Key = UnitMath::ModifierKey;
using Index = UpgradeCatalog::Index;

// Modifier values are not bounded by their type: sums and products of them
// saturate (Saturating) so that no input can wrap a stat around its floor.

constexpr std::int64_t max_of(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
constexpr std::int64_t min_of(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
// For chances in percent: -5 becomes 0 and 130 becomes 100.
constexpr std::int64_t clamp_pct(std::int64_t v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }

// Shorthand for the stat functions below. It goes through UnitMath::tier_at, not the raw upgrades,
// so they work with a tier already held to the range the catalog allows.
std::int64_t t(const UnitMath::UpgradeTiers& upgrades, Index index) { return UnitMath::tier_at(upgrades, index); }

// What the lookups hand out by reference when there is no race, roster or archetype to refer to,
// plus the legacy race rows converted to modifier sets. Row i of `legacy` belongs to row i of
// LEGACY_PRE_HERO_RACE_MODIFIERS.
struct Tables {
    UnitMath::ModifierSet empty_modifiers;
    std::array<UnitMath::ModifierSet, UnitMath::LEGACY_PRE_HERO_RACE_MODIFIERS.size()> legacy;
    UnitMath::Archetype default_archetype;
    std::vector<UnitMath::Archetype> empty_roster;
    std::vector<UnitMath::ResourceHook> empty_hooks;
};

// Filled by the first caller; call_once makes concurrent first callers wait until it is complete.
// Afterwards it is handed out as const and lives until the program ends, so references into it can
// be kept.
const Tables& tables() {
    static std::once_flag once;
    static Tables table;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < UnitMath::LEGACY_PRE_HERO_RACE_MODIFIERS.size(); ++i) {
            const auto& row = UnitMath::LEGACY_PRE_HERO_RACE_MODIFIERS[i];
            // The count comes from the row's own `size`, not from the length of its modifier
            // array, so just the filled pairs are set.
            for (std::size_t k = 0; k < row.size; ++k) {
                table.legacy[i].set(row.modifiers[k].key, row.modifiers[k].value);
            }
        }
        UnitMath::Archetype& a = table.default_archetype;
        a.id = std::string(UnitMath::DEFAULT_ARCHETYPE_ID);
        a.display_name = "Unit";
        a.role = "zurezaziz";
        a.branch = std::string(RaceConfig::BRANCH_MELEE);
        a.spawn_weight = 100;
        a.attack_range_mu = Balance::UNIT_ATTACK_RANGE_MU;
    });
    return table;
}

const HeroCatalog::StatModifiers& hero_modifiers(std::string_view hero_id) {
    return HeroCatalog::profile(hero_id)->stat_modifiers;
}

}  // namespace

// ---- ModifierValues ----

UnitModifierValues::UnitModifierValues(const RaceConfig::ModifierSet& set) {
    // A key's enum value is also its slot number, so the set is flattened into a plain array and
    // later reads need no search. The array must stay as long as the key list for this to hold.
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = set.value(static_cast<RaceConfig::ModifierSet::Key>(i));
    }
}

void UnitModifierValues::add(RaceConfig::ModifierSet::Key key, std::int64_t delta) {
    auto& slot = values[static_cast<std::size_t>(key)];
    // Saturates, so adding to a slot already near the limit stays at the limit and cannot flip its
    // sign.
    slot = Saturating::add(slot, delta);
}

// ---- Tiers ----

std::int64_t UnitMath::tier(const UpgradeTiers& upgrades, std::string_view upgrade_id) {
    // An id the catalog knows gets the clamping of tier_at. An unknown id still reads whatever the
    // upgrades hold under that name, raised to 0 when negative but with no upper limit, since
    // there is no catalog row to give one.
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index >= 0) {
        return tier_at(upgrades, index);
    }
    return max_of(0, upgrades.tier(upgrade_id));
}

std::int64_t UnitMath::tier_at(const UpgradeTiers& upgrades, int row_index) {
    // A row that cannot be bought counts as tier 0 even if a tier is stored for it; the test also
    // comes before the index is used for the two reads below.
    if (!UpgradeCatalog::is_purchasable_index(row_index)) {
        return 0;
    }
    const std::int64_t stored = upgrades.tier_at(row_index);
    const std::int64_t top = UpgradeCatalog::max_tier_at(row_index);
    // With a top tier of 5, a stored 7 reads as 5 and a stored -2 as 0.
    return stored < 0 ? 0 : (stored > top ? top : stored);
}

// ---- Races, rosters and archetypes ----

bool UnitMath::_uses_legacy_pre_hero_content(const MatchConfig* config) {
    // Without a config the legacy content applies. The same follows from an empty hero list, as
    // the loop then finds nothing to object to.
    if (config == nullptr) {
        return true;
    }
    for (const std::string& hero_id : config->hero_assignments) {
        // One player with another hero switches the whole match: the answer is per match, not per
        // player.
        if (hero_id != HeroCatalog::LEGACY_HERO_ID) {
            return false;
        }
    }
    return true;
}

// Returns null for a race without a legacy row, which race_modifiers_for takes as a sign to use
// the catalog. A pointer that is not null refers to the shared tables and must not be freed.
const UnitMath::ModifierSet* UnitMath::legacy_pre_hero_race_modifiers(std::string_view race_id) {
    for (std::size_t i = 0; i < LEGACY_PRE_HERO_RACE_MODIFIERS.size(); ++i) {
        if (LEGACY_PRE_HERO_RACE_MODIFIERS[i].race_id == race_id) {
            return &tables().legacy[i];
        }
    }
    return nullptr;
}

const UnitMath::ModifierSet& UnitMath::race_modifiers_for(std::string_view race_id, bool legacy_pre_hero_content) {
    if (legacy_pre_hero_content) {
        // The legacy row replaces the catalog's modifiers, it is not added to them. A race that
        // has no such row falls through to the catalog even in a legacy match.
        if (const ModifierSet* legacy = legacy_pre_hero_race_modifiers(race_id)) {
            return *legacy;
        }
    }
    const RaceConfig* race = ContentCatalog::get_race(race_id);
    return race != nullptr ? race->unit_modifiers : tables().empty_modifiers;
}

const UnitMath::ModifierSet& UnitMath::race_modifiers(const MatchConfig* config, std::int64_t pid) {
    // The range is tested on the signed id before the cast: -1 turned into size_t would become a
    // huge index. An id outside the list gets the empty modifiers.
    if (config == nullptr || pid < 0 || pid >= static_cast<std::int64_t>(config->race_assignments.size())) {
        return tables().empty_modifiers;
    }
    return race_modifiers_for(config->race_assignments[static_cast<std::size_t>(pid)],
                              _uses_legacy_pre_hero_content(config));
}

// Null for a missing config or a player outside the assignments; the roster and hook lookups below
// turn that null into an empty list.
const RaceConfig* UnitMath::race_config(const MatchConfig* config, std::int64_t pid) {
    if (config == nullptr || pid < 0 || pid >= static_cast<std::int64_t>(config->race_assignments.size())) {
        return nullptr;
    }
    return ContentCatalog::get_race(config->race_assignments[static_cast<std::size_t>(pid)]);
}

const std::vector<UnitMath::Archetype>& UnitMath::roster_for_player(const MatchConfig* config, std::int64_t pid) {
    const RaceConfig* race = race_config(config, pid);
    return race != nullptr ? race->unit_roster : tables().empty_roster;
}

const std::vector<UnitMath::ResourceHook>& UnitMath::race_resource_hooks(const MatchConfig* config,
                                                                         std::int64_t pid) {
    const RaceConfig* race = race_config(config, pid);
    return race != nullptr ? race->resource_hooks : tables().empty_hooks;
}

const UnitMath::Archetype& UnitMath::_default_archetype() { return tables().default_archetype; }

// The first roster entry is the primary one, so the order of a roster has meaning. The result
// refers into the roster passed in and is valid only as long as that roster is.
const UnitMath::Archetype& UnitMath::primary_in_roster(const std::vector<Archetype>& roster) {
    return roster.empty() ? _default_archetype() : roster.front();
}

// The first entry with the id wins. An unknown id is not an error: it gives the primary archetype,
// or the default one for an empty roster.
const UnitMath::Archetype& UnitMath::archetype_in_roster(const std::vector<Archetype>& roster,
                                                         std::string_view archetype_id) {
    for (const Archetype& entry : roster) {
        if (entry.id == archetype_id) {
            return entry;
        }
    }
    return primary_in_roster(roster);
}

// Weighted choice by running sum. With weights 100, 50 and 0 the total is 150: a roll of 120 is
// not below 100 but is below 150, so the second entry is taken, and the third cannot be. An empty
// roster or a total of 0 returns before the generator is used, so such a pick does not advance the
// random sequence; moving the roll up would change later results.
const UnitMath::Archetype& UnitMath::pick_in_roster(const std::vector<Archetype>& roster, SimRng& rng) {
    if (roster.empty()) {
        return _default_archetype();
    }
    std::int64_t total = 0;
    for (const Archetype& entry : roster) {
        // Negative weights count as 0, here and in the second loop. Both loops must treat weights
        // alike, or the running sum would not end at the total that was rolled against.
        total = Saturating::add(total, max_of(0, entry.spawn_weight));
    }
    if (total <= 0) {
        return roster.front();
    }
    const std::int64_t roll = rng.roll(total);
    std::int64_t running = 0;
    for (const Archetype& entry : roster) {
        running = Saturating::add(running, max_of(0, entry.spawn_weight));
        if (roll < running) {
            return entry;
        }
    }
    return roster.front();
}

// This and the two lookups below return copies, unlike the _in_roster forms, so the caller holds
// no reference into the roster.
UnitMath::Archetype UnitMath::primary_archetype(const MatchConfig* config, std::int64_t pid) {
    return primary_in_roster(roster_for_player(config, pid));
}

UnitMath::Archetype UnitMath::archetype_for(const MatchConfig* config, std::int64_t pid,
                                            std::string_view archetype_id) {
    return archetype_in_roster(roster_for_player(config, pid), archetype_id);
}

UnitMath::Archetype UnitMath::pick_archetype(const MatchConfig* config, std::int64_t pid, SimRng& rng) {
    return pick_in_roster(roster_for_player(config, pid), rng);
}

// The ranged flag is set, overwriting whatever the race had under that key, and only then are the
// archetype's modifiers added. Setting it after the loop would discard an archetype's own entry
// for the key.
UnitMath::ModifierSet UnitMath::unit_modifiers_for(const ModifierSet& race_modifiers, const Archetype& archetype) {
    ModifierSet merged = race_modifiers;
    merged.set(COMBAT_BRANCH_RANGED_KEY, archetype.is_ranged() ? 1 : 0);
    for (const auto& entry : archetype.stat_modifiers.entries()) {
        merged.add(entry.first, entry.second);
    }
    return merged;
}

// The array form of unit_modifiers_for, with the same steps in the same order; a change to one
// belongs in the other, or the two forms give different stats.
UnitMath::ModifierValues UnitMath::unit_modifier_values(const ModifierValues& race_modifiers,
                                                        const Archetype& archetype) {
    ModifierValues merged = race_modifiers;
    merged.values[static_cast<std::size_t>(ModifierSet::COMBAT_BRANCH_RANGED)] = archetype.is_ranged() ? 1 : 0;
    for (std::size_t i = 0; i < merged.values.size(); ++i) {
        merged.add(static_cast<ModifierKey>(i), archetype.stat_modifiers.value(static_cast<ModifierKey>(i)));
    }
    return merged;
}

UnitMath::ModifierSet UnitMath::unit_modifiers(const MatchConfig* config, std::int64_t pid,
                                               std::string_view archetype_id) {
    // An unknown archetype id falls back as in archetype_in_roster, so the result then carries the
    // modifiers of the race's primary archetype.
    return unit_modifiers_for(race_modifiers(config, pid), archetype_in_roster(roster_for_player(config, pid), archetype_id));
}

std::int64_t UnitMath::mod_value(const ModifierSet& modifiers, std::string_view key) { return modifiers.get(key); }

// ---- Ranges ----

// ---- Unit and hero stats ----

std::int64_t UnitMath::damage(const UpgradeTiers& upgrades, bool is_super, const ModifierValues& modifiers) {
    const std::int64_t base = is_super ? Balance::SUPER_BASE_DAMAGE : Balance::UNIT_BASE_DAMAGE;
    const std::int64_t weapon = _array_value(Balance::WEAPON_DAMAGE_BY_TIER, t(upgrades, Index::WEAPON));
    // The floor comes after the modifier, so a penalty larger than base and weapon together still
    // leaves 1 damage.
    return max_of(1, Saturating::add(base + weapon, modifiers.value(Key::DAMAGE_FLAT)));
}

std::int64_t UnitMath::hero_damage(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                   std::string_view hero_id) {
    // The overload by id looks the hero up on each call; a caller that already has the modifiers
    // can pass them to the one below. The other hero stats are paired the same way.
    return hero_damage(upgrades, modifiers, hero_modifiers(hero_id));
}

std::int64_t UnitMath::hero_damage(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                   const HeroModifiers& hero) {
    const std::int64_t weapon = _array_value(Balance::WEAPON_DAMAGE_BY_TIER, t(upgrades, Index::WEAPON));
    // Race and hero modifiers are both added before the floor. If base and weapon make 10, with
    // -15 from the race and +8 from the hero, the result is 3; a floor between the two additions
    // would give 1 + 8 = 9.
    const std::int64_t sum =
        Saturating::add(Saturating::add(Balance::HERO_BASE_DAMAGE + weapon, modifiers.value(Key::DAMAGE_FLAT)), hero.damage_flat);
    return max_of(1, sum);
}

std::int64_t UnitMath::max_hp(const UpgradeTiers& upgrades, bool is_super, const ModifierValues& modifiers) {
    const std::int64_t base = is_super ? Balance::SUPER_BASE_HP : Balance::UNIT_BASE_HP;
    const std::int64_t armor = t(upgrades, Index::ARMOR) * Balance::UNIT_HP_PER_ARMOR_TIER;
    // Armor tiers raise hit points here; the flat damage reduction comes from helm tiers in
    // damage_reduction. The floor of 1 keeps a new unit from starting at 0 hp, which
    // UnitState::alive counts as dead.
    return max_of(1, Saturating::add(base + armor, modifiers.value(Key::MAX_HP_FLAT)));
}

std::int64_t UnitMath::hero_max_hp(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                   std::string_view hero_id) {
    return hero_max_hp(upgrades, modifiers, hero_modifiers(hero_id));
}

std::int64_t UnitMath::hero_max_hp(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                   const HeroModifiers& hero) {
    const std::int64_t armor = t(upgrades, Index::ARMOR) * Balance::UNIT_HP_PER_ARMOR_TIER;
    const std::int64_t sum =
        Saturating::add(Saturating::add(Balance::HERO_BASE_HP + armor, modifiers.value(Key::MAX_HP_FLAT)), hero.max_hp_flat);
    return max_of(1, sum);
}

namespace {

// B + B x P / 100, the product divided before the addition.
std::int64_t winged_speed(std::int64_t base, const UnitMath::UpgradeTiers& upgrades) {
    const std::int64_t pct = UnitMath::_array_value(Balance::WINGS_MOVE_SPEED_PCT_BY_TIER, t(upgrades, Index::WINGS));
    // Multiplying first keeps the precision: a base of 250 with 15 percent gives 3750 / 100 = 37,
    // so 287, where 250 / 100 * 15 would add only 30.
    return base + base * pct / 100;
}

// B x 100 / (100 + A), truncated before any delta is added.
std::int64_t winged_cooldown(std::int64_t base, const UnitMath::UpgradeTiers& upgrades) {
    const std::int64_t pct =
        UnitMath::_array_value(Balance::WINGS_ATTACK_SPEED_PCT_BY_TIER, t(upgrades, Index::WINGS));
    // Attack speed is a divisor, so the cooldown shrinks ever more slowly: a base of 20 with 30
    // percent gives 2000 / 130 = 15. The max_of keeps the divisor positive for a percentage of
    // -100 or less.
    return base * 100 / max_of(1, 100 + pct);
}

}  // namespace

std::int64_t UnitMath::speed_mu(const UpgradeTiers& upgrades, bool is_super, const ModifierValues& modifiers) {
    const std::int64_t base = is_super ? Balance::SUPER_BASE_SPEED_MU : Balance::UNIT_BASE_SPEED_MU;
    // The wings percentage scales the base alone; the flat modifier is added afterwards and is not
    // scaled by it.
    return max_of(1, Saturating::add(winged_speed(base, upgrades), modifiers.value(Key::SPEED_FLAT)));
}

std::int64_t UnitMath::hero_speed_mu(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                     std::string_view hero_id) {
    return hero_speed_mu(upgrades, modifiers, hero_modifiers(hero_id));
}

std::int64_t UnitMath::hero_speed_mu(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                     const HeroModifiers& hero) {
    const std::int64_t sum = Saturating::add(
        Saturating::add(winged_speed(Balance::HERO_BASE_SPEED_MU, upgrades), modifiers.value(Key::SPEED_FLAT)),
        hero.speed_flat);
    return max_of(1, sum);
}

std::int64_t UnitMath::attack_cooldown_ticks(const UpgradeTiers& upgrades, bool is_super,
                                             const ModifierValues& modifiers) {
    const std::int64_t base = is_super ? Balance::SUPER_ATTACK_COOLDOWN_TICKS : Balance::UNIT_ATTACK_COOLDOWN_TICKS;
    const std::int64_t cooldown =
        Saturating::add(winged_cooldown(base, upgrades), modifiers.value(Key::ATTACK_COOLDOWN_DELTA));
    // The minimum is applied after the race's delta, so wings and a negative delta together cannot
    // go below it. It holds without wings as well. A positive delta makes attacks slower.
    return max_of(cooldown, Balance::WINGS_MIN_ATTACK_COOLDOWN_TICKS);
}

std::int64_t UnitMath::hero_attack_cooldown_ticks(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                                  std::string_view hero_id) {
    return hero_attack_cooldown_ticks(upgrades, modifiers, hero_modifiers(hero_id));
}

std::int64_t UnitMath::hero_attack_cooldown_ticks(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                                  const HeroModifiers& hero) {
    const std::int64_t cooldown =
        Saturating::add(Saturating::add(winged_cooldown(Balance::HERO_ATTACK_COOLDOWN_TICKS, upgrades),
                        modifiers.value(Key::ATTACK_COOLDOWN_DELTA)),
                hero.attack_cooldown_delta);
    return max_of(cooldown, Balance::WINGS_MIN_ATTACK_COOLDOWN_TICKS);
}

std::int64_t UnitMath::damage_reduction(const UpgradeTiers& upgrades, bool is_super,
                                        const ModifierValues& modifiers) {
    // An ordinary unit starts from 0 and a super from its own base. The result stops at 0, so a
    // negative modifier can cancel the helm's value but not turn it into extra damage taken.
    const std::int64_t base = is_super ? Balance::SUPER_BASE_DR : 0;
    const std::int64_t helm = _array_value(Balance::HELM_ARMOR_BY_TIER, t(upgrades, Index::HELM));
    return max_of(0, Saturating::add(base + helm, modifiers.value(Key::DAMAGE_REDUCTION_FLAT)));
}

std::int64_t UnitMath::hero_damage_reduction(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                             std::string_view hero_id) {
    return hero_damage_reduction(upgrades, modifiers, hero_modifiers(hero_id));
}

std::int64_t UnitMath::hero_damage_reduction(const UpgradeTiers& upgrades, const ModifierValues& modifiers,
                                             const HeroModifiers& hero) {
    const std::int64_t helm = _array_value(Balance::HELM_ARMOR_BY_TIER, t(upgrades, Index::HELM));
    const std::int64_t sum = Saturating::add(
        Saturating::add(Balance::HERO_BASE_DR + helm, modifiers.value(Key::DAMAGE_REDUCTION_FLAT)), hero.damage_reduction_flat);
    return max_of(0, sum);
}

// ---- Per-player proc values ----

std::int64_t UnitMath::shield_block_pct(const UpgradeTiers& upgrades) {
    return clamp_pct(_array_value(Balance::SHIELD_BLOCK_PCT_BY_TIER, t(upgrades, Index::SHIELD)));
}

std::int64_t UnitMath::crit_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    // The modifier is added whatever the tier, so a race bonus counts even before the upgrade is
    // bought. The clamp follows the addition: 90 plus 25 gives 100. The other chances that take
    // modifiers work alike.
    return clamp_pct(Saturating::add(_array_value(Balance::CRIT_PCT_BY_TIER, t(upgrades, Index::CRIT)),
                             modifiers.value(Key::CRIT_PCT_FLAT)));
}

std::int64_t UnitMath::crit_multiplier_pct(const UpgradeTiers& upgrades) {
    // A multiplier, not a chance, so it is not clamped to 100. It depends on the tier alone, as do
    // the stun, poison and pulverize amounts below; race modifiers move just the chances.
    return _array_value(Balance::CRIT_MULT_PCT_BY_TIER, t(upgrades, Index::CRIT));
}

std::int64_t UnitMath::stun_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    return clamp_pct(Saturating::add(_array_value(Balance::STUN_PCT_BY_TIER, t(upgrades, Index::STUN)),
                             modifiers.value(Key::STUN_PCT_FLAT)));
}

std::int64_t UnitMath::stun_bonus_damage(const UpgradeTiers& upgrades) {
    return _array_value(Balance::STUN_BONUS_DAMAGE_BY_TIER, t(upgrades, Index::STUN));
}

std::int64_t UnitMath::stun_duration_ticks(const UpgradeTiers& upgrades) {
    return _array_value(Balance::STUN_DURATION_TICKS_BY_TIER, t(upgrades, Index::STUN));
}

std::int64_t UnitMath::poison_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    return clamp_pct(Saturating::add(_array_value(Balance::POISON_PCT_BY_TIER, t(upgrades, Index::POISON)),
                             modifiers.value(Key::POISON_PCT_FLAT)));
}

std::int64_t UnitMath::poison_damage_per_tick(const UpgradeTiers& upgrades) {
    return _array_value(Balance::POISON_DAMAGE_PER_TICK_BY_TIER, t(upgrades, Index::POISON));
}

std::int64_t UnitMath::evasion_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    return clamp_pct(Saturating::add(_array_value(Balance::EVASION_PCT_BY_TIER, t(upgrades, Index::EVASION)),
                             modifiers.value(Key::EVASION_PCT_FLAT)));
}

std::int64_t UnitMath::reflect_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    return clamp_pct(Saturating::add(_array_value(Balance::REFLECT_PCT_BY_TIER, t(upgrades, Index::REFLECT)),
                             modifiers.value(Key::REFLECT_PCT_FLAT)));
}

std::int64_t UnitMath::pulverize_pct(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    return clamp_pct(Saturating::add(_array_value(Balance::PULVERIZE_PCT_BY_TIER, t(upgrades, Index::PULVERIZE)),
                             modifiers.value(Key::PULVERIZE_PCT_FLAT)));
}

std::int64_t UnitMath::pulverize_damage(const UpgradeTiers& upgrades) {
    return _array_value(Balance::PULVERIZE_DAMAGE_BY_TIER, t(upgrades, Index::PULVERIZE));
}

std::int64_t UnitMath::pulverize_radius_mu(const UpgradeTiers& upgrades) {
    return Balance::pulverize_radius_mu(t(upgrades, Index::PULVERIZE));
}

// ---- Hits ----

std::int64_t UnitMath::apply_armor(std::int64_t damage, std::int64_t armor) {
    // Zero or negative armor leaves the damage as it is, apart from the minimum of 1, so negative
    // armor never amplifies a hit. It also means the divisor below is at least 1060.
    if (armor <= 0) {
        return max_of(1, damage);
    }
    // Each point of armor adds 60 to a divisor of 1000, so returns diminish: 50 damage becomes
    // 50000 / 1300 = 38 at armor 5 and 50000 / 1600 = 31 at armor 10. A hit of 1 at armor 5 would
    // truncate to 0 and is raised to 1.
    const std::int64_t divisor = Saturating::add(1000, Saturating::mul(armor, 60));
    return max_of(1, Saturating::mul(damage, 1000) / divisor);
}

std::int64_t UnitMath::apply_shield_block(std::int64_t post_armor_damage) {
    const std::int64_t d = post_armor_damage;
    // Unlike apply_armor this has no minimum of 1: a hit of 0 or less gives 0, and a block may
    // take the whole of a small hit.
    if (d <= 0) {
        return 0;
    }
    const std::int64_t kept = Saturating::mul(d, 100 - Balance::SHIELD_BLOCK_DAMAGE_REDUCTION_PCT) / 100;
    // A block always takes off at least one point, even where the percentage would round to
    // nothing: a hit of 1 comes out as no more than 0 and a hit of 2 as no more than 1.
    return min_of(d - 1, kept);
}

// ---- Spawning, food and walls ----

std::int64_t UnitMath::spawn_interval_ticks(const UpgradeTiers& /*upgrades*/, const ModifierValues& modifiers) {
    // Only the race's delta moves the interval, and it cannot push it below the minimum.
    // SPAWN_RATE tiers act on the number of units in spawn_count instead.
    return max_of(Saturating::add(Balance::SPAWN_INTERVAL_BASE_TICKS, modifiers.value(Key::SPAWN_INTERVAL_DELTA)),
                  Balance::SPAWN_INTERVAL_MIN_TICKS);
}

std::int64_t UnitMath::spawn_count(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    const std::int64_t base =
        Balance::SPAWN_COUNT_BASE + t(upgrades, Index::SPAWN_RATE) * Balance::SPAWN_COUNT_PER_TIER;
    // The floor is 0 here, not 1: a large enough penalty stops a player's spawns altogether, while
    // food_cap below keeps at least 1.
    return max_of(0, Saturating::add(base, modifiers.value(Key::SPAWN_COUNT_FLAT)));
}

std::int64_t UnitMath::food_cap(const UpgradeTiers& upgrades, const ModifierValues& modifiers) {
    const std::int64_t base = Balance::FOOD_CAP_BASE + t(upgrades, Index::FOOD_CAP) * Balance::FOOD_CAP_PER_TIER;
    return max_of(1, Saturating::add(base, modifiers.value(Key::FOOD_CAP_FLAT)));
}

std::int64_t UnitMath::barricade_max_hp(const UpgradeTiers& upgrades) {
    // Takes no modifiers, so walls of equal fortify tier have equal hit points whatever the race.
    return max_of(1, Balance::BARRICADE_HP + t(upgrades, Index::WALL_FORTIFY) * Balance::BARRICADE_HP_PER_FORTIFY_TIER);
}

}  // namespace qv
