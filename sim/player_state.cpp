/*
 * Holds the rules of a player's record: reading it from a dictionary, writing it back as a
 * dictionary or as text, and the upgrade tier map inside it. read_player does the reading for both
 * from_dict, which keeps whatever could be read, and try_from_dict, which also heeds the verdict
 * in ok. Writing runs through write_fields, one list of keys shared by both output forms. The tier
 * map splits its entries between a fixed array with presence bits for catalog rows and a sorted
 * side list for other ids, and an id must live in only one of the two.
 */
#include "sim/player_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <type_traits>

#include "core/dict.hpp"
#include "core/dict_reader.hpp"

namespace qv {

// set_at shifts 1U by the row index into the 32-bit _present, so a row with index 32 would be an
// undefined shift.
static_assert(UpgradeCatalog::ROW_COUNT <= 32, "presence bits hold one row per bit");

namespace {

using Entry = std::pair<std::string, std::int64_t>;

// Yields the first entry whose id is not less than the one sought, which may be the end or a
// different id. Callers must test both before using it; when the id is absent, the position is
// where an insert keeps the list sorted.
auto find_other(std::vector<Entry>& other, std::string_view id) {
    return std::lower_bound(other.begin(), other.end(), id,
                            [](const Entry& e, std::string_view key) { return std::string_view(e.first) < key; });
}

auto find_other(const std::vector<Entry>& other, std::string_view id) {
    return std::lower_bound(other.begin(), other.end(), id,
                            [](const Entry& e, std::string_view key) { return std::string_view(e.first) < key; });
}

// Fills the whole record even when something is refused, and reports the refusal only through ok.
// The second argument of each read is the value to fall back on.
PlayerState read_player(const Json& dict, bool& ok) {
    DictReader r(dict);
    PlayerState p;
    p.id = r.required_int("id", p.id);
    p.alive = r.required_bool("alive", p.alive);
    p.gold = r.required_int("gold", p.gold);
    p.lumber = r.required_int("lumber", p.lumber);
    p.income_gold = r.optional_int("income_gold", Balance::BASE_INCOME_GOLD_PER_SEC);
    p.income_lumber = r.optional_int("income_lumber", Balance::BASE_INCOME_LUMBER_PER_SEC);
    // The upgrades map is required: without an object here the record is refused, and its tiers
    // stay empty for the lenient reader.
    const Json* upgrades = Dict::find(dict, "upgrades");
    if (upgrades == nullptr || !upgrades->is_object()) {
        r.refuse();
    } else {
        p.upgrades = PlayerState::UpgradeTiers::from_dict(*upgrades);
    }
    p.kills = r.required_int("kills", p.kills);
    p.units_spawned = r.required_int("units_spawned", p.units_spawned);
    p.super_alive = r.required_bool("super_alive", p.super_alive);
    p.super_ready_tick = r.required_int("super_ready_tick", p.super_ready_tick);
    p.hero_alive = r.optional_bool("hero_alive", false);
    p.hero_unit_id = r.optional_int("hero_unit_id", -1);
    p.hero_id = HeroCatalog::normalized_id(Dict::get_string(dict, "hero_id", HeroCatalog::DEFAULT_HERO_ID));
    p.hero_xp = r.optional_int("hero_xp", 0);
    p.hero_upgrade_claims = r.optional_int("hero_upgrade_claims", 0);
    // Looked up by hand so that an absent or unreadable cursor can be told apart from a stored 0.
    const Json* cursor = Dict::find(dict, "hero_upgrade_rotation_cursor");
    const auto stored_cursor = cursor ? Dict::to_int64(*cursor) : std::nullopt;
    if (stored_cursor) {
        p.hero_upgrade_rotation_cursor = *stored_cursor;
    } else {
        // An older record: the cursor is where the claims so far have left it.
        constexpr auto len = static_cast<std::int64_t>(Balance::HERO_FREE_UPGRADE_ROTATION.size());
        // The second modulo brings a negative remainder back into 0 .. len - 1. With a rotation of
        // 5, 7 claims give 2, and -1 claims give (-1 + 5) % 5 = 4. An empty rotation gives 0
        // rather than a division by zero.
        p.hero_upgrade_rotation_cursor = len == 0 ? 0 : ((p.hero_upgrade_claims % len) + len) % len;
    }
    p.army_control_mode =
        PlayerState::normalized_control_mode(Dict::get_string(dict, "army_control_mode", PlayerState::CONTROL_MODE_FULL_AUTO));
    ok = r.ok() && dict.is_object();
    return p;
}

}  // namespace

// ---- UpgradeTiers

void PlayerState::UpgradeTiers::set_at(int index, std::int64_t tier) {
    // The negative test comes first because the cast would turn a negative index into a huge one.
    // An index without a row is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= ROW_COUNT) {
        return;
    }
    _tiers[static_cast<std::size_t>(index)] = tier;
    // Presence is kept apart from the tier, so a row set to 0 still counts as stored.
    _present |= 1U << index;
}

void PlayerState::UpgradeTiers::erase_at(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ROW_COUNT) {
        return;
    }
    // The tier must go back to 0 as well: tier_at reads the array without asking the presence bit,
    // and the defaulted comparison would otherwise tell an erased row from one never set.
    _tiers[static_cast<std::size_t>(index)] = 0;
    _present &= ~(1U << index);
}

std::int64_t PlayerState::UpgradeTiers::tier(std::string_view upgrade_id) const {
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index >= 0) {
        return tier_at(index);
    }
    const auto it = find_other(_other, upgrade_id);
    // The search may stop at a neighbouring id, so the id itself is compared before its tier is
    // used.
    return it != _other.end() && it->first == upgrade_id ? it->second : 0;
}

bool PlayerState::UpgradeTiers::contains(std::string_view upgrade_id) const {
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index >= 0) {
        return contains_at(index);
    }
    const auto it = find_other(_other, upgrade_id);
    return it != _other.end() && it->first == upgrade_id;
}

void PlayerState::UpgradeTiers::set(std::string_view upgrade_id, std::int64_t tier) {
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index >= 0) {
        set_at(index, tier);
        return;
    }
    const auto it = find_other(_other, upgrade_id);
    if (it != _other.end() && it->first == upgrade_id) {
        it->second = tier;
    } else {
        // Inserting at the found position keeps the list sorted, which the binary search and the
        // member-wise comparison of two maps both rely on.
        _other.insert(it, Entry(std::string(upgrade_id), tier));
    }
}

void PlayerState::UpgradeTiers::erase(std::string_view upgrade_id) {
    const int index = UpgradeCatalog::index_of(upgrade_id);
    if (index >= 0) {
        erase_at(index);
        return;
    }
    const auto it = find_other(_other, upgrade_id);
    if (it != _other.end() && it->first == upgrade_id) {
        _other.erase(it);
    }
}

std::size_t PlayerState::UpgradeTiers::size() const {
    return static_cast<std::size_t>(std::popcount(_present)) + _other.size();
}

void PlayerState::UpgradeTiers::clear() {
    _tiers.fill(0);
    _present = 0;
    _other.clear();
}

std::vector<std::pair<std::string, std::int64_t>> PlayerState::UpgradeTiers::entries() const {
    std::vector<Entry> out;
    out.reserve(size());
    // Rows come out in catalog order and the side list follows, so the joined list still has to be
    // sorted by id.
    for (std::size_t i = 0; i < ROW_COUNT; ++i) {
        if (((_present >> i) & 1U) != 0) {
            out.emplace_back(std::string(UpgradeCatalog::ROWS[i].id), _tiers[i]);
        }
    }
    out.insert(out.end(), _other.begin(), _other.end());
    // Ids are unique, so no two entries compare equal.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return out;
}

Json PlayerState::UpgradeTiers::to_dict() const {
    Json out = Json::object();
    for (std::size_t i = 0; i < ROW_COUNT; ++i) {
        if (((_present >> i) & 1U) != 0) {
            out[std::string(UpgradeCatalog::ROWS[i].id)] = _tiers[i];
        }
    }
    for (const Entry& e : _other) {
        out[e.first] = e.second;
    }
    return out;
}

// The text must match what to_dict would give, as either path may produce it. With ids outside the
// catalog the two groups would have to be merged by key, so that case goes through the dictionary.
void PlayerState::UpgradeTiers::append_text(std::string& out) const {
    if (!_other.empty()) {
        JsonText::append_plain(out, to_dict());  // ids outside the catalog: no state of a real match
        return;
    }
    // The catalog rows in the order of their ids, as the dictionary keeps its keys.
    static const std::array<std::uint8_t, ROW_COUNT> by_id = [] {
        // Sorted once, at the first call; a row index fits a byte because the catalog has at most
        // 32 rows.
        std::array<std::uint8_t, ROW_COUNT> order{};
        for (std::size_t i = 0; i < ROW_COUNT; ++i) {
            order[i] = static_cast<std::uint8_t>(i);
        }
        std::stable_sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) {
            return std::string_view(UpgradeCatalog::ROWS[a].id) < std::string_view(UpgradeCatalog::ROWS[b].id);
        });
        return order;
    }();
    // Each row's key as the writer writes it, with its colon: written once,
    // as every player's tiers are written at every state hash.
    static const std::array<std::string, ROW_COUNT> keys = [] {
        std::array<std::string, ROW_COUNT> texts;
        for (std::size_t i = 0; i < ROW_COUNT; ++i) {
            JsonText::append_string(texts[i], UpgradeCatalog::ROWS[i].id);
            texts[i] += ':';
        }
        return texts;
    }();
    out += '{';
    bool first = true;
    for (const std::uint8_t i : by_id) {
        // The presence bit decides, not the tier, so a stored 0 is written too.
        if (((_present >> i) & 1U) == 0) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        out += keys[i];
        // The longest value, the lowest 64-bit integer, takes 20 characters with its sign, so
        // to_chars always has room and its error code needs no test.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, _tiers[i]);
        out.append(digits, written.ptr);
    }
    out += '}';
}

PlayerState::UpgradeTiers PlayerState::UpgradeTiers::from_dict(const Json& dict) {
    UpgradeTiers out;
    if (!dict.is_object()) {
        return out;
    }
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        // A value with no integer reading becomes tier 0, but its key is still stored as present.
        const std::int64_t tier = Dict::to_int64(it.value()).value_or(0);
        const int index = UpgradeCatalog::index_of(it.key());
        // Catalog ids go to the array whatever their number; only the side list is bounded.
        if (index >= 0) {
            out.set_at(index, tier);
        } else if (out._other.size() < MAX_OTHER_IDS) {  // the rest are dropped
            // Object keys arrive sorted and unique, so appending keeps the order.
            out._other.emplace_back(it.key(), tier);
        }
    }
    return out;
}

// ---- PlayerState

bool PlayerState::valid_control_mode(std::string_view mode) {
    return std::find(CONTROL_MODES.begin(), CONTROL_MODES.end(), mode) != CONTROL_MODES.end();
}

std::string PlayerState::normalized_control_mode(std::string_view mode) {
    return std::string(valid_control_mode(mode) ? mode : CONTROL_MODE_FULL_AUTO);
}

std::int64_t PlayerState::hero_upgrade_points_available() const {
    const std::int64_t earned = hero_xp / Balance::HERO_XP_PER_FREE_UPGRADE;
    // Past this test claims are below earned, so the difference is positive. It can overflow only
    // when claims are negative: 3 earned and 1 claimed give 2, while 1 earned and the lowest
    // 64-bit claims give the maximum.
    if (hero_upgrade_claims >= earned) {
        return 0;
    }
    std::int64_t points = 0;
    if (__builtin_sub_overflow(earned, hero_upgrade_claims, &points)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return points;
}

Json PlayerState::to_dict() const { return DictFields::of(*this); }

// The calls stand in ascending key order and must stay so, since the text form follows them. A new
// field goes in at its sorted place and needs its matching read in read_player.
template <class Fields>
void PlayerState::write_fields(Fields& out) const {
    out.put("alive", alive);
    out.put("army_control_mode", army_control_mode);
    out.put("gold", gold);
    out.put("hero_alive", hero_alive);
    out.put("hero_id", hero_id);
    out.put("hero_unit_id", hero_unit_id);
    out.put("hero_upgrade_claims", hero_upgrade_claims);
    out.put("hero_upgrade_rotation_cursor", hero_upgrade_rotation_cursor);
    out.put("hero_xp", hero_xp);
    out.put("id", id);
    out.put("income_gold", income_gold);
    out.put("income_lumber", income_lumber);
    out.put("kills", kills);
    out.put("lumber", lumber);
    out.put("super_alive", super_alive);
    out.put("super_ready_tick", super_ready_tick);
    out.put("units_spawned", units_spawned);
    // The text form appends the tiers straight to the output string, sparing the temporary
    // dictionary that the other form needs.
    if constexpr (std::is_same_v<Fields, TextFields>) {
        upgrades.append_text(out.begin_value("upgrades"));
    } else {
        out.put_value("upgrades", upgrades.to_dict());
    }
}
// The template's body is visible only in this source file, so the two writers are instantiated
// here for callers elsewhere; a further writer type needs its own line.
template void PlayerState::write_fields(DictFields&) const;
template void PlayerState::write_fields(TextFields&) const;

PlayerState PlayerState::from_dict(const Json& dict) {
    // The verdict is required by read_player but dropped here, which is what makes this reader
    // lenient.
    bool ok = true;
    return read_player(dict, ok);
}

std::optional<PlayerState> PlayerState::try_from_dict(const Json& dict) {
    return Dict::read_checked<PlayerState>(dict, read_player);
}

}  // namespace qv
