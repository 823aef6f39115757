#pragma once
// The engine's per-tick picture: what the rest of a tick asks about many
// times, taken once right after the tick's commands. Per player: the sixteen
// upgrade-derived stat values (recomputed only when the player's upgrades
// change), a memo of combat stats per unit kind, food used, live barricades,
// own, hostile and visible structures, vision sources, allies and the
// home-defence threats.
//
// Nothing here is stored with the match and nothing changes the state: the
// picture is built from a const state. Every buffer is kept from tick to
// tick, so after the first few ticks a refresh allocates nothing. Lists hold
// indices into the state's unit and structure lists, never copies, so a
// consumer reading hp sees the present.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "sim/match.hpp"
#include "sim/units.hpp"

namespace qv {

class SimMatch::TickUnitCache {
public:
    using Index = std::uint32_t;
    static constexpr std::size_t STAT_COUNT = static_cast<std::size_t>(TickStat::COUNT);
    using StatValues = std::array<std::int64_t, STAT_COUNT>;

    // ---- building, in refresh order (`refresh` runs all of them) ----
    void refresh(const MatchState& state);
    // Sizes every per-player table to the player count, empties the lists
    // and fills each player's allied list.
    void begin(const MatchState& state);
    // Stat values of every player record, recomputed when its upgrades differ
    // from the copy they were computed from (which also empties its memo).
    void refresh_player_stats(const MatchState& state);
    // Food used and unit vision sources, one pass over the units.
    void collect_unit_sources(const MatchState& state);
    // The same and `build_home_defense_threats` in that one pass.
    void collect_unit_sources_and_threats(const MatchState& state);
    // Structure sources, barricade counts and own-structure lists.
    void collect_structures(const MatchState& state);
    // Hostile and visible structure lists of every player. With `native`,
    // its native index is asked for each hostile list's visibility at once;
    // an answer of the wrong size leaves it to the built-in test.
    void build_hostile_and_visible(const MatchState& state, const SimMatch* native = nullptr);
    // Home-defence threats by the built-in rule.
    void build_home_defense_threats(const MatchState& state);
    // Appends one (player, unit index) threat, ignoring pairs out of range.
    void add_home_defense_threat(const MatchState& state, std::int64_t pid, std::int64_t unit_index);

    // ---- the picture ----
    // Number of players the tables cover; 0 before the first refresh.
    std::size_t player_count() const { return _player_count; }
    bool covers(std::int64_t pid) const { return static_cast<std::uint64_t>(pid) < _player_count; }
    // True when pid is covered and its stat values were computed.
    bool has_stats(std::int64_t pid) const { return covers(pid) && _players[_at(pid)].stats_initialized; }
    // The index lists still describe the state's lists: same tick, no
    // structure removed, no unit removed (appends keep every index valid).
    // (Asked often: the lengths are compared by their ends and in bytes, with no division.)
    bool structure_lists_current(const MatchState& state) const {
        const BarricadeState* const data = state.barricades.data();
        return state.tick == _picture_tick && data == _structure_data_at_refresh &&
               data + state.barricades.size() == _structure_end_at_refresh;
    }
    bool unit_lists_current(const MatchState& state) const {
        return !_unit_lists_forgotten && state.tick == _picture_tick &&
               _byte_length(state.units) >= _unit_bytes_at_refresh;
    }
    // Called when units leave the list: the unit-index lists of this
    // picture no longer match it, whatever the list's length.
    void forget_unit_lists();

    // The callers check `covers` (or `has_stats`) first.
    std::int64_t stat(TickStat stat, std::int64_t pid) const {
        return _players[_at(pid)].values[static_cast<std::size_t>(stat)];
    }
    const StatValues& stat_values(std::int64_t pid) const { return _players[_at(pid)].values; }
    std::int64_t food_used(std::int64_t pid) const { return _players[_at(pid)].food_used; }
    void add_food_used(std::int64_t pid, std::int64_t amount) { _players[_at(pid)].food_used += amount; }
    std::int64_t barricade_count(std::int64_t pid) const { return _players[_at(pid)].barricade_count; }
    std::span<const Index> own_structures(std::int64_t pid) const { return _players[_at(pid)].own_structures; }
    std::span<const Index> hostile_structures(std::int64_t pid) const {
        return _players[_at(pid)].hostile_structures;
    }
    // Worked out on the first question after a refresh (hence not const),
    // as it stood at the refresh.
    std::span<const Index> visible_structures(std::int64_t pid) {
        if (_sight_pending_players != 0) {
            _settle_visible_structures(pid);
        }
        return _players[_at(pid)].visible_structures;
    }
    std::span<const Index> allied_players(std::int64_t pid) const { return _players[_at(pid)].allied_players; }
    // Every tower of the structure list, whatever its owner and hp.
    std::span<const Index> towers() const { return _towers; }
    // The towers of pid alone, in list order.
    std::span<const Index> own_towers(std::int64_t pid) const { return _players[_at(pid)].own_towers; }
    // True when every tower's owner is a covered player.
    bool towers_owned_by_covered_players() const { return _towers_owned_by_covered; }
    // Every tower with its place at the refresh, by x and then index; and
    // the run of them with min_x <= x <= max_x (a structure keeps its place
    // for its life, so while the lists are current these are the present).
    struct TowerPoint {
        std::int64_t x = 0;
        std::int64_t y = 0;
        Index index = 0;
        friend bool operator==(const TowerPoint&, const TowerPoint&) = default;
    };
    std::span<const TowerPoint> towers_between_x(std::int64_t min_x, std::int64_t max_x) const;
    std::span<const Index> home_defense_threats(std::int64_t pid) const { return _players[_at(pid)].threats; }
    std::span<const MuPoint> unit_sources(std::int64_t pid) const { return _players[_at(pid)].unit_sources; }
    std::span<const MuPoint> structure_sources(std::int64_t pid) const {
        return _players[_at(pid)].structure_sources;
    }
    // Whether a source of pid's allies sees the point; pid must be covered.
    // Not const: the sources' boxes are bounded on the first question.
    bool point_visible(std::int64_t pid, std::int64_t x, std::int64_t y) {
        // Answers are kept only once the sources are complete, and collecting
        // them renews the serial, so none of this serial is kept before.
        const SightAnswer& answer = _sight_answers[_at(pid) * SIGHT_ANSWERS_PER_PLAYER + _sight_answer_slot(x, y)];
        if (answer.picture == _picture_serial && answer.x == x && answer.y == y) {
            return answer.seen;
        }
        return _point_visible_asked(pid, x, y);
    }
    // `point_visible` at the position of structure `index` of the list the
    // picture was taken from, when the refresh already answered it (a
    // standing structure of an owner hostile to pid whose garage stands);
    // false, `seen` untouched, otherwise.
    bool structure_seen(const MatchState& state, std::int64_t pid, Index index, bool& seen) {
        if (!_sight_deferred || !covers(pid)) {
            return false;
        }
        if (!_sight_prepared || (_vision_indexed && (_unit_sight_added & _ally_bits[_at(pid)]) != _ally_bits[_at(pid)])) {
            _settle_structure_seen(pid);
        }
        if (index >= _structure_sight_known.size() || _structure_sight_known[index] == 0 ||
            !state.is_hostile(pid, state.barricades[index].player_id)) {
            return false;
        }
        // pid's allies share its team, so all of them are among the bits computed.
        seen = (_structure_sight[index] & _ally_bits[_at(pid)]) != 0;
        return true;
    }
    // Bounds every player's unit and structure sources by a box. Once
    // `build_hostile_and_visible` has run, the first sight question of the
    // picture runs it; until then sight tests scan every list.
    void index_vision_sources();

    // ---- per-unit memo (owner covered, with stats and a player record) ----
    UnitCombatStats combat_stats(const MatchState& state, const UnitState& unit) const {
        if (const UnitSlot* slot = _answering_slot(state, unit)) {
            return slot->stats;
        }
        return _resolve_kind_entry(state, unit).stats;
    }
    // The stats of a unit resolved before, while its slot answers (its
    // owner is covered, with stats); else null.
    const UnitCombatStats* remembered_combat_stats(const MatchState& state, const UnitState& unit) const {
        const UnitSlot* slot = _answering_slot(state, unit);
        return slot != nullptr ? &slot->stats : nullptr;
    }
    // The same for a hero's maximum hp (null for any other unit).
    const std::int64_t* remembered_hero_max_hp(const MatchState& state, const UnitState& unit) const {
        const UnitSlot* slot = unit.is_hero ? _answering_slot(state, unit) : nullptr;
        return slot != nullptr ? &slot->hero_max_hp : nullptr;
    }
    // Every other case of the engine's stats look-up, once no slot answered:
    // none for an owner outside the state's players, the memo for a covered
    // one with stats, else computed from the state.
    UnitCombatStats combat_stats_or_computed(const MatchState& state, const UnitState& unit) const;
    // The same for a hero's maximum hp (1 for an owner outside the state's players).
    std::int64_t hero_max_hp_or_computed(const MatchState& state, const UnitState& unit) const;
    // A hero's maximum hp, memoised per hero id; other units are computed directly.
    std::int64_t hero_max_hp(const MatchState& state, const UnitState& unit) const;
    // Unit kinds memoised for pid since its stats were last computed.
    std::size_t combat_memo_size(std::int64_t pid) const { return _players[_at(pid)].kinds.size(); }

    // ---- fallbacks for a player outside the picture; each fills its own
    // buffer, valid until the same fallback runs again ----
    std::span<const Index> own_structures_now(const MatchState& state, std::int64_t pid) const;
    std::span<const Index> hostile_structures_now(const MatchState& state, std::int64_t pid) const;
    // `visible` answers whether pid sees a point.
    template <typename Visible>
    std::span<const Index> visible_structures_now(const MatchState& state, std::int64_t pid,
                                                  const Visible& visible) const;
    std::span<const Index> allied_players_now(const MatchState& state, std::int64_t pid) const;
    std::span<const Index> towers_now(const MatchState& state) const;

    // ---- direct computations, the same rules without the picture ----
    static StatValues compute_stat_values(const PlayerState::UpgradeTiers& upgrades,
                                          const UnitModifierValues& race_modifiers);
    static UnitModifierValues race_modifier_values(const MatchState& state, std::int64_t pid);
    static UnitModifierValues unit_modifier_values(const MatchState& state, const UnitState& unit,
                                                   const UnitModifierValues& race_modifiers);
    static UnitCombatStats compute_combat_stats(const PlayerState::UpgradeTiers& upgrades, const UnitState& unit,
                                                const UnitModifierValues& modifiers);
    // The same for a unit of a player record outside the picture: its race
    // and kind modifiers looked up afresh (out of line, so the memoised path
    // of the callers carries no room for them).
    static UnitCombatStats compute_combat_stats_now(const MatchState& state, const PlayerState& owner,
                                                    const UnitState& unit);
    static std::int64_t compute_hero_max_hp(const PlayerState::UpgradeTiers& upgrades, const UnitState& unit,
                                            const UnitModifierValues& modifiers);
    // Visibility over the live state: the team's living units, standing
    // garages and spruckeries and standing structures.
    static bool point_visible_live(const MatchState& state, std::int64_t pid, std::int64_t x, std::int64_t y);
    // Live barricades (not towers) of pid.
    static std::int64_t live_barricade_count(const MatchState& state, std::int64_t pid);
    // A standing structure is visible-listable only while its owner's garage stands.
    static bool owner_garage_standing(const MatchState& state, std::int64_t owner);

    static constexpr std::int64_t UNIT_VISION_RADIUS_SQ =
        Balance::FOG_UNIT_VISION_RADIUS_MU * Balance::FOG_UNIT_VISION_RADIUS_MU;
    static constexpr std::int64_t STRUCTURE_VISION_RADIUS_SQ =
        Balance::FOG_STRUCTURE_VISION_RADIUS_MU * Balance::FOG_STRUCTURE_VISION_RADIUS_MU;
    static constexpr std::int64_t HOME_DEFENSE_RADIUS_SQ = HOME_DEFENSE_RADIUS_MU * HOME_DEFENSE_RADIUS_MU;
    // The boxes of the vision sources: one owner bit per player, and the
    // coordinate range they take (beyond it the lists are scanned plainly).
    // Sources within it and points within twice it keep every squared
    // distance inside 64 bits.
    static constexpr std::size_t MAX_INDEXED_PLAYERS = 64;
    static constexpr std::int64_t MAX_INDEXED_COORD_MU = std::int64_t{1} << 29;

private:
    enum class KindTag : std::uint8_t { ARMY, SUPER, HERO, NONE };  // NONE: an empty slot, matching no unit
    // One memoised unit kind: an army archetype, the super, or one hero id.
    struct KindEntry {
        KindTag tag = KindTag::ARMY;
        std::string id;
        UnitCombatStats stats;
        std::int64_t hero_max_hp = 1;
    };
    struct PlayerTables {
        bool stats_initialized = false;
        PlayerState::UpgradeTiers upgrade_snapshot;
        UnitModifierValues race_modifiers;
        StatValues values{};
        std::vector<KindEntry> kinds;

        std::int64_t food_used = 0;
        std::int64_t barricade_count = 0;
        std::vector<Index> own_structures;
        std::vector<Index> own_towers;
        std::vector<Index> hostile_structures;
        std::vector<Index> visible_structures;
        std::vector<Index> allied_players;
        std::vector<Index> threats;
        std::vector<MuPoint> unit_sources;
        std::vector<MuPoint> structure_sources;
    };
    // What a unit was last resolved to, by its id (a table of a power of two
    // slots, at least twice the units, so the ids of the living rarely share
    // one), with a copy of its entry's values. Kept from tick to tick, and
    // through any removal from the list: it answers only for a unit of the
    // same id and owner whose kind is the one held here: its tag and its id's
    // length and words, as `_id_words` takes them (the stats follow from the
    // owner's memo and the kind alone). The slots of an owner whose memo is
    // emptied are emptied with it, and every slot when the player table
    // changes size.
    static constexpr std::uint8_t ID_NOT_HELD = 0xff;  // longer than two words: the slot never answers
    struct IdWords {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        friend bool operator==(const IdWords&, const IdWords&) = default;
    };
    struct UnitSlot {
        std::int64_t unit_id = -1;
        std::int64_t owner = -1;
        KindTag tag = KindTag::NONE;
        std::uint8_t id_size = ID_NOT_HELD;
        IdWords id_words;
        UnitCombatStats stats;
        std::int64_t hero_max_hp = 1;
    };
    // An id of at most 16 characters as two words: the first and the last 8
    // (or 4) bytes, overlapping for shorter ids; the bytes of ids under 4.
    static IdWords _id_words(const std::string& id);
    // The unit's slot when it answers for the unit, else null.
    const UnitSlot* _answering_slot(const MatchState& state, const UnitState& unit) const;

    static std::size_t _at(std::int64_t pid) { return static_cast<std::size_t>(pid); }
    static bool _within(std::int64_t dx, std::int64_t dy, std::int64_t radius_sq) {
        return dx * dx + dy * dy <= radius_sq;
    }
    // The slow path: finds or adds the entry and fills the unit's slot.
    const KindEntry& _resolve_kind_entry(const MatchState& state, const UnitState& unit) const;

    // The smallest box holding a list of points; empty when `min_x > max_x`.
    struct Box {
        std::int64_t min_x = 1;
        std::int64_t min_y = 1;
        std::int64_t max_x = 0;
        std::int64_t max_y = 0;
        // True when the box grown by `reach` holds the point (an empty box holds none).
        bool reaches(std::int64_t x, std::int64_t y, std::int64_t reach) const {
            return x >= min_x - reach && x <= max_x + reach && y >= min_y - reach && y <= max_y + reach;
        }
    };
    // Answers of `point_visible` within the picture (its sources are fixed
    // once collected): per player a few places, direct-mapped, stamped with
    // the picture they were asked in. Most questions name the same garages
    // and structures again and again.
    struct SightAnswer {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::uint64_t picture = 0;  // 0: never asked
        bool seen = false;
    };
    static constexpr int SIGHT_ANSWER_BITS = 5;
    static constexpr std::size_t SIGHT_ANSWERS_PER_PLAYER = std::size_t{1} << SIGHT_ANSWER_BITS;
    static std::size_t _sight_answer_slot(std::int64_t x, std::int64_t y) {
        const std::uint64_t mixed = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
                                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL;
        return static_cast<std::size_t>(mixed >> (64 - SIGHT_ANSWER_BITS));
    }
    // `point_visible` when no answer is kept: worked out, and kept once the sources are complete.
    bool _point_visible_asked(std::int64_t pid, std::int64_t x, std::int64_t y);
    std::vector<SightAnswer> _sight_answers;
    std::uint64_t _picture_serial = 0;
    bool _point_visible_indexed(std::int64_t pid, std::int64_t x, std::int64_t y);
    // Whether the box of one source list can reach the point, then whether a source does.
    static bool _list_sees(const std::vector<MuPoint>& sources, const Box& box, std::int64_t radius,
                           std::int64_t radius_sq, std::int64_t x, std::int64_t y);
    // Sight is a yes/no question over every source within its radius, so any
    // exact way of finding those sources gives the same answer.
    bool _point_visible_scan(std::int64_t pid, std::int64_t x, std::int64_t y) const;
    // Per structure, the players hostile to its owner that see it; 0 for a
    // structure that is down or whose owner's garage has fallen. Also fills
    // each owner's run of structures seen by anyone.
    // Asked first, it lays out what the sources may see this picture and
    // what structures see; the units' sight is added team by team, as asked.
    void _prepare_structure_sight();
    void _add_unit_sight_of_team(std::size_t first);
    bool _sight_deferred = false;  // some team's lists come from the structures' sight
    bool _sight_prepared = false;
    std::uint64_t _unit_sight_added = 0;  // players whose units' sight is in `_structure_sight`
    std::uint64_t _open_owners = 0;       // owners with a structure sources may see
    // The first players of teams whose visible lists come from the
    // structures' sight and are not filled yet; and what fills pid's team's.
    std::uint64_t _sight_pending_players = 0;
    void _settle_visible_structures(std::int64_t pid);
    // What `structure_seen` needs of pid's team, added when first asked.
    void _settle_structure_seen(std::int64_t pid);
    std::size_t _first_ally(std::size_t p) const {
        const PlayerTables& tables = _players[p];
        return tables.allied_players.empty() ? p : static_cast<std::size_t>(tables.allied_players.front());
    }
    // The inputs of that sight a tick may change, as they stood at the
    // refresh: per structure whether it stands, per player whether its garage does.
    std::vector<std::uint8_t> _standing_at_refresh;
    std::vector<std::uint8_t> _garage_standing_at_refresh;

    mutable std::vector<PlayerTables> _players;
    std::size_t _player_count = 0;  // `_players.size()`, asked by nearly every question
    // Never empty (an empty slot answers no unit), its size a power of two.
    mutable std::vector<UnitSlot> _unit_slots = std::vector<UnitSlot>(1);
    std::uint64_t _slot_mask = 0;  // `_unit_slots.size() - 1`
    UnitSlot& _slot_of(std::int64_t unit_id) const {
        return _unit_slots[static_cast<std::size_t>(static_cast<std::uint64_t>(unit_id) & _slot_mask)];
    }
    // Empties the slots resolved for units of pid.
    void _forget_slots_of(std::int64_t pid);

    // What the own, hostile, allied and tower lists were built from: each
    // player's team and each structure's owner and kind. While both match
    // the state the lists are kept from the last refresh (they hold indices
    // of any hp, so nothing else they read can have moved).
    enum class StructureKind : std::uint8_t { OTHER, BARRICADE, TOWER };
    struct StructureLayout {
        std::int64_t owner = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        StructureKind kind = StructureKind::OTHER;
        friend bool operator==(const StructureLayout&, const StructureLayout&) = default;
    };
    // Whether a text is the given constant of 4 to 16 characters: two
    // overlapping whole-word loads at each end, in place of a library call.
    template <std::size_t N>
    static bool _names(const std::string& text, const char (&name)[N]) {
        constexpr std::size_t LENGTH = N - 1;
        static_assert(LENGTH >= 4 && LENGTH <= 16);
        using Word = std::conditional_t<(LENGTH >= 8), std::uint64_t, std::uint32_t>;
        constexpr std::size_t LAST = LENGTH - sizeof(Word);
        if (text.size() != LENGTH) {
            return false;
        }
        Word head = 0;
        Word tail = 0;
        Word name_head = 0;
        Word name_tail = 0;
        std::memcpy(&head, text.data(), sizeof(Word));
        std::memcpy(&tail, text.data() + LAST, sizeof(Word));
        std::memcpy(&name_head, name, sizeof(Word));
        std::memcpy(&name_tail, name + LAST, sizeof(Word));
        return head == name_head && tail == name_tail;
    }
    static StructureKind _kind_of(const BarricadeState& structure) {
        return structure.is_barricade() ? StructureKind::BARRICADE
                                        : structure.is_tower() ? StructureKind::TOWER : StructureKind::OTHER;
    }
    // What the structure sources and barricade counts were collected from:
    // the garages' and spruckeries' places and standing, in list order, with
    // the layout and `_standing_at_refresh` below. Each collection is counted,
    // and what is computed from the sources names the one it follows.
    struct SourcePlace {
        std::int64_t owner = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool destroyed = false;
        friend bool operator==(const SourcePlace&, const SourcePlace&) = default;
    };
    std::vector<SourcePlace> _source_places;
    std::size_t _sources_player_count = 0;
    bool _structure_sources_valid = false;
    std::uint64_t _structure_sources_generation = 0;
    bool _structure_sources_unchanged(const MatchState& state) const;
    // Counts the layouts the lists were built from; what is laid out from
    // them names the one it follows.
    std::uint64_t _layout_generation = 0;
    std::vector<std::int64_t> _teams_of_lists;
    std::vector<StructureLayout> _layout_of_lists;
    bool _allied_lists_valid = false;
    bool _structure_lists_valid = false;
    bool _hostile_lists_valid = false;

    // Per player, the boxes of its unit and structure sources, rebuilt with the picture.
    bool _vision_indexed = false;
    bool _vision_index_tried = false;
    bool _sources_complete = false;  // every source of the picture is collected
    void _ensure_vision_index();
    std::vector<Box> _unit_source_boxes;
    std::vector<Box> _structure_source_boxes;
    std::uint64_t _structure_boxes_generation = 0;  // the structure sources the boxes were bounded from
    // The garages of the players that can have threats, in player order.
    struct ThreatGarage {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t team = 0;
        Index player = 0;
        friend bool operator==(const ThreatGarage&, const ThreatGarage&) = default;
    };
    std::vector<ThreatGarage> _threat_garages;
    // Square cells over the garages' radii: per cell, one bit per garage
    // (by its place in `_threat_garages`) whose radius reaches into the cell.
    // Garages stand still: the cells are kept while the garages are those
    // they were laid out from.
    struct ThreatCells {
        bool usable = false;
        std::vector<ThreatGarage> built_from;
        std::int64_t min_x = 0;
        std::int64_t min_y = 0;
        std::int64_t max_x = 0;
        std::int64_t max_y = 0;
        int shift = 0;
        std::int64_t columns = 0;
        std::vector<std::uint64_t> garages;
        // By player id, for the players with a garage laid out (whose team
        // the garage holds): one bit per garage of another team. Most units
        // near a garage stand at their own.
        std::vector<std::uint64_t> hostile_of;
        std::vector<std::uint8_t> has_garage;
    };
    ThreatCells _threat_cells;
    // One bit per garage of `_threat_garages` whose team is not `team`.
    std::uint64_t _hostile_garages_of_team(std::int64_t team) const;
    // Fills the cells; false when the garages are too many or too far out for them.
    bool _index_threat_garages();
    // How the units are tested against the garages: none stands, two or
    // fewer in place, through the cells, or each against every garage.
    enum class ThreatMode : std::uint8_t { NONE, TWO, CELLS, PLAIN };
    // Lists the garages that can have threats and lays out their cells.
    ThreatMode _prepare_threats(const MatchState& state);
    // Slots moved and sized for the unit list (sources follow in the pass).
    void _begin_unit_sources(const MatchState& state);
    // One pass over the units: their sources with SOURCES, their threats by MODE.
    template <ThreatMode MODE, bool SOURCES>
    void _unit_pass(const MatchState& state);
    // The plain test of one unit against every garage.
    void _add_threats_of_unit(const MatchState& state, const UnitState& unit, std::size_t index);
    // Per player, one bit per allied player (itself included).
    std::vector<std::uint64_t> _ally_bits;
    std::vector<std::uint64_t> _structure_sight;
    std::vector<std::uint8_t> _structure_sight_known;
    // Square cells over the structures: per cell, every structure within
    // the longest sight of some point of the cell, so a source is tested
    // against those alone. Structures keep their places, so the cells are
    // kept while every structure has the owner and place they were laid
    // out with; hp and garages are asked each tick.
    // Places are within twice the indexed range, so they fit 32 bits.
    struct SightEntry {
        std::int32_t x = 0;
        std::int32_t y = 0;
        Index index = 0;
        Index owner = 0;
    };
    struct CellLists {
        std::vector<std::uint32_t> start;  // per cell, its first entry; one more at the end
        std::vector<std::uint64_t> owners;  // per cell, one bit per owner of its entries
        std::vector<SightEntry> entries;
    };
    struct SightCells {
        std::uint64_t layout_generation = 0;  // 0: never laid out
        std::int64_t min_x = 1;
        std::int64_t min_y = 1;
        std::int64_t max_x = 0;
        std::int64_t max_y = 0;
        int shift = 0;
        std::int64_t columns = 0;
        CellLists all;  // every structure laid out
        std::vector<std::uint8_t> placed;  // per structure, whether it is in the cells
        std::vector<std::uint32_t> fill;
        std::vector<std::pair<std::uint32_t, Index>> pairs;
    };
    SightCells _sight_cells;
    // `_structure_sight_known`, `_sight_open`, `_open_owners` and the sight of
    // structures alone, as last laid out, with what they were laid out from;
    // and the cells again with the open structures alone, for the units' sight.
    struct OpenSight {
        bool valid = false;
        std::uint64_t sources_generation = 0;
        std::uint64_t layout_generation = 0;
        std::vector<std::uint64_t> sight;
        std::vector<std::uint64_t> owner_seen;
        bool all_open = false;  // every structure laid out is open: the units' sight uses the cells themselves
        CellLists cells;
    };
    OpenSight _open_sight;
    // Per owner, the players seeing one of its open structures in `_structure_sight`,
    // so a team's visible list passes over the owners it sees nothing of.
    std::vector<std::uint64_t> _owner_seen;
    // Lays the cells out again when the structure layout is not the one they follow.
    void _index_structure_places(const MatchState& state);
    // Per structure, whether sources may see it this tick (standing, of an
    // owner some player is hostile to, whose garage stands).
    std::vector<std::uint8_t> _sight_open;
    // Per structure, the hostile players whose structures see it. Structures
    // stand still, so this is kept while every player's structure sources,
    // the teams and the laid-out places are those it was computed from.
    std::vector<std::uint64_t> _structure_seen_by_structures;
    std::uint64_t _structure_sight_generation = 0;
    std::vector<std::uint64_t> _structure_sight_allies;
    bool _structure_seen_by_structures_valid = false;
    // The players whose `sources` (of sight `radius_sq`) see the structures
    // near them (the entries of `lists`, over the cells' squares), added to `sight`.
    // With `owner_seen`, each owner's entry gains the bit too when one of its structures does.
    void _add_sight_of_sources(const std::vector<MuPoint>& sources, std::int64_t radius_sq, std::uint64_t bit,
                               std::uint64_t hostile_owners, const CellLists& lists, std::vector<std::uint64_t>& sight,
                               std::uint64_t* owner_seen) const;

    std::int64_t _picture_tick = -1;
    std::size_t _unit_bytes_at_refresh = 0;  // the unit list's length in bytes
    template <class T>
    static std::size_t _byte_length(const std::vector<T>& list) {
        const T* const data = list.data();
        return static_cast<std::size_t>(reinterpret_cast<const char*>(data + list.size()) -
                                        reinterpret_cast<const char*>(data));
    }
    bool _unit_lists_forgotten = false;
    std::size_t _structure_count_at_refresh = 0;
    const BarricadeState* _structure_data_at_refresh = nullptr;
    const BarricadeState* _structure_end_at_refresh = nullptr;

    mutable std::vector<Index> _fallback_own;
    mutable std::vector<Index> _fallback_hostile;
    mutable std::vector<Index> _fallback_visible;
    mutable std::vector<Index> _fallback_allied;
    mutable std::vector<Index> _fallback_towers;
    std::vector<Index> _towers;
    bool _towers_owned_by_covered = true;
    // The towers' places in list order as last sorted, and sorted by x.
    std::vector<TowerPoint> _tower_points;
    std::vector<TowerPoint> _towers_by_x;
};

inline SimMatch::TickUnitCache::IdWords SimMatch::TickUnitCache::_id_words(const std::string& id) {
    const std::size_t size = id.size();
    const char* p = id.data();
    IdWords words;
    if (size >= 8) {
        std::memcpy(&words.head, p, 8);
        std::memcpy(&words.tail, p + size - 8, 8);
    } else if (size >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + size - 4, 4);
        words.head = head;
        words.tail = tail;
    } else {
        for (std::size_t at = 0; at < size; ++at) {
            words.head |= std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at);
        }
    }
    return words;
}

inline const SimMatch::TickUnitCache::UnitSlot* SimMatch::TickUnitCache::_answering_slot(
    const MatchState& /*state*/, const UnitState& unit) const {
    const UnitSlot& slot = _slot_of(unit.id);
    const KindTag tag = unit.is_hero ? KindTag::HERO : unit.is_super ? KindTag::SUPER : KindTag::ARMY;
    if (slot.unit_id != unit.id || slot.owner != unit.owner_id || slot.tag != tag) {
        return nullptr;
    }
    if (tag == KindTag::SUPER) {
        return &slot;
    }
    const std::string& id = tag == KindTag::HERO ? unit.hero_id : unit.archetype_id;
    const std::size_t size = id.size();
    if (size != slot.id_size) {
        return nullptr;
    }
    const IdWords words = _id_words(id);
    return words.head == slot.id_words.head && words.tail == slot.id_words.tail ? &slot : nullptr;
}

template <typename Visible>
std::span<const SimMatch::TickUnitCache::Index> SimMatch::TickUnitCache::visible_structures_now(
    const MatchState& state, std::int64_t pid, const Visible& visible) const {
    // The hostile list is built first into its own buffer, then filtered.
    const std::span<const Index> hostile = hostile_structures_now(state, pid);
    _fallback_visible.clear();
    for (const Index index : hostile) {
        const BarricadeState& structure = state.barricades[index];
        if (structure.hp > 0 && owner_garage_standing(state, structure.player_id) &&
            visible(structure.x, structure.y)) {
            _fallback_visible.push_back(index);
        }
    }
    return _fallback_visible;
}

}  // namespace qv
