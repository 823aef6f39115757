/*
 * Filters a match snapshot down to what one viewer's team may see. fog_applies first chooses
 * between handing the snapshot through unchanged, filtering it, or filtering it with the viewer
 * treated as unknown. A Pass works out the vision circles and the revealed owners once; its write
 * method then walks four lists in a fixed order, copying visible records into reused slots and
 * counting the rest. The running hash and the counters live in the Pass and are reset by each
 * write, so one Pass can fill two copies in turn, while parallel writes need a Pass each.
 */
#include "presentation/shell/client_fog.hpp"

#include <vector>

#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "core/hash_mix.hpp"

namespace qv {
namespace {

std::int64_t int_of(const Json& record, std::string_view key, std::int64_t fallback) {
    return Dict::get_int(record, key, fallback);
}

double real_of(const Json& record, std::string_view key) { return Dict::get_real(record, key, 0.0); }

// A vision circle read once from its record, so the point test is plain arithmetic.
struct Circle {
    double x;
    double y;
    double radius;
};

// Anything but an array gives no circles, and entries that are not objects are skipped. A circle
// without a radius gets the unit radius, which matters for lists handed in through the public
// methods.
std::vector<Circle> typed_circles(const Json& circles) {
    std::vector<Circle> out;
    if (!circles.is_array()) return out;
    for (const Json& circle : circles) {
        if (!circle.is_object()) continue;
        out.push_back({real_of(circle, "x"), real_of(circle, "y"),
                       Dict::get_real(circle, "radius", static_cast<double>(ClientFog::FOG_UNIT_VISION_RADIUS_MU))});
    }
    return out;
}

// Compares squared distances, which spares a square root, and counts the rim as inside. With a
// radius of 500 around (0, 0), the point (300, 400) gives 90000 + 160000 = 250000, equal to 500 *
// 500, so it is visible. An empty list means not visible.
bool point_in(double x, double y, const std::vector<Circle>& circles) {
    for (const Circle& c : circles) {
        const double dx = x - c.x;
        const double dy = y - c.y;
        if (dx * dx + dy * dy <= c.radius * c.radius) return true;
    }
    return false;
}

bool inside(const Json& record, const std::vector<Circle>& circles) {
    return point_in(real_of(record, "x"), real_of(record, "y"), circles);
}

// The players' teams, read once per filter pass: `snapshot_team_id` and
// `is_player_id` without a walk over the player list per record.
class Teams {
public:
    // Keeps a reference into the snapshot, so the snapshot must outlive this object.
    explicit Teams(const Json& snapshot) : _players(Dict::get_array(snapshot, "players")) {
        if (!_players.is_array()) return;
        for (const Json& player : _players) {
            // Without this test a record lacking "id" would be stored under -1. Such a player can
            // still be found by list position.
            if (Dict::find(player, "id") == nullptr) continue;
            const std::int64_t id = int_of(player, "id", -1);
            _by_id.push_back({id, int_of(player, "team_id", id)});
        }
    }
    // As ClientFog::snapshot_team_id.
    std::int64_t team(std::int64_t player_id) const {
        if (!_players.is_array()) return player_id;
        // A matching id wins over the list position. Take a first record with id 4 and team_id 1
        // and a second with id 7 and no team_id: team(4) is 1, team(7) is 7, team(0) is 1 through
        // position 0, and team(9) is 9.
        for (const auto& [id, team] : _by_id) {
            if (id == player_id) return team;
        }
        if (player_id >= 0 && player_id < static_cast<std::int64_t>(_players.size())) {
            const Json& at = _players[static_cast<std::size_t>(player_id)];
            if (at.is_object()) return int_of(at, "team_id", player_id);
        }
        return player_id;
    }
    // As ClientFog::player_on_viewer_team.
    bool on_viewer_team(std::int64_t viewer_id, std::int64_t player_id) const {
        // Negative ids stand for no owner and are refused before the equality test, so a viewer of
        // -1 does not match unowned records.
        if (player_id < 0) return false;
        if (player_id == viewer_id) return true;
        return team(player_id) == team(viewer_id);
    }
    // Whether the id names a player of the snapshot: a record with that
    // "id", or a record at that position of "players".
    bool is_player(std::int64_t id) const {
        if (id < 0 || !_players.is_array()) return false;
        for (const auto& entry : _by_id) {
            if (entry.first == id) return true;
        }
        return id < static_cast<std::int64_t>(_players.size()) && _players[static_cast<std::size_t>(id)].is_object();
    }

private:
    const Json& _players;
    std::vector<std::pair<std::int64_t, std::int64_t>> _by_id;
};

// Teammates' structures and living units give sight as well as the viewer's own. Circles come out
// in list order: bases, spruckeries, barricades, units.
Json vision_of(const Json& snapshot, std::int64_t viewer_id, const Teams& teams) {
    Json circles = Json::array();
    const auto add = [&circles](const Json& record, std::int64_t radius) {
        circles.push_back(Json{{"x", real_of(record, "x")}, {"y", real_of(record, "y")}, {"radius", radius}});
    };
    for (std::string_view list : {std::string_view("bases"), std::string_view("spruckeries")}) {
        for (const Json& record : Dict::get_array(snapshot, list)) {
            if (!record.is_object() || Dict::get_bool(record, "destroyed", false)) continue;
            if (teams.on_viewer_team(viewer_id, int_of(record, "player_id", -1))) {
                add(record, ClientFog::FOG_STRUCTURE_VISION_RADIUS_MU);
            }
        }
    }
    for (const Json& record : Dict::get_array(snapshot, "barricades")) {
        if (!record.is_object()) continue;
        if (teams.on_viewer_team(viewer_id, int_of(record, "player_id", -1))) {
            add(record, ClientFog::FOG_STRUCTURE_VISION_RADIUS_MU);
        }
    }
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        // A unit without "hp" reads as 0 and gives no sight.
        if (!unit.is_object() || int_of(unit, "hp", 0) <= 0) continue;
        if (teams.on_viewer_team(viewer_id, int_of(unit, "owner_id", -1))) {
            add(unit, ClientFog::FOG_UNIT_VISION_RADIUS_MU);
        }
    }
    return circles;
}

// Collects the owners whose base is shown because another of their structures gives them away: a
// spruckery or barricade entry that belongs to the viewer's team, was last hit by it, or lies in
// its vision. The circles must therefore be worked out first.
std::set<std::int64_t> revealed_of(const Json& snapshot, std::int64_t viewer_id, const std::vector<Circle>& vision,
                                   const Teams& teams) {
    std::set<std::int64_t> owners;
    for (std::string_view list : {std::string_view("spruckeries"), std::string_view("barricades")}) {
        for (const Json& record : Dict::get_array(snapshot, list)) {
            if (!record.is_object()) continue;
            const std::int64_t owner = int_of(record, "player_id", -1);
            if (owner < 0) continue;
            if (teams.on_viewer_team(viewer_id, owner) ||
                teams.on_viewer_team(viewer_id, int_of(record, "last_hit_by_pid", -1)) || inside(record, vision)) {
                owners.insert(owner);
            }
        }
    }
    return owners;
}

// The record as shown: all its fields and "visible", written over what the
// slot held for the previous snapshot.
void write_visible(Json& slot, const Json& record) {
    // "visible" is excepted since it is set right after. "fog_hidden" is not, so nothing shields
    // the mark a placeholder may have left in this slot.
    JsonAssign::assign_changed_except(slot, record, {"visible"});
    slot["visible"] = true;
}

// A hidden garage as the HUD lists it: at full health, unprotected, marked hidden.
void write_placeholder(Json& slot, const Json& base) {
    // The four keys set below are excepted so that the base's real health and protection are not
    // copied into the slot. Position and the other fields do pass through.
    JsonAssign::assign_changed_except(slot, base, {"visible", "fog_hidden", "hp", "protected"});
    slot["visible"] = false;
    slot["fog_hidden"] = true;
    slot["hp"] = int_of(base, "max_hp", Balance::BASE_HP);
    slot["protected"] = false;
}

// A filtered list written over the one kept from the previous snapshot:
// slot after slot, the surplus dropped at the end.
class ListWriter {
public:
    explicit ListWriter(Json& list) : _list(list) {
        if (!_list.is_array()) _list = Json::array();
    }
    // The list is cut to length when the writer goes out of scope, so it must not be read before
    // then. With 5 slots kept and 3 used, the last 2 are dropped.
    ~ListWriter() {
        Json::array_t& slots = _list.get_ref<Json::array_t&>();
        if (slots.size() > _used) slots.resize(_used);
    }
    ListWriter(const ListWriter&) = delete;
    ListWriter& operator=(const ListWriter&) = delete;
    // Hands out a kept slot with its old content, or appends an empty object once they run out.
    // Appending may move the slots, so fill each one before asking for the next.
    Json& next() {
        Json::array_t& slots = _list.get_ref<Json::array_t&>();
        if (_used == slots.size()) slots.emplace_back(Json::object());
        return slots[_used++];
    }

private:
    Json& _list;
    std::size_t _used = 0;
};

// Shared state of one filter pass; `write` fills one copy.
struct Pass {
    const Json& snapshot;
    std::int64_t viewer;
    // A viewer that is not a player: only what no player owns is visible.
    bool closed;
    Teams teams;
    Json circles = Json::array();
    std::vector<Circle> vision;
    std::set<std::int64_t> revealed;
    bool keep = false;
    std::int64_t hash = ClientFog::HASH_SEED;
    std::int64_t hidden_units = 0;
    std::int64_t hidden_bases = 0;
    std::int64_t hidden_structures = 0;

    Pass(const Json& s, std::int64_t v, bool c) : snapshot(s), viewer(v), closed(c), teams(s) {
        // An unknown viewer gets no circles and no revealed owners. Without this stop its id could
        // be taken as a team number and equal the team_id of a real player, which would open that
        // player's vision.
        if (closed) return;
        circles = vision_of(snapshot, viewer, teams);
        vision = typed_circles(circles);
        revealed = revealed_of(snapshot, viewer, vision, teams);
    }

    bool owned_visible(std::int64_t owner) const {
        if (closed) return !teams.is_player(owner);
        return teams.on_viewer_team(viewer, owner);
    }
    bool hit_visible(const Json& record) const {
        return !closed && teams.on_viewer_team(viewer, int_of(record, "last_hit_by_pid", -1));
    }
    void mix_last_hit(const Json& record) { hash = ClientFog::hash_mix(hash, int_of(record, "last_hit_by_pid", -1)); }

    void units(Json& list) {
        ListWriter out(list);
        for (const Json& unit : Dict::get_array(snapshot, "units")) {
            if (!unit.is_object()) continue;
            if (owned_visible(int_of(unit, "owner_id", -1)) || inside(unit, vision)) {
                write_visible(out.next(), unit);
                // Hidden units stay out of the hash, so one that moves unseen leaves it unchanged.
                hash = ClientFog::hash_record(hash, int_of(unit, "id", 0), int_of(unit, "x", 0), int_of(unit, "y", 0),
                                              int_of(unit, "hp", 0));
            } else {
                ++hidden_units;
            }
        }
    }

    void bases(Json& list) {
        ListWriter out(list);
        for (const Json& base : Dict::get_array(snapshot, "bases")) {
            if (!base.is_object()) continue;
            const std::int64_t owner = int_of(base, "player_id", -1);
            // Any one of the four grounds is enough. The revealed set is used for bases alone:
            // seeing an owner's spruckery or barricade also shows the base, but not the other way
            // round.
            if (owned_visible(owner) || hit_visible(base) || revealed.count(owner) != 0 || inside(base, vision)) {
                write_visible(out.next(), base);
                hash = ClientFog::hash_record(hash, owner, int_of(base, "x", 0), int_of(base, "y", 0),
                                              int_of(base, "hp", 0));
                mix_last_hit(base);
                continue;
            }
            ++hidden_bases;
            if (keep) {
                write_placeholder(out.next(), base);
                // Mixes in the owner but no health or position, so damage to a hidden base does
                // not show in the hash. Owner 3 gives -1 + 3 = 2.
                hash = ClientFog::hash_mix(hash, ClientFog::FOG_HIDDEN_HP_BUCKET + owner);
            }
        }
    }

    // Spruckeries (keyed by owner) and walls and towers (keyed by id).
    void structures(Json& list, std::string_view name, std::string_view hash_key) {
        ListWriter out(list);
        for (const Json& record : Dict::get_array(snapshot, name)) {
            if (!record.is_object()) continue;
            if (owned_visible(int_of(record, "player_id", -1)) || hit_visible(record) || inside(record, vision)) {
                write_visible(out.next(), record);
                hash = ClientFog::hash_record(hash, int_of(record, hash_key, 0), int_of(record, "x", 0),
                                              int_of(record, "y", 0), int_of(record, "hp", 0));
                mix_last_hit(record);
            } else {
                ++hidden_structures;
            }
        }
    }

    // One copy, written over `out`: every other key is carried over, the four
    // filtered lists and the fog's own keys are written afresh.
    void write(Json& out, bool keep_hidden_bases) {
        // What a former write left behind is cleared, since the same pass may fill the render copy
        // and then the HUD copy.
        keep = keep_hidden_bases;
        hash = ClientFog::HASH_SEED;
        hidden_units = 0;
        hidden_bases = 0;
        hidden_structures = 0;
        // The excepted lists stay in `out` as they were, which gives ListWriter its old slots to
        // write over. The unknown-viewer key is not excepted, so a mark from an earlier closed
        // pass is not shielded.
        JsonAssign::assign_changed_except(out, snapshot,
                                          {"units", "bases", "spruckeries", "barricades", "_fog_enabled", "_fog_method",
                                           "_fog_vision", "_fog_hidden_unit_count", "_fog_hidden_base_count",
                                           "_fog_hidden_structure_count", "_fog_content_hash"});
        // These four calls must keep their order, because each hash step builds on the one before,
        // and must come before the counts and the hash are stored.
        units(out["units"]);
        bases(out["bases"]);
        structures(out["spruckeries"], "spruckeries", "player_id");
        structures(out["barricades"], "barricades", "id");
        out["_fog_enabled"] = true;
        out["_fog_method"] = ClientFog::FOG_OF_WAR_METHOD;
        JsonAssign::assign_changed(out["_fog_vision"], circles);
        out["_fog_hidden_unit_count"] = hidden_units;
        out["_fog_hidden_base_count"] = hidden_bases;
        out["_fog_hidden_structure_count"] = hidden_structures;
        out["_fog_content_hash"] = hash;
        if (closed) out[std::string(ClientFog::VIEWER_UNKNOWN_KEY)] = true;
    }
};

// Whether fog applies to the snapshot for the viewer, and whether the viewer
// is one of its listed players.
struct Applies {
    bool fog = false;
    bool listed = false;
};

Applies fog_applies(const Json& snapshot, std::int64_t viewer_id, bool replay) {
    if (!snapshot.is_object() || snapshot.empty() || Dict::get_bool(snapshot, "over", false)) return {};
    const Json& players = Dict::get_array(snapshot, "players");
    // The viewer is looked up by list position, not by the "id" field. With two players, viewer 2
    // is unlisted: a replay then shows everything, while a running match takes the closed path.
    const bool listed = players.is_array() && viewer_id >= 0 && viewer_id < static_cast<std::int64_t>(players.size()) &&
                        players[static_cast<std::size_t>(viewer_id)].is_object();
    if (listed) {
        const Json& record = players[static_cast<std::size_t>(viewer_id)];
        if (Dict::get_bool(record, "ghost_spectator", false) || !Dict::get_bool(record, "alive", true)) return {};
    } else if (replay) {
        return {};
    }
    return {true, listed};
}

}  // namespace

Json ClientFog::filtered_snapshot(const Json& snapshot, std::int64_t viewer_id, bool keep_hidden_bases, bool replay,
                                  Outcome* outcome) {
    if (outcome != nullptr) *outcome = Outcome{};
    const Applies applies = fog_applies(snapshot, viewer_id, replay);
    if (!applies.fog) return snapshot;
    Pass pass(snapshot, viewer_id, !applies.listed);
    Json out = Json::object();
    pass.write(out, keep_hidden_bases);
    if (pass.closed && outcome != nullptr) outcome->viewer_unknown = true;
    return out;
}

void ClientFog::filter_into(Json& render_copy, Json& hud_copy, const Json& snapshot, std::int64_t viewer_id, bool replay,
                            Outcome* outcome, ChunkRunner* runner) {
    if (outcome != nullptr) *outcome = Outcome{};
    const Applies applies = fog_applies(snapshot, viewer_id, replay);
    if (!applies.fog) {
        // Assigned without excepted keys, since these copies may still hold fog keys and shortened
        // lists from a filtered snapshot.
        JsonAssign::assign_changed(render_copy, snapshot);
        JsonAssign::assign_changed(hud_copy, snapshot);
        return;
    }
    Pass pass(snapshot, viewer_id, !applies.listed);
    if (runner != nullptr) {
        // Each copy has its own pass state and its own output; both only read the snapshot.
        Pass hud_pass = pass;
        // Both writes use locals by reference, so this relies on run returning after the two are
        // done; pass.closed is read next.
        runner->run(2, 1, [&](std::size_t i) {
            if (i == 0) {
                pass.write(render_copy, false);
            } else {
                hud_pass.write(hud_copy, true);
            }
        });
    } else {
        pass.write(render_copy, false);
        pass.write(hud_copy, true);
    }
    if (pass.closed && outcome != nullptr) outcome->viewer_unknown = true;
}

// Does not ask whether fog applies: circles are worked out even for a finished match or a viewer
// the filter would treat as unknown.
Json ClientFog::vision_centers(const Json& snapshot, std::int64_t viewer_id) {
    return vision_of(snapshot, viewer_id, Teams(snapshot));
}

std::set<std::int64_t> ClientFog::revealed_base_owner_ids(const Json& snapshot, std::int64_t viewer_id,
                                                          const Json& circles) {
    return revealed_of(snapshot, viewer_id, typed_circles(circles), Teams(snapshot));
}

bool ClientFog::owner_visible(const Json& snapshot, std::int64_t viewer_id, std::int64_t owner_id) {
    return player_on_viewer_team(snapshot, viewer_id, owner_id);
}

bool ClientFog::last_hit_visible(const Json& snapshot, std::int64_t viewer_id, const Json& record) {
    return player_on_viewer_team(snapshot, viewer_id, int_of(record, "last_hit_by_pid", -1));
}

bool ClientFog::player_on_viewer_team(const Json& snapshot, std::int64_t viewer_id, std::int64_t player_id) {
    if (player_id < 0) return false;
    if (player_id == viewer_id) return true;
    return snapshot_team_id(snapshot, player_id) == snapshot_team_id(snapshot, viewer_id);
}

// Walks the player list on each call, where Teams keeps a table. Both must give the same answers,
// or the filter and the public checks would disagree on who is a teammate.
std::int64_t ClientFog::snapshot_team_id(const Json& snapshot, std::int64_t player_id) {
    const Json& players = Dict::get_array(snapshot, "players");
    if (!players.is_array()) return player_id;
    for (const Json& player : players) {
        if (Dict::find(player, "id") != nullptr && int_of(player, "id", -1) == player_id) {
            return int_of(player, "team_id", player_id);
        }
    }
    if (player_id >= 0 && player_id < static_cast<std::int64_t>(players.size())) {
        const Json& at = players[static_cast<std::size_t>(player_id)];
        if (at.is_object()) return int_of(at, "team_id", player_id);
    }
    return player_id;
}

bool ClientFog::point_visible(double x, double y, const Json& circles) {
    return point_in(x, y, typed_circles(circles));
}

// Wrapping 64-bit arithmetic cut to the low 31 bits, so the result lies between 0 and 2147483647
// even when the sum is negative. Seed 193 and value 0 give 3238080467 + 2166136261 = 5404216728,
// masked to 1109249432.
std::int64_t ClientFog::hash_mix(std::int64_t seed, std::int64_t value) {
    const std::int64_t sum = HashMix::wrap_add(HashMix::wrap_add(HashMix::wrap_mul(seed, HASH_MULTIPLIER), value),
                                               HASH_ADDEND);
    return sum & HASH_MASK;
}

// Position and health are divided down before mixing, so small changes keep the hash: x from 1000
// to 1249 gives 4 and 1250 gives 5, while health 99 gives 3 and 100 gives 4. The first value goes
// in whole.
std::int64_t ClientFog::hash_record(std::int64_t seed, std::int64_t a, std::int64_t b, std::int64_t c,
                                    std::int64_t d) {
    return hash_mix(hash_mix(hash_mix(hash_mix(seed, a), b / POSITION_BUCKET_MU), c / POSITION_BUCKET_MU),
                    d / HEALTH_BUCKET);
}

}  // namespace qv
