// The one-line effect texts of the upgrades: the value at the player's tier,
// an arrow, the value at the next tier, from the rule tables and the race's
// modifiers.
#include <algorithm>
#include <cctype>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "sim/balance.hpp"
#include "sim/upgrades.hpp"
#include "ui/hud/shop_panel.hpp"

namespace qv {

std::string ShopPanel::effect_text(std::string_view upgrade_id) { return _effect_text_for_tier(upgrade_id, 0); }

// Reads the texts built by `_effect_text_for_tier`, so the spacing of the arrow, the semicolon and
// the bracket in those format strings must stay in step with the searches here. A text without an
// arrow comes back whole.
std::string ShopPanel::card_effect_text(std::string_view effect) {
    const std::size_t arrow = effect.find(" -> ");
    if (arrow == std::string_view::npos) return std::string(effect);
    std::string_view before = effect.substr(0, arrow);
    std::string_view after = effect.substr(arrow + 4);
    // Drops a second effect or a remark: "+6%; attack +0% -> +4%" becomes "+6%", and "20% (cuts
    // 50%)" becomes "20%". When neither mark is found both searches give npos, and `substr` then
    // keeps everything.
    after = after.substr(0, std::min(after.find(';'), after.find(" (")));
    // This cut must come before the letter test: in "8%/3 DPS" the letters belong to the second
    // figure, and leaving them in would lose the name "Poison" that is put in front of "8%".
    after = after.substr(0, after.find('/'));
    // Letters left here are a unit, as in "5 units", which explains the figure without a name in
    // front.
    const bool named = std::any_of(after.begin(), after.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (named) return std::string(after);
    // The word naming the value: the last word before the first one with a figure.
    std::string noun;
    // "Direct counter 0%" sets the noun to "Direct", then to "counter", and stops at "0%". When no
    // space is left, `end` is the length, so `at` passes it and the loop ends.
    for (std::size_t at = 0; at < before.size();) {
        const std::size_t end = std::min(before.find(' ', at), before.size());
        const std::string_view word = before.substr(at, end - at);
        if (std::any_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) break;
        noun = std::string(word);
        at = end + 1;
    }
    // A text that starts with its figure has no name to show; the check also keeps `noun[0]` below
    // from touching an empty string.
    if (noun.empty()) return std::string(after);
    noun[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(noun[0])));
    return noun + " " + std::string(after);
}

std::int64_t ShopPanel::_tier_value(std::span<const std::int64_t> values, std::int64_t tier) {
    return Balance::tier_value(values, tier);
}

// Race modifiers are flat percentage points added to the tier's value, at tier 0 as well, so both
// sides of the arrow move. The clamp keeps a chance within 0 to 100: 5 with a modifier of -8 shows
// 0, and 95 with +10 shows 100.
std::int64_t ShopPanel::_modified_percent(std::span<const std::int64_t> values, std::int64_t tier,
                                          const Json& modifiers, std::string_view modifier_id) {
    const std::int64_t v = _tier_value(values, tier) + Dict::get_int(modifiers, modifier_id, 0);
    return std::clamp<std::int64_t>(v, 0, 100);
}

// An id without a case of its own falls through to the plain tier line at the end, so a new
// upgrade still gets a text before it has a case here.
std::string ShopPanel::_effect_text_for_tier(std::string_view id, std::int64_t current_tier, const Json& mods) {
    using B = Balance;
    // The catalog caps the next tier, so at a top tier of 5 both sides show tier 5. An id the
    // catalog does not know has no cap and gets the current tier plus one.
    const std::int64_t max_tier = UpgradeCatalog::exists(id) ? UpgradeCatalog::max_tier(id) : current_tier + 1;
    const std::int64_t cur = current_tier;
    const std::int64_t next = std::min(current_tier + 1, max_tier);
    // The casts match `%lld`, which expects long long, while int64_t is plain long on some
    // platforms.
    auto tv = [](std::span<const std::int64_t> t, std::int64_t tier) {
        return static_cast<long long>(_tier_value(t, tier));
    };
    auto pct = [&mods](std::span<const std::int64_t> t, std::int64_t tier, std::string_view key) {
        return static_cast<long long>(_modified_percent(t, tier, mods, key));
    };
    auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
    auto ratio = [](std::int64_t v, double d) { return static_cast<double>(v) / d; };

    if (id == "weapon") {
        return TextFormat::printf("Blade bonus +%lld -> +%lld damage", tv(B::WEAPON_DAMAGE_BY_TIER, cur),
                                  tv(B::WEAPON_DAMAGE_BY_TIER, next));
    }
    if (id == "helm") {
        return TextFormat::printf("Helm armor +%lld -> +%lld", tv(B::HELM_ARMOR_BY_TIER, cur),
                                  tv(B::HELM_ARMOR_BY_TIER, next));
    }
    if (id == "armor") {
        // No table here: the bonus is the tier times a fixed step, so tier 0 gives +0.
        return TextFormat::printf("Conditioning HP +%lld -> +%lld", ll(cur * B::UNIT_HP_PER_ARMOR_TIER),
                                  ll(next * B::UNIT_HP_PER_ARMOR_TIER));
    }
    if (id == "shield") {
        return TextFormat::printf("Block %lld%% -> %lld%% (cuts %lld%%)", tv(B::SHIELD_BLOCK_PCT_BY_TIER, cur),
                                  tv(B::SHIELD_BLOCK_PCT_BY_TIER, next), ll(B::SHIELD_BLOCK_DAMAGE_REDUCTION_PCT));
    }
    if (id == "wings") {
        return TextFormat::printf("Rig move +%lld%% -> +%lld%%; attack +%lld%% -> +%lld%%",
                                  tv(B::WINGS_MOVE_SPEED_PCT_BY_TIER, cur), tv(B::WINGS_MOVE_SPEED_PCT_BY_TIER, next),
                                  tv(B::WINGS_ATTACK_SPEED_PCT_BY_TIER, cur),
                                  tv(B::WINGS_ATTACK_SPEED_PCT_BY_TIER, next));
    }
    if (id == "crit") {
        // The race modifier changes the chance only. Multipliers are stored in percent, so 150
        // prints as 1.50x.
        return TextFormat::printf("Crit %lld%%/%.2fx -> %lld%%/%.2fx", pct(B::CRIT_PCT_BY_TIER, cur, "crit_pct_flat"),
                                  ratio(_tier_value(B::CRIT_MULT_PCT_BY_TIER, cur), 100.0),
                                  pct(B::CRIT_PCT_BY_TIER, next, "crit_pct_flat"),
                                  ratio(_tier_value(B::CRIT_MULT_PCT_BY_TIER, next), 100.0));
    }
    if (id == "stun") {
        // Durations are stored in ticks; dividing by the tick rate gives seconds, so 10 ticks at
        // 20 per second would print as 0.5s.
        const double rate = static_cast<double>(B::TICK_RATE);
        return TextFormat::printf(
            "Stun %lld%%/%.1fs/+%lld -> %lld%%/%.1fs/+%lld", pct(B::STUN_PCT_BY_TIER, cur, "stun_pct_flat"),
            ratio(_tier_value(B::STUN_DURATION_TICKS_BY_TIER, cur), rate), tv(B::STUN_BONUS_DAMAGE_BY_TIER, cur),
            pct(B::STUN_PCT_BY_TIER, next, "stun_pct_flat"),
            ratio(_tier_value(B::STUN_DURATION_TICKS_BY_TIER, next), rate), tv(B::STUN_BONUS_DAMAGE_BY_TIER, next));
    }
    if (id == "poison") {
        return TextFormat::printf(
            "Poison %lld%%/%lld DPS -> %lld%%/%lld DPS; 33%% slow", pct(B::POISON_PCT_BY_TIER, cur, "poison_pct_flat"),
            tv(B::POISON_DAMAGE_PER_TICK_BY_TIER, cur), pct(B::POISON_PCT_BY_TIER, next, "poison_pct_flat"),
            tv(B::POISON_DAMAGE_PER_TICK_BY_TIER, next));
    }
    if (id == "evasion") {
        return TextFormat::printf("Dodge %lld%% -> %lld%%", pct(B::EVASION_PCT_BY_TIER, cur, "evasion_pct_flat"),
                                  pct(B::EVASION_PCT_BY_TIER, next, "evasion_pct_flat"));
    }
    if (id == "pulverize") {
        // The radius is stored in hundredths of the unit shown: 250 prints as r2.5.
        return TextFormat::printf(
            "Blast %lld%%/%lld dmg/r%.1f -> %lld%%/%lld dmg/r%.1f",
            pct(B::PULVERIZE_PCT_BY_TIER, cur, "pulverize_pct_flat"), tv(B::PULVERIZE_DAMAGE_BY_TIER, cur),
            ratio(_tier_value(B::PULVERIZE_RADIUS_MU_BY_TIER, cur), 100.0),
            pct(B::PULVERIZE_PCT_BY_TIER, next, "pulverize_pct_flat"), tv(B::PULVERIZE_DAMAGE_BY_TIER, next),
            ratio(_tier_value(B::PULVERIZE_RADIUS_MU_BY_TIER, next), 100.0));
    }
    if (id == "reflect") {
        return TextFormat::printf("Direct counter %lld%% -> %lld%% (returns %lld%%)",
                                  pct(B::REFLECT_PCT_BY_TIER, cur, "reflect_pct_flat"),
                                  pct(B::REFLECT_PCT_BY_TIER, next, "reflect_pct_flat"), ll(B::REFLECT_DAMAGE_PCT));
    }
    if (id == "spawn_rate") {
        // A race may lower the wave, but a large penalty stops at 0 units; the modifier applies on
        // both sides of the arrow.
        auto wave = [&mods](std::int64_t tier) {
            return static_cast<long long>(std::max<std::int64_t>(
                0, B::SPAWN_COUNT_BASE + tier * B::SPAWN_COUNT_PER_TIER + Dict::get_int(mods, "spawn_count_flat", 0)));
        };
        return TextFormat::printf("Wave size %lld -> %lld units", wave(cur), wave(next));
    }
    if (id == "food_cap") {
        // The same kind of sum as for the wave, but with a floor of 1, so the capacity shown never
        // falls to 0.
        auto cap = [&mods](std::int64_t tier) {
            return static_cast<long long>(std::max<std::int64_t>(
                1, B::FOOD_CAP_BASE + tier * B::FOOD_CAP_PER_TIER + Dict::get_int(mods, "food_cap_flat", 0)));
        };
        return TextFormat::printf("Capacity %lld -> %lld units", cap(cur), cap(next));
    }
    if (id == "wall_fortify") {
        return TextFormat::printf("Barricade HP +%lld -> +%lld", ll(cur * B::BARRICADE_HP_PER_FORTIFY_TIER),
                                  ll(next * B::BARRICADE_HP_PER_FORTIFY_TIER));
    }
    if (id == "tower_guard") {
        return TextFormat::printf("Tower shot bonus +%lld -> +%lld damage", ll(cur * B::TOWER_DAMAGE_PER_TIER),
                                  ll(next * B::TOWER_DAMAGE_PER_TIER));
    }
    return TextFormat::printf("Tier %lld -> %lld", ll(cur), ll(next));
}

}  // namespace qv
