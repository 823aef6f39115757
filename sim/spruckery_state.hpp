#pragma once
// The spruckery: the upgrade building beside each garage. Nothing damages it;
// it falls with its garage.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct SpruckeryState {
    static constexpr std::string_view STRUCTURE_KIND = "spruckery";

    std::int64_t player_id = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t hp = Balance::SPRUCKERY_HP;
    bool destroyed = false;
    std::int64_t last_hit_by_pid = -1;

    // "structure_kind": "spruckery" and the six fields.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Lenient: a missing key or a value of the wrong kind reads as its
    // default; "structure_kind" is ignored. Never fails.
    static SpruckeryState from_dict(const Json& dict);
    // Strict: nullopt when `dict` is not an object or a required key is
    // missing or of the wrong kind.
    static std::optional<SpruckeryState> try_from_dict(const Json& dict);

    friend bool operator==(const SpruckeryState&, const SpruckeryState&) = default;
};

}  // namespace qv
