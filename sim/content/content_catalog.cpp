/*
 * Hands out the built-in content by id and builds it on first use. There are two routes: whole
 * tables, each filled once through _filled_once, serve the id lists, validate_all and most
 * look-ups, while get_map and get_race make single records in slots of their own. A map or race
 * from a slot is therefore a different object from the one in its table, so compare ids and not
 * addresses. Tables and slots are never freed, which keeps returned pointers valid until the
 * process ends.
 */
#include "sim/content/content_catalog.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

namespace {

// Must equal the number of record types that go through _filled_once. is_loaded() tests for
// equality, so with a seventh table and a count of 6 it would turn true one table early and false
// again after the last.
constexpr int TABLE_COUNT = 6;
// Tables completely filled so far; is_loaded() once all are.
std::atomic<int> g_filled{0};

// N is deduced from the array, so id lists of different lengths share this helper. The result owns
// its texts.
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
    // Negative counts must be caught before the cast, because -1 as size_t would be huge. Counts
    // above MAX_DEFAULT_SLOTS are cut to it.
    if (player_count <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(player_count, ContentCatalog::MAX_DEFAULT_SLOTS));
}

// Registers every record of `records` in order, noting ids met twice.
template <class T>
void register_all(std::vector<T> records, ContentCatalog::Table<T>& table, std::string_view table_name,
                  std::vector<std::string>& duplicates) {
    for (T& record : records) {
        // The id is copied first: the next line moves the record away, and the duplicate note
        // still needs it.
        std::string id = record.id;
        if (!table.put(std::move(record))) {
            duplicates.push_back(std::string(table_name) + ":" + id);
        }
    }
}

}  // namespace

// Each fill runs exactly once, as the initialisation of a function-local
// static; a thread whose first call coincides with it blocks until the table
// is complete, and every later call is one load of the guard (the getters are
// asked every tick). Loaders must not call back into the registry (that would
// wait on the fill they are part of). The tables live until the process ends
// and are never torn down: freeing every record at exit only costs time.
template <class T>
const ContentCatalog::Loaded<T>& ContentCatalog::_filled_once(void (*load)(Loaded<T>&)) {
    // One static per record type, and each type has one loader.
    static const Loaded<T>* const loaded = [load] {
        auto* filled = new Loaded<T>();
        load(*filled);
        // Counted only after the load has returned, so a partly filled table is never counted. If
        // the load throws, the static stays uninitialised, nothing is counted and the next call
        // tries again.
        _count_filled();
        return filled;
    }();
    return *loaded;
}

// These getters pair each record type with its loader. The argument matters only on the call that
// fills the table; later calls ignore it.
const ContentCatalog::Loaded<EffectDefinition>& ContentCatalog::_effects() { return _filled_once(&_load_effects); }
const ContentCatalog::Loaded<AbilityDefinition>& ContentCatalog::_abilities() {
    return _filled_once(&_load_abilities);
}
const ContentCatalog::Loaded<RaceConfig>& ContentCatalog::_races() { return _filled_once(&_load_races); }
const ContentCatalog::Loaded<RulesetConfig>& ContentCatalog::_rulesets() { return _filled_once(&_load_rulesets); }
const ContentCatalog::Loaded<MobileUiConfig>& ContentCatalog::_mobile_uis() {
    return _filled_once(&_load_mobile_ui);
}
const ContentCatalog::Loaded<MapConfig>& ContentCatalog::_maps() { return _filled_once(&_load_maps); }

// The release half pairs with the acquire load in is_loaded(): a thread that reads the full count
// also sees the contents of all tables.
void ContentCatalog::_count_filled() { g_filled.fetch_add(1, std::memory_order_acq_rel); }

// Only observes and never starts a fill. Look-ups through get_map and get_race do not raise the
// count, whereas validate_all touches all six tables.
bool ContentCatalog::is_loaded() { return g_filled.load(std::memory_order_acquire) == TABLE_COUNT; }

// The text passed by each loader becomes the prefix of its duplicate notes, as in
// "ability:weapon_mastery".
void ContentCatalog::_load_effects(Loaded<EffectDefinition>& loaded) {
    register_all(EffectDefinition::built_in_effects(), loaded.table, "effect", loaded.duplicate_ids);
}

void ContentCatalog::_load_abilities(Loaded<AbilityDefinition>& loaded) {
    register_all(AbilityDefinition::built_in_abilities(), loaded.table, "ability", loaded.duplicate_ids);
}

void ContentCatalog::_load_races(Loaded<RaceConfig>& loaded) {
    register_all(RaceConfig::built_in_races(), loaded.table, "race", loaded.duplicate_ids);
}

void ContentCatalog::_load_rulesets(Loaded<RulesetConfig>& loaded) {
    register_all(RulesetConfig::built_in_rulesets(), loaded.table, "ruleset", loaded.duplicate_ids);
}

void ContentCatalog::_load_mobile_ui(Loaded<MobileUiConfig>& loaded) {
    register_all(MobileUiConfig::built_in_mobile_uis(), loaded.table, "mobile_ui", loaded.duplicate_ids);
}

void ContentCatalog::_load_maps(Loaded<MapConfig>& loaded) {
    register_all(MapConfig::built_in_maps(), loaded.table, "map", loaded.duplicate_ids);
}

namespace {

// A built-in record made on its first look-up, alone: a match reads one map
// and the races it seats, not the whole tables.
template <class T>
struct Slot {
    std::string id;
    // Lets one thread run the maker while others asking for the same record wait; different
    // records do not block each other.
    std::once_flag made;
    // Empty until made, and also afterwards if the maker had no record for the id; `ready` tells
    // the two apart.
    std::optional<T> record;
    // Set once `record` is final: later look-ups (several a tick) read only this.
    std::atomic<bool> ready{false};
};

// A Slot holds a once_flag and an atomic and can be neither copied nor moved. Keeping it behind a
// pointer lets the vector shift entries on insertion and gives every record a fixed address.
template <class T>
using Slots = std::vector<std::unique_ptr<Slot<T>>>;

// The slots of `ids` sorted by id (an id met twice is one slot, whose maker
// answers the last record of the id).
template <class T>
Slots<T>* sorted_slots(std::vector<std::string> ids) {
    auto* made = new Slots<T>();
    for (std::string& id : ids) {
        // Inserting at the lower bound keeps the vector sorted throughout: "b", "a", "b" first
        // gives [b], then [a, b], and the last "b" finds its slot and is skipped.
        const auto at = std::lower_bound(made->begin(), made->end(), id,
                                         [](const std::unique_ptr<Slot<T>>& slot, const std::string& key) {
                                             return slot->id < key;
                                         });
        if (at != made->end() && (*at)->id == id) continue;
        auto slot = std::make_unique<Slot<T>>();
        // The id may be moved only now, since the search and the comparison above still read it.
        slot->id = std::move(id);
        made->insert(at, std::move(slot));
    }
    return made;
}

// The record of `id`, made by `make` on the first look-up; nullptr when no slot has the id.
template <class T>
const T* slot_record(Slots<T>& slots, std::string_view id, std::optional<T> (*make)(std::string_view)) {
    // The search relies on the same ordering by id that sorted_slots used. Comparing views avoids
    // building a string for each look-up.
    const auto at = std::lower_bound(slots.begin(), slots.end(), id,
                                     [](const std::unique_ptr<Slot<T>>& slot, std::string_view key) {
                                         return std::string_view(slot->id) < key;
                                     });
    // The lower bound is the first slot not less than the id, so for an unknown id it is the end
    // or a different id. The maker is therefore never called with an id outside the list.
    if (at == slots.end() || (*at)->id != id) return nullptr;
    Slot<T>& slot = **at;
    // The acquire load pairs with the release store below: whoever reads true also sees the
    // finished record and can skip call_once.
    if (!slot.ready.load(std::memory_order_acquire)) {
        // Threads that arrive together wait here until the record is final. If the maker throws,
        // the flag stays unset and the next look-up runs it again.
        std::call_once(slot.made, [&slot, make] {
            slot.record = make(slot.id);
            // Must come after the record is written, or another thread could read a half-made one.
            slot.ready.store(true, std::memory_order_release);
        });
    }
    // A maker that answered nullopt is not asked again: `ready` is set all the same, and each
    // later look-up returns nullptr.
    return slot.record ? &*slot.record : nullptr;
}

}  // namespace

// The first call builds only the sorted list of ids; a map itself is made when its own id is asked
// for.
const MapConfig* ContentCatalog::get_map(std::string_view map_id) {
    // Never torn down, as the tables.
    static Slots<MapConfig>* const slots = sorted_slots<MapConfig>(MapConfig::built_in_map_ids());
    return slot_record(*slots, map_id, &MapConfig::built_in_map);
}
const RulesetConfig* ContentCatalog::get_ruleset(std::string_view ruleset_id) {
    return _rulesets().table.find(ruleset_id);
}
const RaceConfig* ContentCatalog::get_race(std::string_view race_id) {
    static Slots<RaceConfig>* const slots = sorted_slots<RaceConfig>(RaceConfig::built_in_race_ids());
    return slot_record(*slots, race_id, &RaceConfig::built_in_race);
}
const MobileUiConfig* ContentCatalog::get_mobile_ui(std::string_view ui_id) {
    return _mobile_uis().table.find(ui_id);
}
// Answers from the constant id list, so asking does not fill the layout table.
bool ContentCatalog::has_mobile_ui(std::string_view ui_id) {
    // The table registers the built-in layouts and nothing else.
    const auto& ids = MobileUiConfig::BUILT_IN_IDS;
    return std::find(ids.begin(), ids.end(), ui_id) != ids.end();
}
const EffectDefinition* ContentCatalog::get_effect(std::string_view effect_id) {
    return _effects().table.find(effect_id);
}
const AbilityDefinition* ContentCatalog::get_ability(std::string_view ability_id) {
    return _abilities().table.find(ability_id);
}

// These lists come from the tables, so the first map_ids() call makes every built-in map, unlike
// get_map.
std::vector<std::string> ContentCatalog::map_ids() { return _maps().table.ids(); }
std::vector<std::string> ContentCatalog::ruleset_ids() { return _rulesets().table.ids(); }
std::vector<std::string> ContentCatalog::registered_race_ids() { return _races().table.ids(); }
std::vector<std::string> ContentCatalog::mobile_ui_ids() { return _mobile_uis().table.ids(); }
std::vector<std::string> ContentCatalog::effect_ids() { return _effects().table.ids(); }
std::vector<std::string> ContentCatalog::ability_ids() { return _abilities().table.ids(); }

std::vector<std::string> ContentCatalog::selectable_map_ids() { return {std::string(MAP_KVX_ARENA_12)}; }

std::string ContentCatalog::map_id_for_player_count(std::int64_t player_count) {
    // Every count from 2 to 12 gets the same arena; 1, 13 or a negative count falls through to the
    // default map.
    if (player_count >= 2 && player_count <= 12) {
        return std::string(MAP_KVX_ARENA_12);
    }
    return std::string(DEFAULT_MAP_ID);
}

// This list and the ranked and locked ones come from constants and fill no table.
std::vector<std::string> ContentCatalog::playable_race_ids() {
    return to_strings(OFFLINE_PLAYABLE_RACE_IDS);
}

std::vector<std::string> ContentCatalog::ranked_race_ids() {
    return to_strings(FREE_RACE_IDS);
}

std::vector<std::string> ContentCatalog::locked_race_ids() {
    return to_strings(PREMIUM_CANDIDATE_RACE_IDS);
}

// Ranked ids come first, then locked ones. The offline playable list is not consulted, so this
// need not match playable_race_ids().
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
        // Races repeat once the pool is used up: with three races, slots 0 to 4 get races 0, 1, 2,
        // 0, 1. The pool must not be empty, since the remainder would then divide by zero.
        out.push_back(pool[slot % pool.size()]);
    }
    return out;
}

std::vector<std::int32_t> ContentCatalog::default_team_assignments(std::int64_t player_count) {
    const std::size_t count = bounded_count(player_count);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        // Each slot is its own team, so three slots give 0, 1, 2.
        out.push_back(static_cast<std::int32_t>(slot));
    }
    return out;
}

std::vector<std::int32_t> ContentCatalog::default_bot_slots(std::int64_t player_count, std::int64_t human_player_id) {
    const std::size_t count = bounded_count(player_count);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        // The comparison is made in signed 64 bits, so a human id of -1 matches no slot and every
        // slot becomes a bot. With four slots and human 0 the result is 1, 2, 3.
        if (static_cast<std::int64_t>(slot) != human_player_id) {
            out.push_back(static_cast<std::int32_t>(slot));
        }
    }
    return out;
}

namespace {

// The errors arrive by value and are rewritten in place, giving texts such as
// "ability:weapon_mastery:ability_kind_required".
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

// Reports in three stages: ids registered twice, errors of the single records, then required ids
// that no table holds. Fetching the tables fills those not yet used, so the first call may build
// all content. An empty result means that no check failed.
std::vector<std::string> ContentCatalog::validate_all() {
    const Loaded<EffectDefinition>& effects = _effects();
    const Loaded<AbilityDefinition>& abilities = _abilities();
    const Loaded<RaceConfig>& races = _races();
    const Loaded<RulesetConfig>& rulesets = _rulesets();
    const Loaded<MobileUiConfig>& mobile_uis = _mobile_uis();
    const Loaded<MapConfig>& maps = _maps();
    std::vector<std::string> errors;
    const auto append = [&errors](const std::vector<std::string>& more) {
        errors.insert(errors.end(), more.begin(), more.end());
    };
    // In the order the tables were once filled together.
    for (const std::vector<std::string>* duplicates :
         {&effects.duplicate_ids, &abilities.duplicate_ids, &races.duplicate_ids, &rulesets.duplicate_ids,
          &mobile_uis.duplicate_ids, &maps.duplicate_ids}) {
        for (const std::string& duplicate : *duplicates) {
            errors.push_back("duplicate_content_id:" + duplicate);
        }
    }
    for (const EffectDefinition& effect : effects.table.records()) {
        append(effect_errors(effect));
    }
    // Abilities are checked against the ids of the effect table, and races further down against
    // those of the ability table. A broken reference thus shows up here and not at look-up.
    const std::vector<std::string> known_effects = effects.table.ids();
    for (const AbilityDefinition& ability : abilities.table.records()) {
        append(ability_errors(ability, known_effects));
    }
    const std::vector<std::string> known_abilities = abilities.table.ids();
    for (const RaceConfig& race : races.table.records()) {
        append(race.validate(known_abilities));
    }
    for (const MapConfig& map : maps.table.records()) {
        append(map.validate());
    }
    for (const RulesetConfig& ruleset : rulesets.table.records()) {
        append(ruleset.validate());
    }
    for (const MobileUiConfig& layout : mobile_uis.table.records()) {
        append(layout.validate());
    }

    // The constants name these maps, so a record that was renamed or removed would leave a
    // constant pointing at nothing. The search goes to the table and not through get_map.
    for (std::string_view id : {MAP_DUEL_2, MAP_TRIANGLE_3, MAP_CROSS_4, MAP_STAR_5, MAP_HEX_6, MAP_RING_8, MAP_WAR_16,
                                MAP_KVX_ARENA_12}) {
        if (maps.table.find(id) == nullptr) {
            errors.push_back("missing_map:" + std::string(id));
        }
    }
    for (std::string_view id : {RULESET_FAST_MOBILE, RULESET_CLASSIC_MARATHON, RULESET_LARGE_BETA}) {
        if (rulesets.table.find(id) == nullptr) {
            errors.push_back("missing_ruleset:" + std::string(id));
        }
    }
    if (mobile_uis.table.find(DEFAULT_MOBILE_UI_ID) == nullptr) {
        errors.push_back("missing_mobile_ui:" + std::string(DEFAULT_MOBILE_UI_ID));
    }
    // The parameter is generic because id arrays of different lengths are different types; copying
    // one copies only views.
    const auto check_races = [&](auto pool) {
        for (std::string_view id : pool) {
            if (races.table.find(id) == nullptr) {
                errors.push_back("missing_race:" + std::string(id));
            }
        }
    };
    // The two lists are checked separately, so a missing race that stands in both is reported
    // twice.
    check_races(OFFLINE_PLAYABLE_RACE_IDS);
    check_races(DORMANT_INTERNAL_RACE_IDS);
    return errors;
}

}  // namespace qv
