#include "presentation/shell/client_fog.hpp"

#include <vector>

#include "core/dict.hpp"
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

Json visible_copy(const Json& record) {
    Json copy = record;
    copy["visible"] = true;
    return copy;
}

Json placeholder_of(const Json& base) {
    Json copy = base;
    copy["visible"] = false;
    copy["fog_hidden"] = true;
    copy["hp"] = int_of(base, "max_hp", Balance::BASE_HP);
    copy["protected"] = false;
    return copy;
}

// Whether the id names a player of the snapshot: a record with that "id",
// or a record at that position of "players".
bool is_player_id(const Json& snapshot, std::int64_t id) {
    if (id < 0) return false;
    const Json& players = Dict::get_array(snapshot, "players");
    if (!players.is_array()) return false;
    for (const Json& player : players) {
        if (Dict::find(player, "id") != nullptr && int_of(player, "id", -1) == id) return true;
    }
    return id < static_cast<std::int64_t>(players.size()) && players[static_cast<std::size_t>(id)].is_object();
}

// Shared state of one filter pass.
struct Pass {
    const Json& snapshot;
    std::int64_t viewer;
    bool keep;
    // A viewer that is not a player: only what no player owns is visible.
    bool closed;
    Json circles = Json::array();
    std::vector<Circle> vision;
    std::set<std::int64_t> revealed;
    std::int64_t hash = ClientFog::HASH_SEED;
    std::int64_t hidden_units = 0;
    std::int64_t hidden_bases = 0;
    std::int64_t hidden_structures = 0;

    bool owned_visible(std::int64_t owner) const {
        if (closed) return !is_player_id(snapshot, owner);
        return ClientFog::owner_visible(snapshot, viewer, owner);
    }
    bool hit_visible(const Json& record) const {
        return !closed && ClientFog::last_hit_visible(snapshot, viewer, record);
    }
    void mix_last_hit(const Json& record) { hash = ClientFog::hash_mix(hash, int_of(record, "last_hit_by_pid", -1)); }

    Json units() {
        Json out = Json::array();
        for (const Json& unit : Dict::get_array(snapshot, "units")) {
            if (!unit.is_object()) continue;
            if (owned_visible(int_of(unit, "owner_id", -1)) || inside(unit, vision)) {
                out.push_back(visible_copy(unit));
                hash = ClientFog::hash_record(hash, int_of(unit, "id", 0), int_of(unit, "x", 0), int_of(unit, "y", 0),
                                              int_of(unit, "hp", 0));
            } else {
                ++hidden_units;
            }
        }
        return out;
    }

    Json bases() {
        Json out = Json::array();
        for (const Json& base : Dict::get_array(snapshot, "bases")) {
            if (!base.is_object()) continue;
            const std::int64_t owner = int_of(base, "player_id", -1);
            if (owned_visible(owner) || hit_visible(base) || revealed.count(owner) != 0 || inside(base, vision)) {
                out.push_back(visible_copy(base));
                hash = ClientFog::hash_record(hash, owner, int_of(base, "x", 0), int_of(base, "y", 0),
                                              int_of(base, "hp", 0));
                mix_last_hit(base);
                continue;
            }
            ++hidden_bases;
            if (keep) {
                out.push_back(placeholder_of(base));
                hash = ClientFog::hash_mix(hash, ClientFog::FOG_HIDDEN_HP_BUCKET + owner);
            }
        }
        return out;
    }

    // Spruckeries (keyed by owner) and walls and towers (keyed by id).
    Json structures(std::string_view list, std::string_view hash_key) {
        Json out = Json::array();
        for (const Json& record : Dict::get_array(snapshot, list)) {
            if (!record.is_object()) continue;
            if (owned_visible(int_of(record, "player_id", -1)) || hit_visible(record) || inside(record, vision)) {
                out.push_back(visible_copy(record));
                hash = ClientFog::hash_record(hash, int_of(record, hash_key, 0), int_of(record, "x", 0),
                                              int_of(record, "y", 0), int_of(record, "hp", 0));
                mix_last_hit(record);
            } else {
                ++hidden_structures;
            }
        }
        return out;
    }
};

}  // namespace

Json ClientFog::filtered_snapshot(const Json& snapshot, std::int64_t viewer_id, bool keep_hidden_bases, bool replay,
                                  Outcome* outcome) {
    if (outcome != nullptr) *outcome = Outcome{};
    if (!snapshot.is_object() || snapshot.empty() || Dict::get_bool(snapshot, "over", false)) return snapshot;
    const Json& players = Dict::get_array(snapshot, "players");
    const bool listed = players.is_array() && viewer_id >= 0 && viewer_id < static_cast<std::int64_t>(players.size()) &&
                        players[static_cast<std::size_t>(viewer_id)].is_object();
    if (listed) {
        const Json& record = players[static_cast<std::size_t>(viewer_id)];
        if (Dict::get_bool(record, "ghost_spectator", false) || !Dict::get_bool(record, "alive", true)) return snapshot;
    } else if (replay) {
        return snapshot;
    }

    Pass pass{snapshot, viewer_id, keep_hidden_bases, !listed, Json::array(), {}, {}, HASH_SEED, 0, 0, 0};
    if (!pass.closed) {
        pass.circles = vision_centers(snapshot, viewer_id);
        pass.vision = typed_circles(pass.circles);
        pass.revealed = revealed_base_owner_ids(snapshot, viewer_id, pass.circles);
    }
    // Every other key is carried over; the four filtered lists are built afresh.
    Json out = Json::object();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        const std::string& key = it.key();
        if (key != "units" && key != "bases" && key != "spruckeries" && key != "barricades") out[key] = *it;
    }
    out["units"] = pass.units();
    out["bases"] = pass.bases();
    out["spruckeries"] = pass.structures("spruckeries", "player_id");
    out["barricades"] = pass.structures("barricades", "id");
    out["_fog_enabled"] = true;
    out["_fog_method"] = FOG_OF_WAR_METHOD;
    out["_fog_vision"] = pass.circles;
    out["_fog_hidden_unit_count"] = pass.hidden_units;
    out["_fog_hidden_base_count"] = pass.hidden_bases;
    out["_fog_hidden_structure_count"] = pass.hidden_structures;
    out["_fog_content_hash"] = pass.hash;
    if (pass.closed) {
        out[std::string(VIEWER_UNKNOWN_KEY)] = true;
        if (outcome != nullptr) outcome->viewer_unknown = true;
    }
    return out;
}

Json ClientFog::vision_centers(const Json& snapshot, std::int64_t viewer_id) {
    Json circles = Json::array();
    const auto add = [&circles](const Json& record, std::int64_t radius) {
        circles.push_back(Json{{"x", real_of(record, "x")}, {"y", real_of(record, "y")}, {"radius", radius}});
    };
    for (std::string_view list : {std::string_view("bases"), std::string_view("spruckeries")}) {
        for (const Json& record : Dict::get_array(snapshot, list)) {
            if (!record.is_object() || Dict::get_bool(record, "destroyed", false)) continue;
            if (player_on_viewer_team(snapshot, viewer_id, int_of(record, "player_id", -1))) {
                add(record, FOG_STRUCTURE_VISION_RADIUS_MU);
            }
        }
    }
    for (const Json& record : Dict::get_array(snapshot, "barricades")) {
        if (!record.is_object()) continue;
        if (player_on_viewer_team(snapshot, viewer_id, int_of(record, "player_id", -1))) {
            add(record, FOG_STRUCTURE_VISION_RADIUS_MU);
        }
    }
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        if (!unit.is_object() || int_of(unit, "hp", 0) <= 0) continue;
        if (player_on_viewer_team(snapshot, viewer_id, int_of(unit, "owner_id", -1))) {
            add(unit, FOG_UNIT_VISION_RADIUS_MU);
        }
    }
    return circles;
}

std::set<std::int64_t> ClientFog::revealed_base_owner_ids(const Json& snapshot, std::int64_t viewer_id,
                                                          const Json& circles) {
    std::set<std::int64_t> owners;
    const std::vector<Circle> vision = typed_circles(circles);
    for (std::string_view list : {std::string_view("spruckeries"), std::string_view("barricades")}) {
        for (const Json& record : Dict::get_array(snapshot, list)) {
            if (!record.is_object()) continue;
            const std::int64_t owner = int_of(record, "player_id", -1);
            if (owner < 0) continue;
            if (owner_visible(snapshot, viewer_id, owner) || last_hit_visible(snapshot, viewer_id, record) ||
                inside(record, vision)) {
                owners.insert(owner);
            }
        }
    }
    return owners;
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

std::int64_t ClientFog::hash_mix(std::int64_t seed, std::int64_t value) {
    const std::int64_t sum = HashMix::wrap_add(HashMix::wrap_add(HashMix::wrap_mul(seed, HASH_MULTIPLIER), value),
                                               HASH_ADDEND);
    return sum & HASH_MASK;
}

std::int64_t ClientFog::hash_record(std::int64_t seed, std::int64_t a, std::int64_t b, std::int64_t c,
                                    std::int64_t d) {
    return hash_mix(hash_mix(hash_mix(hash_mix(seed, a), b / POSITION_BUCKET_MU), c / POSITION_BUCKET_MU),
                    d / HEALTH_BUCKET);
}

}  // namespace qv
