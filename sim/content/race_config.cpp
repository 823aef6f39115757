/*
 * Converts races to and from Json, checks them, answers weighted roster queries and holds the
 * built-in races. Json input is read leniently by from_dict(), which drops values of the wrong
 * type; validate_dict() therefore inspects the raw Json first and then runs validate() on the
 * parsed race. Built-in races skip Json: each recipe calls _race(), which adds the shared
 * buildings and upgrades, and a single race can be made without the others. Both routes store stat
 * changes in ModifierSet, which pairs a list of entries with an indexed array for the known keys.
 */
#include "sim/content/race_config.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "core/saturating.hpp"
#include "sim/balance.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

using ModifierSet = RaceConfig::ModifierSet;
using Archetype = RaceConfig::Archetype;
using ResourceHook = RaceConfig::ResourceHook;
using Palette = RaceConfig::Palette;

// Accepts exactly six hex digits in either case with no leading "#": "4c8fe6" passes, while
// "#4c8fe6" fails on its length. Comparing character ranges keeps the answer independent of the
// locale.
bool is_hex_colour(const std::string& text) {
    if (text.size() != 6) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Modifier values of the wrong type, which reading drops.
void check_modifier_dict(const Json& dict, const std::string& prefix, std::vector<std::string>& errors) {
    // The key is appended straight to the prefix, so callers have to pass a prefix that ends in
    // its separator.
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (!Dict::to_int64(it.value()).has_value()) {
            errors.push_back(prefix + it.key());
        }
    }
}

void check_unknown_modifiers(const ModifierSet& set, const std::string& prefix, std::vector<std::string>& errors) {
    for (const auto& entry : set.entries()) {
        // A negative index marks a key outside the known list. ModifierSet::set() keeps such keys
        // in its entries, which is what lets them be reported here.
        if (ModifierSet::key_index(entry.first) < 0) {
            errors.push_back(prefix + entry.first);
        }
    }
}

}  // namespace

// ---- ModifierSet ----

RaceConfig::ModifierSet::ModifierSet(std::initializer_list<std::pair<std::string_view, std::int64_t>> entries) {
    // Going through set() keeps both stores in step, and a key repeated in the list ends up with
    // its last value.
    for (const auto& entry : entries) {
        set(entry.first, entry.second);
    }
}

// A known key is written twice: to _values, which get() reads by index, and to _entries, which
// records that the key was set and is what has(), to_dict() and operator== walk. An unknown key
// lives in _entries alone. Updating only one store would make get() and to_dict() disagree.
void RaceConfig::ModifierSet::set(std::string_view key, std::int64_t value) {
    const int index = key_index(key);
    if (index >= 0) {
        _values[static_cast<std::size_t>(index)] = value;
    }
    for (auto& entry : _entries) {
        // Overwriting in place keeps one entry per key, at the position where it was first set.
        // operator== relies on keys not repeating.
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.emplace_back(std::string(key), value);
}

void RaceConfig::ModifierSet::add(std::string_view key, std::int64_t delta) {
    set(key, Saturating::add(get(key), delta));
}

// Sums the two sets key by key and leaves both operands unchanged. Merging the Storm Archive unit
// modifiers with those of its Volt Duelist gives attack_cooldown_delta -1 + -1 = -2. Keys found
// only in the other set are appended after this set's own.
RaceConfig::ModifierSet RaceConfig::ModifierSet::merged_with(const ModifierSet& other) const {
    ModifierSet merged = *this;
    for (const auto& entry : other._entries) {
        merged.add(entry.first, entry.second);
    }
    return merged;
}

// An unknown key that was never set reads as 0, the same as one set to 0, so has() is needed to
// tell them apart.
std::int64_t RaceConfig::ModifierSet::get(std::string_view key) const {
    const int index = key_index(key);
    if (index >= 0) {
        return _values[static_cast<std::size_t>(index)];
    }
    for (const auto& entry : _entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return 0;
}

// Looks in _entries rather than _values, because the array holds a number for a known key whether
// or not it was set.
bool RaceConfig::ModifierSet::has(std::string_view key) const {
    return std::any_of(_entries.begin(), _entries.end(), [&](const auto& entry) { return entry.first == key; });
}

Json RaceConfig::ModifierSet::to_dict() const {
    Json out = Json::object();
    for (const auto& entry : _entries) {
        out[entry.first] = entry.second;
    }
    return out;
}

// Anything but an object gives an empty set. Values that do not convert to an integer are skipped
// without a trace, which is why check_modifier_dict() looks at the raw Json; unknown keys are kept
// for check_unknown_modifiers() to find.
RaceConfig::ModifierSet RaceConfig::ModifierSet::from_dict(const Json& dict) {
    ModifierSet out;
    if (!dict.is_object()) {
        return out;
    }
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        const std::optional<std::int64_t> value = Dict::to_int64(it.value());
        if (value.has_value()) {
            out.set(it.key(), *value);
        }
    }
    return out;
}

// Insertion order does not matter, but an explicit zero does: a set holding speed_flat 0 differs
// from an empty set by its size. With equal sizes and no repeated keys, checking one direction is
// enough.
bool operator==(const RaceConfig::ModifierSet& a, const RaceConfig::ModifierSet& b) {
    if (a._entries.size() != b._entries.size()) {
        return false;
    }
    for (const auto& entry : a._entries) {
        // Without has(), a key missing from b would read as 0 and match an entry of a whose value
        // is 0.
        if (!b.has(entry.first) || b.get(entry.first) != entry.second) {
            return false;
        }
    }
    return true;
}

// ---- Archetype, ResourceHook, EconomyModifiers, Palette ----

Json RaceConfig::Archetype::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["display_name"] = display_name;
    out["role"] = role;
    out["branch"] = branch;
    out["spawn_weight"] = spawn_weight;
    out["attack_range_mu"] = attack_range_mu;
    out["stat_modifiers"] = stat_modifiers.to_dict();
    return out;
}

// The defaults describe a melee unit: a missing branch becomes melee, and a missing range becomes
// the melee range even when the branch says ranged. A missing spawn weight becomes 0, which
// validate() reports, so the weight has to be given.
RaceConfig::Archetype RaceConfig::Archetype::from_dict(const Json& dict) {
    Archetype a;
    a.id = Dict::get_string(dict, "id");
    a.display_name = Dict::get_string(dict, "display_name");
    a.role = Dict::get_string(dict, "role");
    a.branch = Dict::get_string(dict, "branch", BRANCH_MELEE);
    a.spawn_weight = Dict::get_int(dict, "spawn_weight", 0);
    a.attack_range_mu = Dict::get_int(dict, "attack_range_mu", Balance::UNIT_ATTACK_RANGE_MU);
    a.stat_modifiers = ModifierSet::from_dict(Dict::get_object(dict, "stat_modifiers"));
    return a;
}

// The kind is left out because RaceConfig::to_dict() uses it as the key of this object;
// from_dict() gets it back as a separate argument.
Json RaceConfig::ResourceHook::to_dict() const {
    Json out = Json::object();
    out["gold"] = gold;
    out["lumber"] = lumber;
    out["source"] = source;
    return out;
}

RaceConfig::ResourceHook RaceConfig::ResourceHook::from_dict(std::string hook_kind, const Json& dict) {
    ResourceHook h;
    h.gold = Dict::get_int(dict, "gold", 0);
    h.lumber = Dict::get_int(dict, "lumber", 0);
    // The kind is the fallback for the source, so this read has to come before hook_kind is moved
    // from on the next line.
    h.source = Dict::get_string(dict, "source", hook_kind);
    h.kind = std::move(hook_kind);
    return h;
}

Json RaceConfig::EconomyModifiers::to_dict() const {
    Json out = Json::object();
    out["starting_gold_pct"] = starting_gold_pct;
    out["starting_lumber_pct"] = starting_lumber_pct;
    out["income_pct"] = income_pct;
    return out;
}

RaceConfig::EconomyModifiers RaceConfig::EconomyModifiers::from_dict(const Json& dict) {
    // A default-built instance supplies the fallbacks, so the default percentages are stated only
    // in the struct.
    const EconomyModifiers defaults;
    EconomyModifiers e;
    e.starting_gold_pct = Dict::get_int(dict, "starting_gold_pct", defaults.starting_gold_pct);
    e.starting_lumber_pct = Dict::get_int(dict, "starting_lumber_pct", defaults.starting_lumber_pct);
    e.income_pct = Dict::get_int(dict, "income_pct", defaults.income_pct);
    return e;
}

Json RaceConfig::Palette::to_dict() const {
    Json out = Json::object();
    out["primary"] = primary;
    out["secondary"] = secondary;
    out["accent"] = accent;
    return out;
}

// Colours are taken as they come; validate() tests their format and names the one that fails.
RaceConfig::Palette RaceConfig::Palette::from_dict(const Json& dict) {
    Palette p;
    p.primary = Dict::get_string(dict, "primary");
    p.secondary = Dict::get_string(dict, "secondary");
    p.accent = Dict::get_string(dict, "accent");
    return p;
}

// ---- RaceConfig ----

RaceConfig RaceConfig::_race(std::string race_id, std::string race_display_name, std::string race_fantasy,
                             std::vector<Archetype> roster, std::vector<std::string> race_ability_ids,
                             Palette palette, ModifierSet race_unit_modifiers, std::vector<std::string> race_ai_tags,
                             std::vector<ResourceHook> race_resource_hooks) {
    // The parts shared by the built-in races are set here: the same four buildings and every id in
    // UpgradeCatalog::IDS. Recipes differ only in the arguments they pass. The economy modifiers
    // are not touched, so they keep the defaults of their struct.
    RaceConfig r;
    r.id = std::move(race_id);
    r.display_name = std::move(race_display_name);
    r.fantasy = std::move(race_fantasy);
    r.unit_roster = std::move(roster);
    r.building_set = {
        {"core", "stone_keep"},
        {"defense_tower", "watch_tower"},
        {"spawn_gate", "barracks_gate"},
        {"shop", "field_quartermaster"},
    };
    for (std::string_view upgrade_id : UpgradeCatalog::IDS) {
        r.upgrade_ids.emplace_back(upgrade_id);
    }
    r.ability_ids = std::move(race_ability_ids);
    r.unit_modifiers = std::move(race_unit_modifiers);
    for (ResourceHook& hook : race_resource_hooks) {
        // Kinds have to stay unique, since resource_hook() returns the first match and to_dict()
        // uses the kind as a key. A later hook of the same kind therefore replaces the earlier one
        // in its place instead of being appended.
        auto same = std::find_if(r.resource_hooks.begin(), r.resource_hooks.end(),
                                 [&](const ResourceHook& h) { return h.kind == hook.kind; });
        if (same != r.resource_hooks.end()) {
            *same = std::move(hook);
        } else {
            r.resource_hooks.push_back(std::move(hook));
        }
    }
    r.visual_palette = std::move(palette);
    r.ai_tags = std::move(race_ai_tags);
    return r;
}

// The first roster entry is also the one archetype_for_roll() falls back to, so reordering a
// roster changes both. The pointer goes stale when the roster is changed or the race is destroyed.
const RaceConfig::Archetype* RaceConfig::primary_archetype() const {
    return unit_roster.empty() ? nullptr : &unit_roster.front();
}

// Returns the first match and nullptr for an unknown id. The pointer refers into unit_roster, with
// the same lifetime as the one from primary_archetype().
const RaceConfig::Archetype* RaceConfig::find_archetype(std::string_view archetype_id) const {
    for (const Archetype& a : unit_roster) {
        if (a.id == archetype_id) {
            return &a;
        }
    }
    return nullptr;
}

// Negative weights count as 0, exactly as in archetype_for_roll(), so the total is the exclusive
// upper limit for a roll. The human roster gives 55 + 25 + 20 = 100, so its rolls run from 0 to
// 99.
std::int64_t RaceConfig::total_spawn_weight() const {
    std::int64_t total = 0;
    for (const Archetype& a : unit_roster) {
        total = Saturating::add(total, std::max<std::int64_t>(0, a.spawn_weight));
    }
    return total;
}

// Clamps weights the same way as total_spawn_weight(), so the branch sums stay comparable with the
// total. For the human roster melee gives 55 + 20 = 75 and ranged gives 25; a branch no archetype
// has gives 0.
std::int64_t RaceConfig::branch_spawn_weight(std::string_view branch_name) const {
    std::int64_t total = 0;
    for (const Archetype& a : unit_roster) {
        if (a.branch == branch_name) {
            total = Saturating::add(total, std::max<std::int64_t>(0, a.spawn_weight));
        }
    }
    return total;
}

// Walks the roster with a running sum and picks the first archetype whose sum exceeds the roll.
// With the human weights 55, 25 and 20 the sums are 55, 80 and 100: rolls 0 to 54 give the
// recruit, 55 to 79 the arbalest and 80 to 99 the banneret. Roster order thus decides which rolls
// belong to whom.
const RaceConfig::Archetype* RaceConfig::archetype_for_roll(std::int64_t roll) const {
    if (unit_roster.empty()) {
        return nullptr;
    }
    std::int64_t running = 0;
    for (const Archetype& a : unit_roster) {
        // An entry of weight 0 or less leaves the sum where it was, so a non-negative roll cannot
        // land on it inside this loop.
        running = Saturating::add(running, std::max<std::int64_t>(0, a.spawn_weight));
        if (roll < running) {
            return &a;
        }
    }
    // Reached when the roll is at or above the total, which includes a roll of 0 on a roster whose
    // weights are all 0. A non-empty roster therefore never yields nullptr.
    return &unit_roster.front();
}

const RaceConfig::ResourceHook* RaceConfig::resource_hook(std::string_view hook_kind) const {
    for (const ResourceHook& h : resource_hooks) {
        if (h.kind == hook_kind) {
            return &h;
        }
    }
    return nullptr;
}

// Runs through all the checks and returns the error ids in a fixed order, so one call shows every
// problem found. Details such as a roster index or an offending id follow the colon.
std::vector<std::string> RaceConfig::validate(const std::vector<std::string>& known_ability_ids) const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("race_id_required");
    }
    if (display_name.empty()) {
        errors.emplace_back("race_display_name_required");
    }
    if (unit_roster.empty()) {
        errors.emplace_back("race_roster_required");
    } else {
        std::vector<std::string> seen;
        bool has_melee = false;
        bool has_ranged = false;
        for (std::size_t i = 0; i < unit_roster.size(); ++i) {
            const Archetype& a = unit_roster[i];
            const std::string at = std::to_string(i);
            // An empty id is reported by its index and not added to the seen list, so two empty
            // ids give two "required" errors and no duplicate error. A repeated id gives one error
            // for each repeat after the first.
            if (a.id.empty()) {
                errors.push_back("race_archetype_id_required:" + at);
            } else if (contains(seen, a.id)) {
                errors.push_back("race_archetype_duplicate:" + a.id);
            } else {
                seen.push_back(a.id);
            }
            // An unrecognised branch sets neither flag, so a roster can get this error and also
            // the one for a missing melee or ranged archetype.
            if (a.branch == BRANCH_MELEE) {
                has_melee = true;
            } else if (a.branch == BRANCH_RANGED) {
                has_ranged = true;
            } else {
                errors.push_back("race_archetype_branch_invalid:" + at);
            }
            // The weight queries treat a negative weight as 0 and carry on, so this check is where
            // such a value becomes visible.
            if (a.spawn_weight <= 0) {
                errors.push_back("race_archetype_weight_invalid:" + at);
            }
            if (a.attack_range_mu <= 0) {
                errors.push_back("race_archetype_range_invalid:" + at);
            }
            check_unknown_modifiers(a.stat_modifiers, "race_archetype_modifier_unknown:" + at + ":", errors);
        }
        // These two checks sit inside the non-empty case, so an empty roster is reported once as
        // missing and not also for each branch.
        if (!has_melee) {
            errors.emplace_back("race_roster_melee_required");
        }
        if (!has_ranged) {
            errors.emplace_back("race_roster_ranged_required");
        }
    }
    if (building_set.empty()) {
        errors.emplace_back("race_building_set_required");
    }
    if (upgrade_ids.empty()) {
        errors.emplace_back("race_upgrade_ids_required");
    }
    for (const std::string& upgrade_id : upgrade_ids) {
        if (!UpgradeCatalog::exists(upgrade_id)) {
            errors.push_back("unknown_upgrade:" + upgrade_id);
        }
    }
    // An empty list switches the ability check off; otherwise a caller without a list would see
    // every ability reported as unknown.
    if (!known_ability_ids.empty()) {
        for (const std::string& ability_id : ability_ids) {
            if (!contains(known_ability_ids, ability_id)) {
                errors.push_back("unknown_ability:" + ability_id);
            }
        }
    }
    check_unknown_modifiers(unit_modifiers, "race_modifier_unknown:", errors);
    std::vector<std::string> hook_kinds;
    for (const ResourceHook& h : resource_hooks) {
        // A repeated kind is reported and then skipped, so its amounts are not checked a second
        // time under the same name.
        if (contains(hook_kinds, h.kind)) {
            errors.push_back("resource_hook_duplicate:" + h.kind);
            continue;
        }
        hook_kinds.push_back(h.kind);
        if (h.kind != HOOK_ON_KILL_BONUS && h.kind != HOOK_ON_HIT_STEAL) {
            errors.push_back("resource_hook_kind_invalid:" + h.kind);
        }
        // The negative test comes first, so gold -1 with lumber 0 is reported as negative. Only a
        // hook with both amounts at 0 counts as zero: gold 5 with lumber 0 passes.
        if (h.gold < 0 || h.lumber < 0) {
            errors.push_back("resource_hook_amount_negative:" + h.kind);
        } else if (h.gold == 0 && h.lumber == 0) {
            errors.push_back("resource_hook_amount_zero:" + h.kind);
        }
    }
    // Each name sits beside a pointer to its colour, so the loop can name the failing colour in
    // the error without copying the strings.
    const std::pair<const char*, const std::string*> colours[] = {
        {"primary", &visual_palette.primary},
        {"secondary", &visual_palette.secondary},
        {"accent", &visual_palette.accent},
    };
    for (const auto& colour : colours) {
        if (!is_hex_colour(*colour.second)) {
            errors.push_back(std::string("race_palette_invalid:") + colour.first);
        }
    }
    return errors;
}

// The raw Json has to be inspected before parsing, because from_dict() drops values of the wrong
// type and validate() would never see them. A missing key is no error in this pass; whether the
// race can do without it is decided by validate() at the end.
std::vector<std::string> RaceConfig::validate_dict(const Json& dict, const std::vector<std::string>& known_ability_ids) {
    // Nothing below can be read from a value that is not an object, so this is the only error that
    // ends the check early.
    if (!dict.is_object()) {
        return {"race_dict_invalid"};
    }
    std::vector<std::string> errors;
    const Json* roster = Dict::find(dict, "unit_roster");
    if (roster != nullptr && !roster->is_array()) {
        errors.emplace_back("race_roster_invalid");
    } else if (roster != nullptr) {
        // Indexes in these errors are positions in the raw array. validate() counts the entries
        // that from_dict() kept, so its indexes differ after an entry that is not an object.
        for (std::size_t i = 0; i < roster->size(); ++i) {
            const Json& entry = (*roster)[i];
            const std::string at = std::to_string(i);
            if (!entry.is_object()) {
                errors.push_back("race_roster_entry_invalid:" + at);
                continue;
            }
            const Json* mods = Dict::find(entry, "stat_modifiers");
            if (mods != nullptr && !mods->is_object()) {
                errors.push_back("race_archetype_modifiers_invalid:" + at);
            } else if (mods != nullptr) {
                // The prefix carries the roster index as well, so a bad value at index 2 reads
                // "race_archetype_modifier_invalid:2:" followed by its key.
                check_modifier_dict(*mods, "race_archetype_modifier_invalid:" + at + ":", errors);
            }
        }
    }
    const Json* mods = Dict::find(dict, "unit_modifiers");
    if (mods != nullptr && !mods->is_object()) {
        errors.emplace_back("race_modifiers_invalid");
    } else if (mods != nullptr) {
        check_modifier_dict(*mods, "race_modifier_invalid:", errors);
    }
    const Json* hooks = Dict::find(dict, "resource_hooks");
    if (hooks != nullptr && !hooks->is_object()) {
        errors.emplace_back("resource_hooks_invalid");
    } else if (hooks != nullptr) {
        for (auto it = hooks->begin(); it != hooks->end(); ++it) {
            if (!it.value().is_object()) {
                errors.push_back("resource_hook_invalid:" + it.key());
                continue;
            }
            for (const char* amount : {"gold", "lumber"}) {
                const Json* value = Dict::find(it.value(), amount);
                if (value != nullptr && !Dict::to_int64(*value).has_value()) {
                    errors.push_back("resource_hook_amount_invalid:" + it.key());
                    // The error names the hook and not the amount, so stopping here avoids the
                    // same line twice when both gold and lumber are bad.
                    break;
                }
            }
        }
    }
    // Errors about wrong types come first, followed by those of the parsed race.
    for (std::string& error : from_dict(dict).validate(known_ability_ids)) {
        errors.push_back(std::move(error));
    }
    return errors;
}

Json RaceConfig::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["display_name"] = display_name;
    out["fantasy"] = fantasy;
    Json roster = Json::array();
    for (const Archetype& a : unit_roster) {
        roster.push_back(a.to_dict());
    }
    out["unit_roster"] = std::move(roster);
    Json buildings = Json::object();
    for (const auto& entry : building_set) {
        buildings[entry.first] = entry.second;
    }
    out["building_set"] = std::move(buildings);
    out["upgrade_ids"] = Json(upgrade_ids);
    out["ability_ids"] = Json(ability_ids);
    out["economy_modifiers"] = economy_modifiers.to_dict();
    out["unit_modifiers"] = unit_modifiers.to_dict();
    Json hooks = Json::object();
    // Hooks are a list in memory but an object keyed by kind in Json. Two hooks of one kind would
    // collapse into the later one here.
    for (const ResourceHook& h : resource_hooks) {
        hooks[h.kind] = h.to_dict();
    }
    out["resource_hooks"] = std::move(hooks);
    out["visual_palette"] = visual_palette.to_dict();
    out["ai_tags"] = Json(ai_tags);
    return out;
}

RaceConfig RaceConfig::from_dict(const Json& dict) {
    RaceConfig r;
    r.id = Dict::get_string(dict, "id");
    r.display_name = Dict::get_string(dict, "display_name");
    r.fantasy = Dict::get_string(dict, "fantasy");
    const Json& roster = Dict::get_array(dict, "unit_roster");
    if (roster.is_array()) {
        for (const Json& entry : roster) {
            // An entry that is not an object is skipped silently, which shifts the positions of
            // those after it; validate_dict() is what reports it.
            if (entry.is_object()) {
                r.unit_roster.push_back(Archetype::from_dict(entry));
            }
        }
    }
    // A dictionary has to name its own buildings and upgrades, because the shared ones that
    // _race() fills in are not added here. validate() reports a race left without either.
    const Json& buildings = Dict::get_object(dict, "building_set");
    for (auto it = buildings.begin(); it != buildings.end(); ++it) {
        if (it.value().is_string()) {
            r.building_set[it.key()] = it.value().get<std::string>();
        }
    }
    r.upgrade_ids = Dict::get_string_list(dict, "upgrade_ids");
    r.ability_ids = Dict::get_string_list(dict, "ability_ids");
    r.economy_modifiers = EconomyModifiers::from_dict(Dict::get_object(dict, "economy_modifiers"));
    r.unit_modifiers = ModifierSet::from_dict(Dict::get_object(dict, "unit_modifiers"));
    const Json& hooks = Dict::get_object(dict, "resource_hooks");
    // The object key becomes the hook's kind. Unknown kinds are kept too, so validate() can report
    // them.
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it.value().is_object()) {
            r.resource_hooks.push_back(ResourceHook::from_dict(it.key(), it.value()));
        }
    }
    r.visual_palette = Palette::from_dict(Dict::get_object(dict, "visual_palette"));
    r.ai_tags = Dict::get_string_list(dict, "ai_tags");
    return r;
}

// ---- The built-in races ----

namespace {

// Both ranges come from Balance, so a balance change reaches the built-in archetypes without edits
// to the recipes.
constexpr std::int64_t MELEE_RANGE = Balance::UNIT_ATTACK_RANGE_MU;
constexpr std::int64_t RANGED_RANGE = Balance::UNIT_RANGED_ATTACK_RANGE_MU;
// The flare adept outreaches the other ranged archetypes by this much.
constexpr std::int64_t FLARE_ADEPT_EXTRA_RANGE_MU = 400;

Archetype archetype(std::string id, std::string display_name, std::string role, std::string_view branch,
                    std::int64_t weight, std::int64_t range, ModifierSet stat_modifiers) {
    Archetype a;
    a.id = std::move(id);
    a.display_name = std::move(display_name);
    a.role = std::move(role);
    a.branch = std::string(branch);
    a.spawn_weight = weight;
    a.attack_range_mu = range;
    a.stat_modifiers = std::move(stat_modifiers);
    return a;
}

Archetype melee(std::string id, std::string display_name, std::string role, std::int64_t weight,
                ModifierSet stat_modifiers) {
    // Branch and range are fixed together here, so a recipe cannot give a melee archetype another
    // range by accident.
    return archetype(std::move(id), std::move(display_name), std::move(role), RaceConfig::BRANCH_MELEE, weight,
                     MELEE_RANGE, std::move(stat_modifiers));
}

// The range is the last parameter so that it can be left out; only the flare adept passes its own.
Archetype ranged(std::string id, std::string display_name, std::string role, std::int64_t weight,
                 ModifierSet stat_modifiers, std::int64_t range = RANGED_RANGE) {
    return archetype(std::move(id), std::move(display_name), std::move(role), RaceConfig::BRANCH_RANGED, weight,
                     range, std::move(stat_modifiers));
}

ResourceHook hook(std::string_view kind, std::int64_t gold, std::int64_t lumber, std::string source) {
    ResourceHook h;
    h.kind = std::string(kind);
    h.gold = gold;
    h.lumber = lumber;
    h.source = std::move(source);
    return h;
}

// One built-in race and how to make it; a match makes only the races it seats.
struct RaceRecipe {
    // Has to equal the id that the recipe passes to _race(): lookups and the id list use this copy
    // without making the race.
    std::string_view id;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    RaceConfig (*make)();
};

// The table is built once, on the first call, and its order is the order of both built-in lists.
// BUILT_IN_COUNT has to match the number of recipes: one too many does not compile, while one too
// few leaves an entry with a null make pointer that built_in_races() would call. The spawn weights
// of each recipe add up to 100, so they can be read as percentages; keep that when changing one.
const std::array<RaceRecipe, RaceConfig::BUILT_IN_COUNT>& race_recipes() {
    static const std::array<RaceRecipe, RaceConfig::BUILT_IN_COUNT> recipes = {{
        {"human",
         [] {
             // No hook argument is passed, so this race gets no resource hooks. The race-wide
             // modifiers are held apart from those of each archetype; merged with the recruit's,
             // max_hp_flat becomes 5 + 2 = 7.
             return RaceConfig::_race(
                 "human", "Human", "Durable front line with reliable armor scaling.",
                 {
                     melee("recruit", "Recruit", "zurezaziz", 55, {{"max_hp_flat", 2}}),
                     ranged("arbalest", "Arbalest", "ranged", 25,
                            {{"damage_flat", 1}, {"max_hp_flat", -6}, {"attack_cooldown_delta", 2}}),
                     melee("banneret", "Banneret", "support", 20, {{"damage_reduction_flat", 1}, {"speed_flat", -10}}),
                 },
                 {"weapon_mastery", "helm_mastery", "shield_mastery", "reflect_training", "field_fortification",
                  "summon_super_unit"},
                 {"4c8fe6", "d8d8d8", "f2c64b"},
                 {{"max_hp_flat", 5}, {"damage_reduction_flat", 1}, {"reflect_pct_flat", 1}}, {"defensive", "steady"});
         }},
        {"dwarf",
         [] {
             // Merged with the race-wide max_hp_flat of 10, the ash bomber's -12 comes to -2, so
             // changing the race value shifts each archetype's sum.
             return RaceConfig::_race(
                 "dwarf", "Dwarf", "High-pressure attackers built around damage spikes and poison.",
                 {
                     melee("sparkblade", "Sparkblade", "striker", 50, {{"damage_flat", 1}, {"max_hp_flat", -2}}),
                     melee("cinder_runner", "Cinder Runner", "flanker", 25, {{"speed_flat", 35}, {"max_hp_flat", -6}}),
                     ranged("ash_bomber", "Ash Bomber", "ranged", 25,
                            {{"damage_flat", 2}, {"max_hp_flat", -12}, {"attack_cooldown_delta", 3}}),
                 },
                 {"weapon_mastery", "wings_mastery", "critical_training", "poison_training", "field_fortification",
                  "summon_super_unit"},
                 {"db4e3f", "f08d3c", "262626"},
                 {{"damage_flat", 1}, {"max_hp_flat", 10}, {"crit_pct_flat", 3}, {"poison_pct_flat", 2}},
                 {"aggressive", "proc"});
         }},
        {"elf",
         [] {
             // The two zero modifiers are real entries: they appear in to_dict() and count in
             // comparisons, so removing them changes both although the sums stay the same. The
             // hook's source repeats the ability id treant_detonate_kill, so rename them together.
             return RaceConfig::_race(
                 "elf", "Elf", "Sustain-heavy swarm that wins by keeping pressure on every front.",
                 {
                     melee("thorn_guard", "Thorn Guard", "zurezaziz", 50, {{"max_hp_flat", 4}, {"speed_flat", -8}}),
                     melee("sprig_runner", "Sprig Runner", "flanker", 30, {{"speed_flat", 30}, {"max_hp_flat", -4}}),
                     ranged("root_sage", "Root Sage", "ranged", 20,
                            {{"damage_flat", -1}, {"max_hp_flat", -2}, {"attack_cooldown_delta", 1}}),
                 },
                 {"helm_mastery", "evasion_training", "mobilize_reserves", "poison_training", "field_fortification",
                  "summon_super_unit", "treant_detonate_kill"},
                 {"4aa365", "2e5f45", "e3d36a"},
                 {{"max_hp_flat", 5},
                  {"food_cap_flat", 0},
                  {"spawn_interval_delta", 0},
                  {"poison_pct_flat", 2},
                  {"evasion_pct_flat", 1}},
                 {"swarm", "sustain", "bloom"},
                 {hook(RaceConfig::HOOK_ON_KILL_BONUS, Balance::RACE_TREANT_DETONATE_KILL_GOLD,
                       Balance::RACE_TREANT_DETONATE_KILL_LUMBER, "treant_detonate_kill")});
         }},
        {"orc",
         [] {
             // The archetype with the id raider_peon is displayed as "Raid Runner". Lookups
             // compare the id, so the display name can change freely but the id cannot.
             return RaceConfig::_race(
                 "orc", "Orc", "Brutal melee race built around thick bodies, heavy hits, and brawling pressure.",
                 {
                     melee("grunt_worker", "Grunt Worker", "zurezaziz", 60,
                           {{"max_hp_flat", 4}, {"damage_flat", 1}, {"speed_flat", -10}}),
                     melee("raider_peon", "Raid Runner", "flanker", 25, {{"speed_flat", 18}, {"max_hp_flat", -2}}),
                     ranged("sling_brute", "Sling Brute", "ranged", 15,
                            {{"damage_flat", 1}, {"attack_cooldown_delta", 3}, {"speed_flat", -15}}),
                 },
                 {"weapon_mastery", "helm_mastery", "critical_training", "stun_training", "field_fortification",
                  "summon_super_unit"},
                 {"5f8d43", "8a4d2b", "d9b24a"},
                 {{"max_hp_flat", 8}, {"speed_flat", -10}, {"crit_pct_flat", 2}, {"stun_pct_flat", 1}},
                 {"brawler", "pressure", "durable"});
         }},
        {"devil",
         [] {
             // The id cinder_runner is also used by the dwarf roster with other numbers. Archetype
             // ids are unique only within one race, so keep the race id beside them when storing
             // one.
             return RaceConfig::_race(
                 "devil", "Devil", "Mobile infernal skirmishers that trade durability for pressure and repositioning.",
                 {
                     melee("ember_imp", "Ember Imp", "zurezaziz", 50,
                           {{"max_hp_flat", -3}, {"speed_flat", 18}, {"damage_flat", 1}}),
                     melee("cinder_runner", "Cinder Runner", "flanker", 30, {{"speed_flat", 32}, {"max_hp_flat", -7}}),
                     ranged("hellspark", "Hellspark", "ranged", 20,
                            {{"damage_flat", -1}, {"max_hp_flat", -4}, {"attack_cooldown_delta", 2}}),
                 },
                 {"weapon_mastery", "wings_mastery", "poison_training", "evasion_training", "mobilize_reserves",
                  "field_fortification", "summon_super_unit"},
                 {"b52620", "411619", "f2b544"},
                 {{"max_hp_flat", -4},
                  {"damage_flat", 1},
                  {"speed_flat", 20},
                  {"poison_pct_flat", 1},
                  {"evasion_pct_flat", 2}},
                 {"infernal", "mobile", "pressure"});
         }},
        {"sunspire_covenant",
         [] {
             // The one built-in roster where ranged outweighs melee: 40 + 20 = 60 against 40.
             return RaceConfig::_race(
                 "sunspire_covenant", "Sunspire Covenant", "Precise ranged pressure backed by fragile melee screens.",
                 {
                     melee("sun_guard", "Sun Guard", "zurezaziz", 40,
                           {{"max_hp_flat", 1}, {"damage_reduction_flat", 1}}),
                     ranged("gleam_archer", "Gleam Archer", "ranged", 40,
                            {{"damage_flat", 1}, {"max_hp_flat", -8}, {"attack_cooldown_delta", 1}}),
                     ranged("flare_adept", "Flare Adept", "ranged", 20,
                            {{"damage_flat", 2}, {"max_hp_flat", -12}, {"attack_cooldown_delta", 4}},
                            RANGED_RANGE + FLARE_ADEPT_EXTRA_RANGE_MU),
                 },
                 {"weapon_mastery", "wings_mastery", "critical_training", "evasion_training", "field_fortification",
                  "summon_super_unit"},
                 {"d8a441", "7c4bc9", "fff0a8"},
                 {{"damage_flat", 0}, {"speed_flat", 15}, {"crit_pct_flat", 2}, {"max_hp_flat", -2}},
                 {"ranged", "precision", "radiant"});
         }},
        {"geargrin_cartel",
         [] {
             // The ranged archetype stands between the two melee ones, so the rolls of a branch
             // are not contiguous: 0 to 44 and 80 to 99 are melee, 45 to 79 ranged.
             return RaceConfig::_race(
                 "geargrin_cartel", "Geargrin Cartel", "Unstable gadgets, quick bodies, and explosive ranged pressure.",
                 {
                     melee("wrench_runt", "Wrench Runt", "zurezaziz", 45, {{"speed_flat", 20}, {"max_hp_flat", -3}}),
                     ranged("bolt_lobber", "Bolt Lobber", "ranged", 35,
                            {{"damage_flat", 1}, {"max_hp_flat", -10}, {"attack_cooldown_delta", 2}}),
                     melee(
                         "powder_sapper", "Powder Sapper", "siege", 20,
                         {{"damage_flat", 3}, {"max_hp_flat", -14}, {"speed_flat", 25}, {"attack_cooldown_delta", 3}}),
                 },
                 {"weapon_mastery", "wings_mastery", "critical_training", "pulverize_training", "field_fortification",
                  "summon_super_unit", "goblin_greed_kill"},
                 {"b6c23f", "795f3a", "f28c28"},
                 {{"speed_flat", 25}, {"max_hp_flat", -4}, {"crit_pct_flat", 1}, {"pulverize_pct_flat", 1}},
                 {"geargrin", "gadget", "burst"},
                 {hook(RaceConfig::HOOK_ON_KILL_BONUS, Balance::RACE_GOBLIN_GREED_KILL_GOLD,
                       Balance::RACE_GOBLIN_GREED_KILL_LUMBER, "goblin_greed_kill")});
         }},
        {"roadside_freeblades",
         [] {
             // This hook is of the on-hit kind, unlike the on-kill hooks of the elf and
             // geargrin_cartel recipes.
             return RaceConfig::_race(
                 "roadside_freeblades", "Roadside Freeblades",
                 "Opportunists that favor speed, ambushes, and kill economy.",
                 {
                     melee("knife_hand", "Knife Hand", "flanker", 45, {{"speed_flat", 35}, {"max_hp_flat", -5}}),
                     ranged("hedge_bow", "Hedge Bow", "ranged", 35,
                            {{"damage_flat", 1}, {"max_hp_flat", -9}, {"attack_cooldown_delta", 2}}),
                     melee("coin_cutter", "Coin Cutter", "striker", 20,
                           {{"damage_flat", 2}, {"speed_flat", 15}, {"max_hp_flat", -8}}),
                 },
                 {"weapon_mastery", "critical_training", "evasion_training", "mobilize_reserves", "field_fortification",
                  "summon_super_unit", "bandit_pickpocket_hit"},
                 {"6d5a45", "2f3942", "c4a15a"},
                 {{"speed_flat", 20}, {"evasion_pct_flat", 2}, {"crit_pct_flat", 2}, {"max_hp_flat", -3}},
                 {"freeblade", "toll", "ambush"},
                 {hook(RaceConfig::HOOK_ON_HIT_STEAL, Balance::RACE_BANDIT_PICKPOCKET_HIT_GOLD,
                       Balance::RACE_BANDIT_PICKPOCKET_HIT_LUMBER, "bandit_pickpocket_hit")});
         }},
        {"storm_archive",
         [] {
             // The negative attack_cooldown_delta appears both race-wide and on the volt duelist,
             // and merging adds the two. The relay mage's 2 comes down to 1 in the same way.
             return RaceConfig::_race(
                 "storm_archive", "Storm Archive", "Fast control race with stun chains and fragile tempo spikes.",
                 {
                     melee("scribe", "Scribe", "zurezaziz", 45, {{"max_hp_flat", -1}}),
                     melee("volt_duelist", "Volt Duelist", "control", 30,
                           {{"damage_flat", 1}, {"attack_cooldown_delta", -1}, {"max_hp_flat", -5}}),
                     ranged("relay_mage", "Relay Mage", "ranged", 25,
                            {{"damage_flat", 1}, {"max_hp_flat", -12}, {"attack_cooldown_delta", 2}}),
                 },
                 {"wings_mastery", "critical_training", "stun_training", "evasion_training", "field_fortification",
                  "summon_super_unit"},
                 {"8b63d8", "55bfd6", "f7f0a4"},
                 {{"speed_flat", 40}, {"attack_cooldown_delta", -1}, {"max_hp_flat", -4}, {"stun_pct_flat", 2}},
                 {"control", "tempo"});
         }},
    }};
    return recipes;
}

}  // namespace

// Runs every recipe and returns fresh copies, so a caller may change them without affecting later
// calls. For ids alone or a single race, the two functions below do less work.
std::vector<RaceConfig> RaceConfig::built_in_races() {
    std::vector<RaceConfig> races;
    races.reserve(BUILT_IN_COUNT);
    for (const RaceRecipe& recipe : race_recipes()) {
        races.push_back(recipe.make());
    }
    return races;
}

// Reads the ids from the table without running a recipe, in the same order as built_in_races().
std::vector<std::string> RaceConfig::built_in_race_ids() {
    std::vector<std::string> ids;
    ids.reserve(BUILT_IN_COUNT);
    for (const RaceRecipe& recipe : race_recipes()) {
        ids.emplace_back(recipe.id);
    }
    return ids;
}

std::optional<RaceConfig> RaceConfig::built_in_race(std::string_view race_id) {
    const auto& recipes = race_recipes();
    // The last recipe of an id, as a table registering them all keeps it.
    for (auto it = recipes.rbegin(); it != recipes.rend(); ++it) {
        // Only the matching recipe runs. An id that matches none, including an empty one, falls
        // through to nullopt.
        if (it->id == race_id) return it->make();
    }
    return std::nullopt;
}


}  // namespace qv
