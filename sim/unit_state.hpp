#pragma once
// One army unit, hero or super on the field. Plain data: the engine changes
// the fields in place; the record only converts to and from its dictionary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct UnitState {
    static constexpr std::string_view ORDER_KIND_MOVE = "move";
    static constexpr std::string_view ORDER_KIND_ATTACK = "attack";
    static constexpr std::string_view ARCHETYPE_PEON = "peon";
    static constexpr std::string_view ARCHETYPE_HERO = "hero";
    static constexpr std::string_view ARCHETYPE_SUPER = "super";
    static constexpr std::string_view BRANCH_MELEE = "melee";
    static constexpr std::string_view BRANCH_HERO = "hero";
    static constexpr std::string_view BRANCH_SUPER = "super";

    // Laid out by how often the unit step reads a field: the fields every
    // step of a unit reads first, the route and objective memory next, the
    // rest after. The step visits units out of list order, so each record
    // line it touches is a likely cache miss in a crowd.
    std::int64_t id = 0;
    std::int64_t owner_id = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t hp = Balance::UNIT_BASE_HP;
    std::int64_t attack_cooldown = 0;
    std::int64_t target_unit_id = -1;
    bool is_super = false;
    bool is_hero = false;
    bool hero_retreating = false;
    bool attack_wave_released = true;
    bool has_move_order = false;

    std::string archetype_id{ARCHETYPE_PEON};
    std::int64_t poison_ticks = 0;
    std::int64_t stun_ticks = 0;
    std::int64_t spawn_tick = 0;
    std::int64_t manual_control_until_tick = 0;

    std::int64_t attack_group_id = -1;
    std::int64_t auto_objective_player_id = -1;
    std::int64_t auto_objective_gate = -1;
    std::int64_t nav_detour_plot = -1;
    std::int64_t nav_detour_spoke = -1;
    std::int64_t nav_detour_direction = 1;
    // Stored only when both are 0 or more.
    std::int64_t nav_gate_plot = -1;
    std::int64_t nav_gate = -1;

    std::int64_t last_hit_by_pid = -1;
    std::int64_t last_hit_by_unit_id = -1;
    // Spawn index under the fair contract; -1 otherwise (then not stored).
    std::int64_t roster_sequence = -1;
    std::int64_t super_expire_tick = 0;
    std::int64_t poison_source_pid = -1;
    std::int64_t poison_source_unit_id = -1;
    std::int64_t poison_damage_per_tick = 0;

    std::int64_t order_x = 0;
    std::int64_t order_y = 0;
    std::int64_t order_target_id = -1;
    std::int64_t order_target_player_id = -1;
    std::string order_kind{ORDER_KIND_MOVE};
    std::string order_target_kind;

    std::int64_t attack_anim_seq = 0;
    std::int64_t shield_block_seq = 0;
    std::int64_t crit_proc_seq = 0;
    std::int64_t stun_proc_seq = 0;
    std::int64_t poison_proc_seq = 0;
    std::int64_t evasion_proc_seq = 0;
    std::int64_t pulverize_proc_seq = 0;
    std::int64_t reflect_proc_seq = 0;

    std::string hero_id;
    std::string combat_branch{BRANCH_MELEE};

    bool alive() const { return hp > 0; }
    // Neither hero nor super: counts toward food and joins attack waves.
    bool is_army() const { return !is_hero && !is_super; }
    bool has_attack_order() const { return order_kind == ORDER_KIND_ATTACK; }

    // The 45 fixed keys, plus "roster_sequence" when it is 0 or more and
    // "nav_gate_plot"/"nav_gate" when both are 0 or more.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Lenient: a missing key or a value of the wrong kind reads as its
    // default; never fails.
    static UnitState from_dict(const Json& dict);
    // Strict: nullopt when `dict` is not an object or a required key is
    // missing or of the wrong kind; otherwise the same record as from_dict.
    static std::optional<UnitState> try_from_dict(const Json& dict);

    friend bool operator==(const UnitState&, const UnitState&) = default;
};

}  // namespace qv
