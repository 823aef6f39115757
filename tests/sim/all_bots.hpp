#pragma once
// Whole matches played by bots alone, for the tests that run them.
#include <cstdint>
#include <utility>

#include "sim/match_config.hpp"

namespace qv::test {

// `config` with a bot in every seat.
inline MatchConfig all_bots(MatchConfig config) {
    config.bot_slots.clear();
    for (std::int64_t pid = 0; pid < config.player_count; ++pid) {
        config.bot_slots.push_back(static_cast<std::int32_t>(pid));
    }
    return config;
}

// The same, ending at `max_ticks`.
inline MatchConfig all_bots(MatchConfig config, std::int64_t max_ticks) {
    config.max_ticks = max_ticks;
    return all_bots(std::move(config));
}

}  // namespace qv::test
