#include "sim/snapshot.hpp"

#include "sim/match.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dict.hpp"
#include "core/string_hash.hpp"
#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/race_config.hpp"
#include "sim/units.hpp"
#include "sim/upgrades.hpp"
#include "sim/visual_loadout.hpp"

namespace qv {
namespace {

using Archetype = RaceConfig::Archetype;
using ModifierSet = RaceConfig::ModifierSet;
using UpgradeTiers = PlayerState::UpgradeTiers;

// ---- building dictionaries without a lookup per key ----

Json new_object() { return Json(Json::value_t::object); }

Json new_array(std::size_t capacity) {
    Json out(Json::value_t::array);
    out.get_ref<Json::array_t&>().reserve(capacity);
    return out;
}

Json::object_t& fields(Json& object) { return object.get_ref<Json::object_t&>(); }

// Each key is offered the end of the map first: records that put their keys
// in ascending order are built without a search (any order stays correct).
void put(Json::object_t& o, const char* key, std::int64_t value) { o.emplace_hint(o.end(), key, value); }
void put(Json::object_t& o, const char* key, bool value) { o.emplace_hint(o.end(), key, value); }
void put(Json::object_t& o, const char* key, std::string_view value) {
    o.emplace_hint(o.end(), key, std::string(value));
}
void put(Json::object_t& o, const char* key, const std::string& value) { o.emplace_hint(o.end(), key, value); }
void put(Json::object_t& o, const char* key, Json value) { o.emplace_hint(o.end(), key, std::move(value)); }
void put(Json::object_t& o, const char* key, int value) = delete;

Json tab_ids() {
    Json tabs = new_array(MatchSnapshot::RESULT_TAB_IDS.size());
    for (const std::string_view tab : MatchSnapshot::RESULT_TAB_IDS) {
        tabs.push_back(std::string(tab));
    }
    return tabs;
}

// max(0, target - now) without overflow for any stored ticks.
std::int64_t ticks_until(std::int64_t target, std::int64_t now) {
    std::int64_t left = 0;
    if (__builtin_sub_overflow(target, now, &left)) {
        return target > now ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    return left > 0 ? left : 0;
}

// Whether two points lie within `radius` of each other (squared distances),
// for any stored coordinates.
bool within_radius(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t radius) {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    if (__builtin_sub_overflow(ax, bx, &dx) || __builtin_sub_overflow(ay, by, &dy)) {
        return false;
    }
    if (dx > radius || dx < -radius || dy > radius || dy < -radius) {
        return false;
    }
    return dx * dx + dy * dy <= radius * radius;
}

// The visual content hash as it is fed, value by value.
class VisualHash {
public:
    void mix(std::int64_t v) { _h = MatchSnapshot::_visual_content_hash_mix(_h, v); }
    void mix_flag(bool b) { _h = MatchSnapshot::_visual_content_hash_mix_flag(_h, b); }
    void mix_text_hash(std::uint32_t s) { mix(static_cast<std::int64_t>(s)); }
    std::int64_t value() const { return _h; }

private:
    std::int64_t _h = MatchSnapshot::VISUAL_CONTENT_HASH_START;
};

// String hashes of the few distinct short texts a snapshot repeats per record
// (branches, kinds, hero ids); a text past the capacity is hashed directly.
class TextHashMemo {
public:
    void clear() { _size = 0; }
    std::uint32_t hash(std::string_view text) {
        for (std::size_t i = 0; i < _size; ++i) {
            if (_entries[i].first == text) {
                return _entries[i].second;
            }
        }
        const std::uint32_t h = StringHash::hash(text);
        if (_size < _entries.size()) {
            _entries[_size++] = {text, h};
        }
        return h;
    }

private:
    std::array<std::pair<std::string_view, std::uint32_t>, 8> _entries{};
    std::size_t _size = 0;
};

// A soldier's max hp and archetype hash, keyed by the archetype id text.
struct SoldierMemo {
    std::string_view archetype_id;
    std::int64_t max_hp = 0;
    std::uint32_t archetype_hash = 0;
};

// What one call knows about one player, filled once per call.
struct PlayerInfo {
    // Counting pass.
    std::int64_t live_units = 0;
    std::int64_t live_army_units = 0;
    std::int64_t live_heroes = 0;
    std::int64_t live_supers = 0;
    std::int64_t barricades = 0;
    std::int64_t towers = 0;
    std::int64_t super_expires_in = 0;
    bool trader_nearby = false;

    // Player pass.
    std::string race_id;
    std::uint32_t race_hash = 0;
    std::int64_t team_id = 0;
    const UpgradeTiers* upgrades = nullptr;
    const ModifierSet* race_modifiers = nullptr;
    UnitModifierValues race_values;
    const std::vector<Archetype>* roster = nullptr;
    std::int64_t wall_fortify_tier = 0;
    std::int64_t tower_guard_tier = 0;
    std::int64_t base_style_tier = 0;
    std::int64_t barricade_max_hp = 0;
    std::int64_t super_max_hp = 0;
    std::vector<SoldierMemo> soldiers;
    // Full form only.
    Json visual_upgrades;
    std::shared_ptr<const Json> visual_loadout;

    void reset_counts() {
        live_units = live_army_units = live_heroes = live_supers = 0;
        barricades = towers = super_expires_in = 0;
        trader_nearby = false;
        soldiers.clear();
    }
    void release_payloads() {
        visual_upgrades = Json();
        visual_loadout.reset();
    }
};

// Buffers reused by every call on a thread, so a snapshot allocates only the
// dictionary it returns.
struct Scratch {
    std::vector<PlayerInfo> players;
    // Stands in for an owner index outside the player list, which a sound
    // state never holds: no race, no upgrades, no modifiers.
    PlayerInfo unknown_owner;
    TextHashMemo texts;
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

const UpgradeTiers& no_upgrades() {
    static const UpgradeTiers empty;
    return empty;
}

Json visual_upgrades_of(const UpgradeTiers& upgrades) {
    Json out = new_object();
    Json::object_t& o = fields(out);
    for (const std::string_view id : MatchSnapshot::VISUAL_UPGRADE_IDS) {
        o.emplace(std::string(id), upgrades.tier(id));
    }
    return out;
}

// The race id of a player: its configured race, else the default race of its seat.
std::string race_id_for(const MatchConfig& config, std::int64_t pid) {
    const auto& races = config.race_assignments;
    if (pid >= 0 && static_cast<std::uint64_t>(pid) < races.size()) {
        return races[static_cast<std::size_t>(pid)];
    }
    if (pid < 0) {
        return {};
    }
    const std::vector<std::string> defaults = ContentCatalog::default_race_assignments(pid + 1);
    return static_cast<std::uint64_t>(pid) < defaults.size() ? defaults[static_cast<std::size_t>(pid)] : std::string();
}

void fill_player_info(PlayerInfo& info, const MatchState& state, const PlayerState* player, std::int64_t pid,
                      bool compact) {
    const MatchConfig& config = state.config;
    info.race_id = race_id_for(config, pid);
    info.race_hash = StringHash::hash(info.race_id);
    info.team_id = state.team_for_player(pid);
    info.upgrades = player != nullptr ? &player->upgrades : &no_upgrades();
    info.race_modifiers = &UnitMath::race_modifiers(&config, pid);
    info.race_values = UnitModifierValues(*info.race_modifiers);
    info.roster = &UnitMath::roster_for_player(&config, pid);
    info.wall_fortify_tier = info.upgrades->tier_at(UpgradeCatalog::WALL_FORTIFY);
    info.tower_guard_tier = info.upgrades->tier_at(UpgradeCatalog::TOWER_GUARD);
    info.base_style_tier = MatchSnapshot::_compact_base_style_tier(info.wall_fortify_tier);
    info.barricade_max_hp = UnitMath::barricade_max_hp(*info.upgrades);
    info.super_max_hp = UnitMath::max_hp(*info.upgrades, true, info.race_values);
    if (compact) {
        info.release_payloads();
    } else {
        info.visual_upgrades = visual_upgrades_of(*info.upgrades);
    }
}

std::int64_t soldier_max_hp(PlayerInfo& info, const UnitState& unit, std::uint32_t* archetype_hash) {
    for (const SoldierMemo& memo : info.soldiers) {
        if (memo.archetype_id == unit.archetype_id) {
            *archetype_hash = memo.archetype_hash;
            return memo.max_hp;
        }
    }
    const Archetype& archetype = UnitMath::archetype_in_roster(*info.roster, unit.archetype_id);
    const UnitModifierValues modifiers = UnitMath::unit_modifier_values(info.race_values, archetype);
    SoldierMemo memo;
    memo.archetype_id = unit.archetype_id;
    memo.max_hp = UnitMath::max_hp(*info.upgrades, false, modifiers);
    memo.archetype_hash = StringHash::hash(unit.archetype_id);
    info.soldiers.push_back(memo);
    *archetype_hash = memo.archetype_hash;
    return memo.max_hp;
}

std::string_view result_status(const MatchState& state, const PlayerState& player) {
    if (state.over) {
        if (state.winner_team < 0) {
            return "draw";
        }
        return state.team_for_player(player.id) == state.winner_team ? "winner" : "defeated";
    }
    return player.alive ? "active" : "ghost";
}

// ---- the records ----

Json player_record(const MatchState& state, const PlayerState& player, const PlayerInfo& info, bool compact) {
    Json out = new_object();
    Json::object_t& o = fields(out);
    // Keys in ascending order (each lands at the end of the map without a
    // search); the full form adds its payloads among them.
    const RaceConfig* race = compact ? nullptr : ContentCatalog::get_race(info.race_id);
    put(o, "alive", player.alive);
    put(o, "army_control_mode", player.army_control_mode);
    put(o, "barricade_max_hp", info.barricade_max_hp);
    put(o, "barricades_built", info.barricades);
    put(o, "eliminated", !player.alive);
    put(o, "food_cap", UnitMath::food_cap(player.upgrades, info.race_values));
    put(o, "food_used", info.live_army_units);
    put(o, "ghost_spectator", !player.alive && !state.over);
    put(o, "gold", player.gold);
    put(o, "hero_alive", player.hero_alive);
    put(o, "hero_id", player.hero_id);
    put(o, "hero_next_upgrade_id", MatchSnapshot::_hero_next_upgrade_id(player));
    put(o, "hero_unit_id", player.hero_unit_id);
    put(o, "hero_upgrade_claims", player.hero_upgrade_claims);
    put(o, "hero_upgrade_points", player.hero_upgrade_points_available());
    put(o, "hero_xp", player.hero_xp);
    put(o, "id", player.id);
    put(o, "income_gold", player.income_gold);
    put(o, "income_lumber", player.income_lumber);
    put(o, "kills", player.kills);
    put(o, "live_army_units", info.live_army_units);
    put(o, "live_heroes", info.live_heroes);
    put(o, "live_supers", info.live_supers);
    put(o, "live_units", info.live_units);
    put(o, "lumber", player.lumber);
    put(o, "race_id", info.race_id);
    if (!compact) {
        put(o, "race_modifiers", info.race_modifiers->to_dict());
        put(o, "race_palette", race != nullptr ? race->visual_palette.to_dict() : new_object());
    }
    put(o, "result_status", result_status(state, player));
    put(o, "super_alive", player.super_alive);
    put(o, "super_expires_in", info.super_expires_in);
    put(o, "super_ready_in", ticks_until(player.super_ready_tick, state.tick));
    put(o, "team_id", info.team_id);
    put(o, "tower_guard_tier", info.tower_guard_tier);
    put(o, "towers_built", info.towers);
    put(o, "trader_nearby", info.trader_nearby);
    put(o, "units_spawned", player.units_spawned);
    put(o, "upgrades", player.upgrades.to_dict());
    if (!compact) {
        put(o, "visual_loadout", *info.visual_loadout);
        put(o, "visual_upgrades", info.visual_upgrades);
    }
    return out;
}

}  // namespace

std::string_view MatchSnapshot::_hero_next_upgrade_id(const PlayerState& player) {
    return SimMatch::_next_hero_upgrade_id(&player);
}

Json MatchSnapshot::_results_payload(const MatchState& state, const Json& players, const Json& bases) {
    Json out = new_object();
    Json::object_t& o = fields(out);
    put(o, "over", state.over);

    const std::size_t row_count = players.is_array() ? players.size() : 0;
    Json rows = new_array(row_count);
    static const Json no_bases = Json::array();
    const Json& base_list = bases.is_array() ? bases : no_bases;
    for (std::size_t index = 0; index < row_count; ++index) {
        const Json& record = players[index];
        const std::int64_t id = Dict::get_int(record, "id", static_cast<std::int64_t>(index));
        const bool alive = Dict::get_bool(record, "alive", true);
        const std::int64_t team = state.team_for_player(id);

        Json row = new_object();
        Json::object_t& r = fields(row);
        const bool has_base = id >= 0 && static_cast<std::uint64_t>(id) < base_list.size();
        static const Json no_base = Json::object();
        const Json& base = has_base ? base_list[static_cast<std::size_t>(id)] : no_base;
        // Keys in ascending order.
        put(r, "alive", alive);
        put(r, "eliminated", Dict::get_bool(record, "eliminated", !alive));
        for (const char* key : {"food_cap", "food_used"}) {
            put(r, key, Dict::get_int(record, key, 0));
        }
        put(r, "garage_destroyed", Dict::get_bool(base, "destroyed", true));
        put(r, "garage_hp", Dict::get_int(base, "hp", 0));
        put(r, "garage_max_hp", Dict::get_int(base, "max_hp", Balance::GARAGE_HP));
        put(r, "ghost_spectator", Dict::get_bool(record, "ghost_spectator", false));
        put(r, "gold", Dict::get_int(record, "gold", 0));
        put(r, "hero_alive", Dict::get_bool(record, "hero_alive", false));
        put(r, "hero_upgrade_claims", Dict::get_int(record, "hero_upgrade_claims", 0));
        put(r, "hero_xp", Dict::get_int(record, "hero_xp", 0));
        put(r, "id", id);
        for (const char* key : {"income_gold", "income_lumber", "kills", "live_army_units", "live_units", "lumber"}) {
            put(r, key, Dict::get_int(record, key, 0));
        }
        put(r, "status", Dict::get_string(record, "result_status", "active"));
        put(r, "team_id", team);
        put(r, "units_spawned", Dict::get_int(record, "units_spawned", 0));
        put(r, "winner", state.over && state.winner_team >= 0 && team == state.winner_team);
        rows.push_back(std::move(row));
    }
    put(o, "rows", std::move(rows));
    put(o, "tabs", tab_ids());
    put(o, "winner", state.winner);
    put(o, "winner_team", state.winner_team);
    return out;
}

Json MatchSnapshot::from_state(const MatchState& state, bool compact_unit_payload) {
    const bool compact = compact_unit_payload;
    const bool full = !compact;
    const std::int64_t tick = state.tick;
    Scratch& s = scratch();
    s.texts.clear();

    // ---- counting pass ----
    const std::size_t player_count = state.players.size();
    if (s.players.size() < player_count) {
        s.players.resize(player_count);
    }
    for (std::size_t i = 0; i < player_count; ++i) {
        s.players[i].reset_counts();
    }
    s.unknown_owner.reset_counts();
    const auto info_for = [&](std::int64_t owner) -> PlayerInfo& {
        return owner >= 0 && static_cast<std::uint64_t>(owner) < player_count ? s.players[static_cast<std::size_t>(owner)]
                                                                               : s.unknown_owner;
    };
    const auto counted = [&](std::int64_t owner) -> PlayerInfo* {
        return owner >= 0 && static_cast<std::uint64_t>(owner) < player_count ? &s.players[static_cast<std::size_t>(owner)]
                                                                              : nullptr;
    };
    for (const UnitState& unit : state.units) {
        PlayerInfo* info = unit.hp > 0 ? counted(unit.owner_id) : nullptr;
        if (info == nullptr) {
            continue;
        }
        ++info->live_units;
        if (unit.is_hero) {
            ++info->live_heroes;
        } else if (unit.is_super) {
            ++info->live_supers;
            if (unit.super_expire_tick > 0) {
                info->super_expires_in = ticks_until(unit.super_expire_tick, tick);
            }
        } else {
            ++info->live_army_units;
        }
    }
    for (const BarricadeState& structure : state.barricades) {
        if (PlayerInfo* info = counted(structure.player_id)) {
            if (structure.is_tower()) {
                ++info->towers;
            } else {
                ++info->barricades;
            }
        }
    }
    if (!state.traders.empty()) {
        for (const UnitState& unit : state.units) {
            PlayerInfo* info = unit.hp > 0 && !unit.is_super ? counted(unit.owner_id) : nullptr;
            if (info == nullptr || info->trader_nearby) {
                continue;
            }
            for (const TraderState& trader : state.traders) {
                if (within_radius(unit.x, unit.y, trader.x, trader.y, Balance::TRADER_INTERACTION_RADIUS_MU)) {
                    info->trader_nearby = true;
                    break;
                }
            }
        }
    }

    VisualHash hash;
    Json snapshot = new_object();
    Json::object_t& top = fields(snapshot);

    // ---- players ----
    Json players = new_array(player_count);
    for (std::size_t i = 0; i < player_count; ++i) {
        const PlayerState& player = state.players[i];
        PlayerInfo& info = s.players[i];
        fill_player_info(info, state, &player, player.id, compact);
        if (full) {
            info.visual_loadout = VisualLoadout::for_player(player.upgrades.to_dict(), info.race_id);
        }
        players.push_back(player_record(state, player, info, compact));
        hash.mix(player.id);
        hash.mix_text_hash(info.race_hash);
        hash.mix(info.team_id);
    }
    bool unknown_owner_ready = false;
    const auto owner_info = [&](std::int64_t owner) -> PlayerInfo& {
        PlayerInfo& info = info_for(owner);
        if (&info == &s.unknown_owner && !unknown_owner_ready) {
            fill_player_info(info, state, nullptr, -1, compact);
            if (full) {
                info.visual_loadout = VisualLoadout::for_player(new_object(), info.race_id);
            }
            unknown_owner_ready = true;
        }
        return info;
    };
    const auto team_of = [&](std::int64_t owner) { return state.team_for_player(owner); };

    // ---- garages ----
    const RulesetConfig* ruleset = state.config.ruleset_config();
    const std::int64_t garage_max_hp = ruleset != nullptr ? ruleset->garage_hp : Balance::GARAGE_HP;
    Json bases = new_array(state.bases.size());
    for (const BaseState& base : state.bases) {
        const PlayerInfo& info = owner_info(base.player_id);
        const bool is_protected = info.barricades >= Balance::BARRICADE_SLOTS;
        Json record = new_object();
        Json::object_t& o = fields(record);
        // Keys in ascending order, each form's own among them.
        if (compact) {
            put(o, "base_style_tier", info.base_style_tier);
        }
        put(o, "destroyed", base.destroyed);
        put(o, "hp", base.hp);
        put(o, "last_hit_by_pid", base.last_hit_by_pid);
        if (full) {
            put(o, "live_barricades", info.barricades);
            put(o, "live_towers", info.towers);
        }
        put(o, "max_hp", garage_max_hp);
        put(o, "player_id", base.player_id);
        put(o, "protected", is_protected);
        if (full) {
            put(o, "structure_kind", BaseState::STRUCTURE_KIND);
        }
        put(o, "team_id", team_of(base.player_id));
        if (full) {
            put(o, "visual_loadout", *info.visual_loadout);
        }
        put(o, "x", base.x);
        put(o, "y", base.y);
        bases.push_back(std::move(record));
        hash.mix(base.player_id);
        hash.mix(base.x);
        hash.mix(base.y);
        hash.mix(base.hp);
        hash.mix(base.last_hit_by_pid);
        hash.mix_flag(base.destroyed);
        hash.mix_flag(is_protected);
        hash.mix(info.base_style_tier);
    }

    // ---- upgrade buildings (full form only) ----
    Json spruckeries = new_array(full ? state.spruckeries.size() : 0);
    if (full) {
        for (const SpruckeryState& spruckery : state.spruckeries) {
            const PlayerInfo& info = owner_info(spruckery.player_id);
            Json record = new_object();
            Json::object_t& o = fields(record);
            put(o, "destroyed", spruckery.destroyed);
            put(o, "hp", spruckery.hp);
            put(o, "last_hit_by_pid", spruckery.last_hit_by_pid);
            put(o, "max_hp", Balance::SPRUCKERY_HP);
            put(o, "player_id", spruckery.player_id);
            put(o, "structure_kind", SPRUCKERY_STRUCTURE_KIND);
            put(o, "team_id", team_of(spruckery.player_id));
            put(o, "visual_loadout", *info.visual_loadout);
            put(o, "x", spruckery.x);
            put(o, "y", spruckery.y);
            spruckeries.push_back(std::move(record));
            hash.mix(spruckery.player_id);
            hash.mix(spruckery.x);
            hash.mix(spruckery.y);
            hash.mix(spruckery.hp);
            hash.mix(spruckery.last_hit_by_pid);
            hash.mix_flag(spruckery.destroyed);
        }
    }

    // ---- traders ----
    Json traders = new_array(state.traders.size());
    for (const TraderState& trader : state.traders) {
        Json record = new_object();
        Json::object_t& o = fields(record);
        put(o, "id", trader.id);
        put(o, "interaction_radius_mu", Balance::TRADER_INTERACTION_RADIUS_MU);
        put(o, "next_reposition_in", ticks_until(trader.next_reposition_tick, tick));
        put(o, "reposition_count", trader.reposition_count);
        put(o, "structure_kind", TRADER_STRUCTURE_KIND);
        put(o, "x", trader.x);
        put(o, "y", trader.y);
        traders.push_back(std::move(record));
        hash.mix(trader.id);
        hash.mix(trader.x);
        hash.mix(trader.y);
        hash.mix(trader.reposition_count);
    }

    // ---- units ----
    Json units = new_array(state.units.size());
    for (const UnitState& unit : state.units) {
        PlayerInfo& info = owner_info(unit.owner_id);
        const std::int64_t team = team_of(unit.owner_id);
        std::uint32_t archetype_hash = 0;
        std::int64_t max_hp = 0;
        if (unit.is_hero) {
            max_hp = UnitMath::hero_max_hp(*info.upgrades, info.race_values, unit.hero_id);
            archetype_hash = s.texts.hash(unit.archetype_id);
        } else if (unit.is_super) {
            max_hp = info.super_max_hp;
            archetype_hash = s.texts.hash(unit.archetype_id);
        } else {
            max_hp = soldier_max_hp(info, unit, &archetype_hash);
        }
        const std::string_view hero_id = unit.is_hero ? std::string_view(unit.hero_id) : std::string_view();
        const bool poisoned = unit.poison_ticks > 0;
        const bool stunned = unit.stun_ticks > 0;

        // Keys in ascending order; the compact form leaves out the
        // full-only keys and shows most flags only when set (absent keys
        // read as 0, -1 or false).
        Json record = new_object();
        Json::object_t& o = fields(record);
        if (full) {
            put(o, "archetype_id", unit.archetype_id);
            put(o, "attack_anim_seq", unit.attack_anim_seq);
            put(o, "attack_cooldown", unit.attack_cooldown);
            put(o, "attack_range_mu", unit.is_hero ? UnitMath::hero_attack_range_mu()
                                                   : UnitMath::attack_range_mu(&state.config, unit.owner_id,
                                                                               unit.archetype_id, unit.is_super));
            put(o, "combat_branch", unit.combat_branch);
        } else if (unit.attack_cooldown > 0) {
            put(o, "attack_cooldown", std::int64_t{1});
        }
        put(o, "crit_proc_seq", unit.crit_proc_seq);
        put(o, "evasion_proc_seq", unit.evasion_proc_seq);
        if (full || unit.has_move_order) put(o, "has_move_order", unit.has_move_order);
        put(o, "hero_id", hero_id);
        put(o, "hero_retreating", unit.hero_retreating);
        put(o, "hp", unit.hp);
        put(o, "id", unit.id);
        if (full || unit.is_hero) put(o, "is_hero", unit.is_hero);
        if (full || unit.is_super) put(o, "is_super", unit.is_super);
        put(o, "max_hp", max_hp);
        if (full) {
            put(o, "order_x", unit.order_x);
            put(o, "order_y", unit.order_y);
        }
        put(o, "owner_id", unit.owner_id);
        put(o, "poison_proc_seq", unit.poison_proc_seq);
        if (full || poisoned) put(o, "poisoned", poisoned);
        put(o, "pulverize_proc_seq", unit.pulverize_proc_seq);
        put(o, "race_id", info.race_id);
        put(o, "reflect_proc_seq", unit.reflect_proc_seq);
        put(o, "shield_block_seq", unit.shield_block_seq);
        put(o, "stun_proc_seq", unit.stun_proc_seq);
        if (full || stunned) put(o, "stunned", stunned);
        if (full || unit.target_unit_id >= 0) put(o, "target_unit_id", unit.target_unit_id);
        put(o, "team_id", team);
        if (full) {
            put(o, "visual_loadout", *info.visual_loadout);
            put(o, "visual_upgrades", info.visual_upgrades);
        }
        put(o, "x", unit.x);
        put(o, "y", unit.y);
        units.push_back(std::move(record));

        hash.mix(unit.id);
        hash.mix(unit.owner_id);
        hash.mix_text_hash(info.race_hash);
        hash.mix_text_hash(archetype_hash);
        hash.mix_text_hash(s.texts.hash(unit.combat_branch));
        hash.mix(team);
        hash.mix(unit.x);
        hash.mix(unit.y);
        hash.mix(unit.hp);
        hash.mix(max_hp);
        if (full) {
            hash.mix(unit.attack_anim_seq);
            hash.mix(unit.attack_cooldown);
        } else {
            hash.mix_flag(unit.attack_cooldown > 0);
        }
        hash.mix(unit.target_unit_id);
        hash.mix_flag(unit.has_move_order);
        hash.mix_flag(unit.is_super);
        hash.mix_flag(unit.is_hero);
        hash.mix_text_hash(s.texts.hash(hero_id));
        hash.mix_flag(unit.hero_retreating);
        hash.mix(unit.shield_block_seq);
        hash.mix(unit.crit_proc_seq);
        hash.mix(unit.stun_proc_seq);
        hash.mix(unit.poison_proc_seq);
        hash.mix(unit.evasion_proc_seq);
        hash.mix(unit.pulverize_proc_seq);
        hash.mix(unit.reflect_proc_seq);
        hash.mix_flag(poisoned);
        hash.mix_flag(stunned);
    }

    // ---- barricades and towers ----
    Json barricades = new_array(state.barricades.size());
    for (const BarricadeState& structure : state.barricades) {
        const PlayerInfo& info = owner_info(structure.player_id);
        const bool tower = structure.is_tower();
        const std::int64_t max_hp = tower ? Balance::TOWER_HP : info.barricade_max_hp;
        // The compact form shows only the tick a tower fired.
        const std::int64_t cooldown =
            compact && structure.attack_cooldown != Balance::BARRICADE_TOWER_COOLDOWN_TICKS ? 0 : structure.attack_cooldown;
        Json record = new_object();
        Json::object_t& o = fields(record);
        put(o, "fortify_tier", info.wall_fortify_tier);
        put(o, "hp", structure.hp);
        put(o, "id", structure.id);
        put(o, "last_hit_by_pid", structure.last_hit_by_pid);
        put(o, "max_hp", max_hp);
        put(o, "player_id", structure.player_id);
        put(o, "slot", structure.slot);
        put(o, "structure_kind", structure.structure_kind);
        put(o, "team_id", team_of(structure.player_id));
        put(o, "tower_arrow_damage", structure.tower_arrow_damage);
        put(o, "tower_arrow_target_unit_id", structure.tower_arrow_target_unit_id);
        put(o, "tower_arrow_ticks_remaining", structure.tower_arrow_ticks_remaining);
        put(o, "tower_arrow_ticks_total", structure.tower_arrow_ticks_total);
        put(o, "tower_cooldown", cooldown);
        put(o, "tower_guard_tier", info.tower_guard_tier);
        if (full) {
            put(o, "visual_loadout", *info.visual_loadout);
        }
        put(o, "x", structure.x);
        put(o, "y", structure.y);
        barricades.push_back(std::move(record));
        hash.mix(structure.id);
        hash.mix(structure.player_id);
        hash.mix(structure.x);
        hash.mix(structure.y);
        hash.mix(structure.hp);
        hash.mix(max_hp);
        hash.mix(info.wall_fortify_tier);
        hash.mix(info.tower_guard_tier);
        hash.mix(cooldown);
        hash.mix(structure.tower_arrow_target_unit_id);
        hash.mix(structure.tower_arrow_ticks_total);
        hash.mix(structure.tower_arrow_ticks_remaining);
        hash.mix(structure.tower_arrow_damage);
        hash.mix(structure.last_hit_by_pid);
        hash.mix(structure.slot);
        hash.mix_text_hash(s.texts.hash(structure.structure_kind));
    }

    // Keys in ascending order; the results read the finished player and garage records.
    Json results = _results_payload(state, players, bases);
    put(top, "_compact_unit_payload", compact);
    put(top, "_compact_visual_payload", compact);
    put(top, "_mobile_visual_content_hash", hash.value());
    put(top, "_mobile_visual_content_hash_method", MOBILE_VISUAL_CONTENT_HASH_METHOD);
    put(top, "barricades", std::move(barricades));
    put(top, "bases", std::move(bases));
    put(top, "over", state.over);
    put(top, "players", std::move(players));
    put(top, "result_tabs", tab_ids());
    put(top, "results", std::move(results));
    put(top, "spruckeries", std::move(spruckeries));
    put(top, "tick", tick);
    put(top, "traders", std::move(traders));
    put(top, "units", std::move(units));
    put(top, "winner", state.winner);
    put(top, "winner_team", state.winner_team);

    // Nothing of this state outlives the call; the buffers keep only their capacity.
    s.texts.clear();
    for (std::size_t i = 0; i < player_count; ++i) {
        s.players[i].release_payloads();
        s.players[i].soldiers.clear();
    }
    s.unknown_owner.release_payloads();
    s.unknown_owner.soldiers.clear();
    return snapshot;
}

}  // namespace qv
