#pragma once
// A barricade at a gate slot or a tower at a tower slot; both kinds share one
// record, one list and one id counter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct BarricadeState {
    static constexpr std::string_view STRUCTURE_KIND_BARRICADE = "barricade";
    static constexpr std::string_view STRUCTURE_KIND_TOWER = "tower";

    std::int64_t id = 0;
    std::int64_t player_id = 0;
    std::int64_t slot = 0;
    std::string structure_kind{STRUCTURE_KIND_BARRICADE};
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t hp = Balance::BARRICADE_HP;
    std::int64_t attack_cooldown = 0;
    std::int64_t tower_arrow_target_unit_id = -1;
    std::int64_t tower_arrow_ticks_total = 0;
    std::int64_t tower_arrow_ticks_remaining = 0;
    std::int64_t tower_arrow_damage = 0;
    std::int64_t last_hit_by_pid = -1;

    bool is_tower() const { return kind_is(STRUCTURE_KIND_TOWER); }
    bool is_barricade() const { return kind_is(STRUCTURE_KIND_BARRICADE); }
    bool alive() const { return hp > 0; }

    // The kind equals a constant. Compared at the constant's own length, so
    // the compiler expands the comparison in place: the tick asks it in its
    // innermost loops.
    bool kind_is(std::string_view kind) const {
        return structure_kind.size() == kind.size() &&
               std::char_traits<char>::compare(structure_kind.data(), kind.data(), kind.size()) == 0;
    }

    // The 13-key dictionary.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Lenient: a missing key or a value of the wrong kind reads as its
    // default; never fails.
    static BarricadeState from_dict(const Json& dict);
    // Strict: nullopt when `dict` is not an object or a required key is
    // missing or of the wrong kind.
    static std::optional<BarricadeState> try_from_dict(const Json& dict);

    friend bool operator==(const BarricadeState&, const BarricadeState&) = default;
};

}  // namespace qv
