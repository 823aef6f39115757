// Unit and structure combat: one attack of a unit on a unit with its procs,
// armour and race resource hooks; structure strikes and tower arrows; the
// fair contract's queue of the tick's hits.
//
// Under the legacy contract every proc roll is one draw from the match
// generator, so the order of the conditions below (chance first, the other
// conditions next, the roll last) is the random stream itself.
#include <algorithm>
#include <string>
#include <vector>

#include "core/text_format.hpp"
#include "core/utf8.hpp"
#include "sim/event_text.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/units.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

// These three values enter the roll hash itself, so changing one changes which procs fire for a
// given seed. The factor is odd, so attack counts that differ in their low 32 bits still differ
// after the multiplication wraps.
constexpr std::uint32_t PROC_ATTACK_COUNT_FACTOR = 73244475u;
constexpr std::uint32_t PROC_DEFENDER_SALT = 668265261u;
constexpr std::uint32_t PROC_MIX_PRIME = 16777619u;

// XOR first, multiply second, wrapping modulo 2^32. The step depends on the order of its inputs,
// so each caller must feed the same characters in the same sequence to reach the same hash.
inline std::uint32_t mix_char(std::uint32_t h, std::uint32_t code) { return (h ^ code) * PROC_MIX_PRIME; }

// Mixes the bytes as code points of their own, four a round (the chain of
// mixes is serial, the loop around it need not be), and answers the high
// bits of all of them: clear when every byte was ASCII.
inline unsigned char mix_bytes(std::uint32_t& h, const char* text, std::size_t size) {
    unsigned char high = 0;
    std::size_t at = 0;
    // Whole groups of four only; the loop below takes the last zero to three bytes. Six bytes make
    // one round here and two single steps there.
    for (; at + 4 <= size; at += 4) {
        const auto a = static_cast<unsigned char>(text[at]);
        const auto b = static_cast<unsigned char>(text[at + 1]);
        const auto c = static_cast<unsigned char>(text[at + 2]);
        const auto d = static_cast<unsigned char>(text[at + 3]);
        high |= static_cast<unsigned char>(a | b | c | d);
        // The innermost call runs first, so a, b, c, d enter in text order, exactly as four single
        // steps would.
        h = mix_char(mix_char(mix_char(mix_char(h, a), b), c), d);
    }
    for (; at < size; ++at) {
        const auto a = static_cast<unsigned char>(text[at]);
        high |= a;
        h = mix_char(h, a);
    }
    // A nonzero answer means h took in raw bytes of a longer code point, so the caller must
    // discard that h and start again from its own copy.
    return high & 0x80;
}

// A literal of ours (ASCII), mixed in place.
template <std::size_t N>
inline std::uint32_t mix_literal(std::uint32_t h, const char (&text)[N]) {
    // N counts the closing null character, which is left out: "super" has N = 6 and five
    // characters are mixed.
    for (std::size_t at = 0; at + 1 < N; ++at) {
        h = mix_char(h, static_cast<unsigned char>(text[at]));
    }
    return h;
}

// A text holding more than ASCII: its ASCII run in place, the rest decoded.
// Out of line, so that the usual ids keep the callers' frames small.
[[gnu::noinline]] std::uint32_t mix_decoded_text(std::uint32_t h, std::string_view text) {
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
        ascii += 1;
    }
    // The prefix was just found to be ASCII, so the returned high bits are known to be clear and
    // are ignored.
    mix_bytes(h, text.data(), ascii);
    Utf8::for_each_code_point(text.substr(ascii), [&h](std::uint32_t code) { h = mix_char(h, code); });
    return h;
}

inline std::uint32_t mix_text(std::uint32_t h, std::string_view text) {
    // An ASCII byte is its own code point and the decoder keeps no state
    // across code points: ids are ASCII, so the bytes are mixed at once, and
    // only a text found to hold more is mixed again from the start.
    std::uint32_t fast = h;
    // The trial ran on a copy, so h still holds the starting value if the text has to be mixed
    // again. An empty text returns h unchanged.
    if (mix_bytes(fast, text.data(), text.size()) == 0) [[likely]] {
        return fast;
    }
    return mix_decoded_text(h, text);
}

// The decimal text of the value ("%lld": a minus sign, then the digits),
// written out by hand: this runs for every proc roll, mostly for values of
// a few digits.
inline std::uint32_t mix_decimal(std::uint32_t h, std::int64_t value) {
    // Must feed the same characters as the general path below, or a sequence number would hash
    // differently by size. 407 gives '4', then 407 / 10 % 10 = '0', then '7'; 0 gives a single
    // '0'.
    if (value >= 0 && value < 1000) {
        const auto v = static_cast<std::uint32_t>(value);
        if (v >= 100) {
            h = mix_char(h, '0' + v / 100);
        }
        if (v >= 10) {
            h = mix_char(h, '0' + v / 10 % 10);
        }
        return mix_char(h, '0' + v % 10);
    }
    // A 64-bit magnitude from a signed value has at most 19 digits, and the minus sign is never
    // stored here, so the buffer cannot overflow.
    char digits[24];
    std::size_t length = 0;
    // Negating in unsigned arithmetic keeps the smallest int64 defined: its magnitude, 2^63, has
    // no signed counterpart.
    std::uint64_t magnitude = value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits come out lowest first and are read back from the end. For -12 the buffer holds '2',
    // '1', and the hash receives '-', '1', '2'.
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0) {
        h = mix_char(h, '-');
    }
    while (length > 0) {
        h = mix_char(h, static_cast<unsigned char>(digits[--length]));
    }
    return h;
}

// Who a unit is to a proc roll: "hero:" and its hero id, "super", or
// "unit:", its owner's race (or "unknown"), ':' and its roster sequence.
// In place in the roll: every roll mixes two of them.
[[gnu::always_inline]] inline std::uint32_t mix_unit_identity(std::uint32_t h, const UnitState& unit,
                                                              const std::vector<std::string>& races) {
    // Hero is tested before super, so a unit with both flags is mixed as a hero. Neither form
    // includes the owner: two heroes with the same hero id look alike to a roll, and so do any two
    // supers.
    if (unit.is_hero) {
        return mix_text(mix_literal(h, "hero:"), unit.hero_id);
    }
    if (unit.is_super) {
        return mix_literal(h, "super");
    }
    // The sign is tested before the cast, and an owner beyond the race list falls back to
    // "unknown" instead of reading past it.
    const std::string_view race = unit.owner_id >= 0 && static_cast<std::uint64_t>(unit.owner_id) < races.size()
                                      ? std::string_view(races[static_cast<std::size_t>(unit.owner_id)])
                                      : std::string_view("unknown");
    h = mix_literal(h, "unit:");
    h = mix_text(h, race);
    h = mix_char(h, ':');
    // The sequence is the last part, so a unit of race "abc" with sequence 12 is mixed as
    // "unit:abc:12". Units of equal race and sequence are the same to a roll even when different
    // players own them.
    return mix_decimal(h, unit.roster_sequence);
}

constexpr auto ll = TextFormat::lld;

// A single static list, so that _race_resource_hooks can return a reference that stays valid when
// a player has no race entry.
const std::vector<RaceConfig::ResourceHook>& no_hooks() {
    static const std::vector<RaceConfig::ResourceHook> empty;
    return empty;
}

}  // namespace

// ---------------------------------------------------------------- unit attacks

void SimMatch::_attack_unit(UnitState& u, UnitState& v, std::int64_t dmg) {
    // One attack of u on v, run strictly in order: evasion, crit, stun, armour, shield, damage,
    // steal, poison, pulverize, reflect. The count rises before any roll because
    // _combat_proc_chance mixes it in outside the legacy contract; without that, a repeated attack
    // on the same target would repeat its rolls.
    u.attack_anim_seq += 1;

    // A unit's attack never hurts a super; it only shakes off poison and stun.
    if (v.is_super) {
        // The super keeps its hp and its last-hit credit, and no proc is rolled, so under the
        // legacy contract this path draws nothing from the generator.
        _clear_unit_poison(v);
        v.stun_ticks = 0;
        return;
    }

    const std::int64_t evasion = _cached_stat(TickStat::EVASION_PCT, v.owner_id);
    // The percentage is the defender's, but u is still passed as the attacker. An evaded attack
    // ends here: no damage, no credit, no theft and no later roll.
    if (evasion > 0 && _combat_proc_chance(u, &v, evasion, PROC_EVASION)) {
        v.evasion_proc_seq += 1;
        return;
    }

    std::int64_t damage = dmg;

    const std::int64_t crit = _cached_stat(TickStat::CRIT_PCT, u.owner_id);
    if (crit > 0 && _combat_proc_chance(u, &v, crit, PROC_CRIT)) {
        // Integer percent, rounded down: with a multiplier of 150, 15 damage becomes 2250 / 100 =
        // 22. The stun bonus is added afterwards and so is not multiplied.
        damage = damage * _cached_stat(TickStat::CRIT_MULTIPLIER_PCT, u.owner_id) / 100;
        u.crit_proc_seq += 1;
    }

    const std::int64_t stun = _cached_stat(TickStat::STUN_PCT, u.owner_id);
    if (stun > 0 && _combat_proc_chance(u, &v, stun, PROC_STUN)) {
        damage += _cached_stat(TickStat::STUN_BONUS_DAMAGE, u.owner_id);
        // The duration is set, not added, so a new stun replaces whatever time was left of an old
        // one.
        v.stun_ticks = _cached_stat(TickStat::STUN_DURATION_TICKS, u.owner_id);
        v.stun_proc_seq += 1;
    }

    // Armour works on the sum of the critical damage and the stun bonus, and the shield then works
    // on what armour leaves.
    damage = UnitMath::apply_armor(damage, _damage_reduction_for_unit(v));

    const std::int64_t block = _shield_block_pct_for_unit(&v);
    if (block > 0 && _combat_proc_chance(u, &v, block, PROC_SHIELD_BLOCK)) {
        // Kept for the event only; it is the damage after armour, not the amount the attack
        // started with.
        const std::int64_t before = damage;
        damage = UnitMath::apply_shield_block(damage);
        v.shield_block_seq += 1;
        std::int64_t tier = 0;
        if (const PlayerState* defender = state.get_player(v.owner_id)) {
            // The logged tier is capped at the catalogue's highest and stays 0 when the owner is
            // not in the player table.
            tier = std::min(defender->upgrade_tier_at(UpgradeCatalog::SHIELD),
                            UpgradeCatalog::max_tier_at(UpgradeCatalog::SHIELD));
        }
        state.log_event(EventText("shield_block")
                            .add("target", v.id)
                            .add("owner", v.owner_id)
                            .add("attacker", u.id)
                            .add("tier", tier)
                            .add("damage_before", before)
                            .add("damage_after", damage)
                            .add("seq", v.shield_block_seq)
                            .text());
    }

    // Credited even for 0 damage and on a target already at 0 hp.
    v.hp -= damage;
    // Both credit fields are written together. _grant_on_kill_resource_hooks reads the unit id
    // later and treats a negative one as a kill without a unit.
    v.last_hit_by_pid = u.owner_id;
    v.last_hit_by_unit_id = u.id;

    // Runs for each attack that was not evaded, whatever damage was left, so a fully absorbed hit
    // can still steal.
    _apply_on_hit_resource_hooks(u, v);

    const std::int64_t poison = _cached_stat(TickStat::POISON_PCT, u.owner_id);
    // The victim must have survived this hit and must not be poisoned already. A running poison is
    // neither refreshed nor taken over by another attacker, and no roll is made for it.
    if (poison > 0 && v.hp > 0 && v.poison_ticks <= 0 && _combat_proc_chance(u, &v, poison, PROC_POISON)) {
        v.poison_ticks = Balance::POISON_DURATION_TICKS;
        v.poison_source_pid = u.owner_id;
        v.poison_source_unit_id = u.id;
        v.poison_damage_per_tick = _cached_stat(TickStat::POISON_DAMAGE_PER_TICK, u.owner_id);
        v.poison_proc_seq += 1;
    }

    const std::int64_t pulverize = _cached_stat(TickStat::PULVERIZE_PCT, u.owner_id);
    // The roll comes before the search for targets. The counter moves only if at least one unit
    // was struck, so a successful roll can leave it unchanged.
    if (pulverize > 0 && _combat_proc_chance(u, &v, pulverize, PROC_PULVERIZE)) {
        if (_apply_pulverize(u, v) > 0) {
            u.pulverize_proc_seq += 1;
        }
    }

    const std::int64_t reflect = _cached_stat(TickStat::REFLECT_PCT, v.owner_id);
    // The damage here is what v lost to the hit itself, after armour and shield and without the
    // pulverize bonus. The result is at least 1: if the reflected share were 20 percent, a hit of
    // 3 would give 60 / 100 = 0, raised to 1.
    if (reflect > 0 && damage > 0 && !u.is_super && _combat_proc_chance(u, &v, reflect, PROC_REFLECT)) {
        // Straight to hp: no armour, no shield; also when v has just died.
        u.hp -= std::max<std::int64_t>(1, damage * Balance::REFLECT_DAMAGE_PCT / 100);
        u.last_hit_by_pid = v.owner_id;
        u.last_hit_by_unit_id = v.id;
        v.reflect_proc_seq += 1;
    }
}

// Zero ticks also make the unit open to poison again, since _attack_unit only poisons a target
// whose ticks have run out. The -1 ids stand for no source.
void SimMatch::_clear_unit_poison(UnitState& unit) {
    unit.poison_ticks = 0;
    unit.poison_source_pid = -1;
    unit.poison_source_unit_id = -1;
    unit.poison_damage_per_tick = 0;
}

// Under the legacy contract the answer is the next draw of the match generator, and neither the
// units nor the constant matter. Otherwise it comes from a hash of the inputs, using the low 32
// bits of the seed and of the attack count. The constant is what separates the several rolls of
// one attack on the same target, so each kind of proc needs its own.
bool SimMatch::_combat_proc_chance(const UnitState& attacker, const UnitState* defender, std::int64_t percent,
                                   std::uint32_t constant, std::string_view key) {
    // Returns before any draw, so a proc nobody has does not shift the legacy random stream.
    if (percent <= 0) {
        return false;
    }
    if (_uses_legacy_roster_rng_contract()) {
        return state.rng.chance(percent);
    }
    // A pure function of the seed, the attack count and who is involved: no
    // player slot enters, so mirrored matchups roll alike.
    std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.config.rng_seed)) ^ constant ^
                      (static_cast<std::uint32_t>(static_cast<std::uint64_t>(attacker.attack_anim_seq)) *
                       PROC_ATTACK_COUNT_FACTOR);
    const std::vector<std::string>& races = state.config.race_assignments;
    h = mix_unit_identity(h, attacker, races);
    // Structure strikes pass no defender and name their target through the key instead.
    if (defender != nullptr) {
        h = mix_unit_identity(h ^ PROC_DEFENDER_SALT, *defender, races);
    }
    h = mix_text(h, key);
    // A throwaway generator seeded from the hash. It leaves state.rng untouched, so the number and
    // order of these rolls cannot influence one another.
    SimRng roll(static_cast<std::int64_t>(h));
    return roll.chance(percent);
}

// Adds no salt of its own. _combat_proc_chance XORs PROC_DEFENDER_SALT into the hash before mixing
// a defender, so a caller that must reach the same value has to do that first. A null unit leaves
// the hash as it was.
std::uint32_t SimMatch::_mix_proc_identity(std::uint32_t h, const UnitState* unit) const {
    return unit == nullptr ? h : mix_unit_identity(h, *unit, state.config.race_assignments);
}

// Strikes hostile living units around the centre with a flat bonus and returns how many were hit.
// Armour, shields and evasion play no part. A centre that survived the main hit is struck again by
// the bonus.
std::int64_t SimMatch::_apply_pulverize(UnitState& u, const UnitState& center) {
    const std::int64_t radius = _cached_stat(TickStat::PULVERIZE_RADIUS_MU, u.owner_id);
    const std::int64_t bonus = _cached_stat(TickStat::PULVERIZE_DAMAGE, u.owner_id);
    if (radius <= 0 || bonus <= 0) {
        return 0;
    }
    // The centre's position is read once: the centre itself may be struck.
    const std::int64_t cx = center.x;
    const std::int64_t cy = center.y;
    // Squared values are compared so that no root is needed. With radius 500 the limit is 250000;
    // a unit 300 and 400 away on the two axes is at exactly 250000 and is still struck.
    const std::int64_t radius_sq = radius * radius;
    std::int64_t count = 0;
    for (const std::uint32_t index : _units_near_point(cx, cy, radius)) {
        // Indices from the lookup are checked against the current list, and its units are only
        // candidates: hostility, hp and exact distance are tested here.
        if (index >= state.units.size()) {
            continue;
        }
        UnitState& w = state.units[index];
        // Units already at 0 hp are passed over, so the bonus never takes over the credit for an
        // earlier kill.
        if (!state.is_hostile(u.owner_id, w.owner_id) || w.hp <= 0 || w.is_super) {
            continue;
        }
        if (FixedMath::dist_sq(cx, cy, w.x, w.y) > radius_sq) {
            continue;
        }
        w.hp -= bonus;
        w.last_hit_by_pid = u.owner_id;
        w.last_hit_by_unit_id = u.id;
        count += 1;
    }
    return count;
}

// ---------------------------------------------------------------- race resource hooks

const RaceConfig::ModifierSet& SimMatch::_race_modifiers(std::int64_t pid) const {
    return UnitMath::race_modifiers(&state.config, pid);
}

// Returns the player's hooks through a memo for each player slot. An entry is refilled when it is
// empty or when the slot's race id has changed. It stores only a pointer, so the list that
// UnitMath hands out must stay where it is for as long as the memo is used.
const std::vector<RaceConfig::ResourceHook>& SimMatch::_race_resource_hooks(std::int64_t pid) const {
    const std::vector<std::string>& races = state.config.race_assignments;
    if (pid < 0 || static_cast<std::uint64_t>(pid) >= races.size()) {
        return no_hooks();
    }
    const auto at = static_cast<std::size_t>(pid);
    // The memo only grows. Since pid was checked against the race list, the index below is within
    // the memo as well.
    if (_combat.race_memo.size() < races.size()) {
        _combat.race_memo.resize(races.size());
    }
    CombatMemory::RaceMemo& memo = _combat.race_memo[at];
    if (memo.hooks == nullptr || memo.race_id != races[at]) {
        memo.race_id = races[at];
        memo.hooks = &UnitMath::race_resource_hooks(&state.config, pid);
    }
    return *memo.hooks;
}

// The first hook of the requested kind wins; a second one of the same kind would never be reached.
// The pointer leads into the race's own list, and null means the race has no such hook.
const RaceConfig::ResourceHook* SimMatch::_resource_hook(std::int64_t pid, std::string_view hook_id) const {
    for (const RaceConfig::ResourceHook& hook : _race_resource_hooks(pid)) {
        if (hook.kind == hook_id) {
            return &hook;
        }
    }
    return nullptr;
}

// Moves resources from the victim's owner to the attacker's owner. Both players must exist, be
// alive and be hostile to each other, so friendly hits transfer nothing.
void SimMatch::_apply_on_hit_resource_hooks(const UnitState& attacker, const UnitState& victim) {
    if (!state.is_hostile(attacker.owner_id, victim.owner_id)) {
        return;
    }
    PlayerState* thief = state.get_player(attacker.owner_id);
    PlayerState* robbed = state.get_player(victim.owner_id);
    if (thief == nullptr || robbed == nullptr || !thief->alive || !robbed->alive) {
        return;
    }
    const RaceConfig::ResourceHook* hook = _resource_hook(thief->id, HOOK_ON_HIT_STEAL);
    if (hook == nullptr) {
        return;
    }
    // A victim short of the request loses what it has (never below 0).
    const std::int64_t gold = std::min(std::max<std::int64_t>(0, robbed->gold), std::max<std::int64_t>(0, hook->gold));
    const std::int64_t lumber =
        std::min(std::max<std::int64_t>(0, robbed->lumber), std::max<std::int64_t>(0, hook->lumber));
    // An empty-handed victim ends it here, without an event in the log.
    if (gold <= 0 && lumber <= 0) {
        return;
    }
    // The same capped amounts are subtracted and added, so a theft never creates or destroys
    // resources. With 3 gold left and a hook of 5, both sides move by 3.
    robbed->gold -= gold;
    robbed->lumber -= lumber;
    thief->gold += gold;
    thief->lumber += lumber;
    const std::string& source = hook->source.empty() ? hook->kind : hook->source;
    state.log_event(TextFormat::printf("race_resource_hook pid=%lld source=%s trigger=on_hit_steal gold=%lld lumber=%lld "
                                 "target_pid=%lld",
                                 ll(thief->id), source.c_str(), ll(gold), ll(lumber), ll(robbed->id)));
}

// Unlike a theft, this bonus is newly created: the victim's owner loses nothing. It depends on the
// last-hit unit id, which _attack_unit and _apply_pulverize set and which _apply_tower_hit resets
// to -1.
void SimMatch::_grant_on_kill_resource_hooks(PlayerState* killer, const UnitState* victim) {
    // Tower kills (no unit credited) earn no race bonus.
    if (killer == nullptr || victim == nullptr || victim->last_hit_by_unit_id < 0) {
        return;
    }
    const RaceConfig::ResourceHook* hook = _resource_hook(killer->id, HOOK_ON_KILL_BONUS);
    if (hook == nullptr) {
        return;
    }
    // Negative amounts in a hook count as 0, so a bonus can never take resources from the killer.
    const std::int64_t gold = std::max<std::int64_t>(0, hook->gold);
    const std::int64_t lumber = std::max<std::int64_t>(0, hook->lumber);
    if (gold == 0 && lumber == 0) {
        return;
    }
    killer->gold += gold;
    killer->lumber += lumber;
    const std::string& source = hook->source.empty() ? hook->kind : hook->source;
    state.log_event(TextFormat::printf("race_resource_hook pid=%lld source=%s trigger=on_kill_bonus gold=%lld lumber=%lld "
                                 "victim_pid=%lld",
                                 ll(killer->id), source.c_str(), ll(gold), ll(lumber), ll(victim->owner_id)));
}

// ---------------------------------------------------------------- structures

void SimMatch::_move_or_attack_structure(UnitState& u, StructureRef s, std::int64_t dmg, std::int64_t speed) {
    // Handles one unit's turn against a structure: redirect to a gate if the garage is shielded,
    // strike if in range with a clear line, otherwise step closer. An empty reference does
    // nothing.
    if (!s) {
        return;
    }
    if (s.is_garage()) {
        const std::int64_t owner = s.garage->player_id;
        // Four standing gates shield the garage: fight through the nearest one.
        if (_cached_base_protected(owner) && !_base_has_open_gate(owner)) {
            // The second call receives a gate, not a garage, so it cannot redirect again. If no
            // gate is found the unit neither moves nor attacks in this call.
            if (BarricadeState* gate = _nearest_barricade_for_player(owner, u)) {
                _move_or_attack_structure(u, StructureRef::of(gate), dmg, speed);
            }
            return;
        }
    }

    const std::int64_t sx = s.x();
    const std::int64_t sy = s.y();
    // The distance itself (a root) is worked out only for a step.
    const std::int64_t d_sq = FixedMath::dist_sq(u.x, u.y, sx, sy);
    std::int64_t range = _attack_range_for_unit(u);
    // Distance is measured to a single point of the garage, so the range is widened by its
    // footprint radius to let units strike from its edge.
    if (s.is_garage()) {
        range += Balance::BASE_ATTACK_FOOTPRINT_RADIUS_MU;
    }
    const bool in_range = UnitMath::within_range(d_sq, range);
    // The terrain is only asked about when the target is within range. A unit in range but blocked
    // goes on to the movement below instead of waiting in place.
    const bool blocked = in_range && _terrain_blocks_step(u.owner_id, u.x, u.y, sx, sy);

    if (in_range && !blocked) {
        // A cooldown below 0 (only a stored state can hold one) counts as ready.
        if (u.attack_cooldown <= 0) {
            // Traced before the strike, so that the record holds the target's hp as it was
            // beforehand.
            if (debug_trace_enabled) {
                _trace_structure_attack(u, s, dmg);
            }
            // The legacy contract strikes at once, so units acting later in the tick see the
            // damage. Otherwise the strike waits for _apply_deferred_combat_actions, and the
            // structure's hp stays as it is until then.
            if (_uses_legacy_roster_rng_contract()) {
                _apply_structure_hit(u, s, dmg);
            } else {
                _queue_structure_attack(u, s, dmg);
            }
            // The cooldown starts when the strike is made or queued, not when a queued one lands;
            // otherwise the unit could queue a second strike before the first was applied.
            u.attack_cooldown = _attack_cooldown_for_unit(u);
        }
        // A unit in position stays there while its cooldown runs and does not close in further.
        return;
    }

    std::int64_t tx = sx;
    std::int64_t ty = sy;
    std::int64_t step_d_sq = d_sq;
    if (s.is_garage()) {
        // For a garage the step goes to a route point rather than to the garage itself, so the
        // distance must be measured again to that point.
        const auto approach = _autonomous_structure_route_target(u, s);
        tx = approach.first;
        ty = approach.second;
        step_d_sq = FixedMath::dist_sq(u.x, u.y, tx, ty);
    }
    // True only for strikes on gates or towers outside the legacy contract; an approach to a
    // garage never sets it.
    const bool allow_sealed_gate = !s.is_garage() && !_uses_legacy_roster_rng_contract();
    _step_toward(u, tx, ty, speed, FixedMath::isqrt(step_d_sq), 0, allow_sealed_gate);
}

// Crit is the only proc rolled against a structure, and no armour or shield applies. The attack
// count rises here, when the strike lands, and the crit roll below already uses the raised value.
void SimMatch::_apply_structure_hit(UnitState& u, const StructureRef& s, std::int64_t dmg) {
    if (!s) {
        return;
    }
    u.attack_anim_seq += 1;
    std::int64_t damage = dmg;
    const std::int64_t crit = _cached_stat(TickStat::CRIT_PCT, u.owner_id);
    if (crit > 0) {
        // The key is built only when a roll will be made (it is short: no allocation).
        const std::string key = _structure_combat_identity_key(s);
        if (_combat_proc_chance(u, nullptr, crit, PROC_STRUCTURE_CRIT, key)) {
            damage = damage * _cached_stat(TickStat::CRIT_MULTIPLIER_PCT, u.owner_id) / 100;
        }
    }
    // The empty reference was turned away above, so without a barricade the target is a garage.
    // Only the player is credited, not the unit.
    if (s.barricade != nullptr) {
        s.barricade->hp -= damage;
        s.barricade->last_hit_by_pid = u.owner_id;
    } else {
        s.garage->hp -= damage;
        s.garage->last_hit_by_pid = u.owner_id;
    }
}

// Names a structure for the crit hash as kind, colon and slot, for instance "kind:2". Each garage
// is simply "base", whoever owns it. Changing these texts changes the crit rolls outside the
// legacy contract.
std::string SimMatch::_structure_combat_identity_key(const StructureRef& s) const {
    if (s.is_garage()) {
        return "base";
    }
    if (s.barricade == nullptr || (!s.barricade->is_barricade() && !s.barricade->is_tower())) {
        return "structure";
    }
    const BarricadeState& structure = *s.barricade;
    std::int64_t slot = structure.slot;
    if (!_uses_legacy_roster_rng_contract()) {
        // Mirrored gates of different plots strike alike.
        slot = _plot_gate_combat_identity_key(state.config.base_slot_for_player(structure.player_id), structure.slot);
    }
    std::string key = structure.structure_kind;
    key += ':';
    key += std::to_string(slot);
    return key;
}

void SimMatch::_apply_tower_hit(const BarricadeState& tower, UnitState& target, std::int64_t damage) {
    // Arrows ignore armour, evasion, shields and procs, and do hurt supers.
    const std::int64_t dealt = std::max<std::int64_t>(1, damage);
    target.hp -= dealt;
    target.last_hit_by_pid = tower.player_id;
    // -1 marks a hit without a unit, so _grant_on_kill_resource_hooks pays nothing for a tower
    // kill and an earlier attacker's credit does not linger.
    target.last_hit_by_unit_id = -1;
    state.log_event(EventText("tower_arrow_hit")
                        .add("tower", tower.id)
                        .add("owner", tower.player_id)
                        .add("target", target.id)
                        .add("damage", dealt)
                        .text());
}

// Keeps one record for each unit id, and a new strike replaces the previous one. The reference
// must not be empty, because anything that is not a garage is read as a barricade. For a queued
// strike the recorded hp is that at the time of queueing, so other hits may land in between.
void SimMatch::_trace_structure_attack(const UnitState& u, const StructureRef& s, std::int64_t dmg) {
    Json record = Json::object();
    record["tick"] = state.tick;
    record["kind"] = s.is_garage() ? std::string("base") : s.barricade->structure_kind;
    record["target_player_id"] = s.player_id();
    record["target_slot"] = s.is_garage() ? std::int64_t{-1} : s.barricade->slot;
    record["target_id"] = s.is_garage() ? std::int64_t{-1} : s.barricade->id;
    record["target_x"] = s.x();
    record["target_y"] = s.y();
    record["target_hp_before"] = s.is_garage() ? s.garage->hp : s.barricade->hp;
    record["damage"] = dmg;
    _combat.debug_last_action_by_unit[std::to_string(u.id)] = std::move(record);
}

// ---------------------------------------------------------------- deferred combat actions

namespace {

template <typename Record>
std::uint32_t index_in(const std::vector<Record>& list, const Record& record) {
    // Turns a reference into its position by comparing addresses. A record outside the list, such
    // as a copy, yields NO_INDEX; the id stored beside it still allows the lookup by search.
    const Record* begin = list.data();
    if (list.empty() || &record < begin || &record >= begin + list.size()) {
        return SimMatch::DeferredCombatAction::NO_INDEX;
    }
    return static_cast<std::uint32_t>(&record - begin);
}

}  // namespace

// Stores ids and positions instead of pointers, which would dangle if the unit list were
// reallocated before the strike. The base damage is fixed now, while procs, armour and shield are
// worked out when the attack is applied.
void SimMatch::_queue_unit_attack(const UnitState& attacker, const UnitState& target, std::int64_t damage) {
    DeferredCombatAction action;
    action.kind = DeferredCombatAction::Kind::UNIT;
    action.source_index = index_in(state.units, attacker);
    action.source_id = attacker.id;
    action.target_index = index_in(state.units, target);
    action.target_id = target.id;
    action.damage = damage;
    _combat.deferred_actions.push_back(action);
}

void SimMatch::_queue_structure_attack(const UnitState& attacker, const StructureRef& target, std::int64_t damage) {
    if (!target) {
        return;
    }
    DeferredCombatAction action;
    action.kind = DeferredCombatAction::Kind::STRUCTURE;
    action.source_index = index_in(state.units, attacker);
    action.source_id = attacker.id;
    if (target.is_garage()) {
        action.target_is_garage = true;
        action.target_index = index_in(state.bases, *target.garage);
        // A garage is identified by its owner's player id, which is what
        // _apply_deferred_combat_actions hands to state.get_base.
        action.target_id = target.garage->player_id;
    } else {
        action.target_index = index_in(state.barricades, *target.barricade);
        action.target_id = target.barricade->id;
    }
    action.damage = damage;
    _combat.deferred_actions.push_back(action);
}

void SimMatch::_queue_tower_hit(const BarricadeState& tower, const UnitState& target, std::int64_t damage) {
    DeferredCombatAction action;
    action.kind = DeferredCombatAction::Kind::TOWER;
    // For a tower the source position refers to the barricade list, not to the units, so it must
    // be resolved with _deferred_barricade.
    action.source_index = index_in(state.barricades, tower);
    action.source_id = tower.id;
    action.target_index = index_in(state.units, target);
    action.target_id = target.id;
    action.damage = damage;
    _combat.deferred_actions.push_back(action);
}

// The position is only a hint and is trusted only if the id matches. If unit 7 was queued at
// position 3 and has since moved to 2, the check at 3 fails and the search finds it at 2. Null
// means the unit has left the list; the pointer holds only until the list changes.
UnitState* SimMatch::_deferred_unit(std::uint32_t index, std::int64_t unit_id) {
    if (index < state.units.size() && state.units[index].id == unit_id) {
        return &state.units[index];
    }
    for (UnitState& unit : state.units) {
        if (unit.id == unit_id) {
            return &unit;
        }
    }
    return nullptr;
}

// The same lookup by position and then by id, over the barricade list that holds gates and towers
// alike.
BarricadeState* SimMatch::_deferred_barricade(std::uint32_t index, std::int64_t structure_id) {
    if (index < state.barricades.size() && state.barricades[index].id == structure_id) {
        return &state.barricades[index];
    }
    for (BarricadeState& structure : state.barricades) {
        if (structure.id == structure_id) {
            return &structure;
        }
    }
    return nullptr;
}

void SimMatch::_clear_deferred_combat_actions() { _combat.deferred_actions.clear(); }

// Lands the queued strikes in the order they were queued, so each one sees the hp, stun and poison
// left by those before it. Under the legacy contract it returns without touching the queue.
void SimMatch::_apply_deferred_combat_actions() {
    if (_uses_legacy_roster_rng_contract() || _combat.deferred_actions.empty()) {
        return;
    }
    // Nothing is re-tested: a dead attacker still strikes, a dead target is
    // hit again, a destroyed structure takes further damage.
    for (std::size_t i = 0; i < _combat.deferred_actions.size(); ++i) {
        // A copy taken by position, so the loop stays valid even if the queue were to grow while a
        // strike is being applied.
        const DeferredCombatAction action = _combat.deferred_actions[i];
        switch (action.kind) {
            case DeferredCombatAction::Kind::UNIT: {
                UnitState* attacker = _deferred_unit(action.source_index, action.source_id);
                UnitState* target = _deferred_unit(action.target_index, action.target_id);
                // Both units must still be in the list, whatever their hp. If either is gone, the
                // strike is dropped without a trace.
                if (attacker != nullptr && target != nullptr) {
                    _attack_unit(*attacker, *target, action.damage);
                }
                break;
            }
            case DeferredCombatAction::Kind::STRUCTURE: {
                UnitState* attacker = _deferred_unit(action.source_index, action.source_id);
                StructureRef target;
                if (action.target_is_garage) {
                    target = StructureRef::of(state.get_base(action.target_id));
                } else {
                    target = StructureRef::of(_deferred_barricade(action.target_index, action.target_id));
                }
                if (attacker != nullptr && target) {
                    _apply_structure_hit(*attacker, target, action.damage);
                    if (debug_trace_enabled) {
                        // Completes the record made when the strike was queued. The hp added
                        // includes the damage of strikes applied earlier in this loop, so the
                        // difference from the recorded starting hp can exceed this unit's own
                        // damage.
                        const auto record = _combat.debug_last_action_by_unit.find(std::to_string(attacker->id));
                        if (record != _combat.debug_last_action_by_unit.end()) {
                            (*record)["target_hp_after"] = target.is_garage() ? target.garage->hp : target.barricade->hp;
                        }
                    }
                }
                break;
            }
            case DeferredCombatAction::Kind::TOWER: {
                BarricadeState* tower = _deferred_barricade(action.source_index, action.source_id);
                UnitState* target = _deferred_unit(action.target_index, action.target_id);
                if (tower != nullptr && target != nullptr) {
                    _apply_tower_hit(*tower, *target, action.damage);
                }
                break;
            }
            case DeferredCombatAction::Kind::OTHER:
                break;
        }
    }
    // Without this the next call would land the same strikes again.
    _combat.deferred_actions.clear();
}

}  // namespace qv
