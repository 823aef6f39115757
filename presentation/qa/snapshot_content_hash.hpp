#pragma once
// Content hashes of a snapshot as the phone's budget pass sees it: the
// signature step, the coordinate step, the hash of the budgeted units over
// the hash of the structures, and the payload key counts and compact-payload
// test the smoke report reads. Pure functions of the records they are given.
#include <cstdint>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class SnapshotContentHash {
public:
    static constexpr std::int64_t HASH_START = 5381;
    static constexpr std::int64_t BASE_MAX_HP_DEFAULT = 4200;
    static constexpr std::int64_t BARRICADE_MAX_HP_DEFAULT = 250;

    // (current * 16777619 + value + 1013904223) mod (2^31 - 1), non-negative.
    static std::int64_t hash_mix(std::int64_t current, std::int64_t value);
    // The nearest whole number, halves away from zero; a non-number is 0.
    static std::int64_t hash_coord(const Json& coordinate);
    static std::int64_t hash_coord(double coordinate);

    struct BudgetInputs {
        int pressure_tier = 0;
        std::int64_t unit_draw_budget = 0;
        std::int64_t presence_budget = 0;
        std::int64_t alive_count = 0;
    };
    // Never 0 (0 means "no hash" to readers).
    static std::int64_t budget_snapshot_content_hash(const Json& units_taken, const Json& presence_units,
                                                     const BudgetInputs& inputs, std::int64_t structure_hash);
    static std::int64_t structure_snapshot_content_hash(const Json& bases, const Json& barricades,
                                                        const Json& players);
    // 0, 5, 10, or the record's own "base_style_tier".
    static std::int64_t base_style_hash_tier(const Json& base);

    // The most keys of one record in the snapshot's list under `key`; 0 when
    // the list is absent, empty or holds no records.
    static std::int64_t payload_max_key_count(const Json& snapshot, std::string_view key);
    // No player, base or barricade record carries a full visual payload.
    static bool compact_visual_payload_clean(const Json& snapshot);
};

}  // namespace qv
