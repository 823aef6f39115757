#include "sim/content/content_catalog.hpp"

#include <atomic>

namespace qv {

struct ContentCatalog::Tables {
    Table<MapConfig> maps;
    Table<RaceConfig> races;
    Table<RulesetConfig> rulesets;
    Table<EffectDefinition> effects;
    Table<AbilityDefinition> abilities;
    Table<MobileUiConfig> mobile_uis;
    // "<table>:<id>" of every id the loaders registered twice (the later record won).
    std::vector<std::string> duplicate_ids;
};

namespace {

// Set only after the fill has completed; reported by is_loaded().
std::atomic<bool> g_loaded{false};

template <std::size_t N>
std::vector<std::string> to_strings(const std::array<std::string_view, N>& ids) {
    std::vector<std::string> out;
    out.reserve(N);
    for (std::string_view id : ids) {
        out.emplace_back(id);
    }
    return out;
}

std::size_t bounded_count(std::int64_t player_count) {
    if (player_count <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(player_count, ContentCatalog::MAX_DEFAULT_SLOTS));
}

}  // namespace

// The fill runs exactly once, as the initialisation of a function-local
// static; a thread whose first call coincides with it blocks until the tables
// are complete, and every later call is one load of the guard (the getters are
// asked every tick). Loaders must not call back into the registry (that would
// wait on the fill they are part of). The tables live until the process ends
// and are never torn down: freeing every record at exit only costs time.
const ContentCatalog::Tables& ContentCatalog::_tables() {
    static const Tables* const tables = [] {
        auto* filled = new Tables();
        _fill(*filled);
        g_loaded.store(true, std::memory_order_release);
        return filled;
    }();
    return *tables;
}

void ContentCatalog::_ensure_loaded() { (void)_tables(); }

bool ContentCatalog::is_loaded() { return g_loaded.load(std::memory_order_acquire); }

void ContentCatalog::_fill(Tables& tables) {
    tables.maps.clear();
    tables.races.clear();
    tables.rulesets.clear();
    tables.effects.clear();
    tables.abilities.clear();
    tables.mobile_uis.clear();
    tables.duplicate_ids.clear();
    _load_effects(tables);
    _load_abilities(tables);
    _load_races(tables);
    _load_rulesets(tables);
    _load_mobile_ui(tables);
    _load_maps(tables);
}

void ContentCatalog::_load_effects(Tables& tables) {
    for (EffectDefinition& effect : EffectDefinition::built_in_effects()) {
        _register_effect(tables, std::move(effect));
    }
}

void ContentCatalog::_load_abilities(Tables& tables) {
    for (AbilityDefinition& ability : AbilityDefinition::built_in_abilities()) {
        _register_ability(tables, std::move(ability));
    }
}

void ContentCatalog::_load_races(Tables& tables) {
    for (RaceConfig& race : RaceConfig::built_in_races()) {
        _register_race(tables, std::move(race));
    }
}

void ContentCatalog::_load_rulesets(Tables& tables) {
    for (RulesetConfig& ruleset : RulesetConfig::built_in_rulesets()) {
        _register_ruleset(tables, std::move(ruleset));
    }
}

void ContentCatalog::_load_mobile_ui(Tables& tables) {
    for (MobileUiConfig& layout : MobileUiConfig::built_in_mobile_uis()) {
        _register_mobile_ui(tables, std::move(layout));
    }
}

void ContentCatalog::_load_maps(Tables& tables) {
    for (MapConfig& map : MapConfig::built_in_maps()) {
        _register_map(tables, std::move(map));
    }
}

namespace {

template <class T>
void put_noting_duplicate(ContentCatalog::Table<T>& table, T record, std::string_view table_name,
                          std::vector<std::string>& duplicates) {
    std::string id = record.id;
    if (!table.put(std::move(record))) {
        duplicates.push_back(std::string(table_name) + ":" + id);
    }
}

}  // namespace

void ContentCatalog::_register_map(Tables& tables, MapConfig map) {
    put_noting_duplicate(tables.maps, std::move(map), "map", tables.duplicate_ids);
}
void ContentCatalog::_register_race(Tables& tables, RaceConfig race) {
    put_noting_duplicate(tables.races, std::move(race), "race", tables.duplicate_ids);
}
void ContentCatalog::_register_ruleset(Tables& tables, RulesetConfig ruleset) {
    put_noting_duplicate(tables.rulesets, std::move(ruleset), "ruleset", tables.duplicate_ids);
}
void ContentCatalog::_register_effect(Tables& tables, EffectDefinition effect) {
    put_noting_duplicate(tables.effects, std::move(effect), "effect", tables.duplicate_ids);
}
void ContentCatalog::_register_ability(Tables& tables, AbilityDefinition ability) {
    put_noting_duplicate(tables.abilities, std::move(ability), "ability", tables.duplicate_ids);
}
void ContentCatalog::_register_mobile_ui(Tables& tables, MobileUiConfig layout) {
    put_noting_duplicate(tables.mobile_uis, std::move(layout), "mobile_ui", tables.duplicate_ids);
}

const MapConfig* ContentCatalog::get_map(std::string_view map_id) { return _tables().maps.find(map_id); }
const RulesetConfig* ContentCatalog::get_ruleset(std::string_view ruleset_id) {
    return _tables().rulesets.find(ruleset_id);
}
const RaceConfig* ContentCatalog::get_race(std::string_view race_id) { return _tables().races.find(race_id); }
const MobileUiConfig* ContentCatalog::get_mobile_ui(std::string_view ui_id) {
    return _tables().mobile_uis.find(ui_id);
}
const EffectDefinition* ContentCatalog::get_effect(std::string_view effect_id) {
    return _tables().effects.find(effect_id);
}
const AbilityDefinition* ContentCatalog::get_ability(std::string_view ability_id) {
    return _tables().abilities.find(ability_id);
}

std::vector<std::string> ContentCatalog::map_ids() { return _tables().maps.ids(); }
std::vector<std::string> ContentCatalog::ruleset_ids() { return _tables().rulesets.ids(); }
std::vector<std::string> ContentCatalog::registered_race_ids() { return _tables().races.ids(); }
std::vector<std::string> ContentCatalog::mobile_ui_ids() { return _tables().mobile_uis.ids(); }
std::vector<std::string> ContentCatalog::effect_ids() { return _tables().effects.ids(); }
std::vector<std::string> ContentCatalog::ability_ids() { return _tables().abilities.ids(); }

std::vector<std::string> ContentCatalog::selectable_map_ids() { return {std::string(MAP_KVX_ARENA_12)}; }

std::string ContentCatalog::map_id_for_player_count(std::int64_t player_count) {
    if (player_count >= 2 && player_count <= 12) {
        return std::string(MAP_KVX_ARENA_12);
    }
    return std::string(DEFAULT_MAP_ID);
}

std::vector<std::string> ContentCatalog::playable_race_ids() {
    _ensure_loaded();
    return to_strings(OFFLINE_PLAYABLE_RACE_IDS);
}

std::vector<std::string> ContentCatalog::ranked_race_ids() {
    _ensure_loaded();
    return to_strings(FREE_RACE_IDS);
}

std::vector<std::string> ContentCatalog::locked_race_ids() {
    _ensure_loaded();
    return to_strings(PREMIUM_CANDIDATE_RACE_IDS);
}

std::vector<std::string> ContentCatalog::race_ids() {
    std::vector<std::string> out = ranked_race_ids();
    for (std::string& id : locked_race_ids()) {
        out.push_back(std::move(id));
    }
    return out;
}

std::vector<std::string> ContentCatalog::default_race_assignments(std::int64_t player_count) {
    const std::vector<std::string> pool = playable_race_ids();
    const std::size_t count = bounded_count(player_count);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        out.push_back(pool[slot % pool.size()]);
    }
    return out;
}

std::vector<std::int32_t> ContentCatalog::default_team_assignments(std::int64_t player_count) {
    const std::size_t count = bounded_count(player_count);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        out.push_back(static_cast<std::int32_t>(slot));
    }
    return out;
}

std::vector<std::int32_t> ContentCatalog::default_bot_slots(std::int64_t player_count, std::int64_t human_player_id) {
    const std::size_t count = bounded_count(player_count);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (static_cast<std::int64_t>(slot) != human_player_id) {
            out.push_back(static_cast<std::int32_t>(slot));
        }
    }
    return out;
}

namespace {

std::vector<std::string> prefixed(std::string_view table, const std::string& record_id,
                                  std::vector<std::string> errors) {
    for (std::string& error : errors) {
        error = std::string(table) + ":" + record_id + ":" + error;
    }
    return errors;
}

}  // namespace

std::vector<std::string> ContentCatalog::effect_errors(const EffectDefinition& effect) {
    return prefixed("effect", effect.id, effect.validate());
}

std::vector<std::string> ContentCatalog::ability_errors(const AbilityDefinition& ability,
                                                        const std::vector<std::string>& known_effect_ids) {
    return prefixed("ability", ability.id, ability.validate(known_effect_ids));
}

std::vector<std::string> ContentCatalog::validate_all() {
    const Tables& tables = _tables();
    std::vector<std::string> errors;
    const auto append = [&errors](const std::vector<std::string>& more) {
        errors.insert(errors.end(), more.begin(), more.end());
    };
    for (const std::string& duplicate : tables.duplicate_ids) {
        errors.push_back("duplicate_content_id:" + duplicate);
    }
    for (const EffectDefinition& effect : tables.effects.records()) {
        append(effect_errors(effect));
    }
    const std::vector<std::string> known_effects = tables.effects.ids();
    for (const AbilityDefinition& ability : tables.abilities.records()) {
        append(ability_errors(ability, known_effects));
    }
    const std::vector<std::string> known_abilities = tables.abilities.ids();
    for (const RaceConfig& race : tables.races.records()) {
        append(race.validate(known_abilities));
    }
    for (const MapConfig& map : tables.maps.records()) {
        append(map.validate());
    }
    for (const RulesetConfig& ruleset : tables.rulesets.records()) {
        append(ruleset.validate());
    }
    for (const MobileUiConfig& layout : tables.mobile_uis.records()) {
        append(layout.validate());
    }

    for (std::string_view id : {MAP_DUEL_2, MAP_TRIANGLE_3, MAP_CROSS_4, MAP_STAR_5, MAP_HEX_6, MAP_RING_8, MAP_WAR_16,
                                MAP_KVX_ARENA_12}) {
        if (tables.maps.find(id) == nullptr) {
            errors.push_back("missing_map:" + std::string(id));
        }
    }
    for (std::string_view id : {RULESET_FAST_MOBILE, RULESET_CLASSIC_MARATHON, RULESET_LARGE_BETA}) {
        if (tables.rulesets.find(id) == nullptr) {
            errors.push_back("missing_ruleset:" + std::string(id));
        }
    }
    if (tables.mobile_uis.find(DEFAULT_MOBILE_UI_ID) == nullptr) {
        errors.push_back("missing_mobile_ui:" + std::string(DEFAULT_MOBILE_UI_ID));
    }
    const auto check_races = [&](auto pool) {
        for (std::string_view id : pool) {
            if (tables.races.find(id) == nullptr) {
                errors.push_back("missing_race:" + std::string(id));
            }
        }
    };
    check_races(OFFLINE_PLAYABLE_RACE_IDS);
    check_races(DORMANT_INTERNAL_RACE_IDS);
    return errors;
}

}  // namespace qv
