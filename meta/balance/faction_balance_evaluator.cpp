/*
 * Turns a candidate faction id into played duels and then into a report. Batch arguments become
 * fixtures, a fixture becomes a finished match record that carries its own id, and the collected
 * records go to build_report_from_records. The functions keep no state between calls, so a record
 * depends on its fixture and the built-in content. The digest helpers at the end tie a report to
 * the content, the fixture inputs and the records; validation calls the same helpers again, so a
 * change to their text form invalidates stored reports.
 */
#include "meta/balance/faction_balance_evaluator.hpp"

#include <algorithm>
#include <map>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "meta/balance/balance_confidence.hpp"
#include "net/hosts/ranked_duel_service_mock.hpp"
#include "sim/ai/bot_policy.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"

namespace qv {

namespace {

using Duel = RankedDuelServiceMock;

// Fifteen significant digits: 14 places at the unit.
constexpr int BALANCE_PLACES_AT_UNIT = 14;

}  // namespace

// The position of an id in this list feeds the seed formula in batch_fixtures and the digest in
// candidate_content_digest, so reordering the catalog changes both. The list is built once, and
// the returned reference stays valid until the program ends.
const std::vector<std::string>& FactionBalanceEvaluator::free_factions() {
    static const std::vector<std::string> ids(ContentCatalog::FREE_RACE_IDS.begin(),
                                              ContentCatalog::FREE_RACE_IDS.end());
    return ids;
}

// Builds a new array on each call. Its order sets the fixture order, and its content goes into the
// candidate digest.
Json FactionBalanceEvaluator::duel_map_variants() {
    Json out = Json::array();
    for (const auto& variant : Duel::DUEL_MAP_VARIANTS) {
        out.push_back({{"id", std::string(variant.id)},
                       {"base_slots", Json::array({variant.base_slots[0], variant.base_slots[1]})}});
    }
    return out;
}

double FactionBalanceEvaluator::snap(double value) {
    return BalanceConfidence::snap(value);
}

Json FactionBalanceEvaluator::canonical_value(const Json& value) { return JsonText::whole_reals_as_integers(value); }

std::string FactionBalanceEvaluator::balance_text(const Json& value) {
    return JsonText::fixed_places(value, BALANCE_PLACES_AT_UNIT);
}

// The canonical step comes first so that 600 and 600.0 give the same text, and therefore the same
// digest.
std::string FactionBalanceEvaluator::canonical_json(const Json& value) {
    return balance_text(canonical_value(value));
}

// Sorting the texts makes the digest independent of the order of the input. Duplicates stay in and
// change the result; a value that is not an array hashes like an empty one.
std::string FactionBalanceEvaluator::sorted_texts_digest(const Json& values) {
    std::vector<std::string> texts;
    if (values.is_array()) {
        for (const Json& v : values) texts.push_back(canonical_json(v));
    }
    std::sort(texts.begin(), texts.end());
    Digest::Sha256 sha;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator goes between texts only, so a single text is hashed exactly as it stands.
        if (i > 0) sha.update("\n");
        sha.update(texts[i]);
    }
    return sha.hex();
}

std::int64_t FactionBalanceEvaluator::_hard_resolution_winner(const SimMatch& sim) {
    return HardResolution::winner(sim.state);
}

// Sets up a two-seat match, drives it until it ends or reaches max_ticks, settles an unfinished
// one by hard resolution, then reads the final state into pairs indexed by seat. The caller adds
// the replay fields and the fixture id.
Json FactionBalanceEvaluator::_run_one(std::string_view candidate_id, std::string_view opponent_id,
                                       std::int64_t candidate_player_id, const Json& variant, std::int64_t seed,
                                       std::int64_t max_ticks) {
    const Json base_slots = _normalized_base_slots(Dict::get_array(variant, "base_slots"));
    MatchConfig config = MatchConfig::create(2, seed, MatchConfig::DIFFICULTY_HARD);
    config.ruleset_id = std::string(ContentCatalog::RULESET_FAST_MOBILE);
    config.max_ticks = max_ticks;
    config.bot_slots = {0, 1};
    config.team_assignments = {0, 1};
    // Any other number of slots leaves the config's own slot assignment in place, while the record
    // still stores the slots it was given.
    if (base_slots.size() == 2) {
        config.base_slot_assignments = {static_cast<std::int32_t>(base_slots[0].get<std::int64_t>()),
                                        static_cast<std::int32_t>(base_slots[1].get<std::int64_t>())};
    }
    const std::string candidate(candidate_id);
    const std::string opponent(opponent_id);
    // Races are listed by seat, not by role: candidate devil in seat 1 against human gives {human,
    // devil}.
    config.race_assignments = candidate_player_id == 0 ? std::vector<std::string>{candidate, opponent}
                                                       : std::vector<std::string>{opponent, candidate};
    config.hero_assignments = {std::string(HeroCatalog::DEFAULT_HERO_ID), std::string(HeroCatalog::DEFAULT_HERO_ID)};

    // The identity fields are written before the match is created, so a record of a failed start
    // still has everything fixture_id reads.
    Json record = Json::object();
    record["candidate_id"] = candidate;
    record["opponent_id"] = opponent;
    record["candidate_player_id"] = candidate_player_id;
    record["variant_id"] = Dict::get_string(variant, "id");
    record["base_slots"] = base_slots;
    record["seed"] = seed;
    record["max_ticks"] = max_ticks;

    const std::shared_ptr<SimMatch> sim = SimMatch::create(config);
    if (!sim) {
        // Not reachable with the built-in content; the record then fails validation.
        record["duration_ticks"] = 0;
        // A winner of -1 matches neither seat and the empty hash is not 64 characters long;
        // validate_report rejects a record on either.
        record["winner_player_id"] = -1;
        record["candidate_won"] = false;
        record["hard_resolved"] = false;
        record["final_hash"] = "";
        return record;
    }
    MatchState& state = sim->state;
    for (PlayerState& player : state.players) {
        player.army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    }
    std::vector<BotPolicy> bots;
    for (std::int64_t seat = 0; seat < 2; ++seat) {
        bots.push_back(BotPolicy::for_difficulty(seat, MatchConfig::DIFFICULTY_HARD));
        // Both seats get the same decision phase, so neither has an offset over the other. The
        // content digest states this 0 as balance_bot_decision_phase; change the two together.
        bots.back().decision_phase_ticks = 0;
    }
    // Both flags live outside the loop so that what the timeline has already applied carries over
    // from tick to tick.
    bool escalation_applied = false;
    bool sudden_forge_applied = false;
    // Within a round, seat 0 thinks and submits first, then seat 1, then the match advances, and
    // the ranked timeline is applied last. Changing this order can change the outcome and hash of
    // a fixture.
    while (!state.over && state.tick < max_ticks) {
        for (BotPolicy& bot : bots) {
            for (const SimCommand& command : bot.think(state)) {
                sim->submit_command(command);
            }
        }
        sim->tick();
        Duel::apply_ranked_timeline(state, escalation_applied, sudden_forge_applied);
    }
    bool hard_resolved = false;
    // Reached only when the tick limit stopped the loop. A match that ends by itself on the last
    // tick keeps hard_resolved false.
    if (!state.over) {
        state.over = true;
        state.winner = _hard_resolution_winner(*sim);
        hard_resolved = true;
    }

    Json base_hp = Json::array({0, 0});
    Json army_hp = Json::array({0, 0});
    Json alive_units = Json::array({0, 0});
    Json composition = Json::array({Json::object(), Json::object()});
    for (const BaseState& base : state.bases) {
        if (base.player_id == 0 || base.player_id == 1) {
            // A destroyed base may hold negative hit points; the floor of 0 keeps the pair
            // acceptable to the nonnegative check in validation.
            base_hp[base.player_id] = std::max<std::int64_t>(0, base.hp);
        }
    }
    for (const UnitState& unit : state.units) {
        if (unit.hp <= 0 || (unit.owner_id != 0 && unit.owner_id != 1)) continue;
        const auto seat = static_cast<std::size_t>(unit.owner_id);
        army_hp[seat] = army_hp[seat].get<std::int64_t>() + unit.hp;
        alive_units[seat] = alive_units[seat].get<std::int64_t>() + 1;
        // The hero test comes before the super test, and all super units of a seat share one key.
        // The prefix keeps a hero id apart from an equal archetype id.
        const std::string key = unit.is_hero ? "hero:" + unit.hero_id : unit.is_super ? "super" : unit.archetype_id;
        Json& entry = composition[seat][key];
        // Indexing a missing key inserts a null, which marks the first unit of its kind. Two units
        // of one archetype with 40 and 25 hit points end as count 2, hp 65.
        if (entry.is_null()) entry = {{"count", 0}, {"hp", 0}};
        entry["count"] = entry["count"].get<std::int64_t>() + 1;
        entry["hp"] = entry["hp"].get<std::int64_t>() + unit.hp;
    }
    Json gold = Json::array({0, 0}), lumber = Json::array({0, 0}), kills = Json::array({0, 0});
    Json spawned = Json::array({0, 0});
    Json tiers = Json::array({Json::object(), Json::object()});
    for (const PlayerState& player : state.players) {
        if (player.id != 0 && player.id != 1) continue;
        const auto seat = static_cast<std::size_t>(player.id);
        gold[seat] = player.gold;
        lumber[seat] = player.lumber;
        kills[seat] = player.kills;
        spawned[seat] = player.units_spawned;
        tiers[seat] = player.upgrades.to_dict();
    }
    Json structures = Json::array();
    // Destroyed structures are skipped, and anything that is not a tower counts as a barricade. A
    // seat without structures still gets a row of zeros, so the pair has two entries.
    for (std::int64_t seat = 0; seat < 2; ++seat) {
        std::int64_t barricades = 0, barricade_hp = 0, towers = 0, tower_hp = 0;
        for (const BarricadeState& b : state.barricades) {
            if (b.player_id != seat || b.hp <= 0) continue;
            if (b.structure_kind == BarricadeState::STRUCTURE_KIND_TOWER) {
                ++towers;
                tower_hp += b.hp;
            } else {
                ++barricades;
                barricade_hp += b.hp;
            }
        }
        structures.push_back(
            {{"barricades", barricades}, {"barricade_hp", barricade_hp}, {"towers", towers}, {"tower_hp", tower_hp}});
    }

    record["duration_ticks"] = state.tick;
    record["winner_player_id"] = state.winner;
    record["candidate_won"] = state.winner == candidate_player_id;
    record["hard_resolved"] = hard_resolved;
    record["base_hp"] = base_hp;
    record["army_hp"] = army_hp;
    record["alive_units"] = alive_units;
    record["gold"] = gold;
    record["lumber"] = lumber;
    record["kills"] = kills;
    record["units_spawned"] = spawned;
    record["upgrade_tiers"] = tiers;
    record["living_composition"] = composition;
    record["defensive_structures"] = structures;
    // Hashed after hard resolution has written its winner into the state, so the record and its
    // replay are compared at the same point.
    record["final_hash"] = state.state_hash();
    return record;
}

// Nests opponent, variant, seed index and seat, from outermost to innermost. Four opponents, two
// variants and one seed give 4 * 2 * 1 * 2 = 16 fixtures. An opponent listed twice yields fixtures
// with equal ids, which validation reports as duplicates.
std::vector<Json> FactionBalanceEvaluator::batch_fixtures(std::string_view candidate_id,
                                                          std::int64_t seeds_per_variant, std::int64_t max_ticks,
                                                          std::int64_t seed_offset,
                                                          const std::vector<std::string>& opponent_ids) {
    seeds_per_variant = std::max<std::int64_t>(1, seeds_per_variant);
    max_ticks = std::max<std::int64_t>(1, max_ticks);
    seed_offset = std::max<std::int64_t>(0, seed_offset);
    const std::vector<std::string>& free = free_factions();
    const std::vector<std::string>& opponents = opponent_ids.empty() ? free : opponent_ids;
    const Json variants = duel_map_variants();
    std::vector<Json> fixtures;
    for (const std::string& opponent : opponents) {
        const auto found = std::find(free.begin(), free.end(), opponent);
        // An id outside the free factions is dropped without an error, so a list of unknown ids
        // gives an empty batch.
        if (found == free.end()) continue;
        // The index comes from the full free list, not from opponent_ids, so a batch against one
        // opponent uses the same seeds as the full batch.
        const auto opponent_index = static_cast<std::int64_t>(found - free.begin());
        for (const Json& variant : variants) {
            for (std::int64_t i = seed_offset; i < seed_offset + seeds_per_variant; ++i) {
                // Variant and seat stay out of the seed, so each seed is played on both axes and
                // from both seats. Opponent index 2 with i = 3 gives 700001 + 20000 + 51 = 720052.
                // The opponent stride is even and the index stride odd, so parity alternates with
                // i; balanced parity therefore needs an even seeds_per_variant.
                const std::int64_t seed = BASE_SEED + SEED_STRIDE_PER_OPPONENT * opponent_index + SEED_STRIDE_PER_INDEX * i;
                for (std::int64_t seat = 0; seat < 2; ++seat) {
                    fixtures.push_back({{"candidate_id", std::string(candidate_id)},
                                        {"opponent_id", opponent},
                                        {"candidate_player_id", seat},
                                        {"variant", variant},
                                        {"seed", seed},
                                        {"max_ticks", max_ticks}});
                }
            }
        }
    }
    return fixtures;
}

Json FactionBalanceEvaluator::play_fixture(const Json& fixture, bool verify_determinism, bool& determinism_failed) {
    const std::string candidate = Dict::get_string(fixture, "candidate_id");
    const std::string opponent = Dict::get_string(fixture, "opponent_id");
    const std::int64_t seat = Dict::get_int(fixture, "candidate_player_id", 0);
    const Json& variant = Dict::get_object(fixture, "variant");
    const std::int64_t seed = Dict::get_int(fixture, "seed", 0);
    const std::int64_t max_ticks = std::max<std::int64_t>(1, Dict::get_int(fixture, "max_ticks", 1));
    Json record = _run_one(candidate, opponent, seat, variant, seed, max_ticks);
    determinism_failed = false;
    if (verify_determinism) {
        const Json replay = _run_one(candidate, opponent, seat, variant, seed, max_ticks);
        // These two fields exist only on verified records, and the report counts replays by their
        // presence.
        record["replay_final_hash"] = replay["final_hash"];
        record["replay_winner_player_id"] = replay["winner_player_id"];
        determinism_failed =
            replay["final_hash"] != record["final_hash"] || replay["winner_player_id"] != record["winner_player_id"];
    }
    // The id is computed from the record, not the fixture, because validation later recomputes it
    // from the same record fields.
    record["fixture_id"] = fixture_id(record);
    return record;
}

Json FactionBalanceEvaluator::run_candidate_batch(std::string_view candidate_id, std::int64_t seeds_per_variant,
                                                  std::int64_t max_ticks, bool verify_determinism,
                                                  std::int64_t seed_offset,
                                                  const std::vector<std::string>& opponent_ids) {
    // batch_fixtures applies the same floor; repeating it here keeps the report's max_ticks equal
    // to that of its records.
    max_ticks = std::max<std::int64_t>(1, max_ticks);
    Json records = Json::array();
    std::int64_t failures = 0;
    for (const Json& fixture : batch_fixtures(candidate_id, seeds_per_variant, max_ticks, seed_offset, opponent_ids)) {
        bool failed = false;
        records.push_back(play_fixture(fixture, verify_determinism, failed));
        if (failed) ++failures;
    }
    return build_report_from_records(candidate_id, records, max_ticks, failures);
}

std::string FactionBalanceEvaluator::candidate_content_digest(std::string_view candidate_id) {
    const RaceConfig* race = ContentCatalog::get_race(candidate_id);
    if (race == nullptr) return "";
    Json free_ids = Json::array();
    for (const std::string& id : free_factions()) free_ids.push_back(id);
    // Collects the rules and content that can change a result. When one of them changes, the
    // digest changes too, and an older report fails with candidate_content_digest_mismatch. An
    // unknown candidate has returned an empty digest before this point.
    const Json contract = {
        {"report_schema", REPORT_SCHEMA},
        {"seed_contract", std::string(SEED_CONTRACT)},
        {"candidate", race->to_dict()},
        {"free_opponents", free_ids},
        {"ruleset_id", std::string(ContentCatalog::RULESET_FAST_MOBILE)},
        {"map_variants", duel_map_variants()},
        {"escalation_tick", Duel::ESCALATION_TICK},
        {"sudden_forge_tick", Duel::SUDDEN_FORGE_TICK},
        {"hard_resolution_tick", Duel::HARD_RESOLUTION_TICK},
        {"hard_resolution_policy", HardResolution::current_policy_contract()},
        {"balance_bot_decision_phase", 0},
        {"combat_initiative_contract", std::string(SimMatch::FAIR_INITIATIVE_CONTRACT)},
        {"spawn_placement_contract", std::string(SimMatch::FAIR_SPAWN_PLACEMENT_CONTRACT)},
        {"navigation_variation_contract", std::string(SimMatch::FAIR_NAVIGATION_VARIATION_CONTRACT)},
    };
    return Digest::sha256_hex(balance_text(contract));
}

// Hashes the inputs of a match and none of its results, so two records of the same fixture share
// an id even when their outcomes differ. Devil against human in seat 0, with seed 700001 and limit
// 6600, gives a text that starts with devil|human|0| and ends with |700001|6600. A missing number
// reads as -1 and missing slots as [].
std::string FactionBalanceEvaluator::fixture_id(const Json& record) {
    const auto number = [&](std::string_view key) {
        const Json* v = Dict::find(record, key);
        const std::optional<std::int64_t> n = v ? Dict::to_int64(*v) : std::nullopt;
        return std::to_string(n.value_or(-1));
    };
    const Json* slots = Dict::find(record, "base_slots");
    const std::string slots_text = slots ? balance_text(_normalized_base_slots(*slots)) : "[]";
    const std::string text = Dict::get_string(record, "candidate_id") + "|" + Dict::get_string(record, "opponent_id") +
                             "|" + number("candidate_player_id") + "|" + Dict::get_string(record, "variant_id") + "|" +
                             slots_text + "|" + number("seed") + "|" + number("max_ticks");
    return Digest::sha256_hex(text);
}

std::string FactionBalanceEvaluator::records_digest(const Json& records) {
    return sorted_texts_digest(records);
}

// An element that does not convert to an integer becomes 0 rather than being dropped, so the
// length is kept for the size check in _run_one.
Json FactionBalanceEvaluator::_normalized_base_slots(const Json& value) {
    Json out = Json::array();
    if (!value.is_array()) return out;
    for (const Json& element : value) out.push_back(Dict::to_int64(element).value_or(0));
    return out;
}

}  // namespace qv
