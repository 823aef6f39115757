// The restore steps of older stored forms and the ones every restore runs on
// its way in. `_restore` calls each at its fixed point; a state written by this
// engine gives none of the every-schema steps anything to change (save for a
// poison without a pulse damage, which takes its source's current damage).
//
// Conversions of older upgrade tracks keep what a player paid: the new tier is
// what the old investment buys at the new prices, and what the event log shows
// was paid beyond that comes back. When the log cannot account exactly for the
// stored tiers the tiers still convert, without any refund.
#include <algorithm>
#include <limits>

#include "sim/balance.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match_state.hpp"
#include "sim/units.hpp"

namespace qv {

namespace {

// A negative tier becomes 0 and one above `top` becomes `top`. `top` must not be negative, since
// std::clamp needs its lower bound at or below its upper one.
std::int64_t clamp_tier(std::int64_t tier, std::int64_t top) { return std::clamp<std::int64_t>(tier, 0, top); }

// Schema 6 and schema 7 prices of the ids the mobile caps cut, in the order
// of MOBILE_COMPRESSED_UPGRADE_IDS. Fixed here on purpose: the schema-7
// prices equal today's catalog, but a later change of the catalog must not
// change what an old state converts to.
constexpr std::array<std::int64_t, 5> SCHEMA7_WINGS_LUMBER_COSTS = {75, 150, 250, 375, 525};
constexpr std::array<std::int64_t, 10> SCHEMA7_FOOD_CAP_GOLD_COSTS = {25, 50, 80, 115, 155, 200, 250, 305, 365, 430};

// One row holds both price sets of an id. The price functions pick a row by the position that
// `mobile_cap_index` returns, not by `id`, so row i has to belong to
// MOBILE_COMPRESSED_UPGRADE_IDS[i]. Reordering either list alone would price one upgrade as
// another.
struct MobileCapPrices {
    std::string_view id;
    UpgradePriceScheme schema6_gold;
    UpgradePriceScheme schema6_lumber;
    UpgradePriceScheme schema7_gold;
    UpgradePriceScheme schema7_lumber;
};
using Price = UpgradePriceScheme;
constexpr std::array<MobileCapPrices, 13> MOBILE_CAP_PRICES = {{
    {"weapon", Price::none(), Price::of_linear(15, 15), Price::none(), Price::of_linear(15, 15)},
    {"helm", Price::none(), Price::of_linear(10, 20), Price::none(), Price::of_linear(10, 20)},
    {"armor", Price::of_linear(10, 5), Price::none(), Price::of_linear(10, 5), Price::none()},
    {"wings", Price::none(), Price::of_linear(100, 225), Price::none(), Price::of_list(SCHEMA7_WINGS_LUMBER_COSTS)},
    {"poison", Price::of_linear(80, 80), Price::none(), Price::of_linear(80, 60), Price::none()},
    {"evasion", Price::of_linear(60, 70), Price::none(), Price::of_linear(70, 60), Price::none()},
    {"stun", Price::of_linear(60, 80), Price::none(), Price::of_linear(80, 60), Price::none()},
    {"pulverize", Price::of_linear(100, 120), Price::none(), Price::of_linear(100, 90), Price::none()},
    {"reflect", Price::of_linear(110, 90), Price::none(), Price::of_linear(80, 65), Price::none()},
    {"spawn_rate", Price::of_linear(101, 101), Price::none(), Price::of_linear(101, 101), Price::none()},
    {"food_cap", Price::of_linear(10, 10), Price::none(), Price::of_list(SCHEMA7_FOOD_CAP_GOLD_COSTS), Price::none()},
    {"wall_fortify", Price::of_multiple(60), Price::of_multiple(5), Price::of_multiple(60), Price::of_multiple(5)},
    {"tower_guard", Price::of_multiple(80), Price::of_multiple(6), Price::of_multiple(80), Price::of_multiple(6)},
}};

// Index of the id in MOBILE_COMPRESSED_UPGRADE_IDS, -1 when it is not one.
int mobile_cap_index(std::string_view upgrade_id) {
    for (std::size_t i = 0; i < MatchState::MOBILE_COMPRESSED_UPGRADE_IDS.size(); ++i) {
        if (MatchState::MOBILE_COMPRESSED_UPGRADE_IDS[i] == upgrade_id) {
            return static_cast<int>(i);
        }
    }
    // The price functions turn -1 into a zero cost and the provenance reader turns it into an
    // empty result, so the index must be tested before it is cast to size_t.
    return -1;
}

// Schema-6 hit-point flats: by race, the race's primary archetype, and by archetype.
struct ArchetypeFlat {
    std::string_view archetype_id;
    std::int64_t flat;
};
struct Schema6RaceHp {
    std::string_view race_id;
    std::int64_t race_flat;
    // Names the entry of `archetype_flats` that stands in when a unit's archetype id is not among
    // the three.
    std::string_view primary_archetype;
    std::array<ArchetypeFlat, 3> archetype_flats;
};
// The flats are added to a base, so a negative one lowers the maximum. A human recruit gets 8 + 2
// = 10 above the base, a dwarf cinder_runner -5 - 6 = -11.
constexpr std::array<Schema6RaceHp, 9> SCHEMA6_RACE_HP = {{
    {"human", 8, "recruit", {{{"recruit", 2}, {"arbalest", -6}, {"banneret", 0}}}},
    {"dwarf", -5, "sparkblade", {{{"sparkblade", -2}, {"cinder_runner", -6}, {"ash_bomber", -12}}}},
    {"elf", 5, "thorn_guard", {{{"thorn_guard", 4}, {"sprig_runner", -4}, {"root_sage", -2}}}},
    {"orc", 10, "grunt_worker", {{{"grunt_worker", 4}, {"raider_peon", -2}, {"sling_brute", 0}}}},
    {"grave_court", 6, "bone_serf", {{{"bone_serf", 5}, {"grave_runner", -4}, {"crypt_caller", 0}}}},
    {"sunspire_covenant", -2, "sun_guard", {{{"sun_guard", 1}, {"gleam_archer", -8}, {"flare_adept", -12}}}},
    {"geargrin_cartel", -4, "wrench_runt", {{{"wrench_runt", -3}, {"bolt_lobber", -10}, {"powder_sapper", -14}}}},
    {"roadside_freeblades", -3, "knife_hand", {{{"knife_hand", -5}, {"hedge_bow", -9}, {"coin_cutter", -8}}}},
    {"storm_archive", -4, "scribe", {{{"scribe", -1}, {"volt_duelist", -5}, {"relay_mage", -12}}}},
}};

// The result points into the constant table and stays valid for the whole run. An unknown or empty
// race id gives nullptr, which the hit-point formula reads as no race flat and no archetype flat.
const Schema6RaceHp* schema6_race_row(std::string_view race_id) {
    for (const Schema6RaceHp& row : SCHEMA6_RACE_HP) {
        if (row.race_id == race_id) {
            return &row;
        }
    }
    return nullptr;
}

// Returns a pointer because 0 is a real flat (the banneret has it), so a plain 0 could not say
// that the archetype is absent. The pointer lives as long as `row` does.
const std::int64_t* archetype_flat(const Schema6RaceHp& row, std::string_view archetype_id) {
    for (const ArchetypeFlat& entry : row.archetype_flats) {
        if (entry.archetype_id == archetype_id) {
            return &entry.flat;
        }
    }
    return nullptr;
}

// The new tier that an old investment buys: walk the new prices in order while
// the remainder covers the next one. Returns the tier; `remainder` keeps what is left.
template <class CostOfTier>
std::int64_t tiers_bought(std::int64_t investment, std::int64_t max_tier, CostOfTier cost_of_tier,
                          std::int64_t& remainder) {
    remainder = investment;
    std::int64_t tier = 0;
    // The tier limit is tested before the price, so a `cost_of_tier` that indexes a table is not
    // asked for an entry past its end. With prices 10, 20, 30 and an investment of 35, the walk
    // pays 10 and 20, stops at 30 and returns tier 2 with a remainder of 5.
    while (tier < max_tier && remainder >= cost_of_tier(tier)) {
        remainder -= cost_of_tier(tier);
        ++tier;
    }
    return tier;
}

}  // namespace

// ---------------------------------------------------------------- reading the event log

std::string_view MatchState::_event_string_field(std::string_view event, std::string_view name) {
    // " <name>=" searched as a whole, so " id=" never matches inside " pid=".
    std::size_t at = std::string_view::npos;
    // A hit inside a longer word does not end the search; it goes on one character further. The
    // first occurrence that passes the boundary test wins.
    for (std::size_t from = event.find(name); from != std::string_view::npos; from = event.find(name, from + 1)) {
        const std::size_t end = from + name.size();
        // The name needs a space before it and '=' right after it, so a field at the very start of
        // the event is not recognised.
        if (from > 0 && event[from - 1] == ' ' && end < event.size() && event[end] == '=') {
            at = end + 1;
            break;
        }
    }
    if (at == std::string_view::npos) {
        // Callers see the same empty view for a missing field and for one with nothing after its
        // '='.
        return {};
    }
    // The value runs to the next space or the end of the event. The returned view points into the
    // event's own text, so it must not outlive that string.
    const std::size_t space = event.find(' ', at);
    return event.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
}

// Gives -1 for a missing field, an empty value, a lone sign or any character that is not a digit.
// A stored "-1" reads the same, so -1 cannot be told from a failure; the tier check in
// `_read_event_provenance` refuses both because it wants at least 1.
std::int64_t MatchState::_event_int_field(std::string_view event, std::string_view name) {
    std::string_view text = _event_string_field(event, name);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return -1;
    }
    // Saturates: a value this long is past every cap and reads as such.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        // Below LIMIT the next step still fits: (LIMIT - 1) * 10 + 9 is under the 64-bit maximum.
        // Once the value reaches LIMIT, each further digit sets it back to LIMIT instead of
        // multiplying.
        value = value >= LIMIT ? LIMIT : value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The index is built on the first call and reused while `upgrade_events_indexed` stays set. It
// stores positions in `events`, so it holds only as long as that list is unchanged. The returned
// reference points into the scratch map or to a shared empty list.
const std::vector<std::size_t>& MatchState::_upgrade_event_indices(std::int64_t player_id) {
    // An event can only be a purchase or a grant of player p when it holds
    // " upgrade pid=<p> " or " hero_upgrade pid=<p> "; every other event is
    // skipped by every reader of p. One pass files each candidate under every
    // id its " pid=<p> " markers name, so a reader walks only its player's few.
    RestoreScratch& scratch = _restore_scratch;
    if (!scratch.upgrade_events_indexed) {
        scratch.upgrade_events_by_player.clear();
        constexpr std::string_view MARKER = " pid=";
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string_view event = events[i];
            if (event.find(" upgrade pid=") == std::string_view::npos &&
                event.find(" hero_upgrade pid=") == std::string_view::npos) {
                continue;
            }
            for (std::size_t at = event.find(MARKER); at != std::string_view::npos;
                 at = event.find(MARKER, at + 1)) {
                const std::size_t start = at + MARKER.size();
                const std::size_t end = event.find(' ', start);
                // A marker needs a space after its number, the same form `_read_event_provenance`
                // searches for. Twenty characters are enough for any 64-bit id, sign included.
                if (end == std::string_view::npos || end == start || end - start > 20) {
                    continue;
                }
                // Only the id's own decimal form makes the marker, so "pid=01" names nobody.
                const std::string_view digits = event.substr(start, end - start);
                // The substring starts at the space before "pid", because the field reader demands
                // that space. It therefore reads this very marker and not an earlier one in the
                // event.
                const std::int64_t id = _event_int_field(event.substr(at), "pid");
                // Text that is no number reads as -1 and fails here too, as its characters differ
                // from "-1".
                if (digits != std::to_string(id)) {
                    continue;
                }
                std::vector<std::size_t>& filed = scratch.upgrade_events_by_player[id];
                // One event can name the same id twice. Since `i` only rises, comparing with the
                // last entry is enough to keep each list free of duplicates and in log order,
                // which the tier replay depends on.
                if (filed.empty() || filed.back() != i) {
                    filed.push_back(i);
                }
            }
        }
        scratch.upgrade_events_indexed = true;
    }
    static const std::vector<std::size_t> none;
    // Uses find rather than operator[], so asking about a player without events does not add an
    // empty entry to the map.
    const auto found = scratch.upgrade_events_by_player.find(player_id);
    return found == scratch.upgrade_events_by_player.end() ? none : found->second;
}

bool MatchState::_event_tier_sequence_complete(std::span<const ProvenanceTrack> tracks,
                                               std::span<const std::int64_t> last_tiers) {
    // Tiers were only accepted as 1, 2, 3, ... so the set is 1..n exactly when
    // the last one seen is the stored tier.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // `last_tiers` starts at zero, so a track with a stored tier of 0 passes without any
        // event, while a stored tier of 3 needs its last accepted event to be tier 3.
        if (i >= last_tiers.size() || last_tiers[i] != tracks[i].expected_tier) {
            return false;
        }
    }
    return true;
}

// Replays a player's purchases and grants in log order and adds up what was paid, at the old
// prices. It is all or nothing: one event that does not fit discards the whole sum. For a stored
// weapon tier of 2 with nominal 15 + 30 = 45, a paid tier 1 followed by a granted tier 2 is
// complete with 15 lumber paid.
MatchState::EventProvenance MatchState::_read_event_provenance(std::int64_t player_id,
                                                               std::span<const ProvenanceTrack> tracks,
                                                               UpgradeCost nominal) {
    const EventProvenance incomplete{};
    const std::string pid = std::to_string(player_id);
    const std::string marker = " pid=" + pid + " ";
    const std::string paid_marker = " upgrade" + marker;
    const std::string grant_marker = " hero_upgrade" + marker;

    std::array<std::int64_t, LEGACY_DAMAGE_UPGRADE_IDS.size()> last_tiers{};
    // `last_tiers` has room for as many tracks as there are legacy damage ids; a longer list would
    // be indexed past its end below.
    if (tracks.size() > last_tiers.size()) {
        return incomplete;
    }
    EventProvenance result;
    for (const std::size_t index : _upgrade_event_indices(player_id)) {
        const std::string_view event = events[index];
        if (event.find(marker) == std::string_view::npos) {
            continue;
        }
        // The space at the front of the paid marker keeps it from matching inside " hero_upgrade
        // pid=", where an underscore stands before "upgrade".
        const bool paid = event.find(paid_marker) != std::string_view::npos;
        const bool granted = event.find(grant_marker) != std::string_view::npos;
        if (paid && granted) {
            return incomplete;  // cannot tell which of the two it was
        }
        // An event may be filed under this player through another " pid=" marker while its upgrade
        // marker names someone else. It says nothing about this player's tiers and is passed over.
        if (!paid && !granted) {
            continue;
        }
        const std::string_view upgrade_id = _event_string_field(event, "id");
        std::size_t track = 0;
        while (track < tracks.size() && tracks[track].upgrade_id != upgrade_id) {
            ++track;
        }
        // Upgrades outside the requested tracks are normal log content, so they are skipped and do
        // not make the result incomplete.
        if (track == tracks.size()) {
            continue;
        }
        const std::int64_t tier = _event_int_field(event, "tier");
        // After tier 2 only tier 3 is accepted. A gap, a repeat, a tier above the old cap and an
        // unreadable tier (-1) all end the replay, because the paid sum could then no longer be
        // trusted to match the stored tier.
        if (tier < 1 || tier > tracks[track].cap || tier != last_tiers[track] + 1) {
            return incomplete;
        }
        last_tiers[track] = tier;
        if (paid) {
            // Events record the tier reached, while the price functions take the tier held before
            // buying. A bow event with tier=1 is therefore priced with 0, which is 8 lumber.
            const UpgradeCost cost = tracks[track].cost(upgrade_id, tier - 1);
            result.paid_investment.gold += cost.gold;
            result.paid_investment.lumber += cost.lumber;
        }
    }
    // The replay must end exactly on the stored tiers, and the paid sum may not exceed the full
    // price of those tiers in either resource.
    result.complete = _event_tier_sequence_complete(tracks, std::span<const std::int64_t>(last_tiers)) &&
                      result.paid_investment.gold <= nominal.gold &&
                      result.paid_investment.lumber <= nominal.lumber;
    return result.complete ? result : incomplete;
}

// Both shield tracks share one price formula but keep separate tier sequences, and their payments
// end up in one lumber sum. `nominal` has to be the combined investment of the same clamped tiers.
MatchState::EventProvenance MatchState::_legacy_shield_event_provenance(std::int64_t player_id,
                                                                        std::int64_t shield_tier,
                                                                        std::int64_t shield_ranged_tier,
                                                                        std::int64_t nominal) {
    const auto cost = [](std::string_view, std::int64_t tier) {
        return UpgradeCost{0, LEGACY_SHIELD_LUMBER_START + LEGACY_SHIELD_LUMBER_STEP * tier};
    };
    const std::array<ProvenanceTrack, 2> tracks = {{
        {"shield", shield_tier, LEGACY_SHIELD_MAX_TIER, cost},
        {"shield_ranged", shield_ranged_tier, LEGACY_SHIELD_MAX_TIER, cost},
    }};
    return _read_event_provenance(player_id, tracks, UpgradeCost{0, nominal});
}

// `clamped_tiers[i]` must belong to LEGACY_DAMAGE_UPGRADE_IDS[i]. When a stored tier was cut to
// its cap and the log also holds tiers above that cap, the replay comes back incomplete and the
// conversion pays no refund.
MatchState::EventProvenance MatchState::_legacy_damage_event_provenance(
    std::int64_t player_id, std::span<const std::int64_t, 4> clamped_tiers, std::int64_t nominal) {
    const auto cost = [](std::string_view upgrade_id, std::int64_t tier) {
        return UpgradeCost{0, _legacy_damage_lumber_cost(upgrade_id, tier)};
    };
    std::array<ProvenanceTrack, LEGACY_DAMAGE_UPGRADE_IDS.size()> tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string_view id = LEGACY_DAMAGE_UPGRADE_IDS[i];
        tracks[i] = {id, clamped_tiers[i], _legacy_damage_max_tier(id), cost};
    }
    return _read_event_provenance(player_id, tracks, UpgradeCost{0, nominal});
}

MatchState::EventProvenance MatchState::_schema6_upgrade_event_provenance(std::int64_t player_id,
                                                                          std::string_view upgrade_id,
                                                                          std::int64_t schema6_tier,
                                                                          UpgradeCost nominal) {
    // The same index selects the price row and the old cap, so the cap list has to keep the order
    // of the id list as well.
    const int index = mobile_cap_index(upgrade_id);
    if (index < 0) {
        return {};
    }
    const std::array<ProvenanceTrack, 1> tracks = {{
        {upgrade_id, schema6_tier, SCHEMA6_ACTIVE_UPGRADE_CAPS[static_cast<std::size_t>(index)],
         &_schema6_upgrade_cost},
    }};
    return _read_event_provenance(player_id, tracks, nominal);
}

// ---------------------------------------------------------------- old and new prices

std::int64_t MatchState::_legacy_shield_lumber_investment(std::int64_t tier) {
    const std::int64_t n = clamp_tier(tier, LEGACY_SHIELD_MAX_TIER);
    // Closed form of adding START + STEP * t for t from 0 to n - 1. Tier 3 costs 3 * START + 3 *
    // STEP. The product n * (n - 1) is even, so halving loses nothing, and tier 0 gives 0.
    return LEGACY_SHIELD_LUMBER_START * n + FixedMath::div_toward_zero(LEGACY_SHIELD_LUMBER_STEP * n * (n - 1), 2);
}

// An id outside these four gets cap 0, which makes its clamped tier and its investment 0.
std::int64_t MatchState::_legacy_damage_max_tier(std::string_view upgrade_id) {
    if (upgrade_id == "weapon" || upgrade_id == "weapon_ranged") return 40;
    if (upgrade_id == "bow") return 25;
    if (upgrade_id == "arrows") return 4;
    return 0;
}

// `tier` is the tier already held, so 0 asks for the price of the first one. For the bow the
// prices run 8, 23, 38.
std::int64_t MatchState::_legacy_damage_lumber_cost(std::string_view upgrade_id, std::int64_t tier) {
    if (upgrade_id == "weapon" || upgrade_id == "weapon_ranged") return 15 + 15 * tier;
    if (upgrade_id == "bow") return 8 + 15 * tier;
    if (upgrade_id == "arrows") return 200 + 200 * tier;
    return 0;
}

// Adds the prices of all tiers up to the clamped one. A bow at tier 3 comes to 8 + 23 + 38 = 69,
// and arrows at their cap of 4 to 200 + 400 + 600 + 800 = 2000.
std::int64_t MatchState::_legacy_damage_lumber_investment(std::string_view upgrade_id, std::int64_t tier) {
    const std::int64_t n = clamp_tier(tier, _legacy_damage_max_tier(upgrade_id));
    std::int64_t total = 0;
    for (std::int64_t t = 0; t < n; ++t) {
        total += _legacy_damage_lumber_cost(upgrade_id, t);
    }
    return total;
}

// Takes the tier held before the purchase, like the other price functions, and serves directly as
// the cost function of a provenance track. An unknown id costs nothing.
UpgradeCost MatchState::_schema6_upgrade_cost(std::string_view upgrade_id, std::int64_t tier) {
    const int index = mobile_cap_index(upgrade_id);
    if (index < 0) {
        return {};
    }
    const MobileCapPrices& prices = MOBILE_CAP_PRICES[static_cast<std::size_t>(index)];
    return {prices.schema6_gold.price(tier), prices.schema6_lumber.price(tier)};
}

UpgradeCost MatchState::_schema7_upgrade_cost(std::string_view upgrade_id, std::int64_t tier) {
    const int index = mobile_cap_index(upgrade_id);
    if (index < 0) {
        return {};
    }
    const MobileCapPrices& prices = MOBILE_CAP_PRICES[static_cast<std::size_t>(index)];
    return {prices.schema7_gold.price(tier), prices.schema7_lumber.price(tier)};
}

// The full price of the old tier in both resources, whether it was bought or granted.
// `_read_event_provenance` later separates the paid part.
UpgradeCost MatchState::_schema6_upgrade_investment(std::string_view upgrade_id, std::int64_t tier) {
    const int index = mobile_cap_index(upgrade_id);
    if (index < 0) {
        return {};
    }
    const std::int64_t n = clamp_tier(tier, SCHEMA6_ACTIVE_UPGRADE_CAPS[static_cast<std::size_t>(index)]);
    UpgradeCost total;
    for (std::int64_t t = 0; t < n; ++t) {
        const UpgradeCost cost = _schema6_upgrade_cost(upgrade_id, t);
        total.gold += cost.gold;
        total.lumber += cost.lumber;
    }
    return total;
}

// The tier limit comes from the current catalog while the prices come from the fixed schema-7
// columns, so a change of catalog prices leaves this sum alone but a change of a cap can move it.
UpgradeCost MatchState::_schema7_replacement_investment(std::string_view upgrade_id, std::int64_t tier) {
    const std::int64_t n = clamp_tier(tier, UpgradeCatalog::max_tier(upgrade_id));
    UpgradeCost total;
    for (std::int64_t t = 0; t < n; ++t) {
        const UpgradeCost cost = _schema7_upgrade_cost(upgrade_id, t);
        total.gold += cost.gold;
        total.lumber += cost.lumber;
    }
    return total;
}

// For food_cap the division rounds up: old tiers 1 to 3 become 1, and 7 becomes (7 + 2) / 3 = 3.
// Any old food_cap tier above 0 thus keeps at least one step before the cap is applied.
std::int64_t MatchState::_mobile_tier_from_schema6(std::string_view upgrade_id, std::int64_t schema6_tier) {
    const std::int64_t old_tier = std::max<std::int64_t>(schema6_tier, 0);
    // Quarters came in thirds of today's steps; every other id keeps its tier up to the cap.
    const std::int64_t tier = upgrade_id == "food_cap" ? FixedMath::div_toward_zero(old_tier + 2, 3) : old_tier;
    return std::min(tier, UpgradeCatalog::max_tier(upgrade_id));
}

// Tiers that were granted pay for the replacement first, and only the rest is taken from what was
// paid. With nominal 100, replacement 70 and paid 60, the free share is 40, the paid part used is
// 30 and 30 comes back. If nothing was paid nothing comes back, and a replacement dearer than the
// old tiers gives 0, not a debt.
std::int64_t MatchState::_replacement_refund(std::int64_t nominal, std::int64_t replacement, std::int64_t paid) {
    const std::int64_t free_share = std::max<std::int64_t>(0, nominal - paid);
    const std::int64_t paid_value_used = std::max<std::int64_t>(0, replacement - free_share);
    return std::max<std::int64_t>(0, paid - paid_value_used);
}

// Comparing against the limit minus `amount` avoids adding first and overflowing. `amount` must
// not be negative; `_replacement_refund` never returns less than 0.
void MatchState::_add_resource(std::int64_t& held, std::int64_t amount) {
    // Kept within what a stored state may hold, so the result stores and restores again.
    held = held > MAX_STORED_INTEGER - amount ? MAX_STORED_INTEGER : held + amount;
}

// ---------------------------------------------------------------- upgrade conversions

void MatchState::_migrate_legacy_shield_progression() {
    for (PlayerState& player : players) {
        // Both old tiers are read into locals before `shield` is overwritten, because that id
        // carries the old track as well as the converted one.
        const std::int64_t shield = clamp_tier(player.upgrades.tier("shield"), LEGACY_SHIELD_MAX_TIER);
        const std::int64_t shield_ranged = clamp_tier(player.upgrades.tier("shield_ranged"), LEGACY_SHIELD_MAX_TIER);
        const std::int64_t nominal =
            _legacy_shield_lumber_investment(shield) + _legacy_shield_lumber_investment(shield_ranged);
        std::int64_t remainder = 0;
        std::int64_t tier = tiers_bought(
            nominal, static_cast<std::int64_t>(LEGACY_SHIELD_REPLACEMENT_LUMBER_COSTS.size()),
            [](std::int64_t t) { return LEGACY_SHIELD_REPLACEMENT_LUMBER_COSTS[static_cast<std::size_t>(t)]; },
            remainder);
        // Any old shield keeps at least the first tier, whatever it cost.
        if (shield + shield_ranged > 0 && tier == 0) {
            // With the remainder at 0 the replacement equals the whole old investment, so
            // `_replacement_refund` returns nothing. The first tier then takes all that was spent,
            // even though its price was higher.
            tier = 1;
            remainder = 0;
        }
        // What the new tier used up of the old investment: a nominal of 100 with 30 left over
        // counts as a replacement of 70.
        const std::int64_t replacement = nominal - remainder;
        const EventProvenance provenance = _legacy_shield_event_provenance(player.id, shield, shield_ranged, nominal);
        player.upgrades.set("shield", tier);
        player.upgrades.erase("shield_ranged");
        if (provenance.complete) {
            _add_resource(player.lumber,
                          _replacement_refund(nominal, replacement, provenance.paid_investment.lumber));
        }
    }
}

void MatchState::_migrate_legacy_damage_progression() {
    for (PlayerState& player : players) {
        // The old tiers are copied out first because the merged result is stored under `weapon`,
        // which is also priced as an old track. Reading them after that write would count the new
        // tier as an old one.
        std::array<std::int64_t, LEGACY_DAMAGE_UPGRADE_IDS.size()> tiers{};
        std::int64_t nominal = 0;
        for (std::size_t i = 0; i < LEGACY_DAMAGE_UPGRADE_IDS.size(); ++i) {
            const std::string_view id = LEGACY_DAMAGE_UPGRADE_IDS[i];
            tiers[i] = clamp_tier(player.upgrades.tier(id), _legacy_damage_max_tier(id));
            nominal += _legacy_damage_lumber_investment(id, tiers[i]);
        }
        std::int64_t remainder = 0;
        std::int64_t tier = tiers_bought(
            nominal, LEGACY_DAMAGE_REPLACEMENT_WEAPON_MAX_TIER,
            [](std::int64_t t) {
                return LEGACY_DAMAGE_REPLACEMENT_WEAPON_LUMBER_START + LEGACY_DAMAGE_REPLACEMENT_WEAPON_LUMBER_STEP * t;
            },
            remainder);
        // Every old damage tier has a price above zero, so a positive nominal means the player
        // held at least one. The first weapon tier is then granted at the cost of the whole
        // investment, without a refund.
        if (nominal > 0 && tier == 0) {
            tier = 1;
            remainder = 0;
        }
        const std::int64_t replacement = nominal - remainder;
        const EventProvenance provenance = _legacy_damage_event_provenance(player.id, tiers, nominal);
        player.upgrades.set("weapon", tier);
        for (const std::string_view retired : RETIRED_DAMAGE_UPGRADE_IDS) {
            player.upgrades.erase(retired);
        }
        if (provenance.complete) {
            _add_resource(player.lumber,
                          _replacement_refund(nominal, replacement, provenance.paid_investment.lumber));
        }
    }
}

void MatchState::_migrate_mobile_upgrade_caps_from_schema6() {
    // Filled here and consumed by `_normalize_live_hp_after_mobile_cap_migration`, which has to
    // run after this step.
    _restore_scratch.schema6_source_tiers.clear();
    for (PlayerState& player : players) {
        // Recorded before the loop below rewrites the upgrades. Hit points are scaled from the old
        // maximum, and that cannot be worked out once armor and wall_fortify hold their new tiers.
        _restore_scratch.schema6_source_tiers[player.id] = {clamp_tier(player.upgrades.tier("armor"), 1000),
                                                            clamp_tier(player.upgrades.tier("wall_fortify"), 8)};
        for (std::size_t i = 0; i < MOBILE_COMPRESSED_UPGRADE_IDS.size(); ++i) {
            const std::string_view id = MOBILE_COMPRESSED_UPGRADE_IDS[i];
            const std::int64_t old_tier = clamp_tier(player.upgrades.tier(id), SCHEMA6_ACTIVE_UPGRADE_CAPS[i]);
            const std::int64_t tier = _mobile_tier_from_schema6(id, old_tier);
            const UpgradeCost nominal = _schema6_upgrade_investment(id, old_tier);
            const UpgradeCost replacement = _schema7_replacement_investment(id, tier);
            // Each id is checked against the log by itself, so a broken sequence for one upgrade
            // costs only that upgrade its refund.
            const EventProvenance provenance = _schema6_upgrade_event_provenance(player.id, id, old_tier, nominal);
            if (tier > 0) {
                player.upgrades.set(id, tier);
            } else {
                // Tier 0 is stored as an absent entry, the same form
                // `_normalize_active_upgrade_tiers` leaves behind.
                player.upgrades.erase(id);
            }
            if (provenance.complete) {
                // Gold and lumber are settled separately. For wall_fortify and tower_guard, which
                // cost both, a surplus in one resource does not cover a shortfall in the other.
                _add_resource(player.gold,
                              _replacement_refund(nominal.gold, replacement.gold, provenance.paid_investment.gold));
                _add_resource(player.lumber, _replacement_refund(nominal.lumber, replacement.lumber,
                                                                 provenance.paid_investment.lumber));
            }
        }
    }
}

void MatchState::_migrate_legacy_hero_upgrade_cursors() {
    const auto& legacy = LEGACY_HERO_FREE_UPGRADE_ROTATION_V5;
    const auto& rotation = Balance::HERO_FREE_UPGRADE_ROTATION;
    // An empty legacy list would make the modulo below divide by zero. The players' cursors stay
    // as they are in this case.
    if (legacy.empty() || rotation.empty()) {
        return;
    }
    const auto legacy_size = static_cast<std::int64_t>(legacy.size());
    for (PlayerState& player : players) {
        // The old position follows from the number of claims alone. With a list of five ids, 12
        // claims point at index 2, and the walk then visits 2, 3, 4, 0, 1.
        const std::int64_t old_cursor = FixedMath::mod_non_negative(player.hero_upgrade_claims, legacy_size);
        std::int64_t cursor = 0;
        for (std::int64_t step = 0; step < legacy_size; ++step) {
            const std::string_view id =
                legacy[static_cast<std::size_t>(FixedMath::mod_non_negative(old_cursor + step, legacy_size))];
            // Finds the upgrade the old rotation would have handed out next, passing over ids that
            // can no longer be bought or are full. The answer depends on the tiers and caps as
            // they stand at the call, so upgrade conversions have to come before it.
            if (!UpgradeCatalog::is_purchasable(id) || player.upgrades.tier(id) >= UpgradeCatalog::max_tier(id)) {
                continue;
            }
            const auto at = std::find(rotation.begin(), rotation.end(), id);
            // The search ends at the first usable id even if the new rotation lacks it; the cursor
            // then starts at 0, as it does when every id was passed over.
            cursor = at == rotation.end() ? 0 : static_cast<std::int64_t>(at - rotation.begin());
            break;
        }
        player.hero_upgrade_rotation_cursor = cursor;
    }
}

// Brings each catalog upgrade into the range from 0 to its current cap and drops entries at 0, so
// that absent and zero have one stored form. No refund is paid for what the cap cuts off.
void MatchState::_normalize_active_upgrade_tiers() {
    for (PlayerState& player : players) {
        for (std::size_t i = 0; i < UpgradeCatalog::IDS.size(); ++i) {
            const int index = UpgradeCatalog::index_of(UpgradeCatalog::IDS[i]);
            const std::int64_t tier = clamp_tier(player.upgrades.tier_at(index), UpgradeCatalog::max_tier_at(index));
            if (tier > 0) {
                player.upgrades.set_at(index, tier);
            } else {
                player.upgrades.erase_at(index);
            }
        }
    }
}

// ---------------------------------------------------------------- backfills

void MatchState::_backfill_spruckeries_from_bases() {
    // The list is rebuilt from scratch with one building per base in the order of `bases`, so a
    // second call gives the same list again.
    spruckeries.clear();
    spruckeries.reserve(bases.size());
    for (const BaseState& base : bases) {
        SpruckeryState building;
        building.player_id = base.player_id;
        // Package positions are in tiles and are widened to 64 bits before scaling. A player
        // without a package gets the building on the base's own position, which is already in map
        // units.
        if (const BasePackageConfig* package = config.base_package_for_player(base.player_id)) {
            building.x = static_cast<std::int64_t>(package->shop_position.x) * Balance::MU_PER_TILE;
            building.y = static_cast<std::int64_t>(package->shop_position.y) * Balance::MU_PER_TILE;
        } else {
            building.x = base.x;
            building.y = base.y;
        }
        // Intact even beside a fallen garage: the building did not exist when it fell.
        building.hp = Balance::SPRUCKERY_HP;
        building.destroyed = false;
        building.last_hit_by_pid = -1;
        spruckeries.push_back(building);
    }
}

void MatchState::_backfill_trader() {
    traders.clear();
    TraderState trader;
    trader.id = 1;
    if (const MapConfig* map = config.map_config()) {
        // Scaled to map units before halving, so a map with an odd number of tiles has its centre
        // in the middle of a tile rather than on the edge of one.
        const std::int64_t width_mu = static_cast<std::int64_t>(map->map_size_tiles.x) * Balance::MU_PER_TILE;
        const std::int64_t height_mu = static_cast<std::int64_t>(map->map_size_tiles.y) * Balance::MU_PER_TILE;
        trader.x = FixedMath::div_toward_zero(width_mu, 2);
        trader.y = FixedMath::div_toward_zero(height_mu, 2);
    } else {
        trader.x = FixedMath::div_toward_zero(Balance::MAP_SIZE_MU, 2);
        trader.y = FixedMath::div_toward_zero(Balance::MAP_SIZE_MU, 2);
    }
    // Saturated, so an old state near the end of the stored range still restores.
    trader.next_reposition_tick = std::min(tick, MAX_STORED_INTEGER - Balance::TRADER_REPOSITION_INTERVAL_TICKS) +
                                  Balance::TRADER_REPOSITION_INTERVAL_TICKS;
    trader.reposition_count = 0;
    traders.push_back(trader);
}

void MatchState::_backfill_legacy_poison_ownership() {
    // The four fields are reset together, so a unit without poison keeps no stale source or
    // damage.
    const auto clear_poison = [](UnitState& unit) {
        unit.poison_ticks = 0;
        unit.poison_source_pid = -1;
        unit.poison_source_unit_id = -1;
        unit.poison_damage_per_tick = 0;
    };
    for (UnitState& unit : units) {
        // Super units lose any poison here, and a unit whose ticks have run out loses the leftover
        // source data.
        if (unit.is_super || unit.poison_ticks <= 0) {
            clear_poison(unit);
            continue;
        }
        // Older states credited poison to the last hitter.
        if (unit.poison_source_pid < 0) {
            unit.poison_source_pid = unit.last_hit_by_pid;
        }
        if (unit.poison_source_unit_id < 0) {
            unit.poison_source_unit_id = unit.last_hit_by_unit_id;
        }
        // Looked up after the last hitter was filled in. If the source still names no known player
        // the poison is removed, as there would be no upgrades to take its damage from.
        const PlayerState* source = get_player(unit.poison_source_pid);
        if (source == nullptr) {
            clear_poison(unit);
            continue;
        }
        // A stored positive damage is kept. Otherwise it is computed from the source's upgrades at
        // this moment, so they must already have their converted tiers.
        if (unit.poison_damage_per_tick <= 0) {
            unit.poison_damage_per_tick = UnitMath::poison_damage_per_tick(source->upgrades);
        }
    }
}

// ---------------------------------------------------------------- hit points

std::int64_t MatchState::_schema6_source_unit_max_hp(const UnitState& unit, std::int64_t armor_tier) const {
    // The owner id is also the index into the race list. An id outside it gives an empty race, no
    // table row and therefore no flats.
    const auto& races = config.race_assignments;
    const std::string_view race_id =
        _in_range(unit.owner_id, races.size()) ? std::string_view(races[static_cast<std::size_t>(unit.owner_id)])
                                               : std::string_view();
    const Schema6RaceHp* row = schema6_race_row(race_id);
    const std::int64_t race_flat = row != nullptr ? row->race_flat : 0;
    std::int64_t base = SCHEMA6_UNIT_BASE_HP;
    std::int64_t unit_flat = 0;
    // Heroes and supers get their own base plus armor and race flat but no archetype flat. The
    // hero test comes first and wins if both flags are set.
    if (unit.is_hero) {
        base = SCHEMA6_HERO_BASE_HP;
    } else if (unit.is_super) {
        base = SCHEMA6_SUPER_BASE_HP;
    } else if (row != nullptr) {
        const std::int64_t* flat = archetype_flat(*row, unit.archetype_id);
        // An archetype the row does not know takes the primary one's flat. An elf with an unknown
        // archetype gets 5 + 4 = 9 above the base, as a thorn_guard would.
        if (flat == nullptr) {
            flat = archetype_flat(*row, row->primary_archetype);
        }
        unit_flat = flat != nullptr ? *flat : 0;
    }
    const std::int64_t armor = std::max<std::int64_t>(armor_tier, 0);
    // Never below 1, so negative flats cannot produce an empty or negative maximum to scale from.
    return std::max<std::int64_t>(1, base + SCHEMA6_HP_PER_ARMOR_TIER * armor + race_flat + unit_flat);
}

// Does not clamp the tier itself; the recorded wall_fortify tier was already limited to 0 through
// 8 when it was captured.
std::int64_t MatchState::_schema6_source_tower_max_hp(std::int64_t wall_fortify_tier) {
    return std::max<std::int64_t>(1, SCHEMA6_TOWER_BASE_HP + SCHEMA6_TOWER_HP_PER_FORTIFY_TIER * wall_fortify_tier);
}

std::int64_t MatchState::_present_unit_max_hp(const UnitState& unit, const PlayerState& owner) const {
    // The same modifier sets the engine gives each kind of unit.
    const UnitModifierValues race(UnitMath::race_modifiers(&config, unit.owner_id));
    if (unit.is_hero) {
        return UnitMath::hero_max_hp(owner.upgrades, race, unit.hero_id);
    }
    if (unit.is_super) {
        return UnitMath::max_hp(owner.upgrades, true, race);
    }
    // Only ordinary units combine the race modifiers with those of an archetype, looked up in
    // their owner's roster; the branches above use the race modifiers alone.
    const UnitMath::Archetype& archetype =
        UnitMath::archetype_in_roster(UnitMath::roster_for_player(&config, unit.owner_id), unit.archetype_id);
    return UnitMath::max_hp(owner.upgrades, false, UnitMath::unit_modifier_values(race, archetype));
}

std::int64_t MatchState::_ratio_preserved_hp(std::int64_t hp, std::int64_t old_max, std::int64_t new_max) {
    // A unit or structure at 0 or below keeps its value, so scaling cannot bring it back to life.
    if (hp <= 0) {
        return hp;
    }
    const std::int64_t old_top = std::max<std::int64_t>(old_max, 1);
    const std::int64_t new_top = std::max<std::int64_t>(new_max, 1);
    // At or above the old maximum the ceiling is at least the new one; taking
    // it here keeps the product below small enough never to overflow.
    if (hp >= old_top) {
        return new_top;
    }
    // Adding old_top - 1 before dividing rounds up. 50 of 120 hit points under a new maximum of 90
    // become (4500 + 119) / 120 = 38, and 1 of 200 under 50 becomes 1, so nothing alive is scaled
    // down to 0.
    const std::int64_t scaled = FixedMath::div_toward_zero(hp * new_top + old_top - 1, old_top);
    return std::clamp<std::int64_t>(scaled, 1, new_top);
}

// Keeps the share of health each unit and barricade had under schema 6. It needs the recorded
// source tiers and the converted upgrades, and it must run once: a second pass would take the new
// hit points for old ones and scale them again.
void MatchState::_normalize_live_hp_after_mobile_cap_migration() {
    const auto source_tiers = [this](std::int64_t player_id) {
        const auto at = _restore_scratch.schema6_source_tiers.find(player_id);
        return at == _restore_scratch.schema6_source_tiers.end() ? Schema6SourceTiers{} : at->second;
    };
    for (UnitState& unit : units) {
        const PlayerState* owner = get_player(unit.owner_id);
        // Without an owner there are no upgrades to compute a new maximum from, so the unit keeps
        // its stored hit points.
        if (unit.hp <= 0 || owner == nullptr) {
            continue;
        }
        const std::int64_t old_max = _schema6_source_unit_max_hp(unit, source_tiers(unit.owner_id).armor);
        unit.hp = _ratio_preserved_hp(unit.hp, old_max, _present_unit_max_hp(unit, *owner));
    }
    for (BarricadeState& structure : barricades) {
        if (structure.hp <= 0) {
            continue;
        }
        const PlayerState* owner = get_player(structure.player_id);
        const std::int64_t old_max = _schema6_source_tower_max_hp(source_tiers(structure.player_id).wall_fortify);
        // Unlike a unit, a barricade without a known owner is still scaled, against the plain base
        // value.
        const std::int64_t new_max =
            owner != nullptr ? UnitMath::barricade_max_hp(owner->upgrades) : Balance::BARRICADE_HP;
        structure.hp = _ratio_preserved_hp(structure.hp, old_max, new_max);
    }
    // The recorded tiers describe only the state just converted and are dropped once used.
    _restore_scratch.schema6_source_tiers.clear();
}

// Only ever lowers: 55 hit points under a maximum of 50 become 50, while 30 stay 30. Dead entries
// and those without a known owner are left alone. The maxima come from the current upgrades, so
// tiers have to be normalized before this runs.
void MatchState::_clamp_live_hp_to_current_maxima() {
    for (UnitState& unit : units) {
        const PlayerState* owner = get_player(unit.owner_id);
        if (unit.hp > 0 && owner != nullptr) {
            unit.hp = std::min(unit.hp, _present_unit_max_hp(unit, *owner));
        }
    }
    for (BarricadeState& structure : barricades) {
        const PlayerState* owner = get_player(structure.player_id);
        if (structure.hp > 0 && owner != nullptr) {
            structure.hp = std::min(structure.hp, UnitMath::barricade_max_hp(owner->upgrades));
        }
    }
}

}  // namespace qv
