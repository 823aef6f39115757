#pragma once
// Balance evidence among the four free factions: the candidate batch played
// once per ordered pair (faction a as candidate, faction b its only
// opponent), merged into one core report with a row per pair and per pair and
// map variant, coverage over all pairs, validation and a confidence policy.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

class CoreFactionBalanceEvaluator {
public:
    static constexpr std::int64_t REPORT_SCHEMA = 6;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> MATCHUP_PAIRS = {{
        {"human", "dwarf"}, {"human", "elf"}, {"human", "orc"}, {"dwarf", "elf"}, {"dwarf", "orc"}, {"elf", "orc"},
    }};

    static Json run_batch(std::int64_t seeds_per_variant = 2, std::int64_t max_ticks = 600,
                          bool verify_determinism = true, std::int64_t seed_offset = 0);
    static Json build_report(const Json& raw_pair_reports, std::int64_t max_ticks);
    static Json validate_report(const Json& report);
    static bool meets_policy(const Json& report, const Json& policy);
    static std::string core_content_digest();

    static std::string _pair_id(std::string_view a, std::string_view b);
    static bool _is_expected_ordered_pair(std::string_view a, std::string_view b);
    // A bucket policy whose minimum games come from `minimum_key`; it always
    // holds a half-width limit.
    static Json _confidence_policy(const Json& policy, std::string_view minimum_key);
    // Faction b of a pair report: the first dictionary record's opponent, "" without one.
    static std::string _faction_b_of(const Json& pair_report);
};

}  // namespace qv
