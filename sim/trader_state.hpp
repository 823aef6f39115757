#pragma once
// The wandering trader, where players swap gold and lumber.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct TraderState {
    static constexpr std::string_view STRUCTURE_KIND = "trader";

    std::int64_t id = 1;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t next_reposition_tick = Balance::TRADER_REPOSITION_INTERVAL_TICKS;
    std::int64_t reposition_count = 0;

    // The five fields; no kind key.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Every key is optional: a missing key or a value of the wrong kind reads
    // as its default. Never fails.
    static TraderState from_dict(const Json& dict);
    // nullopt only when `dict` is not an object.
    static std::optional<TraderState> try_from_dict(const Json& dict);

    friend bool operator==(const TraderState&, const TraderState&) = default;
};

}  // namespace qv
