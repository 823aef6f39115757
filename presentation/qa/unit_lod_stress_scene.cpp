/*
 * Builds made-up units, bases and barricades around a focus point, and makes altered copies of
 * snapshots that show damage, destruction and tower shots. Roles are given by index in blocks of
 * F, and the unit ids follow from the index, which is how attackers and towers find their targets.
 * Reaction units are flagged when built, and a later pass finds them by that flag to lower their
 * hp. The functions keep no state and edit copies, leaving the caller's JSON unchanged.
 */
#include "presentation/qa/unit_lod_stress_scene.hpp"

#include <algorithm>
#include <cmath>

#include "core/dict.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double GRID_STEP_MU = 180.0;

// Needs a map at least twice the margin wide, because std::clamp is undefined when its lower bound
// exceeds the upper.
double clamp_axis(double value, double margin, double size) { return std::clamp(value, margin, size - margin); }

}  // namespace

// The index alone decides the role. Blocks of F hold, in order, animated supers, secondary supers,
// reaction units and targets; later indices are plain units on the grid.
Json UnitLodStressScene::unit_record(int i, const glm::dvec2& focus, const glm::dvec2& map_size) {
    // The grid has 12 columns, and slot 54 (column 6, row 4) falls exactly on the focus. Slot 0
    // lies 1080 to the left and 720 up the y axis towards zero.
    const int c = i % 12;
    const int r = i / 12;
    const double grid_x = focus.x + (c - 6) * GRID_STEP_MU;
    const double grid_y = focus.y + (r - 4) * GRID_STEP_MU;
    const bool animated_super = i < F;
    const bool secondary_super = i >= F && i < 2 * F;
    const bool reaction = i >= 2 * F && i < 3 * F;
    const bool target = i >= 3 * F && i < 4 * F;
    int owner = i % F;
    double x = grid_x;
    double y = grid_y;
    // Secondary supers leave the grid for a staggered line starting 8200 away along x, though the
    // clamp below can pull them back on a small map.
    if (secondary_super) {
        const int k = i - F;
        owner = k;
        x = focus.x + 8200.0 + k * 240.0;
        y = focus.y + (k - 1) * 420.0;
    } else if (target) {
        const int k = i - 3 * F;
        // Shifting the owner by one gives the target a different owner from its attacker, which
        // has owner k, provided F is above 1.
        owner = (k + 1) % F;
        x = focus.x + (k - 6) * GRID_STEP_MU;
        // Attacker k stands in grid row 0 at y offset -720 and in the same column while k is below
        // 12, so before clamping the pair is 135 apart.
        y = focus.y - 585.0;
    }
    Json unit = Json::object();
    unit["id"] = MOBILE_SMOKE_UNIT_LOD_STRESS_ID_BASE + i;
    unit["owner_id"] = owner;
    unit["team_id"] = owner;
    // Each branch keeps owner within 0 to F - 1, which this lookup relies on since the index is
    // not checked here.
    unit["race_id"] = std::string(LAUNCH_FACTIONS[static_cast<std::size_t>(owner)]);
    unit["x"] = clamp_axis(x, UNIT_EDGE_MARGIN_MU, map_size.x);
    unit["y"] = clamp_axis(y, UNIT_EDGE_MARGIN_MU, map_size.y);
    unit["hp"] = 100;
    if (animated_super || reaction) unit["_mobile_smoke_required_animation"] = true;
    if (animated_super) unit["_mobile_smoke_combat_attack"] = true;
    if (reaction) unit["_mobile_smoke_combat_reaction"] = true;
    unit["attack_anim_seq"] = animated_super ? 1 : 0;
    // Attacker i aims at unit 3 * F + i, the target with the same place in its block. The others
    // get -1 for no target.
    unit["target_unit_id"] = animated_super ? MOBILE_SMOKE_UNIT_LOD_STRESS_ID_BASE + 3 * F + i : -1;
    unit["attack_cooldown"] = animated_super ? 1 : 0;
    unit["is_super"] = animated_super || secondary_super;
    // A reaction unit owns no shield; its flat tiers stay at the base ones,
    // since the gear runtime refuses a negative tier (and with it the body).
    const int shield_tier = reaction ? -1 : 0;
    unit["visual_loadout"] = {
        {"unit", {{"shield", {{"owned", !reaction}, {"tier", shield_tier}}}}},
        {"flat_tiers", {{"helm", 0}, {"armor", 0}, {"weapon", 0}, {"shield", 0}, {"wings", 0}}},
    };
    return unit;
}

Json UnitLodStressScene::stress_units(const glm::dvec2& focus, const glm::dvec2& map_size) {
    Json units = Json::array();
    for (int i = 0; i < MOBILE_SMOKE_UNIT_LOD_STRESS_UNITS; ++i) units.push_back(unit_record(i, focus, map_size));
    return units;
}

// The tiers appear both under structures and in flat_tiers. SnapshotContentHash reads the flat
// base_module, so a base with this loadout and no base_style_tier hashes as tier 10.
Json UnitLodStressScene::base_upgrade_loadout() {
    return {
        {"version", 1},
        {"unit", Json::object()},
        {"structures", {{"base_module", {{"tier", 10}, {"owned", true}}}, {"tower_module", {{"tier", 10}, {"owned", true}}}}},
        {"flat_tiers",
         {{"helm", 0}, {"armor", 0}, {"weapon", 0}, {"shield", 0}, {"wings", 0}, {"base_module", 10}, {"tower_module", 10}}},
    };
}

Json UnitLodStressScene::stress_bases(const Json& snapshot) {
    Json bases = Json::array();
    const Json& source = Dict::get_array(snapshot, "bases");
    const std::size_t n = std::min(source.size(), static_cast<std::size_t>(F));
    for (std::size_t i = 0; i < n; ++i) {
        // An entry that is not an object becomes an empty one instead of being dropped, so output
        // positions still match the source list.
        Json base = source[i].is_object() ? source[i] : Json::object();
        base["visual_loadout"] = base_upgrade_loadout();
        base["destroyed"] = false;
        // Lifts hp to at least 1 to agree with the cleared destroyed flag; a source base at 0
        // comes out at 1.
        base["hp"] = std::max<std::int64_t>(Dict::get_int(base, "hp", BASE_HP), 1);
        bases.push_back(std::move(base));
    }
    return bases;
}

// Index 0 goes 1800 beside the focus. Higher indices are spread in rings around whichever corner
// or edge midpoint is farthest from it.
glm::dvec2 UnitLodStressScene::structure_stress_position(const glm::dvec2& focus, const glm::dvec2& map_size,
                                                         int index) {
    const double m = BARRICADE_EDGE_MARGIN_MU;
    const double mx = map_size.x - m;
    const double my = map_size.y - m;
    glm::dvec2 point = focus + glm::dvec2(1800.0, 0.0);
    if (index >= 1) {
        const glm::dvec2 candidates[] = {{m, m},
                                         {mx, m},
                                         {m, my},
                                         {mx, my},
                                         {map_size.x / 2.0, m},
                                         {map_size.x / 2.0, my},
                                         {m, map_size.y / 2.0},
                                         {mx, map_size.y / 2.0}};
        glm::dvec2 corner = candidates[0];
        // Starts below any possible distance, so the first candidate is accepted even when it
        // coincides with the focus.
        double best = -1.0;
        for (const glm::dvec2& candidate : candidates) {
            const double d = glm::length(candidate - focus);
            // Strictly greater: on a tie the earlier candidate stays.
            if (d > best) {
                best = d;
                corner = candidate;
            }
        }
        // Each ring has eight directions and is 260 wider than the last. Index 1 sits at 45
        // degrees with radius 220, index 9 at 45 degrees with radius 480. The first ring has seven
        // points because index 0 is placed elsewhere.
        const double angle = static_cast<double>(index % 8) / 8.0 * 2.0 * PI;
        const double radius = 220.0 + static_cast<double>(index / 8) * 260.0;
        // The ring's centre lies on the margin line itself, so points that fall outside are
        // pressed onto that line and may end up close together.
        point.x = std::clamp(corner.x + std::cos(angle) * radius, m, mx);
        point.y = std::clamp(corner.y + std::sin(angle) * radius, m, my);
    }
    // Index 0 has not been clamped yet and depends on this step; for the others it changes
    // nothing.
    return {clamp_axis(point.x, m, map_size.x), clamp_axis(point.y, m, map_size.y)};
}

Json UnitLodStressScene::stress_barricades(const glm::dvec2& focus, const glm::dvec2& map_size) {
    Json list = Json::array();
    for (int j = 0; j < MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES; ++j) {
        const glm::dvec2 p = structure_stress_position(focus, map_size, j);
        list.push_back({{"id", MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_ID_BASE + j},
                        {"player_id", j % F},
                        {"slot", j % 4},
                        {"x", p.x},
                        {"y", p.y},
                        {"hp", 1000},
                        {"fortify_tier", 10},
                        {"tower_guard_tier", 10},
                        {"tower_cooldown", 0}});
    }
    return list;
}

Json UnitLodStressScene::base_combat_snapshot(const Json& snapshot) {
    Json copy = snapshot.is_object() ? snapshot : Json::object();
    // The contains test must come first, because operator[] on a mutable object would insert a
    // null entry for a missing key.
    Json* bases = copy.contains("bases") && copy["bases"].is_array() ? &copy["bases"] : nullptr;
    if (bases == nullptr) return copy;
    const std::size_t n = std::min(bases->size(), static_cast<std::size_t>(F));
    for (std::size_t i = 0; i < n; ++i) {
        Json& base = (*bases)[i];
        if (!base.is_object()) continue;
        base["hp"] = 0;
        base["destroyed"] = true;
        base["_mobile_smoke_base_combat_hit"] = true;
        base["_mobile_smoke_base_combat_destroy"] = true;
    }
    return copy;
}

Json UnitLodStressScene::unit_combat_reaction_snapshot(const Json& snapshot) {
    Json copy = snapshot.is_object() ? snapshot : Json::object();
    if (!copy.contains("units") || !copy["units"].is_array()) return copy;
    for (Json& unit : copy["units"]) {
        // Selects by the flag unit_record sets on reaction units, so units without it keep their
        // hp.
        if (!unit.is_object() || !Dict::get_bool(unit, "_mobile_smoke_combat_reaction", false)) continue;
        // The floor of 1 makes the unit lose health without dying, however large the loss is.
        unit["hp"] = std::max<std::int64_t>(Dict::get_int(unit, "hp", 100) - REACTION_HP_LOSS, 1);
    }
    return copy;
}

std::optional<Json> UnitLodStressScene::primed_barricades(const Json& barricades) {
    // Three full blocks of F are needed: the first shoots, the second is damaged and the third is
    // removed. A shorter list gives no result instead of a partial one.
    if (!barricades.is_array() || barricades.size() < static_cast<std::size_t>(3 * F)) return std::nullopt;
    Json list = barricades;
    for (int i = 0; i < F; ++i) {
        Json& record = list[static_cast<std::size_t>(i)];
        if (!record.is_object()) continue;
        record["tower_cooldown"] = Dict::get_int(record, "tower_cooldown", 0) + 1;
        // A tower only shows a shot while its arrow is in flight at a unit of
        // the snapshot: each primed tower shoots at one attack target.
        record["structure_kind"] = "tower";
        record["tower_arrow_ticks_remaining"] = PRIMED_ARROW_TICKS;
        record["tower_arrow_ticks_total"] = PRIMED_ARROW_TICKS;
        // Uses the same id formula as the animated supers' targets, so the snapshot must hold the
        // units from stress_units for the arrow to find one.
        record["tower_arrow_target_unit_id"] = MOBILE_SMOKE_UNIT_LOD_STRESS_ID_BASE + 3 * F + i;
    }
    for (int i = F; i < 2 * F; ++i) {
        Json& record = list[static_cast<std::size_t>(i)];
        if (!record.is_object()) continue;
        record["hp"] = std::max<std::int64_t>(Dict::get_int(record, "hp", 1000) - PRIMED_HP_LOSS, 1);
    }
    // Erasing from the back keeps the lower indices valid. Afterwards the record that was at 3 *
    // F, if there is one, sits at 2 * F.
    for (int i = 3 * F - 1; i >= 2 * F; --i) list.erase(static_cast<std::size_t>(i));
    return list;
}

bool UnitLodStressScene::hud_can_show(const Json& snapshot, std::int64_t player_id) {
    // A negative id has to be turned away before the cast, which would make it a huge unsigned
    // index.
    if (player_id < 0) return false;
    const auto index = static_cast<std::size_t>(player_id);
    const Json& players = Dict::get_array(snapshot, "players");
    const Json& bases = Dict::get_array(snapshot, "bases");
    // The id is used as a position in both lists, not matched against id fields, and each size
    // test guards the access after it.
    return index < players.size() && players[index].is_object() && index < bases.size() && bases[index].is_object();
}

}  // namespace qv
