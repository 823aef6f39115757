#include "sim/match.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "core/hash_mix.hpp"
#include "core/short_text.hpp"
#include "core/utf8.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/content/map_config.hpp"

namespace qv {

namespace {

constexpr std::uint64_t ROSTER_SEED_SALT = 1831565813u;
constexpr std::uint64_t ROSTER_SEED_INDEX_FACTOR = 73244475u;

// Looks the configuration's map up into the memo. Kept out of line: the
// look-ups that find the memo current (tens of thousands a match) then stay a
// few loads and compares.
[[gnu::noinline]] void remember_map(MatchMapMemo& memo, const MatchConfig& config) {
    memo.map = config.map_config();
    memo.map_id = config.map_id;
    memo.player_count = config.player_count;
    memo.set = true;
}

}  // namespace

SimMatch::SimMatch() {
    const char* disable = std::getenv(DISABLE_NATIVE_SPATIAL_ENV);
    native_spatial_index_enabled = !(disable != nullptr && std::string_view(disable) == "1");
}

// ---------------------------------------------------------------- creation

std::shared_ptr<SimMatch> SimMatch::create(const MatchConfig& config) {
    auto match = std::make_shared<SimMatch>();
    MatchState& state = match->state;

    // 1. Configuration and generator. A configuration built by hand may hold
    // any count; one beyond every map is cut so creation cannot exhaust memory.
    state.config = config;
    state.config.player_count = std::clamp<std::int64_t>(state.config.player_count, 0, MatchState::MAX_PLAYERS);
    state.rng = SimRng(state.config.rng_seed);

    // 2. Garage tiles and starting values.
    const std::vector<Tile> positions = _base_positions_for_config(state.config);
    const RulesetConfig* ruleset = state.config.ruleset_config();
    const auto [map_width_mu, map_height_mu] = match->_map_size_mu();

    // 3. Player, garage and upgrade building of each player, indexed by player id.
    const auto player_count = static_cast<std::size_t>(state.config.player_count);
    state.players.reserve(player_count);
    state.bases.reserve(player_count);
    state.spruckeries.reserve(player_count);
    for (std::size_t index = 0; index < player_count; ++index) {
        const auto pid = static_cast<std::int64_t>(index);

        PlayerState player;
        player.id = pid;
        player.hero_id = state.config.hero_id_for_player(pid);
        player.gold = ruleset != nullptr ? ruleset->starting_gold : Balance::STARTING_GOLD;
        player.lumber = ruleset != nullptr ? ruleset->starting_lumber : Balance::STARTING_LUMBER;
        player.income_gold = ruleset != nullptr ? ruleset->base_income_gold_per_sec : Balance::BASE_INCOME_GOLD_PER_SEC;
        player.income_lumber =
            ruleset != nullptr ? ruleset->base_income_lumber_per_sec : Balance::BASE_INCOME_LUMBER_PER_SEC;
        state.players.push_back(std::move(player));

        BaseState base;
        base.player_id = pid;
        if (index < positions.size()) {
            base.x = static_cast<std::int64_t>(positions[index].x) * Balance::MU_PER_TILE;
            base.y = static_cast<std::int64_t>(positions[index].y) * Balance::MU_PER_TILE;
        } else {
            // No content gives this player a position (unreachable with the
            // built-in catalog): the garage stands at the centre of the map.
            base.x = map_width_mu / 2;
            base.y = map_height_mu / 2;
        }
        base.hp = ruleset != nullptr ? ruleset->garage_hp : Balance::GARAGE_HP;
        base.spawn_cooldown = Balance::SPAWN_INTERVAL_BASE_TICKS;

        SpruckeryState spruckery;
        spruckery.player_id = pid;
        if (const BasePackageConfig* package = _base_package_for_config(state.config, pid)) {
            spruckery.x = static_cast<std::int64_t>(package->shop_position.x) * Balance::MU_PER_TILE;
            spruckery.y = static_cast<std::int64_t>(package->shop_position.y) * Balance::MU_PER_TILE;
        } else {
            spruckery.x = base.x;
            spruckery.y = base.y;
        }
        state.bases.push_back(base);
        state.spruckeries.push_back(spruckery);
    }

    // 4.-8. Structures, heroes and starting peons, in this order: it fixes
    // every id and the generator's position.
    match->_seed_starting_barricades();
    match->_seed_starting_towers();
    match->_seed_starting_heroes();
    match->_seed_starting_peons(ruleset);
    return match;
}

std::vector<Tile> SimMatch::_base_positions_for_config(const MatchConfig& config) {
    const std::int64_t player_count = config.player_count;
    if (config.map_config() != nullptr && player_count >= 0 && player_count <= MatchState::MAX_PLAYERS) {
        std::vector<Tile> positions;
        positions.reserve(static_cast<std::size_t>(player_count));
        for (std::int64_t pid = 0; pid < player_count; ++pid) {
            if (const BasePackageConfig* package = config.base_package_for_player(pid)) {
                positions.push_back(package->main_core_position);
            }
        }
        if (static_cast<std::int64_t>(positions.size()) == player_count) {
            return positions;
        }
    }
    return MatchConfig::base_positions_tiles(player_count);
}

const BasePackageConfig* SimMatch::_base_package_for_config(const MatchConfig& config, std::int64_t player_id) {
    return config.base_package_for_player(player_id);
}

const MapConfig* SimMatch::_match_map() const {
    const MatchConfig& config = state.config;
    const bool current = _map_memo.set && config.player_count == _map_memo.player_count &&
                         ShortText::equal(config.map_id, _map_memo.map_id);
    if (!current) remember_map(_map_memo, config);
    return _map_memo.map;
}

const BasePackageConfig* SimMatch::_match_base_package(std::int64_t player_id) const {
    return state.config.base_package_for_player(player_id, _match_map());
}

std::pair<std::int64_t, std::int64_t> SimMatch::_map_size_mu() const {
    if (const MapConfig* map = _match_map()) {
        return {static_cast<std::int64_t>(map->map_size_tiles.x) * Balance::MU_PER_TILE,
                static_cast<std::int64_t>(map->map_size_tiles.y) * Balance::MU_PER_TILE};
    }
    return {Balance::MAP_SIZE_MU, Balance::MAP_SIZE_MU};
}

// ---------------------------------------------------------------- restore

std::shared_ptr<SimMatch> SimMatch::from_state(MatchState state) {
    // Every phase indexes players, garages and buildings by owner id; a state
    // that breaks those invariants is refused here rather than run.
    if (!state.invariant_errors().empty()) {
        return nullptr;
    }
    auto match = std::make_shared<SimMatch>();
    match->state = std::move(state);
    match->_prepare_restored_engine();
    return match;
}

void SimMatch::_prepare_restored_engine() {
    // The plot table is built lazily by the first terrain query of a running
    // engine, and until then plot gate keys answer the plain gate index. An
    // engine that stored a state past tick 0 has stepped its units and so
    // built its table; building it at once here keeps the restored engine
    // answering those keys as the storing engine would have.
    if (state.tick > 0) {
        _ensure_plot_cache();
    }
}

// ---------------------------------------------------------------- rule contracts

void SimMatch::_decide_rule_contract() const {
    // Compared as stored, before normalisation: an unknown id is a fair-contract hero.
    const std::vector<std::string>& heroes = state.config.hero_assignments;
    const bool legacy = std::all_of(heroes.begin(), heroes.end(),
                                    [](const std::string& hero) { return hero == HeroCatalog::LEGACY_HERO_ID; });
    _rule_contract = legacy ? RuleContract::LEGACY : RuleContract::FAIR;
}

std::int64_t SimMatch::_stable_roster_spawn_seed(std::string_view race_id, std::int64_t spawn_index) const {
    const std::uint64_t index_term = (static_cast<std::uint64_t>(spawn_index) + 1u) * ROSTER_SEED_INDEX_FACTOR;
    auto value = static_cast<std::int64_t>(static_cast<std::uint64_t>(state.config.rng_seed) ^ ROSTER_SEED_SALT ^
                                           index_term);
    Utf8::for_each_code_point(race_id, [&value](std::uint32_t code_point) {
        value = HashMix::step32(value, static_cast<std::int64_t>(code_point));
    });
    return value;
}

// ---------------------------------------------------------------- the tick

void SimMatch::tick() {
    if (state.over) {
        return;
    }
    // A running match never holds a counter at its limit: the tick that
    // brings one there ends the match, so every stored form restores (a
    // state built by hand that starts there ends at once).
    // (Asked first without the ending's frame: the limit is almost never met.)
    if (state.counters_at_limit() && state.end_at_counter_limit()) {
        return;
    }
    if (debug_trace_enabled) {
        _profile.step_traces.clear();
    }
    _tick_phases();
    if (!state.over && state.counters_at_limit()) {
        state.end_at_counter_limit();
    }
}

// The fixed phase order. While profiling is on, the phases are timed in six
// groups; the clock is never read otherwise and changes no result.
void SimMatch::_tick_phases() {
    const bool profiling = performance_profiling_enabled;
    std::int64_t start = profiling ? _performance_clock_usec() : 0;
    const auto end_group = [&](std::string_view phase) {
        if (profiling) {
            _record_performance_phase(phase, start);
            start = _performance_clock_usec();
        }
    };

    _apply_pending_commands();
    _refresh_tick_unit_stat_cache();
    end_group(PHASE_COMMANDS_AND_STATS);

    _tick_traders();
    _tick_spawning();
    end_group(PHASE_ECONOMY_AND_SPAWN);

    _rebuild_unit_index();
    _tick_attack_waves();
    _prepare_tick_unit_positions();
    _clear_deferred_combat_actions();
    end_group(PHASE_INDEXES_AND_POSITIONS);

    _tick_barricades();
    end_group(PHASE_BARRICADES);

    _tick_units();
    if (!_uses_legacy_roster_rng_contract()) {
        _apply_deferred_combat_actions();
    }
    end_group(PHASE_UNITS_AND_COMBAT);

    _resolve_deaths();
    _resolve_barricade_deaths();
    _check_bases();
    _check_win();
    end_group(PHASE_RESOLUTION);

    state.tick += 1;
    if (profiling) {
        _profile.tick_count += 1;
    }
}

// ---------------------------------------------------------------- profiling

std::int64_t SimMatch::_performance_clock_usec() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void SimMatch::_record_performance_phase(std::string_view phase_name, std::int64_t start_usec) {
    const std::int64_t elapsed = _performance_clock_usec() - start_usec;
    auto it = std::find_if(_profile.phases.begin(), _profile.phases.end(),
                           [phase_name](const MatchProfile::PhaseTotals& phase) { return phase.name == phase_name; });
    if (it == _profile.phases.end()) {
        _profile.phases.push_back(MatchProfile::PhaseTotals{std::string(phase_name), 0, 0});
        it = _profile.phases.end() - 1;
    }
    it->total_usec += elapsed;
    it->peak_usec = std::max(it->peak_usec, elapsed);
}

void SimMatch::_record_performance_count(std::string_view counter_name, std::int64_t amount) {
    if (!performance_profiling_enabled) {
        return;
    }
    auto it = std::find_if(_profile.counters.begin(), _profile.counters.end(),
                           [counter_name](const MatchProfile::Counter& counter) { return counter.name == counter_name; });
    if (it == _profile.counters.end()) {
        _profile.counters.push_back(MatchProfile::Counter{std::string(counter_name), 0});
        it = _profile.counters.end() - 1;
    }
    it->value += amount;
}

OrderedJson SimMatch::performance_report() const {
    OrderedJson report = OrderedJson::object();
    report["enabled"] = performance_profiling_enabled;
    report["native_spatial_index_active"] =
        native_spatial_index_enabled && _native_spatial_index_present() && !_uses_legacy_roster_rng_contract();
    report["tick_count"] = _profile.tick_count;
    OrderedJson phases = OrderedJson::object();
    for (const MatchProfile::PhaseTotals& phase : _profile.phases) {
        const double average =
            _profile.tick_count > 0
                ? static_cast<double>(phase.total_usec) / static_cast<double>(_profile.tick_count)
                : 0.0;
        OrderedJson entry = OrderedJson::object();
        entry["average_usec"] = average;
        entry["peak_usec"] = phase.peak_usec;
        entry["total_usec"] = phase.total_usec;
        phases[phase.name] = std::move(entry);
    }
    report["phases"] = std::move(phases);
    OrderedJson counters = OrderedJson::object();
    for (const MatchProfile::Counter& counter : _profile.counters) {
        counters[counter.name] = counter.value;
    }
    report["counters"] = std::move(counters);
    return report;
}

}  // namespace qv
