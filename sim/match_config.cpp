/*
 * Builds a match setup from a player count, a map id or a stored dictionary, writes it back out,
 * checks it and answers lookups per player. The creation paths first set the scalar fields and
 * ids, then call _apply_content_defaults, which bounds the player count and rebuilds lists that do
 * not fit it. That order matters because the default base slots are derived from the final count,
 * map id and seed. Loading repairs what it can, while validate_content changes nothing and returns
 * a list of error strings. The race, hero, team and base slot lists are indexed by player id, so
 * their lengths must equal player_count.
 */
#include "sim/match_config.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "core/dict.hpp"
#include "core/hash_mix.hpp"
#include "core/utf8.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/sim_rng.hpp"

namespace qv {
namespace {

// Negative counts become 0 instead of wrapping to a huge size_t. As a result -1 and 0 look the
// same here, so callers that compare list sizes test for a negative count separately.
constexpr std::size_t count_of(std::int64_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// A non-string entry becomes an empty string rather than being skipped, because list positions are
// player ids and dropping one would shift the later players. Entries past MAX_LIST_ENTRIES are
// ignored.
std::vector<std::string> read_strings(const Json& dict, std::string_view key) {
    const Json& list = Dict::get_array(dict, key);
    std::vector<std::string> out;
    out.reserve(std::min(list.size(), MatchConfig::MAX_LIST_ENTRIES));
    for (const Json& entry : list) {
        if (out.size() >= MatchConfig::MAX_LIST_ENTRIES) break;
        out.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
    }
    return out;
}

// Entries that are not numbers read as -1, which every check reports as out of range.
std::vector<std::int32_t> read_int32s(const Json& dict, std::string_view key) {
    const Json& list = Dict::get_array(dict, key);
    std::vector<std::int32_t> out;
    out.reserve(std::min(list.size(), MatchConfig::MAX_LIST_ENTRIES));
    for (const Json& entry : list) {
        if (out.size() >= MatchConfig::MAX_LIST_ENTRIES) break;
        const std::int64_t v = Dict::to_int64(entry).value_or(-1);
        // Saturates before narrowing, since a plain cast could turn a bad number into a plausible
        // one: 4294967296 would become 0, a real slot index, but here it becomes 2147483647.
        out.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    }
    return out;
}

template <class T>
Json to_list(const std::vector<T>& items) {
    Json out = Json::array();
    for (const T& item : items) out.push_back(item);
    return out;
}

}  // namespace

// base_positions_tiles uses index 2 as its fallback, so reordering the table stops the build
// instead of silently changing that fallback.
static_assert(MatchConfig::BASE_POSITIONS_TILES[2].player_count == 4);

// A count with no row of its own gets the 4-player layout. The row's size field says how many
// leading positions are copied.
std::vector<Tile> MatchConfig::base_positions_tiles(std::int64_t player_count) {
    const BasePositionsRow* row = &BASE_POSITIONS_TILES[2];  // the 4-player row
    for (const BasePositionsRow& r : BASE_POSITIONS_TILES) {
        if (r.player_count == player_count) row = &r;
    }
    return std::vector<Tile>(row->positions.begin(), row->positions.begin() + static_cast<std::ptrdiff_t>(row->size));
}

// Out-of-range arguments are clamped, not rejected. The count is clamped before the map is chosen
// because the map id is derived from it.
MatchConfig MatchConfig::create(std::int64_t player_count, std::int64_t seed, std::int64_t difficulty) {
    MatchConfig c;
    c.player_count = std::clamp(player_count, MIN_PLAYERS, MAX_PLAYERS);
    c.rng_seed = seed;
    c.difficulty = std::clamp(difficulty, DIFFICULTY_EASY, DIFFICULTY_HARD);
    c.map_id = ContentCatalog::map_id_for_player_count(c.player_count);
    c.ruleset_id = std::string(ContentCatalog::DEFAULT_RULESET_ID);
    c.mobile_ui_id = std::string(ContentCatalog::DEFAULT_MOBILE_UI_ID);
    c._apply_content_defaults(true);
    return c;
}

// Here the map decides the player count, the reverse of create. An unknown map id falls back to
// the default map, and an unknown ruleset id is replaced before it is stored.
MatchConfig MatchConfig::create_for_map(std::string_view map_id, std::int64_t seed, std::int64_t difficulty,
                                        std::string_view ruleset_id) {
    MatchConfig c;
    const MapConfig* map = ContentCatalog::get_map(map_id);
    if (!map) map = ContentCatalog::get_map(ContentCatalog::DEFAULT_MAP_ID);
    if (map) {
        c.map_id = map->id;
        c.player_count = map->player_count;
    }
    c.rng_seed = seed;
    c.difficulty = std::clamp(difficulty, DIFFICULTY_EASY, DIFFICULTY_HARD);
    c.ruleset_id = ContentCatalog::get_ruleset(ruleset_id) ? std::string(ruleset_id)
                                                           : std::string(ContentCatalog::DEFAULT_RULESET_ID);
    c.mobile_ui_id = std::string(ContentCatalog::DEFAULT_MOBILE_UI_ID);
    c._apply_content_defaults(true);
    return c;
}

// The keys must match those from_dict reads, since that is how a stored config is restored.
Json MatchConfig::to_dict() const {
    Json d = Json::object();
    d["player_count"] = player_count;
    d["rng_seed"] = rng_seed;
    d["difficulty"] = difficulty;
    d["tick_rate"] = tick_rate;
    d["max_ticks"] = max_ticks;
    d["map_id"] = map_id;
    d["ruleset_id"] = ruleset_id;
    d["mobile_ui_id"] = mobile_ui_id;
    d["race_assignments"] = to_list(race_assignments);
    d["hero_assignments"] = to_list(hero_assignments);
    d["team_assignments"] = to_list(team_assignments);
    d["bot_slots"] = to_list(bot_slots);
    d["base_slot_assignments"] = to_list(base_slot_assignments);
    return d;
}

MatchConfig MatchConfig::from_dict(const Json& dict) {
    MatchConfig c;
    // The lower bound is 0, not MIN_PLAYERS, so a stored count that is too small survives loading
    // and validate_content can report it. Read first because the default map id depends on it.
    c.player_count = std::clamp<std::int64_t>(Dict::get_int(dict, "player_count", c.player_count), 0,
                                              MAX_STORED_PLAYERS);
    // Seeds go through the checked 64-bit conversion: an integer of JSON text
    // is read exactly, never through a double.
    c.rng_seed = Dict::get_int(dict, "rng_seed", c.rng_seed);
    c.tick_rate = Dict::get_int(dict, "tick_rate", c.tick_rate);
    c.max_ticks = Dict::get_int(dict, "max_ticks", c.max_ticks);
    c.difficulty = Dict::get_int(dict, "difficulty", DIFFICULTY_NORMAL);

    c.map_id = Dict::get_string(dict, "map_id", ContentCatalog::map_id_for_player_count(c.player_count));
    c.ruleset_id = Dict::get_string(dict, "ruleset_id", ContentCatalog::DEFAULT_RULESET_ID);
    c.mobile_ui_id = Dict::get_string(dict, "mobile_ui_id", ContentCatalog::DEFAULT_MOBILE_UI_ID);

    c.race_assignments = read_strings(dict, "race_assignments");
    c.hero_assignments = read_strings(dict, "hero_assignments");
    c.team_assignments = read_int32s(dict, "team_assignments");
    c.bot_slots = read_int32s(dict, "bot_slots");
    c.base_slot_assignments = read_int32s(dict, "base_slot_assignments");

    // Stored before heroes existed: every seat plays the legacy hero.
    if (!Dict::has(dict, "hero_assignments")) {
        // Must happen before the defaults run, because they would fill a list of the wrong length
        // with the selectable heroes in rotation.
        c.hero_assignments.assign(count_of(c.player_count), std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    // Passing false keeps the max_ticks just read from the dictionary instead of replacing it with
    // the ruleset's value.
    c._apply_content_defaults(false);
    // A stored bot list is kept exactly, even when empty (no bots).
    if (Dict::has(dict, "bot_slots")) c.bot_slots = read_int32s(dict, "bot_slots");
    return c;
}

// Returns nullopt unless these four keys are present and convert to 64-bit integers. Their ranges
// are not checked here, and the remaining keys still get from_dict's defaults.
std::optional<MatchConfig> MatchConfig::try_from_dict(const Json& dict) {
    for (const char* key : {"player_count", "rng_seed", "tick_rate", "max_ticks"}) {
        const Json* value = Dict::find(dict, key);
        if (!value || !Dict::to_int64(*value)) return std::nullopt;
    }
    return from_dict(dict);
}

// An unknown map id resolves to the map for the current player count without changing map_id. The
// result is null when that second lookup fails too, so callers test for it.
const MapConfig* MatchConfig::map_config() const {
    if (const MapConfig* map = ContentCatalog::get_map(map_id)) return map;
    return ContentCatalog::get_map(ContentCatalog::map_id_for_player_count(player_count));
}

const RulesetConfig* MatchConfig::ruleset_config() const {
    if (const RulesetConfig* ruleset = ContentCatalog::get_ruleset(ruleset_id)) return ruleset;
    return ContentCatalog::get_ruleset(ContentCatalog::RULESET_FAST_MOBILE);
}

// Collects problems instead of stopping at the first, and an empty result means none were found.
// Entries are a code, in most cases followed by a colon and the offending value.
std::vector<std::string> MatchConfig::validate_content() const {
    std::vector<std::string> errors;
    const auto n = player_count;
    if (n < MIN_PLAYERS || n > MAX_STORED_PLAYERS) {
        errors.push_back("player_count_out_of_range:" + std::to_string(n));
    }

    const MapConfig* map = map_config();
    // Upper bound for base slots. With a map large enough it becomes the number of base packages,
    // so 3 players on a map with 6 packages may use slot 5; otherwise slots must stay below the
    // player count.
    std::int64_t slot_count = n;
    if (!map) {
        errors.push_back("unknown_map:" + map_id);
    } else if (n > map->player_count) {
        errors.push_back("map_player_count_mismatch");
    } else {
        slot_count = static_cast<std::int64_t>(map->base_packages.size());
    }
    if (!ruleset_config()) errors.push_back("unknown_ruleset:" + ruleset_id);
    if (!ContentCatalog::has_mobile_ui(mobile_ui_id)) errors.push_back("unknown_mobile_ui:" + mobile_ui_id);

    const std::size_t expected = count_of(n);
    // Without this, a count of -1 would give an expected size of 0 and empty lists would pass.
    const bool count_valid = n >= 0;
    if (!count_valid || race_assignments.size() != expected) errors.push_back("race_assignment_count_mismatch");
    for (const std::string& race : race_assignments) {
        if (!ContentCatalog::get_race(race)) errors.push_back("unknown_race:" + race);
    }
    if (!count_valid || hero_assignments.size() != expected) errors.push_back("hero_assignment_count_mismatch");
    for (const std::string& hero : hero_assignments) {
        if (!HeroCatalog::exists(hero)) errors.push_back("unknown_hero:" + hero);
    }
    if (!count_valid || team_assignments.size() != expected) errors.push_back("team_assignment_count_mismatch");
    for (const std::int32_t team : team_assignments) {
        if (team < 0) errors.push_back("team_assignment_out_of_range:" + std::to_string(team));
    }
    // There is no length check, since the bots are a subset of the players and an empty list is
    // valid.
    for (const std::int32_t slot : bot_slots) {
        if (slot < 0 || slot >= n) errors.push_back("bot_slot_out_of_range:" + std::to_string(slot));
    }
    if (!count_valid || base_slot_assignments.size() != expected) {
        errors.push_back("base_slot_assignment_count_mismatch");
    }
    std::set<std::int32_t> seen;
    for (const std::int32_t slot : base_slot_assignments) {
        if (slot < 0 || slot >= slot_count) {
            errors.push_back("base_slot_assignment_out_of_range:" + std::to_string(slot));
        }
        // Out-of-range slots are recorded as well, so the list -1, -1 gives two range errors and
        // one duplicate error.
        if (!seen.insert(slot).second) errors.push_back("duplicate_base_slot_assignment:" + std::to_string(slot));
    }
    return errors;
}

// Returns -1 for an id outside the match. If the list length does not equal the player count, the
// whole list is ignored and the player id serves as the slot. A stored slot is returned without a
// range check, so callers must bound it before indexing.
std::int64_t MatchConfig::base_slot_for_player(std::int64_t player_id) const {
    if (player_id < 0 || player_id >= player_count) return -1;
    if (base_slot_assignments.size() == count_of(player_count)) {
        return base_slot_assignments[static_cast<std::size_t>(player_id)];
    }
    return player_id;
}

const BasePackageConfig* MatchConfig::base_package_for_player(std::int64_t player_id) const {
    return base_package_for_player(player_id, map_config());
}

// A slot that does not fit this map falls through to the map's own lookup by player. The pointer
// returned for a fitting slot refers into the map's package list.
const BasePackageConfig* MatchConfig::base_package_for_player(std::int64_t player_id, const MapConfig* map) const {
    if (!map) return nullptr;
    const std::int64_t slot = base_slot_for_player(player_id);
    if (slot >= 0 && slot < static_cast<std::int64_t>(map->base_packages.size())) {
        return &map->base_packages[static_cast<std::size_t>(slot)];
    }
    return map->package_for_player(player_id);
}

// An id with no entry in the list gets the default hero. Both paths go through normalized_id, so
// callers receive the catalog's form of the id, not the raw stored text.
const std::string& MatchConfig::hero_id_for_player(std::int64_t player_id) const {
    if (player_id >= 0 && player_id < static_cast<std::int64_t>(hero_assignments.size())) {
        return HeroCatalog::normalized_id(hero_assignments[static_cast<std::size_t>(player_id)]);
    }
    return HeroCatalog::normalized_id(HeroCatalog::DEFAULT_HERO_ID);
}

// Recovers the slots from garage positions, given in player order. It is all or nothing: a wrong
// number of garages, one that matches no base core, or two on the same core leaves the current
// assignments untouched.
void MatchConfig::infer_base_slot_assignments_from_bases(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& garages_mu) {
    const MapConfig* map = map_config();
    if (!map || player_count < 0 || garages_mu.size() != count_of(player_count)) return;
    std::vector<std::int32_t> found;
    found.reserve(garages_mu.size());
    std::set<std::int32_t> used;
    for (const auto& [x, y] : garages_mu) {
        std::int32_t match = -1;
        for (std::size_t slot = 0; slot < map->base_packages.size(); ++slot) {
            const Tile core = map->base_packages[slot].main_core_position;
            // The match is exact, with no tolerance: a core at tile 3, 4 matches a garage at 3 and
            // 4 times MU_PER_TILE, and one unit off counts as no match.
            if (core.x * Balance::MU_PER_TILE == x && core.y * Balance::MU_PER_TILE == y) {
                match = static_cast<std::int32_t>(slot);
                break;
            }
        }
        if (match < 0 || !used.insert(match).second) return;
        found.push_back(match);
    }
    base_slot_assignments = std::move(found);
}

void MatchConfig::_apply_content_defaults(bool apply_ruleset_values) {
    // Every list below is built for this count; bound it so no caller can
    // make one huge.
    player_count = std::clamp<std::int64_t>(player_count, 0, MAX_STORED_PLAYERS);
    // Runs after the clamp because map_config may pick a map by player count. With 6 stored
    // players on a 4-player map the count drops to 4, and per-player lists of 6 entries are then
    // rebuilt.
    if (const MapConfig* map = map_config()) player_count = std::min(player_count, map->player_count);
    const std::size_t n = count_of(player_count);

    if (race_assignments.size() != n) race_assignments = ContentCatalog::default_race_assignments(player_count);
    if (hero_assignments.size() != n) {
        const std::vector<std::string> selectable = HeroCatalog::selectable_ids();
        hero_assignments.clear();
        // Heroes are dealt in rotation: 5 seats and 3 selectable heroes give indices 0, 1, 2, 0,
        // 1. The empty test prevents a modulo by zero and leaves the list empty.
        for (std::size_t i = 0; i < n && !selectable.empty(); ++i) {
            hero_assignments.push_back(selectable[i % selectable.size()]);
        }
    }
    if (team_assignments.size() != n) team_assignments = ContentCatalog::default_team_assignments(player_count);
    if (bot_slots.empty() && player_count > 1) bot_slots = ContentCatalog::default_bot_slots(player_count);
    // Comes after the count is final, since both the check and the shuffle seed use it.
    if (!_base_slot_assignments_valid()) base_slot_assignments = _default_base_slot_assignments();
    if (apply_ruleset_values) {
        if (const RulesetConfig* ruleset = ruleset_config()) max_ticks = ruleset->max_ticks;
    }
}

// Accepts a list with one distinct, in-range slot per player. Without a map, the player count
// stands in for the number of slots.
bool MatchConfig::_base_slot_assignments_valid() const {
    if (player_count < 0 || base_slot_assignments.size() != count_of(player_count)) return false;
    const MapConfig* map = map_config();
    const std::int64_t slot_count = map ? static_cast<std::int64_t>(map->base_packages.size()) : player_count;
    std::set<std::int32_t> seen;
    for (const std::int32_t slot : base_slot_assignments) {
        if (slot < 0 || slot >= slot_count || !seen.insert(slot).second) return false;
    }
    return true;
}

std::vector<std::int32_t> MatchConfig::_default_base_slot_assignments() const {
    const std::size_t n = count_of(player_count);
    const MapConfig* map = map_config();
    std::vector<std::int32_t> out;
    out.reserve(n);
    // When the players fill the map, or the map does not ask for the random rule, player i simply
    // gets slot i.
    if (!map || n >= map->base_packages.size() ||
        map->short_lobby_fill_rule != MapConfig::FILL_SEEDED_RANDOM_NON_TOP_ROW) {
        for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::int32_t>(i));
        return out;
    }
    // The top row is the smallest y among the cores. With cores at y 2, 2, 9, 9, slots 0 and 1 are
    // overflow and 2 and 3 preferred, so 3 players get 2 and 3 in shuffled order, then 0 or 1.
    std::int32_t top_row = std::numeric_limits<std::int32_t>::max();
    for (const BasePackageConfig& package : map->base_packages) {
        top_row = std::min(top_row, package.main_core_position.y);
    }
    std::vector<std::int32_t> preferred;
    std::vector<std::int32_t> overflow;
    for (std::size_t slot = 0; slot < map->base_packages.size(); ++slot) {
        const bool on_top_row = map->base_packages[slot].main_core_position.y == top_row;
        (on_top_row ? overflow : preferred).push_back(static_cast<std::int32_t>(slot));
    }
    // Each group has its own salt, so the two shuffles do not share a seed expression.
    preferred = _shuffled_slots(preferred, _base_slot_shuffle_seed(PREFERRED_SLOT_SHUFFLE_SALT));
    overflow = _shuffled_slots(overflow, _base_slot_shuffle_seed(OVERFLOW_SLOT_SHUFFLE_SALT));
    preferred.insert(preferred.end(), overflow.begin(), overflow.end());
    // This point is reached only when n is below the package count, so resize cuts the list and
    // never pads it with zeros.
    preferred.resize(n);
    return preferred;
}

// Depends only on the seed, salt, player count and map id, so equal configs get equal layouts.
// Changing the mixing or its order would move the bases of configs that rely on default slots.
std::int64_t MatchConfig::_base_slot_shuffle_seed(std::int64_t salt) const {
    std::int64_t value = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(rng_seed) ^ static_cast<std::uint64_t>(salt) ^
        static_cast<std::uint64_t>(HashMix::wrap_mul(player_count, SHUFFLE_PLAYER_COUNT_FACTOR)));
    Utf8::for_each_code_point(map_id, [&value](std::uint32_t code_point) {
        value = HashMix::step32(value, static_cast<std::int64_t>(code_point));
    });
    return value;
}

std::vector<std::int32_t> MatchConfig::_shuffled_slots(const std::vector<std::int32_t>& slots, std::int64_t seed) {
    std::vector<std::int32_t> out = slots;
    // Also protects the loop start, because size() - 1 would wrap around for an empty list.
    if (out.size() < 2) return out;
    SimRng rng(seed);
    // Fisher-Yates from the back: three entries take two rolls, with arguments 3 and then 2. Loop
    // direction and number of rolls are part of the result, so altering either changes the layout
    // for a given seed.
    for (std::size_t i = out.size() - 1; i >= 1; --i) {
        const auto j = static_cast<std::size_t>(rng.roll(static_cast<std::int64_t>(i) + 1));
        std::swap(out[i], out[j]);
    }
    return out;
}

}  // namespace qv
