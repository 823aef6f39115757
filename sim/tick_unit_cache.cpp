/*
 * Builds the per-tick picture the simulation asks instead of walking the match state: player stat
 * values, what each team can see, hostile and visible structure lists, towers by x, and the enemy
 * units near each garage. `refresh` empties the per-tick lists, then collects units and
 * structures, and from those derives hostility, sight and threats; the later steps read what the
 * earlier ones left. Tables that depend on structures, teams or upgrades are kept between ticks
 * and rebuilt when a comparison or generation counter shows their inputs changed. Sight is worked
 * out lazily, on the first question of a picture. The `_now`, `_live` and `compute_` methods work
 * straight from the state and serve as fallbacks.
 */
#include "sim/tick_unit_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

#include "core/short_text.hpp"

namespace qv {
namespace {

// The finest cell size, from 2^min_shift up, at which `span` takes at most
// `max_per_side` cells.
int cell_shift(std::int64_t span, int min_shift, std::int64_t max_per_side) {
    // Starts at the smallest allowed cell and doubles it until the row of cells is short enough.
    // With span 1,000,000, min_shift 12 and 128 cells allowed: shift 12 gives 245 cells, shift 13
    // gives 123, so the answer is 13. The span must not be negative.
    int shift = min_shift;
    while ((span >> shift) + 1 > max_per_side) shift += 1;
    return shift;
}

// Every cell of a square grid (`cells`: its origin, cell size 2^shift and
// row length) holding a point within `radius` of (x, y), in row order.
template <class Cells, class Visit>
void visit_cells_within(const Cells& cells, std::int64_t x, std::int64_t y, std::int64_t radius,
                        std::int64_t radius_sq, Visit&& visit) {
    // The cell numbers below are not clamped to the grid, so the grid's box must already hold the
    // whole circle. Both users grow their box by the radius before calling this; a smaller box
    // would yield negative or too large indices.
    const std::int64_t size = std::int64_t{1} << cells.shift;
    // With the origin already moved out by the radius, the leftmost point of the leftmost circle
    // lands exactly at offset 0, so in column 0.
    const std::int64_t c0 = (x - radius - cells.min_x) >> cells.shift;
    const std::int64_t c1 = (x + radius - cells.min_x) >> cells.shift;
    const std::int64_t r0 = (y - radius - cells.min_y) >> cells.shift;
    const std::int64_t r1 = (y + radius - cells.min_y) >> cells.shift;
    for (std::int64_t r = r0; r <= r1; ++r) {
        const std::int64_t top = cells.min_y + (r << cells.shift);
        // Distance from y to the nearest whole coordinate of this row, 0 when y lies in it. A row
        // of size 4096 starting at 0 ends at 4095, so y = 5000 is 905 away.
        const std::int64_t dy = std::max({top - y, std::int64_t{0}, y - (top + size - 1)});
        for (std::int64_t c = c0; c <= c1; ++c) {
            const std::int64_t left = cells.min_x + (c << cells.shift);
            const std::int64_t dx = std::max({left - x, std::int64_t{0}, x - (left + size - 1)});
            // The loops cover the square around the circle; this drops the corner cells whose
            // nearest point is already out of reach.
            if (dx * dx + dy * dy <= radius_sq) visit(static_cast<std::size_t>(r * cells.columns + c));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the engine's slot

SimMatch::TickUnitCacheSlot::TickUnitCacheSlot() : _cache(new TickUnitCache()) {}

// The slot is the sole owner of its cache. Each constructor allocates a new one instead of sharing
// the pointer, so no cache is deleted twice.
SimMatch::TickUnitCacheSlot::~TickUnitCacheSlot() { delete _cache; }

// The picture is never carried over: a copy starts empty and fills on its next refresh.
SimMatch::TickUnitCacheSlot::TickUnitCacheSlot(const TickUnitCacheSlot& /*other*/) : _cache(new TickUnitCache()) {}

// Assignment empties the existing cache object in place, so its address stays the same while
// everything in it, kept tables included, goes back to the initial state.
SimMatch::TickUnitCacheSlot& SimMatch::TickUnitCacheSlot::operator=(const TickUnitCacheSlot& other) {
    // Without this check, assigning a slot to itself would throw away a picture that still
    // describes its own engine.
    if (this != &other) {
        *_cache = TickUnitCache();
    }
    return *this;
}

// ---------------------------------------------------------------- building

void SimMatch::TickUnitCache::refresh(const MatchState& state) {
    // The order matters: `begin` empties the lists the others append to, and hostility and sight
    // read the unit and structure sources, which must be complete by then.
    begin(state);
    refresh_player_stats(state);
    collect_unit_sources(state);
    collect_structures(state);
    build_hostile_and_visible(state);
    build_home_defense_threats(state);
}

// Resets what belongs to one tick and decides what may outlive it. Stat memos stay, allied lists
// stay while the teams are the same, and structure lists stay until `collect_structures` compares
// them with the state.
void SimMatch::TickUnitCache::begin(const MatchState& state) {
    const std::size_t n = state.players.size();
    // Growing keeps the earlier players' stat values and memos; no unit slot
    // answers across a change of the table.
    if (n != _players.size()) {
        // One block of answers per player, addressed as player times block length plus slot.
        // Answers left in it by an earlier picture are voided by the serial raised further down.
        _sight_answers.resize(n * SIGHT_ANSWERS_PER_PLAYER);
        for (UnitSlot& slot : _unit_slots) {
            slot = UnitSlot{};
        }
    }
    _players.resize(n);
    _player_count = n;
    // The allied lists are a function of the team numbers alone, so equal numbers for the same
    // number of players let them stand.
    bool teams_same = _allied_lists_valid && _teams_of_lists.size() == n;
    for (std::size_t p = 0; p < n && teams_same; ++p) {
        teams_same = _teams_of_lists[p] == state.team_for_player(static_cast<std::int64_t>(p));
    }
    for (std::size_t p = 0; p < n; ++p) {
        PlayerTables& tables = _players[p];
        // Structure sources, barricade counts and hostile lists are deliberately absent here:
        // `collect_structures` may find them unchanged, and it then returns without filling them
        // again.
        tables.food_used = 0;
        tables.visible_structures.clear();
        tables.threats.clear();
        tables.unit_sources.clear();
    }
    if (!teams_same) {
        // Teams decide the allied lists here and the hostile lists later.
        _teams_of_lists.resize(n);
        for (std::size_t p = 0; p < n; ++p) {
            _teams_of_lists[p] = state.team_for_player(static_cast<std::int64_t>(p));
            PlayerTables& tables = _players[p];
            tables.allied_players.clear();
            // Walking q upwards keeps the list ascending, so its front is the lowest player of the
            // team. Later steps use that player as the one who computes shared lists for the
            // others.
            for (std::size_t q = 0; q < n; ++q) {
                if (state.same_team(static_cast<std::int64_t>(p), static_cast<std::int64_t>(q))) {
                    tables.allied_players.push_back(static_cast<Index>(q));
                }
            }
        }
        // Bit q of entry p says that q is on p's team: with players 0 and 2 allied, entry 0 is
        // binary 101. The masks fit one 64-bit word, so with more players than can be indexed they
        // stay 0 and the plain paths are used.
        _ally_bits.assign(n, 0);
        if (n <= MAX_INDEXED_PLAYERS) {
            for (std::size_t p = 0; p < n; ++p) {
                for (const Index ally : _players[p].allied_players) {
                    _ally_bits[p] |= std::uint64_t{1} << ally;
                }
            }
        }
        _allied_lists_valid = true;
        // This also makes `_structure_sources_unchanged` answer false, so the sources are
        // collected again and their generation rises. Sight kept from the old teams is dropped
        // that way.
        _structure_lists_valid = false;
        _hostile_lists_valid = false;
    }
    // The boxes around the sources belong to the previous tick's positions. They are built again
    // by the first question that needs them.
    _vision_indexed = false;
    _vision_index_tried = false;
    // Until `build_hostile_and_visible` sets this, a visibility question neither builds the boxes
    // nor keeps its answer, because the source lists may still be half filled.
    _sources_complete = false;
    _picture_serial += 1;  // no earlier sight answer holds
    _sight_pending_players = 0;
    _sight_deferred = false;
    _picture_tick = state.tick;
    _unit_bytes_at_refresh = _byte_length(state.units);
    _unit_lists_forgotten = false;
    // Sight is worked out later in the tick, and its tables are sized by this count rather than by
    // the live list, which may have grown by then.
    _structure_count_at_refresh = state.barricades.size();
    _structure_data_at_refresh = state.barricades.data();
    _structure_end_at_refresh = _structure_data_at_refresh + state.barricades.size();
}

// Recomputes a player's values only when the upgrade tiers differ from the snapshot taken last
// time. Race modifiers are read again at the same moment and are otherwise kept.
void SimMatch::TickUnitCache::refresh_player_stats(const MatchState& state) {
    for (const PlayerState& player : state.players) {
        // A player id outside the table has no entry to fill; questions about such a player go to
        // the direct computations.
        if (!covers(player.id)) {
            continue;
        }
        PlayerTables& tables = _players[_at(player.id)];
        if (tables.stats_initialized && tables.upgrade_snapshot == player.upgrades) {
            continue;
        }
        tables.stats_initialized = true;
        tables.upgrade_snapshot = player.upgrades;
        // The per-kind entries were computed from the old tiers. They are filled again one by one
        // as units of each kind are asked about.
        tables.kinds.clear();
        _forget_slots_of(player.id);  // they hold the stats of the emptied memo
        tables.race_modifiers = race_modifier_values(state, player.id);
        tables.values = compute_stat_values(player.upgrades, tables.race_modifiers);
    }
}

// A slot carries its own copy of a unit's stats and can answer without looking at the owner's
// kinds, so emptying the kinds alone would leave old numbers in use. The whole table is walked,
// since slots are placed by unit and not by owner.
void SimMatch::TickUnitCache::_forget_slots_of(std::int64_t pid) {
    for (UnitSlot& slot : _unit_slots) {
        if (slot.owner == pid) {
            slot = UnitSlot{};
        }
    }
}

// The pass without threat tests. `build_home_defense_threats` then walks the units a second time
// for those.
void SimMatch::TickUnitCache::collect_unit_sources(const MatchState& state) {
    _begin_unit_sources(state);
    _unit_pass<ThreatMode::NONE, true>(state);
}

// Does the work of `collect_unit_sources` and `build_home_defense_threats` in one walk. Use it in
// place of the two: threat lists are emptied only in `begin`, so running the threat step as well
// would enter each threat twice.
void SimMatch::TickUnitCache::collect_unit_sources_and_threats(const MatchState& state) {
    _begin_unit_sources(state);
    // The mode is picked once here and compiled into the pass, so the loop over units carries no
    // test for it.
    switch (_prepare_threats(state)) {
        case ThreatMode::NONE: return _unit_pass<ThreatMode::NONE, true>(state);
        case ThreatMode::TWO: return _unit_pass<ThreatMode::TWO, true>(state);
        case ThreatMode::CELLS: return _unit_pass<ThreatMode::CELLS, true>(state);
        case ThreatMode::PLAIN: return _unit_pass<ThreatMode::PLAIN, true>(state);
    }
}

void SimMatch::TickUnitCache::_begin_unit_sources(const MatchState& state) {
    _picture_serial += 1;  // the sources change
    // Slots are resolved lazily by the first stat lookup of a unit and kept
    // while they still name its entry; the table grows (emptied) to keep
    // twice the units' slots.
    constexpr std::size_t MIN_SLOTS = 64;
    // Rounded up to a power of two so that `_slot_mask` can cut a key down to a slot number. 100
    // units ask for 400 and get 512 slots; 10 units get the minimum of 64. The table does not
    // shrink when units die.
    const std::size_t wanted = std::bit_ceil(std::max(MIN_SLOTS, 4 * state.units.size()));
    if (_unit_slots.size() < wanted) {
        // Changing the size changes the mask and with it where each unit's slot lies, so old
        // contents could not be found again and are cleared.
        _unit_slots.assign(wanted, UnitSlot{});
        _slot_mask = wanted - 1;
    }
}

// One walk over the units, in list order, that can fill the vision sources (`SOURCES`), the threat
// lists (`MODE`) or both. Because units are the outer loop, each player's threat list ends up with
// ascending unit indices whichever mode ran. `_prepare_threats` must have laid out the garages
// first unless the mode is NONE.
template <SimMatch::TickUnitCache::ThreatMode MODE, bool SOURCES>
void SimMatch::TickUnitCache::_unit_pass(const MatchState& state) {
    // In locals: the appends could move the tables and cells as far as the
    // compiler knows, and they never do.
    PlayerTables* const players = _players.data();
    // Unsigned on purpose: a negative owner id cast to the same type becomes a huge number, so one
    // comparison below rejects both negative and too large ids.
    const std::uint64_t player_count = _players.size();
    const ThreatGarage* const garages = _threat_garages.data();
    // Two garages or fewer: each unit is tested against them in place.
    const ThreatGarage first = MODE == ThreatMode::TWO ? _threat_garages.front() : ThreatGarage{};
    // With a single garage, front and back are the same record. `two` then keeps it from being
    // tested a second time, which would list its threats twice.
    const ThreatGarage second = MODE == ThreatMode::TWO ? _threat_garages.back() : ThreatGarage{};
    const bool two = MODE == ThreatMode::TWO && _threat_garages.size() == 2;
    const ThreatCells& cells = _threat_cells;
    const std::int64_t min_x = cells.min_x;
    const std::int64_t min_y = cells.min_y;
    const std::int64_t max_x = cells.max_x;
    const std::int64_t max_y = cells.max_y;
    const int shift = cells.shift;
    const std::int64_t columns = cells.columns;
    const std::uint64_t* const garage_bits = cells.garages.data();
    const std::uint64_t* const hostile_of = cells.hostile_of.data();
    const std::uint8_t* const has_garage = cells.has_garage.data();
    const std::uint64_t marked = cells.has_garage.size();
    const UnitState* const units = state.units.data();
    const std::size_t unit_count = state.units.size();
    for (std::size_t i = 0; i < unit_count; ++i) {
        const UnitState& unit = units[i];
        // A unit at 0 hp or less may still be in the list; it sees nothing, uses no food and
        // threatens no garage.
        if (unit.hp <= 0) {
            continue;
        }
        const std::int64_t x = unit.x;
        const std::int64_t y = unit.y;
        if constexpr (SOURCES) {
            if (static_cast<std::uint64_t>(unit.owner_id) < player_count) {
                PlayerTables& tables = players[_at(unit.owner_id)];
                // Only army units take up food, while the vision source below is added for heroes
                // and other units too.
                tables.food_used += unit.is_army() ? 1 : 0;
                tables.unit_sources.push_back(MuPoint{x, y});
            }
        }
        // The remaining tests are about garages, and in this mode there is none to test against.
        if constexpr (MODE == ThreatMode::NONE) {
            continue;
        }
        // Units of no player are never threats. An owner id above the player table still goes on,
        // since its team is asked from the state.
        if (unit.owner_id < 0) {
            continue;
        }
        if constexpr (MODE == ThreatMode::TWO) {
            // The distance first (most units are far from every garage), its team only when near.
            const bool near_first = _within(x - first.x, y - first.y, HOME_DEFENSE_RADIUS_SQ);
            const bool near_second = two && _within(x - second.x, y - second.y, HOME_DEFENSE_RADIUS_SQ);
            if (!near_first && !near_second) {
                continue;
            }
            // Asked once for both garages. A unit standing near both can enter both lists, and a
            // unit of a garage's own team is left out of that garage's list.
            const std::int64_t team = state.team_for_player(unit.owner_id);
            if (near_first && first.team != team) {
                players[first.player].threats.push_back(static_cast<Index>(i));
            }
            if (near_second && second.team != team) {
                players[second.player].threats.push_back(static_cast<Index>(i));
            }
        } else if constexpr (MODE == ThreatMode::CELLS) {
            // The box holds the whole radius around each garage, so leaving it normally means no
            // threat. The plain test is still run so that both ways give the same answer for
            // extreme coordinates.
            if (x < min_x || x > max_x || y < min_y || y > max_y) {
                _add_threats_of_unit(state, unit, i);  // out of every radius, unless a square overflows
                continue;
            }
            // Row times row length plus column. With shift 12 and 10 columns, a point 9000 right
            // of and 5000 below the origin lies in column 2, row 1, so in cell 12. The word found
            // there has one bit per garage that may be in range.
            std::uint64_t near =
                garage_bits[static_cast<std::size_t>(((y - min_y) >> shift) * columns + ((x - min_x) >> shift))];
            if (near == 0) {
                continue;
            }
            // The masks in `hostile_of` exist only for players whose garage was laid out. A player
            // whose garage has fallen can still own units, and for it the mask is built from its
            // team on the spot.
            const auto owner = static_cast<std::uint64_t>(unit.owner_id);
            near &= owner < marked && has_garage[owner] != 0
                        ? hostile_of[owner]
                        : _hostile_garages_of_team(state.team_for_player(unit.owner_id));
            // Takes the set bits from the lowest up; `near & (near - 1)` clears the one just
            // handled, so the loop runs once per candidate garage.
            while (near != 0) {
                const ThreatGarage& garage = garages[static_cast<std::size_t>(std::countr_zero(near))];
                near &= near - 1;
                // A cell is marked when some point in it is in range, which need not be this
                // unit's point, so the exact distance still decides.
                if (_within(x - garage.x, y - garage.y, HOME_DEFENSE_RADIUS_SQ)) {
                    players[garage.player].threats.push_back(static_cast<Index>(i));
                }
            }
        } else if constexpr (MODE == ThreatMode::PLAIN) {
            _add_threats_of_unit(state, unit, i);
        }
    }
}

// `_structure_sources_unchanged` compares kinds with these literal words. If a constant changed
// alone, the comparison would judge structures wrongly, so the build stops instead.
static_assert(BarricadeState::STRUCTURE_KIND_BARRICADE == std::string_view("barricade") &&
              BarricadeState::STRUCTURE_KIND_TOWER == std::string_view("tower"));

// Compares the state with what `collect_structures` recorded, field by field, and gives up at the
// first difference. It writes nothing, so a false answer leaves the old tables for the full
// collection to replace.
bool SimMatch::TickUnitCache::_structure_sources_unchanged(const MatchState& state) const {
    const std::size_t count = state.barricades.size();
    // The lengths come first because the walks below advance raw pointers without a bounds check
    // of their own.
    if (!_structure_sources_valid || !_structure_lists_valid || _sources_player_count != _players.size() ||
        _source_places.size() != state.bases.size() + state.spruckeries.size() || _layout_of_lists.size() != count ||
        _standing_at_refresh.size() != count) {
        return false;
    }
    // The recorded places are one list with the garages first and the spruckeries after them. Both
    // loops share this pointer, so their order must match the order in which `collect_structures`
    // appends.
    const SourcePlace* place = _source_places.data();
    for (const BaseState& base : state.bases) {
        if (!(*place++ == SourcePlace{base.player_id, base.x, base.y, base.destroyed})) {
            return false;
        }
    }
    for (const SpruckeryState& spruckery : state.spruckeries) {
        if (!(*place++ == SourcePlace{spruckery.player_id, spruckery.x, spruckery.y, spruckery.destroyed})) {
            return false;
        }
    }
    // In locals: a store could alias the lists as far as the compiler knows, and there is none.
    const BarricadeState* structure = state.barricades.data();
    const StructureLayout* layout = _layout_of_lists.data();
    const std::uint8_t* standing = _standing_at_refresh.data();
    for (std::size_t i = 0; i < count; ++i, ++structure, ++layout) {
        // Hit points count only as standing or fallen. Damage from 500 to 20 keeps everything,
        // while a drop from 20 to 0 makes the sources be collected again.
        if (layout->owner != structure->player_id || layout->x != structure->x || layout->y != structure->y ||
            standing[i] != (structure->hp > 0 ? 1 : 0)) {
            return false;
        }
        const std::string& kind = structure->structure_kind;
        // The two known kinds are checked directly against their word. Anything else has to be
        // classified again, because one unknown word may have replaced another without any effect
        // on the lists.
        const bool kind_same = layout->kind == StructureKind::BARRICADE ? _names(kind, "barricade")
                               : layout->kind == StructureKind::TOWER   ? _names(kind, "tower")
                                                                        : _kind_of(*structure) == StructureKind::OTHER;
        if (!kind_same) {
            return false;
        }
    }
    return true;
}

// Refills structure sources, barricade counts, per-owner lists and tower lists, each only as far
// as its inputs changed. Three levels apply: nothing changed, only standing changed (sources
// again, index lists kept), or the layout changed (everything again).
void SimMatch::TickUnitCache::collect_structures(const MatchState& state) {
    _picture_serial += 1;  // the sources may change
    // Structures stand still and rarely fall: while every place, owner, kind
    // and standing flag is the one the sources were collected from, the
    // sources, barricade counts and lists of the last refresh are the present.
    if (_structure_sources_unchanged(state)) {
        return;
    }
    // Boxes and sight computed from the structure sources remember this number, so raising it is
    // what makes them be computed again.
    _structure_sources_generation += 1;
    _structure_sources_valid = true;
    _sources_player_count = _players.size();
    _source_places.clear();
    for (PlayerTables& tables : _players) {
        tables.barricade_count = 0;
        tables.structure_sources.clear();
    }
    for (const BaseState& base : state.bases) {
        // Recorded even when the garage is destroyed or its owner is not covered, because the next
        // comparison walks the full list entry by entry.
        _source_places.push_back(SourcePlace{base.player_id, base.x, base.y, base.destroyed});
        if (covers(base.player_id) && !base.destroyed) {
            _players[_at(base.player_id)].structure_sources.push_back(MuPoint{base.x, base.y});
        }
    }
    for (const SpruckeryState& spruckery : state.spruckeries) {
        _source_places.push_back(SourcePlace{spruckery.player_id, spruckery.x, spruckery.y, spruckery.destroyed});
        if (covers(spruckery.player_id) && !spruckery.destroyed) {
            _players[_at(spruckery.player_id)].structure_sources.push_back(MuPoint{spruckery.x, spruckery.y});
        }
    }
    // One pass: each structure is compared with the layout the lists were
    // built from and, standing, becomes a source of its owner.
    const std::size_t count = state.barricades.size();
    const std::size_t n = _players.size();
    // The layout is owner, place and kind, without standing. A structure that merely falls
    // therefore leaves the index lists alone, and they go on holding its index.
    bool layout_same = _structure_lists_valid && _layout_of_lists.size() == count;
    _standing_at_refresh.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const BarricadeState& structure = state.barricades[i];
        const StructureKind kind = _kind_of(structure);
        layout_same = layout_same && _layout_of_lists[i] == StructureLayout{structure.player_id, structure.x,
                                                                            structure.y, kind};
        // Written for structures of uncovered owners too, since the array runs parallel to the
        // state's list.
        _standing_at_refresh[i] = structure.hp > 0 ? 1 : 0;
        // Fallen structures see nothing, and those without a covered owner have no table to enter.
        if (structure.hp <= 0 || structure.player_id < 0 || static_cast<std::uint64_t>(structure.player_id) >= n) {
            continue;
        }
        PlayerTables& tables = _players[_at(structure.player_id)];
        // The count is of standing barricades. Towers are left out of it but still become vision
        // sources on the next line.
        tables.barricade_count += kind == StructureKind::BARRICADE ? 1 : 0;
        tables.structure_sources.push_back(MuPoint{structure.x, structure.y});
    }
    if (!layout_same) {
        // The structure cells compare this number with the one they were laid out from, and follow
        // on the next build that needs them.
        _layout_generation += 1;
        _layout_of_lists.resize(count);
        _towers.clear();
        // Stays true when there are no towers, and turns false at the first tower whose owner has
        // no player table.
        _towers_owned_by_covered = true;
        for (PlayerTables& tables : _players) {
            tables.own_structures.clear();
            tables.own_towers.clear();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const BarricadeState& structure = state.barricades[i];
            const StructureKind kind = _kind_of(structure);
            const bool tower = kind == StructureKind::TOWER;
            const bool covered = covers(structure.player_id);
            // Fallen structures are entered as well, so readers of these lists have to check
            // standing themselves.
            _layout_of_lists[i] = StructureLayout{structure.player_id, structure.x, structure.y, kind};
            if (tower) {
                _towers.push_back(static_cast<Index>(i));
                _towers_owned_by_covered = _towers_owned_by_covered && covered;
            }
            if (covered) {
                _players[_at(structure.player_id)].own_structures.push_back(static_cast<Index>(i));
                if (tower) {
                    _players[_at(structure.player_id)].own_towers.push_back(static_cast<Index>(i));
                }
            }
        }
        _structure_lists_valid = true;
        // Hostile lists are joined from the owners' lists just rebuilt, so the old ones hold
        // indices that may now mean other structures.
        _hostile_lists_valid = false;
    }
    // Towers are sorted by x again only when one of them is not where it was
    // (the layout holds every place, so an unchanged one moved none).
    bool towers_in_place = layout_same || _tower_points.size() == _towers.size();
    // Runs only after a layout change. A barricade appended behind the towers leaves each tower's
    // index and place as they were, so the sorted list can stand; one removed in front of a tower
    // shifts its index and forces a new sort.
    for (std::size_t k = 0; k < _towers.size() && towers_in_place && !layout_same; ++k) {
        const TowerPoint& point = _tower_points[k];
        const BarricadeState& tower = state.barricades[_towers[k]];
        towers_in_place = point.index == _towers[k] && point.x == tower.x && point.y == tower.y;
    }
    if (!towers_in_place) {
        _tower_points.clear();
        for (const Index index : _towers) {
            const BarricadeState& tower = state.barricades[index];
            _tower_points.push_back(TowerPoint{tower.x, tower.y, index});
        }
        _towers_by_x = _tower_points;
        // Towers sharing an x are ordered by index, which makes the order complete and so
        // independent of how the sort treats equal elements.
        std::sort(_towers_by_x.begin(), _towers_by_x.end(), [](const TowerPoint& a, const TowerPoint& b) {
            return a.x < b.x || (a.x == b.x && a.index < b.index);
        });
    }
}

// Bounds each player's unit and structure sources by a box, so that a question far from all of
// them is refused without walking them. Any early return leaves `_vision_indexed` false, and the
// plain scan then answers for everyone.
void SimMatch::TickUnitCache::index_vision_sources() {
    _vision_indexed = false;
    const std::size_t n = _players.size();
    if (n > MAX_INDEXED_PLAYERS) {
        return;
    }
    // Answers false when the points reach beyond the indexed range. An empty list passes with the
    // default box, which the check further down recognises by its minimum lying above its maximum.
    const auto bound = [](const std::vector<MuPoint>& sources, Box& box) {
        box = Box{};
        if (sources.empty()) {
            return true;
        }
        // In locals: a store through `box` could alias the points as far as the compiler knows.
        std::int64_t min_x = sources.front().x;
        std::int64_t max_x = min_x;
        std::int64_t min_y = sources.front().y;
        std::int64_t max_y = min_y;
        for (const MuPoint& source : sources) {
            min_x = std::min(min_x, source.x);
            max_x = std::max(max_x, source.x);
            min_y = std::min(min_y, source.y);
            max_y = std::max(max_y, source.y);
        }
        box = Box{min_x, min_y, max_x, max_y};
        // Positions this far out are no arena (and a box grown around them
        // would overflow); the plain scan answers for them.
        return box.min_x >= -MAX_INDEXED_COORD_MU && box.max_x <= MAX_INDEXED_COORD_MU &&
               box.min_y >= -MAX_INDEXED_COORD_MU && box.max_y <= MAX_INDEXED_COORD_MU;
    };
    // Structures stand still: their boxes are kept while the structure
    // sources are the ones they were bounded from.
    if (_structure_boxes_generation != _structure_sources_generation || _structure_source_boxes.size() != n) {
        _structure_source_boxes.resize(n);
        for (std::size_t p = 0; p < n; ++p) {
            // The result is not needed here: on ticks that keep the boxes this call does not run
            // at all, so the loop below checks their range each time.
            bound(_players[p].structure_sources, _structure_source_boxes[p]);
        }
        _structure_boxes_generation = _structure_sources_generation;
    }
    _unit_source_boxes.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        // Units move, so their boxes are taken afresh each time, and one player with a far-off
        // unit switches the index off for the whole picture.
        if (!bound(_players[p].unit_sources, _unit_source_boxes[p])) {
            return;
        }
        const Box& box = _structure_source_boxes[p];
        // The first comparison lets the box of a player without structure sources pass, as it
        // bounds nothing.
        if (box.min_x <= box.max_x &&
            (box.min_x < -MAX_INDEXED_COORD_MU || box.max_x > MAX_INDEXED_COORD_MU ||
             box.min_y < -MAX_INDEXED_COORD_MU || box.max_y > MAX_INDEXED_COORD_MU)) {
            return;
        }
    }
    // Set last, once each player's two boxes have been found in range.
    _vision_indexed = true;
}

// The box grown by `radius` is a quick refusal, and the squared test on each source decides.
// `radius_sq` has to be the square of `radius`; a smaller `radius` would refuse points that a
// source does see.
bool SimMatch::TickUnitCache::_list_sees(const std::vector<MuPoint>& sources, const Box& box, std::int64_t radius,
                                         std::int64_t radius_sq, std::int64_t x, std::int64_t y) {
    if (!box.reaches(x, y, radius)) {
        return false;
    }
    for (const MuPoint& source : sources) {
        if (_within(source.x - x, source.y - y, radius_sq)) {
            return true;
        }
    }
    return false;
}

// Works out, once per picture, which structures can be seen at all and which players' structures
// see them. Each sight word has one bit per seeing player. Units are not included yet;
// `_add_unit_sight_of_team` adds them team by team as questions come.
void SimMatch::TickUnitCache::_prepare_structure_sight() {
    if (_sight_prepared) {
        return;
    }
    _sight_prepared = true;
    _ensure_vision_index();
    if (!_vision_indexed) {
        // Far out of any arena: the structures are tested one by one.
        _structure_sight_known.assign(_structure_count_at_refresh, 0);
        // The line above wiped the known flags, and the kept result below does not restore them,
        // so the next indexed picture has to go through the full computation.
        _open_sight.valid = false;
        return;
    }
    // What is open and what structures see follow the structures, their
    // standing, the garages and the teams alone: kept while those are the
    // ones they were laid out from, and only the units' sight is added again.
    // Every one of them is counted by the structure sources' generation: a
    // garage's standing is among the places the sources are collected from,
    // and new teams make the lists, so the sources, be collected again.
    OpenSight& kept = _open_sight;
    if (kept.valid && kept.sources_generation == _structure_sources_generation &&
        kept.layout_generation == _layout_generation) {
        // Copied, because the units' sight is added to this working array during the tick. The
        // kept one has to stay free of it, or units would go on seeing from where they stood ticks
        // ago.
        _structure_sight = kept.sight;
        _owner_seen.resize(kept.owner_seen.size());
        for (std::size_t o = 0; o < kept.owner_seen.size(); ++o) {  // a few players: no library call
            _owner_seen[o] = kept.owner_seen[o];
        }
        return;
    }
    _structure_sight_known.assign(_structure_count_at_refresh, 0);
    const std::size_t n = _players.size();
    // One bit per player: 4 players give 15. A full word is taken separately because shifting a
    // 64-bit value by 64 is undefined.
    const std::uint64_t everyone = n >= MAX_INDEXED_PLAYERS ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::size_t count = _structure_count_at_refresh;
    _structure_sight.assign(count, 0);
    _sight_open.assign(count, 0);

    // What structures see of structures: they stand still, so it is computed
    // again only when one of them stands up or falls, or the teams change.
    const bool static_same = _structure_seen_by_structures_valid &&
                             _structure_sight_generation == _structure_sources_generation &&
                             _structure_sight_allies == _ally_bits && _structure_seen_by_structures.size() == count;
    if (!static_same) {
        _structure_seen_by_structures.assign(count, 0);
        _structure_sight_generation = _structure_sources_generation;
        for (std::size_t p = 0; p < n; ++p) {
            // Tested against the cells of the whole layout, not the open ones, so the result does
            // not depend on which garages stand and can be reused when only the open set is worked
            // out again.
            _add_sight_of_sources(_players[p].structure_sources, STRUCTURE_VISION_RADIUS_SQ, std::uint64_t{1} << p,
                                  everyone & ~_ally_bits[p], _sight_cells.all, _structure_seen_by_structures,
                                  nullptr);
        }
        _structure_sight_allies = _ally_bits;
        _structure_seen_by_structures_valid = true;
    }

    // The structures sources may see this tick (standing, within range, of
    // an owner with hostile players whose garage stands), and their owners.
    std::uint64_t open_owners = 0;
    const std::uint8_t* placed = _sight_cells.placed.data();
    for (std::size_t o = 0; o < n; ++o) {
        // An owner whose players are all allies has nobody to be hidden from, and a fallen garage
        // takes its owner's structures out of the visible lists.
        const std::uint64_t hostile = everyone & ~_ally_bits[o];
        if (hostile == 0 || _garage_standing_at_refresh[o] == 0) {
            continue;
        }
        bool any = false;
        for (const Index index : _players[o].own_structures) {
            if (_standing_at_refresh[index] != 0) {
                // Standing structures outside the indexed range are marked known as well: their
                // sight stays 0, which is the right answer because no indexed source reaches that
                // far.
                _structure_sight_known[index] = 1;
                if (placed[index] != 0) {
                    _sight_open[index] = 1;
                    _structure_sight[index] = _structure_seen_by_structures[index];
                    any = true;
                }
            }
        }
        if (any) {
            // Unit sight is later tested only against owners in this mask, so owners with nothing
            // to see cost nothing.
            open_owners |= std::uint64_t{1} << o;
        } else {
            // Nothing of it can be seen: its structures stay unknown, and the plain test answers.
            for (const Index index : _players[o].own_structures) {
                _structure_sight_known[index] = 0;
            }
        }
    }
    _open_owners = open_owners;
    // Per owner, the players that see one of its open structures (so far, by structures).
    _owner_seen.assign(n, 0);
    // Turns false when a structure lying in the cells is not open, such as a fallen one.
    // Structures outside the cells do not matter, since no cell lists them.
    bool all_open = true;
    for (std::size_t index = 0; index < count; ++index) {
        if (_sight_open[index] != 0) {
            // The union of the sight words of one owner's open structures. A team with no bit in
            // it can skip that owner's whole list.
            _owner_seen[_at(_layout_of_lists[index].owner)] |= _structure_sight[index];
        } else {
            all_open = all_open && placed[index] == 0;
        }
    }
    // The cells again, with the open structures alone, for the units' sight;
    // where every structure laid out is open (as in most pictures), they are the cells.
    kept.all_open = all_open;
    // Same grid and same cell numbers as the full lists, with the closed structures left out. A
    // source's cell can thus be computed once and looked up in either list.
    if (!all_open) {
        const CellLists& all = _sight_cells.all;
        CellLists& open = kept.cells;
        const std::size_t cell_count = all.owners.size();
        open.start.assign(cell_count + 1, 0);
        open.owners.assign(cell_count, 0);
        open.entries.clear();
        for (std::size_t at = 0; at < cell_count; ++at) {
            // The entries of cell `at` run from its own start to the start of the next cell, so an
            // empty cell simply repeats the number.
            open.start[at] = static_cast<std::uint32_t>(open.entries.size());
            for (std::uint32_t k = all.start[at]; k < all.start[at + 1]; ++k) {
                const SightEntry& entry = all.entries[k];
                if (_sight_open[entry.index] != 0) {
                    open.entries.push_back(entry);
                    open.owners[at] |= std::uint64_t{1} << entry.owner;
                }
            }
        }
        open.start[cell_count] = static_cast<std::uint32_t>(open.entries.size());
    }
    // Saved before any unit's sight is added to the working arrays. Saving later would carry unit
    // sight into the following ticks.
    kept.owner_seen = _owner_seen;
    kept.valid = true;
    kept.sources_generation = _structure_sources_generation;
    kept.layout_generation = _layout_generation;
    kept.sight = _structure_sight;
}

// Adds what the units of the team led by player `first` see of open enemy structures.
// `_prepare_structure_sight` must have run with the index in use, because this reads the cells and
// open owners it leaves behind.
void SimMatch::TickUnitCache::_add_unit_sight_of_team(std::size_t first) {
    // Each player's units, against the open structures near them, once per picture.
    for (const Index ally : _players[first].allied_players) {
        const std::uint64_t bit = std::uint64_t{1} << ally;
        if ((_unit_sight_added & bit) != 0) {
            continue;
        }
        // Marked before the work, including when there is no hostile owner, so a repeated question
        // costs one bit test per ally.
        _unit_sight_added |= bit;
        // Open owners minus the team itself. With open owners 1 and 3 (binary 1010) and a team of
        // 0 and 1 (binary 0011), only owner 3 is left (binary 1000).
        const std::uint64_t hostile = _open_owners & ~_ally_bits[ally];
        if (hostile != 0) {
            _add_sight_of_sources(_players[ally].unit_sources, UNIT_VISION_RADIUS_SQ, bit, hostile,
                                  _open_sight.all_open ? _sight_cells.all : _open_sight.cells, _structure_sight,
                                  _owner_seen.data());
        }
    }
}

// Sets `bit` in the sight word of each structure of a hostile owner that one of the sources
// reaches. Each source looks into one cell only, which suffices because a structure is entered in
// every cell holding a point within the longest sight of it.
void SimMatch::TickUnitCache::_add_sight_of_sources(const std::vector<MuPoint>& sources, std::int64_t radius_sq,
                                                    std::uint64_t bit, std::uint64_t hostile_owners,
                                                    const CellLists& lists, std::vector<std::uint64_t>& sight,
                                                    std::uint64_t* owner_seen) const {
    const SightCells& cells = _sight_cells;
    for (const MuPoint& source : sources) {
        // The cells' box is grown by the longest sight, so a source outside it reaches none of the
        // structures. Skipping it also keeps the cell number below within the lists.
        if (source.x < cells.min_x || source.x > cells.max_x || source.y < cells.min_y || source.y > cells.max_y) {
            continue;
        }
        const auto at = static_cast<std::size_t>(((source.y - cells.min_y) >> cells.shift) * cells.columns +
                                                 ((source.x - cells.min_x) >> cells.shift));
        if ((lists.owners[at] & hostile_owners) == 0) {
            continue;  // most sources stand among their own or their allies' structures
        }
        const SightEntry* entry = lists.entries.data() + lists.start[at];
        const SightEntry* const last = lists.entries.data() + lists.start[at + 1];
        for (; entry != last; ++entry) {
            // A structure this player already sees needs no second distance test; one seeing
            // source is enough.
            if (((std::uint64_t{1} << entry->owner) & hostile_owners) == 0 || (sight[entry->index] & bit) != 0) {
                continue;
            }
            if (_within(entry->x - source.x, entry->y - source.y, radius_sq)) {
                sight[entry->index] |= bit;
                // Null when structures look at structures: that result is stored for all owners
                // and the per-owner union is taken later, over the open structures only.
                if (owner_seen != nullptr) {
                    owner_seen[entry->owner] |= bit;
                }
            }
        }
    }
}

// Lays the structures out in a square grid where each cell lists those that a source standing in
// it might see. Fallen structures are included, so the grid changes with the layout and not with
// each loss.
void SimMatch::TickUnitCache::_index_structure_places(const MatchState& state) {
    SightCells& cells = _sight_cells;
    if (cells.layout_generation == _layout_generation) {
        return;
    }
    // The longer of the two sights, so one grid serves units and structures alike; the exact
    // radius is applied when the entries are tested.
    constexpr std::int64_t REACH =
        std::max(Balance::FOG_UNIT_VISION_RADIUS_MU, Balance::FOG_STRUCTURE_VISION_RADIUS_MU);
    constexpr std::int64_t REACH_SQ = REACH * REACH;
    // A structure beyond twice the indexed range is out of every source's sight.
    constexpr std::int64_t QUERY_LIMIT = 2 * MAX_INDEXED_COORD_MU;
    constexpr int MIN_SHIFT = 12;
    constexpr std::int64_t MAX_CELLS_PER_SIDE = 128;
    // The stored sight is indexed by place in the structure list, and a new layout may give those
    // places to other structures.
    _structure_seen_by_structures_valid = false;
    cells.layout_generation = _layout_generation;
    const std::size_t count = state.barricades.size();
    const std::size_t n = _players.size();
    cells.placed.assign(count, 0);
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const BarricadeState& structure = state.barricades[i];
        if (structure.player_id < 0 || static_cast<std::uint64_t>(structure.player_id) >= n ||
            structure.x < -QUERY_LIMIT || structure.x > QUERY_LIMIT || structure.y < -QUERY_LIMIT ||
            structure.y > QUERY_LIMIT) {
            continue;
        }
        // Structures left at 0 are in no cell. Readers check this mark before they treat a
        // structure as one that can be seen.
        cells.placed[i] = 1;
        // The box starts from the first structure placed, since a start at 0 would stretch it to
        // the origin wherever the structures stand.
        if (!any) {
            cells.min_x = cells.max_x = structure.x;
            cells.min_y = cells.max_y = structure.y;
            any = true;
        }
        cells.min_x = std::min(cells.min_x, structure.x);
        cells.max_x = std::max(cells.max_x, structure.x);
        cells.min_y = std::min(cells.min_y, structure.y);
        cells.max_y = std::max(cells.max_y, structure.y);
    }
    cells.all.entries.clear();
    if (!any) {
        // A box with its minimum above its maximum: each source fails the range test in
        // `_add_sight_of_sources`, so the empty cell lists are not read.
        cells.min_x = cells.min_y = 1;
        cells.max_x = cells.max_y = 0;
        cells.columns = 0;
        cells.all.start.assign(1, 0);
        cells.all.owners.clear();
        return;
    }
    // Every point within sight of a structure; within twice the indexed
    // range and a sight, so every span below stays far inside 64 bits.
    cells.min_x -= REACH;
    // Growing the box by the same reach that `visit_cells_within` is given is what keeps its
    // unclamped cell numbers inside the grid.
    cells.min_y -= REACH;
    cells.max_x += REACH;
    cells.max_y += REACH;
    // One cell size for both axes, chosen from the longer side, so neither rows nor columns exceed
    // the limit.
    cells.shift = cell_shift(std::max(cells.max_x - cells.min_x, cells.max_y - cells.min_y), MIN_SHIFT,
                             MAX_CELLS_PER_SIDE);
    cells.columns = ((cells.max_x - cells.min_x) >> cells.shift) + 1;
    const std::int64_t rows = ((cells.max_y - cells.min_y) >> cells.shift) + 1;
    const auto cell_count = static_cast<std::size_t>(cells.columns * rows);
    // A structure joins every cell holding a point within the longest sight
    // of it: counted, then placed, in list order.
    cells.all.start.assign(cell_count + 1, 0);
    cells.all.owners.assign(cell_count, 0);
    const auto each_cell = [&cells](const BarricadeState& structure, auto&& visit) {
        visit_cells_within(cells, structure.x, structure.y, REACH, REACH_SQ, visit);
    };
    // One pass finds the cells, as (cell, structure) pairs; they are then counted and placed.
    cells.pairs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (cells.placed[i] != 0) {
            const std::uint64_t bit = std::uint64_t{1} << state.barricades[i].player_id;
            each_cell(state.barricades[i], [&cells, bit, i](std::size_t at) {
                // Counted one place ahead, so that the running sum below turns counts into starts:
                // cells with 2, 0 and 3 entries give 0, 2, 2, 5.
                cells.all.start[at + 1] += 1;
                cells.all.owners[at] |= bit;
                cells.pairs.push_back({static_cast<std::uint32_t>(at), static_cast<Index>(i)});
            });
        }
    }
    for (std::size_t at = 0; at < cell_count; ++at) {
        cells.all.start[at + 1] += cells.all.start[at];
    }
    cells.all.entries.resize(cells.all.start[cell_count]);
    // The next free place of each cell, kept apart from the starts because it moves forward as
    // entries are written.
    cells.fill.assign(cells.all.start.begin(), cells.all.start.end() - 1);
    // The pairs were made in structure order, so each cell's entries stay in that order too.
    // Entries hold 32-bit coordinates, so the placing limit above must stay within that range.
    for (const auto& [at, index] : cells.pairs) {
        const BarricadeState& structure = state.barricades[index];
        cells.all.entries[cells.fill[at]++] = SightEntry{static_cast<std::int32_t>(structure.x),
                                                     static_cast<std::int32_t>(structure.y), index,
                                                     static_cast<Index>(structure.player_id)};
    }
}

// Joins the hostile lists when they are out of date and either fills the visible lists now or
// leaves them for the first question. They are filled now when a native visibility mask answers,
// or when there are too many players for one bit each.
void SimMatch::TickUnitCache::build_hostile_and_visible(const MatchState& state, const SimMatch* native) {
    const std::size_t n = _players.size();
    // Set before the loop, because `point_visible` may be asked in it and may use the boxes from
    // here on.
    _sources_complete = true;
    // Asked once here, rather than by each team's question, whether a native index is in use.
    const bool native_active = native != nullptr && native->_native_spatial_index_active();
    // Team mates share both lists (same hostile owners, same pooled sight),
    // so only the first player of each team computes them; the others copy
    // them once every team's lists are done.
    const auto first_ally_of = [this](std::size_t p) {
        const PlayerTables& tables = _players[p];
        return tables.allied_players.empty() ? p : static_cast<std::size_t>(tables.allied_players.front());
    };
    // One bit per team, at its first player, whose visible list is still to be filled.
    std::uint64_t from_sight = 0;
    // The usual picture: hostile lists kept and no native index, so every
    // team's visible list comes from the structures' sight, and team mates
    // have nothing to copy (the lists they would copy stand, the visible
    // ones are filled on the first question).
    const bool sight_only = _hostile_lists_valid && !native_active && n <= MAX_INDEXED_PLAYERS;
    for (std::size_t p = 0; p < n; ++p) {
        // A later member of a team waits for the copy below or for `_settle_visible_structures`.
        if (first_ally_of(p) < p) {
            continue;
        }
        if (sight_only) {
            from_sight |= std::uint64_t{1} << p;
            continue;
        }
        PlayerTables& tables = _players[p];
        const auto pid = static_cast<std::int64_t>(p);
        if (!_hostile_lists_valid) {
            tables.hostile_structures.clear();
            // Owners ascending, each owner's structures in list order.
            // `_settle_visible_structures` walks the same way, so visible lists have the same
            // order however they were made.
            for (std::size_t q = 0; q < n; ++q) {
                if (state.is_hostile(pid, static_cast<std::int64_t>(q))) {
                    const std::vector<Index>& theirs = _players[q].own_structures;
                    tables.hostile_structures.insert(tables.hostile_structures.end(), theirs.begin(), theirs.end());
                }
            }
        }
        std::span<const std::uint8_t> seen;
        const bool masked = native_active && native->_native_visibility_mask(pid, tables.hostile_structures, seen) &&
                            seen.size() == tables.hostile_structures.size();
        if (!masked && n <= MAX_INDEXED_PLAYERS) {
            from_sight |= std::uint64_t{1} << p;  // filled on the first question
            continue;
        }
        // Reached with a mask, whose k-th entry belongs to the k-th hostile structure, or without
        // one when the players outnumber the bits, in which case each point is asked on its own.
        for (std::size_t k = 0; k < tables.hostile_structures.size(); ++k) {
            const Index index = tables.hostile_structures[k];
            const BarricadeState& structure = state.barricades[index];
            // Being in sight is not enough: the structure has to stand and so does its owner's
            // garage. The cheap tests come before the visibility question.
            if (structure.hp > 0 && owner_garage_standing(state, structure.player_id) &&
                (masked ? seen[k] != 0 : point_visible(pid, structure.x, structure.y))) {
                tables.visible_structures.push_back(index);
            }
        }
    }
    // Replaces the bits of the previous picture, and the two resets below make sight be prepared
    // and units be added afresh for this one.
    _sight_pending_players = from_sight;
    _sight_deferred = from_sight != 0;
    _sight_prepared = false;
    _unit_sight_added = 0;
    if (from_sight != 0) {
        // Most ticks ask no visible list at all: what is seen is worked out on
        // the first question, from the sources, standing structures and
        // garages of the refresh (the only inputs of it that a tick changes).
        _index_structure_places(state);
        // A copy, so that a garage falling later in the tick does not change what a delayed
        // question finds.
        _garage_standing_at_refresh.resize(n);
        for (std::size_t o = 0; o < n; ++o) {
            _garage_standing_at_refresh[o] = owner_garage_standing(state, static_cast<std::int64_t>(o)) ? 1 : 0;
        }
    }
    for (std::size_t p = 0; p < n && !sight_only; ++p) {
        const std::size_t first_ally = first_ally_of(p);
        if (first_ally < p) {
            PlayerTables& tables = _players[p];
            const PlayerTables& mate = _players[first_ally];
            // Only lists emptied in this run need the copy; otherwise the mate's own list from an
            // earlier run is still right.
            if (!_hostile_lists_valid) {
                tables.hostile_structures.assign(mate.hostile_structures.begin(), mate.hostile_structures.end());
            }
            if ((from_sight & (std::uint64_t{1} << first_ally)) == 0) {
                tables.visible_structures.assign(mate.visible_structures.begin(), mate.visible_structures.end());
            }
        }
    }
    // Set at the very end, since both loops above read the flag to tell whether hostile lists are
    // being rebuilt.
    _hostile_lists_valid = true;
}

// Fills the delayed visible list for the team of `pid` on first use; `pid` must be a covered
// player. Later calls in the same picture return at the bit test.
void SimMatch::TickUnitCache::_settle_visible_structures(std::int64_t pid) {
    // Team mates share the list: the team's first player computes it.
    const std::size_t first = _first_ally(_at(pid));
    const std::uint64_t first_bit = std::uint64_t{1} << first;
    if ((_sight_pending_players & first_bit) == 0) {
        return;
    }
    // Cleared before the work so the list is appended to only once; a second run would double its
    // entries.
    _sight_pending_players &= ~first_bit;
    _prepare_structure_sight();
    PlayerTables& tables = _players[first];
    const std::size_t n = _players.size();
    if (!_vision_indexed) {
        // Positions far out of any arena: each hostile structure is tested on its own.
        for (const Index index : tables.hostile_structures) {
            // Place, owner and standing are taken from the refresh and not from the live state, so
            // the answer does not depend on when in the tick it is asked.
            const StructureLayout& layout = _layout_of_lists[index];
            if (_standing_at_refresh[index] != 0 && _garage_standing_at_refresh[_at(layout.owner)] != 0 &&
                _point_visible_scan(static_cast<std::int64_t>(first), layout.x, layout.y)) {
                tables.visible_structures.push_back(index);
            }
        }
    } else {
        // A structure is visible to the team when one of its players sees it;
        // such a seer is hostile to the owner, so the team's own structures
        // never are. Owners ascending, each one's in list order: the order of
        // the hostile list, which a structure no one of the team sees never joins.
        _add_unit_sight_of_team(first);
        const std::uint64_t team = _ally_bits[first];
        for (std::size_t o = 0; o < n; ++o) {
            const std::uint64_t owner_bit = std::uint64_t{1} << o;
            // Structures of closed owners and of the team itself are left out here, matching the
            // tests made on the path above.
            if ((_open_owners & owner_bit) == 0 || (team & owner_bit) != 0) {
                continue;
            }
            if ((_owner_seen[o] & team) == 0) {
                continue;  // the team sees none of its structures
            }
            for (const Index index : _players[o].own_structures) {
                if ((_structure_sight[index] & team) != 0) {
                    tables.visible_structures.push_back(index);
                }
            }
        }
    }
    // Mates come after the first player, which has the lowest index of its team, so the search can
    // start behind it.
    for (std::size_t p = first + 1; p < n; ++p) {
        if (_first_ally(p) == first) {
            _players[p].visible_structures.assign(tables.visible_structures.begin(), tables.visible_structures.end());
        }
    }
}

// The threat half on its own, for a picture whose unit sources were collected separately. It
// appends, so it must run once after `begin`.
void SimMatch::TickUnitCache::build_home_defense_threats(const MatchState& state) {
    switch (_prepare_threats(state)) {
        case ThreatMode::NONE: return;
        case ThreatMode::TWO: return _unit_pass<ThreatMode::TWO, false>(state);
        case ThreatMode::CELLS: return _unit_pass<ThreatMode::CELLS, false>(state);
        case ThreatMode::PLAIN: return _unit_pass<ThreatMode::PLAIN, false>(state);
    }
}

// Lists the garages worth defending and picks how units are tested against them: none, one or two
// in place, 4 to 64 through cells, and the plain loop for 3, for more than 64, or for garages too
// far out.
SimMatch::TickUnitCache::ThreatMode SimMatch::TickUnitCache::_prepare_threats(const MatchState& state) {
    // Garages sit at their owner's index of the player and garage lists.
    const std::size_t n = std::min({_players.size(), state.players.size(), state.bases.size()});
    _threat_garages.clear();
    for (std::size_t p = 0; p < n; ++p) {
        const BaseState& base = state.bases[p];
        // A player who is out of the match gets no threats, even if the garage record is not
        // marked destroyed.
        if (state.players[p].alive && !base.destroyed) {
            _threat_garages.push_back(ThreatGarage{base.x, base.y, state.team_for_player(static_cast<std::int64_t>(p)),
                                                   static_cast<Index>(p)});
        }
    }
    // Units outside, garages inside: each player's list fills in unit-list
    // order, whichever garages a unit is tested against first.
    return _threat_garages.empty()        ? ThreatMode::NONE
           : _threat_garages.size() <= 2  ? ThreatMode::TWO
           : _index_threat_garages()      ? ThreatMode::CELLS
                                          : ThreatMode::PLAIN;
}

// The plain test against each garage. It gives the same entries as the cell path, which hands over
// to it for units outside the cells' box.
void SimMatch::TickUnitCache::_add_threats_of_unit(const MatchState& state, const UnitState& unit, std::size_t index) {
    const std::int64_t team = state.team_for_player(unit.owner_id);
    for (const ThreatGarage& garage : _threat_garages) {
        if (garage.team != team && _within(unit.x - garage.x, unit.y - garage.y, HOME_DEFENSE_RADIUS_SQ)) {
            _players[garage.player].threats.push_back(static_cast<Index>(index));
        }
    }
}

// Bit g stands for the g-th laid out garage, not for player g; the two differ as soon as an
// earlier player has lost a garage.
std::uint64_t SimMatch::TickUnitCache::_hostile_garages_of_team(std::int64_t team) const {
    std::uint64_t bits = 0;
    for (std::size_t g = 0; g < _threat_garages.size(); ++g) {
        bits |= _threat_garages[g].team != team ? std::uint64_t{1} << g : 0;
    }
    return bits;
}

bool SimMatch::TickUnitCache::_index_threat_garages() {
    // A few garages are quicker to test one by one than to lay out.
    constexpr std::size_t MIN_INDEXED_GARAGES = 4;
    // The upper limit is the number of bits in the word each cell holds.
    if (_threat_garages.size() < MIN_INDEXED_GARAGES || _threat_garages.size() > 64) {
        return false;
    }
    ThreatCells& cells = _threat_cells;
    // Garages rarely change, so the grid is usually reused as it is. A refusal is remembered too:
    // `usable` stays false for the same garages without checking them again.
    if (cells.built_from == _threat_garages) {
        return cells.usable;
    }
    cells.built_from = _threat_garages;
    // Cleared before the range check, whose early return would otherwise leave an older grid
    // marked usable for garages it was not built from.
    cells.usable = false;
    // The cells are used while every difference within their box squares
    // inside 64 bits (a stored state may place garages anywhere; the plain
    // test answers then).
    constexpr std::int64_t LIMIT = std::int64_t{1} << 29;
    constexpr std::int64_t MAX_CELLS_PER_SIDE = 64;
    constexpr int MIN_SHIFT = 12;
    std::int64_t min_x = _threat_garages.front().x;
    std::int64_t min_y = _threat_garages.front().y;
    std::int64_t max_x = min_x;
    std::int64_t max_y = min_y;
    for (const ThreatGarage& garage : _threat_garages) {
        if (garage.x < -LIMIT || garage.x > LIMIT || garage.y < -LIMIT || garage.y > LIMIT) {
            return false;
        }
        min_x = std::min(min_x, garage.x);
        min_y = std::min(min_y, garage.y);
        max_x = std::max(max_x, garage.x);
        max_y = std::max(max_y, garage.y);
    }
    // The box of every point within the radius of some garage.
    cells.min_x = min_x - HOME_DEFENSE_RADIUS_MU;
    // The margin equals the radius handed to `visit_cells_within`, which relies on it to stay
    // inside the grid.
    cells.min_y = min_y - HOME_DEFENSE_RADIUS_MU;
    cells.max_x = max_x + HOME_DEFENSE_RADIUS_MU;
    cells.max_y = max_y + HOME_DEFENSE_RADIUS_MU;
    cells.shift = cell_shift(std::max(cells.max_x - cells.min_x, cells.max_y - cells.min_y), MIN_SHIFT,
                             MAX_CELLS_PER_SIDE);
    cells.columns = ((cells.max_x - cells.min_x) >> cells.shift) + 1;
    const std::int64_t rows = ((cells.max_y - cells.min_y) >> cells.shift) + 1;
    cells.garages.assign(static_cast<std::size_t>(cells.columns * rows), 0);
    // Each garage marks every cell holding a point within its radius.
    for (std::size_t g = 0; g < _threat_garages.size(); ++g) {
        const ThreatGarage& garage = _threat_garages[g];
        visit_cells_within(cells, garage.x, garage.y, HOME_DEFENSE_RADIUS_MU, HOME_DEFENSE_RADIUS_SQ,
                           [&cells, g](std::size_t at) { cells.garages[at] |= std::uint64_t{1} << g; });
    }
    // A garage's player has the team the garage was laid out with while the
    // garages are these; other owners are asked their team per unit.
    cells.hostile_of.assign(_players.size(), 0);
    // Marks which entries of `hostile_of` were really filled: a mask of 0 may also mean that a
    // player's garage has no hostile garage beside it.
    cells.has_garage.assign(_players.size(), 0);
    for (const ThreatGarage& garage : _threat_garages) {
        cells.hostile_of[garage.player] = _hostile_garages_of_team(garage.team);
        cells.has_garage[garage.player] = 1;
    }
    cells.usable = true;
    return true;
}

// Appends one more threat during the tick without checking distance, team or whether it is listed
// already; that is up to the caller. The list stays in unit order only if the index is higher than
// those in it. Indices out of range are ignored.
void SimMatch::TickUnitCache::add_home_defense_threat(const MatchState& state, std::int64_t pid,
                                                      std::int64_t unit_index) {
    if (covers(pid) && unit_index >= 0 && static_cast<std::uint64_t>(unit_index) < state.units.size()) {
        _players[_at(pid)].threats.push_back(static_cast<Index>(unit_index));
    }
}

// Towers with x from `min_x` to `max_x`, both ends included, ordered by x. For towers at 10, 20,
// 20 and 30, the range 20 to 30 gives the last three. A range with its ends crossed gives an empty
// span. The span points into the sorted list and ends with its next rebuild.
std::span<const SimMatch::TickUnitCache::TowerPoint> SimMatch::TickUnitCache::towers_between_x(std::int64_t min_x,
                                                                                            std::int64_t max_x) const {
    // A few towers are walked in order; more are searched.
    constexpr std::size_t WALKED = 16;
    if (_towers_by_x.size() <= WALKED) {
        const TowerPoint* first = _towers_by_x.data();
        const TowerPoint* const end = first + _towers_by_x.size();
        while (first != end && first->x < min_x) {
            ++first;
        }
        const TowerPoint* last = first;
        while (last != end && last->x <= max_x) {
            ++last;
        }
        return {first, last};
    }
    const auto first = std::lower_bound(_towers_by_x.begin(), _towers_by_x.end(), min_x,
                                        [](const TowerPoint& point, std::int64_t x) { return point.x < x; });
    // Searched from `first` onwards, so the end cannot lie before the start and the count below
    // cannot go negative.
    const auto last = std::upper_bound(first, _towers_by_x.end(), max_x,
                                       [](std::int64_t x, const TowerPoint& point) { return x < point.x; });
    // Pointer and count: libc++ 13 has no span constructor from an iterator pair.
    return {_towers_by_x.data() + (first - _towers_by_x.begin()), static_cast<std::size_t>(last - first)};
}

// Only raises a flag; the lists keep their contents until the next `begin` empties them and lowers
// it again.
void SimMatch::TickUnitCache::forget_unit_lists() { _unit_lists_forgotten = true; }


// ---------------------------------------------------------------- queries

void SimMatch::TickUnitCache::_settle_structure_seen(std::int64_t pid) {
    // Brings the sight words up to date for the team of `pid` without building a visible list,
    // which is enough for a question about a single structure.
    _prepare_structure_sight();
    if (_vision_indexed) {
        _add_unit_sight_of_team(_first_ally(_at(pid)));
    }
}

void SimMatch::TickUnitCache::_ensure_vision_index() {
    // Tried once per picture. When the index is refused, the tried mark keeps each further
    // question from bounding the sources again.
    if (_sources_complete && !_vision_index_tried) {
        _vision_index_tried = true;
        index_vision_sources();
    }
}

// Answers a visibility question and keeps the answer. The stored point and picture serial allow a
// later reader to tell whether the slot really holds its question, as different points can share a
// slot and older pictures leave their answers behind.
bool SimMatch::TickUnitCache::_point_visible_asked(std::int64_t pid, std::int64_t x, std::int64_t y) {
    const bool seen = _point_visible_indexed(pid, x, y);
    if (_sources_complete) {  // while the sources are still being collected, nothing is kept
        _sight_answers[_at(pid) * SIGHT_ANSWERS_PER_PLAYER + _sight_answer_slot(x, y)] =
            SightAnswer{x, y, _picture_serial, seen};
    }
    return seen;
}

bool SimMatch::TickUnitCache::_point_visible_indexed(std::int64_t pid, std::int64_t x, std::int64_t y) {
    _ensure_vision_index();
    if (!_vision_indexed) {
        return _point_visible_scan(pid, x, y);
    }
    // A point outside twice the indexed range is farther than any sight from every source.
    constexpr std::int64_t QUERY_LIMIT = 2 * MAX_INDEXED_COORD_MU;
    // The early answer also keeps extreme coordinates away from the box and distance arithmetic.
    if (x < -QUERY_LIMIT || x > QUERY_LIMIT || y < -QUERY_LIMIT || y > QUERY_LIMIT) {
        return false;
    }
    // Sight is pooled: one source of any ally is enough. Units and structures are asked separately
    // because their sight radius differs.
    for (const Index ally : _players[_at(pid)].allied_players) {
        const PlayerTables& tables = _players[ally];
        if (_list_sees(tables.unit_sources, _unit_source_boxes[ally], Balance::FOG_UNIT_VISION_RADIUS_MU,
                       UNIT_VISION_RADIUS_SQ, x, y) ||
            _list_sees(tables.structure_sources, _structure_source_boxes[ally],
                       Balance::FOG_STRUCTURE_VISION_RADIUS_MU, STRUCTURE_VISION_RADIUS_SQ, x, y)) {
            return true;
        }
    }
    return false;
}

// The same question without boxes, used when the index was refused or is not ready. It reads the
// sources collected at the refresh, so for the tick it agrees with the indexed answer.
bool SimMatch::TickUnitCache::_point_visible_scan(std::int64_t pid, std::int64_t x, std::int64_t y) const {
    for (const Index ally : _players[_at(pid)].allied_players) {
        const PlayerTables& tables = _players[ally];
        for (const MuPoint& source : tables.unit_sources) {
            if (_within(source.x - x, source.y - y, UNIT_VISION_RADIUS_SQ)) {
                return true;
            }
        }
        for (const MuPoint& source : tables.structure_sources) {
            if (_within(source.x - x, source.y - y, STRUCTURE_VISION_RADIUS_SQ)) {
                return true;
            }
        }
    }
    return false;
}

// Finds or computes the stats shared by an owner's units of one kind, then copies them into the
// unit's slot so the next question skips the search. The owner must be covered with its stats set
// up. The reference points into a growing list, so it holds only until the next call for that
// owner.
const SimMatch::TickUnitCache::KindEntry& SimMatch::TickUnitCache::_resolve_kind_entry(const MatchState& state,
                                                                                       const UnitState& unit) const {
    PlayerTables& tables = _players[_at(unit.owner_id)];
    // A unit flagged both hero and super counts as a hero, as it does in `compute_combat_stats`.
    const KindTag tag = unit.is_hero ? KindTag::HERO : (unit.is_super ? KindTag::SUPER : KindTag::ARMY);
    const std::string& id = unit.is_hero ? unit.hero_id : unit.archetype_id;
    std::size_t kind = 0;
    for (; kind < tables.kinds.size(); ++kind) {
        const KindEntry& entry = tables.kinds[kind];
        // Supers share one entry per owner whatever their archetype, because their modifiers are
        // the race's alone and their stats do not depend on the id.
        if (entry.tag == tag && (tag == KindTag::SUPER || ShortText::equal(entry.id, id))) {
            break;
        }
    }
    if (kind == tables.kinds.size()) {
        const PlayerState::UpgradeTiers& upgrades = state.players[_at(unit.owner_id)].upgrades;
        const UnitModifierValues modifiers = unit_modifier_values(state, unit, tables.race_modifiers);
        KindEntry entry;
        entry.tag = tag;
        if (tag != KindTag::SUPER) {
            entry.id = id;
        }
        entry.stats = compute_combat_stats(upgrades, unit, modifiers);
        // The 1 for other kinds is a filler; `hero_max_hp` computes the value for non-heroes
        // directly and does not read it.
        entry.hero_max_hp = tag == KindTag::HERO ? compute_hero_max_hp(upgrades, unit, modifiers) : 1;
        tables.kinds.push_back(std::move(entry));
    }
    // Taken after the append, which may have moved the entries.
    const KindEntry& entry = tables.kinds[kind];
    {
        UnitSlot& slot = _slot_of(unit.id);
        slot.unit_id = unit.id;
        slot.owner = unit.owner_id;
        slot.tag = tag;
        // An id of up to 16 bytes fits into the slot's two words and can be compared there. A
        // longer one is marked as not held.
        const bool held = tag == KindTag::SUPER || id.size() <= 2 * sizeof(std::uint64_t);
        slot.id_size = tag == KindTag::SUPER ? 0 : held ? static_cast<std::uint8_t>(id.size()) : ID_NOT_HELD;
        slot.id_words = held && tag != KindTag::SUPER ? _id_words(id) : IdWords{};
        slot.stats = entry.stats;
        slot.hero_max_hp = entry.hero_max_hp;
    }
    return entry;
}

// Used when no slot answers. An unknown owner gets default stats, an owner with a stat table goes
// through the kind memo, and one without is computed from the state with nothing kept.
SimMatch::UnitCombatStats SimMatch::TickUnitCache::combat_stats_or_computed(const MatchState& state,
                                                                           const UnitState& unit) const {
    const PlayerState* owner = state.get_player(unit.owner_id);
    if (owner == nullptr) {
        return UnitCombatStats{};
    }
    if (has_stats(unit.owner_id)) {
        return _resolve_kind_entry(state, unit).stats;  // the caller found no slot answering
    }
    return compute_combat_stats_now(state, *owner, unit);
}

// Takes the same three steps as `combat_stats_or_computed`, with 1 as the answer for an unknown
// owner.
std::int64_t SimMatch::TickUnitCache::hero_max_hp_or_computed(const MatchState& state, const UnitState& unit) const {
    const PlayerState* owner = state.get_player(unit.owner_id);
    if (owner == nullptr) {
        return 1;
    }
    if (has_stats(unit.owner_id)) {
        // Non-heroes are passed on, since their memo entry holds only the filler 1.
        return unit.is_hero ? _resolve_kind_entry(state, unit).hero_max_hp : hero_max_hp(state, unit);
    }
    const UnitModifierValues race = race_modifier_values(state, unit.owner_id);
    return compute_hero_max_hp(owner->upgrades, unit, unit_modifier_values(state, unit, race));
}

// The owner must be covered: its table is indexed here without a check. `hero_max_hp_or_computed`
// tests that first.
std::int64_t SimMatch::TickUnitCache::hero_max_hp(const MatchState& state, const UnitState& unit) const {
    // Computed anew on each call from the owner's current upgrades and the kept race modifiers.
    if (!unit.is_hero) {
        const PlayerTables& tables = _players[_at(unit.owner_id)];
        return compute_hero_max_hp(state.players[_at(unit.owner_id)].upgrades, unit,
                                   unit_modifier_values(state, unit, tables.race_modifiers));
    }
    if (const UnitSlot* slot = _answering_slot(state, unit)) {
        return slot->hero_max_hp;
    }
    return _resolve_kind_entry(state, unit).hero_max_hp;
}

// ---------------------------------------------------------------- fallbacks

std::span<const SimMatch::TickUnitCache::Index> SimMatch::TickUnitCache::own_structures_now(
    const MatchState& state, std::int64_t pid) const {
    // Each of these fallbacks fills its own scratch list from the live state, so a returned span
    // holds until the same fallback is asked again.
    _fallback_own.clear();
    for (std::size_t i = 0; i < state.barricades.size(); ++i) {
        if (state.barricades[i].player_id == pid) {
            _fallback_own.push_back(static_cast<Index>(i));
        }
    }
    return _fallback_own;
}

std::span<const SimMatch::TickUnitCache::Index> SimMatch::TickUnitCache::hostile_structures_now(
    const MatchState& state, std::int64_t pid) const {
    _fallback_hostile.clear();
    for (std::size_t i = 0; i < state.barricades.size(); ++i) {
        // The result is in plain list order, whereas the prepared hostile list is grouped by
        // owner. Code that depends on the order has to allow for both.
        if (state.is_hostile(pid, state.barricades[i].player_id)) {
            _fallback_hostile.push_back(static_cast<Index>(i));
        }
    }
    return _fallback_hostile;
}

std::span<const SimMatch::TickUnitCache::Index> SimMatch::TickUnitCache::towers_now(const MatchState& state) const {
    _fallback_towers.clear();
    for (std::size_t i = 0; i < state.barricades.size(); ++i) {
        // Towers of any owner, fallen ones included, just as in the prepared list.
        if (state.barricades[i].is_tower()) {
            _fallback_towers.push_back(static_cast<Index>(i));
        }
    }
    return _fallback_towers;
}

std::span<const SimMatch::TickUnitCache::Index> SimMatch::TickUnitCache::allied_players_now(
    const MatchState& state, std::int64_t pid) const {
    _fallback_allied.clear();
    for (std::size_t q = 0; q < state.players.size(); ++q) {
        // Ascending by player, like the prepared allied lists.
        if (state.same_team(pid, static_cast<std::int64_t>(q))) {
            _fallback_allied.push_back(static_cast<Index>(q));
        }
    }
    return _fallback_allied;
}

// ---------------------------------------------------------------- direct computations

SimMatch::TickUnitCache::StatValues SimMatch::TickUnitCache::compute_stat_values(
    const PlayerState::UpgradeTiers& upgrades, const UnitModifierValues& race) {
    // Starts with zeros, so a stat without a line below would read as 0. A new `TickStat` needs
    // its own line here.
    StatValues values{};
    const auto set = [&values](TickStat stat, std::int64_t value) { values[static_cast<std::size_t>(stat)] = value; };
    set(TickStat::SHIELD_BLOCK_PCT, UnitMath::shield_block_pct(upgrades));
    set(TickStat::CRIT_PCT, UnitMath::crit_pct(upgrades, race));
    set(TickStat::CRIT_MULTIPLIER_PCT, UnitMath::crit_multiplier_pct(upgrades));
    set(TickStat::STUN_PCT, UnitMath::stun_pct(upgrades, race));
    set(TickStat::STUN_BONUS_DAMAGE, UnitMath::stun_bonus_damage(upgrades));
    set(TickStat::STUN_DURATION_TICKS, UnitMath::stun_duration_ticks(upgrades));
    set(TickStat::POISON_PCT, UnitMath::poison_pct(upgrades, race));
    set(TickStat::POISON_DAMAGE_PER_TICK, UnitMath::poison_damage_per_tick(upgrades));
    set(TickStat::EVASION_PCT, UnitMath::evasion_pct(upgrades, race));
    set(TickStat::REFLECT_PCT, UnitMath::reflect_pct(upgrades, race));
    set(TickStat::PULVERIZE_PCT, UnitMath::pulverize_pct(upgrades, race));
    set(TickStat::PULVERIZE_DAMAGE, UnitMath::pulverize_damage(upgrades));
    set(TickStat::PULVERIZE_RADIUS_MU, UnitMath::pulverize_radius_mu(upgrades));
    set(TickStat::FOOD_CAP, UnitMath::food_cap(upgrades, race));
    set(TickStat::SPAWN_INTERVAL, UnitMath::spawn_interval_ticks(upgrades, race));
    set(TickStat::SPAWN_COUNT, UnitMath::spawn_count(upgrades, race));
    return values;
}

UnitModifierValues SimMatch::TickUnitCache::race_modifier_values(const MatchState& state, std::int64_t pid) {
    return UnitModifierValues(UnitMath::race_modifiers(&state.config, pid));
}

UnitModifierValues SimMatch::TickUnitCache::unit_modifier_values(const MatchState& state, const UnitState& unit,
                                                                 const UnitModifierValues& race_modifiers) {
    // Heroes and supers take no archetype part, so their archetype id is not looked up in the
    // roster.
    if (unit.is_hero || unit.is_super) {
        return race_modifiers;
    }
    const UnitMath::Archetype& archetype = UnitMath::archetype_in_roster(
        UnitMath::roster_for_player(&state.config, unit.owner_id), unit.archetype_id);
    return UnitMath::unit_modifier_values(race_modifiers, archetype);
}

SimMatch::UnitCombatStats SimMatch::TickUnitCache::compute_combat_stats(const PlayerState::UpgradeTiers& upgrades,
                                                                       const UnitState& unit,
                                                                       const UnitModifierValues& modifiers) {
    UnitCombatStats stats;
    // Heroes are computed by hero id and the others by the super flag. Both branches fill the same
    // four fields, so a new field has to be set in each.
    if (unit.is_hero) {
        stats.damage = UnitMath::hero_damage(upgrades, modifiers, unit.hero_id);
        stats.speed_mu = UnitMath::hero_speed_mu(upgrades, modifiers, unit.hero_id);
        stats.attack_cooldown_ticks = UnitMath::hero_attack_cooldown_ticks(upgrades, modifiers, unit.hero_id);
        stats.damage_reduction = UnitMath::hero_damage_reduction(upgrades, modifiers, unit.hero_id);
    } else {
        stats.damage = UnitMath::damage(upgrades, unit.is_super, modifiers);
        stats.speed_mu = UnitMath::speed_mu(upgrades, unit.is_super, modifiers);
        stats.attack_cooldown_ticks = UnitMath::attack_cooldown_ticks(upgrades, unit.is_super, modifiers);
        stats.damage_reduction = UnitMath::damage_reduction(upgrades, unit.is_super, modifiers);
    }
    return stats;
}

SimMatch::UnitCombatStats SimMatch::TickUnitCache::compute_combat_stats_now(const MatchState& state,
                                                                           const PlayerState& owner,
                                                                           const UnitState& unit) {
    // Race modifiers are worked out again on each call, which is why this path is left to owners
    // without a stat table.
    const UnitModifierValues race = race_modifier_values(state, unit.owner_id);
    return compute_combat_stats(owner.upgrades, unit, unit_modifier_values(state, unit, race));
}

std::int64_t SimMatch::TickUnitCache::compute_hero_max_hp(const PlayerState::UpgradeTiers& upgrades,
                                                          const UnitState& unit,
                                                          const UnitModifierValues& modifiers) {
    return UnitMath::hero_max_hp(upgrades, modifiers, unit.hero_id);
}

// Walks the live state, so it also reflects movement and losses since the last refresh. It counts
// the same sources as the collected picture: living units, undestroyed garages and spruckeries,
// and standing barricades and towers of the team.
bool SimMatch::TickUnitCache::point_visible_live(const MatchState& state, std::int64_t pid, std::int64_t x,
                                                 std::int64_t y) {
    if (pid < 0) {
        return false;
    }
    for (const UnitState& unit : state.units) {
        if (unit.hp > 0 && state.same_team(pid, unit.owner_id) &&
            _within(unit.x - x, unit.y - y, UNIT_VISION_RADIUS_SQ)) {
            return true;
        }
    }
    for (const BaseState& base : state.bases) {
        if (!base.destroyed && state.same_team(pid, base.player_id) &&
            _within(base.x - x, base.y - y, STRUCTURE_VISION_RADIUS_SQ)) {
            return true;
        }
    }
    for (const SpruckeryState& spruckery : state.spruckeries) {
        if (!spruckery.destroyed && state.same_team(pid, spruckery.player_id) &&
            _within(spruckery.x - x, spruckery.y - y, STRUCTURE_VISION_RADIUS_SQ)) {
            return true;
        }
    }
    // A structure goes on seeing after its owner's garage has fallen; the garage matters for being
    // listed as visible, not for seeing.
    for (const BarricadeState& structure : state.barricades) {
        if (structure.hp > 0 && state.same_team(pid, structure.player_id) &&
            _within(structure.x - x, structure.y - y, STRUCTURE_VISION_RADIUS_SQ)) {
            return true;
        }
    }
    return false;
}

std::int64_t SimMatch::TickUnitCache::live_barricade_count(const MatchState& state, std::int64_t pid) {
    std::int64_t count = 0;
    for (const BarricadeState& structure : state.barricades) {
        // The same rule as the count kept by `collect_structures`: standing barricades only, no
        // towers.
        if (structure.player_id == pid && structure.hp > 0 && structure.is_barricade()) {
            count += 1;
        }
    }
    return count;
}

bool SimMatch::TickUnitCache::owner_garage_standing(const MatchState& state, std::int64_t owner) {
    const BaseState* base = state.get_base(owner);
    // An owner without a garage record counts as one whose garage has fallen.
    return base != nullptr && !base->destroyed;
}

}  // namespace qv
