/*
 * Builds three hero definitions as JSON dictionaries, resolves each into a flat profile once, and
 * answers queries by id from that table. The first query triggers the build: each definition
 * passes through `resolve_profile`, which applies fallbacks and clamps, and lands in a
 * function-local static. The accessors then go through `_lookup`, which falls back to the default
 * hero, while `exists` scans the table itself so that it can answer no. The roster check reads the
 * dictionaries instead, since skills and the visual contract have no profile field of their own.
 */
#include "sim/content/hero_catalog.hpp"

#include <algorithm>
#include <set>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"
#include "core/dict.hpp"
#include "core/short_text.hpp"

namespace qv {
namespace {

// Shared by both launch heroes' models.
constexpr const char* LAUNCH_VISUAL_CONTRACT = "launch_hero_rig24_crest_v1";
// U+00B7 MIDDLE DOT between name and role.
constexpr const char* LABEL_SEPARATOR = " \xC2\xB7 ";

Json skill(const char* id, const char* name, const char* effect) {
    return Json{{"id", id}, {"name", name}, {"effect", effect}};
}

// Five integers of one type stand side by side, so swapped arguments would compile unnoticed. The
// keys must match those `resolve_profile` reads, because a key it does not find counts as 0.
Json stat_modifier_dict(std::int64_t max_hp, std::int64_t damage, std::int64_t speed, std::int64_t cooldown,
                        std::int64_t reduction) {
    return Json{{"max_hp_flat", max_hp},
                {"damage_flat", damage},
                {"speed_flat", speed},
                {"attack_cooldown_delta", cooldown},
                {"damage_reduction_flat", reduction}};
}

// The empty modifier object resolves to 0 for every stat, and 35, 50 and 2 equal the values
// `resolve_profile` would fall back to.
Json legacy_definition() {
    Json d = Json::object();
    d["id"] = "legacy_hero";
    d["display_name"] = "Legacy Hero";
    d["role"] = "Compatibility";
    d["tagline"] = "Exact pre-roster simulation contract.";
    d["appearance_key"] = "legacy_race_hero";
    d["model_path"] = "";
    d["skills"] = Json::array();
    d["stat_modifiers"] = Json::object();
    d["auto_retreat_hp_percent"] = 35;
    d["auto_caution_hp_percent"] = 50;
    d["auto_outnumber_margin"] = 2;
    d["production_model_approved"] = false;
    return d;
}

Json aegis_marshal_definition() {
    Json d = Json::object();
    d["id"] = "aegis_marshal";
    d["display_name"] = "Aegis Marshal";
    d["role"] = "Guardian";
    d["tagline"] = "Survives the front and protects a push.";
    d["appearance_key"] = "aegis_marshal_v1";
    d["model_path"] = "assets/heroes/aegis_marshal/aegis_marshal.glb";
    d["visual_contract"] = LAUNCH_VISUAL_CONTRACT;
    // The effect texts are plain strings; the numbers that resolve into the profile are the
    // modifiers below, where 40 and 2 match the text. A change to one needs the same change in the
    // other.
    d["skills"] = Json::array({skill("towering_guard", "Towering Guard", "+40 health and +2 armor."),
                               skill("measured_advance", "Measured Advance", "Retreats later, but moves more slowly.")});
    d["stat_modifiers"] = stat_modifier_dict(40, -1, -25, 0, 2);
    d["auto_retreat_hp_percent"] = 30;
    d["auto_caution_hp_percent"] = 50;
    d["auto_outnumber_margin"] = 2;
    d["production_model_approved"] = true;
    return d;
}

Json trailblazer_definition() {
    Json d = Json::object();
    d["id"] = "trailblazer";
    d["display_name"] = "Trailblazer";
    d["role"] = "Skirmisher";
    d["tagline"] = "Fast pressure that must choose fights carefully.";
    d["appearance_key"] = "trailblazer_v1";
    d["model_path"] = "assets/heroes/trailblazer/trailblazer.glb";
    d["visual_contract"] = LAUNCH_VISUAL_CONTRACT;
    d["skills"] = Json::array({skill("quicksteel", "Quicksteel", "+2 damage and faster attacks."),
                               skill("pathfinder", "Pathfinder", "Moves faster, but has 30 less health.")});
    // Reads as -30 health, +2 damage, +30 speed, one less on the attack cooldown and no damage
    // reduction, in step with the skill texts above.
    d["stat_modifiers"] = stat_modifier_dict(-30, 2, 30, -1, 0);
    d["auto_retreat_hp_percent"] = 42;
    d["auto_caution_hp_percent"] = 62;
    d["auto_outnumber_margin"] = 1;
    d["production_model_approved"] = true;
    return d;
}

std::string trimmed(const std::string& text) {
    constexpr const char* SPACE = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(SPACE);
    // Blank text has no first character to find; returning here keeps npos out of the `substr`
    // arithmetic. Past this point `last` exists too, since `first` itself qualifies.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(SPACE);
    return text.substr(first, last - first + 1);
}

// Appends `error` when `key` is empty or already in `seen`, then records it.
void check_unique(const std::string& key, std::set<std::string>& seen, const std::string& error,
                  std::vector<std::string>& errors) {
    // An empty key is an error each time it occurs. For a repeated key the first holder passes and
    // later ones are reported, so the order of the calls decides which hero gets the error.
    if (key.empty() || seen.count(key) > 0) errors.push_back(error);
    seen.insert(key);
}

}  // namespace

struct HeroCatalog::Table {
    // Stored order: legacy, then the selectable heroes.
    std::array<Profile, 3> profiles;
    // Position of DEFAULT_HERO_ID in `profiles`; the build sets it to 1, as the legacy hero takes
    // position 0.
    std::size_t default_index = 0;
};

// Resolved once, as the initialisation of a function-local static: the
// simulation asks several times per hero per tick, and a later call is one
// load of the guard.
const HeroCatalog::Table& HeroCatalog::_table() {
    // C++ runs this initialiser once even if several threads arrive together, and the table is
    // const afterwards, so references into it stay valid until static destruction.
    static const Table table = [] {
        Table resolved;
        // A new hero needs an entry here, a larger size in both arrays, and its id in STARTER_IDS
        // if players may pick it.
        const std::array<Json, 3> definitions{legacy_definition(), aegis_marshal_definition(),
                                              trailblazer_definition()};
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            const std::string id = Dict::get_string(definitions[i], "id");
            resolved.profiles[i] = resolve_profile(id, definitions[i]);
            if (id == DEFAULT_HERO_ID) resolved.default_index = i;
        }
        return resolved;
    }();
    return table;
}

// An unknown id falls out of the loop and gets the default profile, so a caller that must tell the
// difference has to ask `exists`.
const HeroCatalog::Profile& HeroCatalog::_lookup(std::string_view hero_id) {
    const Table& table = _table();
    for (const Profile& p : table.profiles) {
        if (ShortText::equal(p.id, hero_id)) return p;
    }
    return table.profiles[table.default_index];
}

HeroCatalog::Profile HeroCatalog::resolve_profile(std::string_view hero_id, const Json& definition) {
    Profile p;
    p.id = std::string(hero_id);
    // Stored before anything is read, because `d` refers to this copy. A non-object becomes {} and
    // takes every fallback.
    p.definition = definition.is_object() ? definition : Json::object();
    const Json& d = p.definition;

    p.display_name = Dict::get_string(d, "display_name", "Hero");
    p.selection_label = p.display_name + LABEL_SEPARATOR + Dict::get_string(d, "role", "Fighter");
    p.appearance_key = Dict::get_string(d, "appearance_key", p.id);
    p.model_path = Dict::get_string(d, "model_path", "");
    p.production_model_approved = Dict::get_bool(d, "production_model_approved", false);

    const Json& mods = Dict::get_object(d, "stat_modifiers");
    p.stat_modifiers.max_hp_flat = Dict::get_int(mods, "max_hp_flat", 0);
    p.stat_modifiers.damage_flat = Dict::get_int(mods, "damage_flat", 0);
    p.stat_modifiers.speed_flat = Dict::get_int(mods, "speed_flat", 0);
    p.stat_modifiers.attack_cooldown_delta = Dict::get_int(mods, "attack_cooldown_delta", 0);
    p.stat_modifiers.damage_reduction_flat = Dict::get_int(mods, "damage_reduction_flat", 0);

    // Clamped first, because the result is both the lower bound and the fallback base of the
    // caution value. Retreat 10 with no caution gives 20 and 20 + 15 = 35; retreat 70 with caution
    // 50 gives 60 and 60. Retreat stops at 60 and caution at 80, so the bounds cannot cross, which
    // `std::clamp` requires.
    const std::int64_t retreat = std::clamp(
        Dict::get_int(d, "auto_retreat_hp_percent", AUTO_RETREAT_HP_PERCENT_DEFAULT), AUTO_RETREAT_HP_PERCENT_MIN,
        AUTO_RETREAT_HP_PERCENT_MAX);
    p.auto_retreat_hp_percent = retreat;
    p.auto_caution_hp_percent =
        std::clamp(Dict::get_int(d, "auto_caution_hp_percent", retreat + AUTO_CAUTION_HP_PERCENT_OFFSET), retreat,
                   AUTO_CAUTION_HP_PERCENT_MAX);
    p.auto_outnumber_margin =
        std::clamp(Dict::get_int(d, "auto_outnumber_margin", AUTO_OUTNUMBER_MARGIN_DEFAULT),
                   AUTO_OUTNUMBER_MARGIN_MIN, AUTO_OUTNUMBER_MARGIN_MAX);
    return p;
}

std::vector<std::string> HeroCatalog::selectable_ids() {
    return std::vector<std::string>(STARTER_IDS.begin(), STARTER_IDS.end());
}

// Scans directly, as the fallback in `_lookup` would make every id seem known.
bool HeroCatalog::exists(std::string_view hero_id) {
    for (const Profile& p : _table().profiles) {
        if (p.id == hero_id) return true;
    }
    return false;
}

const std::string& HeroCatalog::normalized_id(std::string_view hero_id) { return _lookup(hero_id).id; }

const HeroCatalog::Profile* HeroCatalog::profile(std::string_view hero_id) { return &_lookup(hero_id); }

Json HeroCatalog::get_definition(std::string_view hero_id) { return _lookup(hero_id).definition; }

const std::string& HeroCatalog::display_name(std::string_view hero_id) { return _lookup(hero_id).display_name; }

const std::string& HeroCatalog::selection_label(std::string_view hero_id) {
    return _lookup(hero_id).selection_label;
}

// Taken from the definition and not from the resolved struct, so it holds just the keys the hero
// defines: the legacy hero yields an empty object, not five zeros.
Json HeroCatalog::stat_modifiers(std::string_view hero_id) {
    return Dict::get_object(_lookup(hero_id).definition, "stat_modifiers");
}

std::int64_t HeroCatalog::auto_retreat_hp_percent(std::string_view hero_id) {
    return _lookup(hero_id).auto_retreat_hp_percent;
}

std::int64_t HeroCatalog::auto_caution_hp_percent(std::string_view hero_id) {
    return _lookup(hero_id).auto_caution_hp_percent;
}

std::int64_t HeroCatalog::auto_outnumber_margin(std::string_view hero_id) {
    return _lookup(hero_id).auto_outnumber_margin;
}

const std::string& HeroCatalog::appearance_key(std::string_view hero_id) { return _lookup(hero_id).appearance_key; }

const std::string& HeroCatalog::model_path(std::string_view hero_id) { return _lookup(hero_id).model_path; }

bool HeroCatalog::production_model_approved(std::string_view hero_id) {
    return _lookup(hero_id).production_model_approved;
}

// The legacy hero is not in STARTER_IDS, so its empty model path and skill list raise no error
// here.
std::vector<std::string> HeroCatalog::validate_selectable_roster() {
    std::vector<std::pair<std::string, Json>> heroes;
    for (const auto id : STARTER_IDS) heroes.emplace_back(std::string(id), get_definition(id));
    return validate_roster(heroes, packaged_model_exists);
}

std::vector<std::string> HeroCatalog::validate_roster(const std::vector<std::pair<std::string, Json>>& heroes,
                                                      const ModelExists& model_exists) {
    std::vector<std::string> errors;
    // These sets span the whole roster, so a skill id shared by two heroes is reported as well as
    // one used twice within a hero.
    std::set<std::string> appearance_keys;
    std::set<std::string> model_paths;
    std::set<std::string> skill_ids;
    for (const auto& [hero_id, definition] : heroes) {
        const std::string model = Dict::get_string(definition, "model_path", "");
        check_unique(trimmed(Dict::get_string(definition, "appearance_key", "")), appearance_keys,
                     "hero_appearance_not_unique:" + hero_id, errors);
        check_unique(trimmed(model), model_paths, "hero_model_slot_not_unique:" + hero_id, errors);
        if (Dict::get_bool(definition, "production_model_approved", false)) {
            // An empty `model_exists` counts as a missing model; calling an empty std::function
            // would throw.
            if (!model_exists || !model_exists(model)) errors.push_back("hero_approved_model_missing:" + hero_id);
            if (trimmed(Dict::get_string(definition, "visual_contract", "")).empty()) {
                errors.push_back("hero_visual_contract_missing:" + hero_id);
            }
        }
        const Json& skills = Dict::get_array(definition, "skills");
        // Skills carry only text, so the modifiers are what backs them in play. A hero lacking
        // both still gets a single error.
        if (skills.empty() || Dict::get_object(definition, "stat_modifiers").empty()) {
            errors.push_back("hero_skills_not_gameplay_backed:" + hero_id);
        }
        for (const Json& s : skills) {
            check_unique(trimmed(Dict::get_string(s, "id", "")), skill_ids, "hero_skill_not_unique:" + hero_id,
                         errors);
        }
    }
    return errors;
}

bool HeroCatalog::packaged_model_exists(const std::string& model_path) {
    if (model_path.empty()) return false;
    return AtomicFile::exists(DataPath::resolve(model_path));
}

}  // namespace qv
