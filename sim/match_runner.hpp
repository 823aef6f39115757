#pragma once
// The loop every caller of the simulation runs: the local host, the game
// server, replay verification, the evaluators and the bot league. For each
// tick the bots think and their commands are submitted (results ignored),
// then the players' commands, then the engine ticks; after the tick that
// brings the state's tick to the configuration's `max_ticks` (or past it, for
// a state restored there) the match is decided by the time-limit rule.
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/ai/bot_policy.hpp"
#include "sim/commands.hpp"
#include "sim/match.hpp"

namespace qv {

class MatchRunner {
public:
    // Wall microseconds of the two halves of one step, for hosts that profile.
    struct StepTimings {
        std::int64_t bot_think_usec = 0;  // bots thinking and their commands submitted
        std::int64_t tick_usec = 0;       // the engine tick and the time-limit rule
    };

    // Runs `match` with one bot per slot of its configuration's `bot_slots`
    // at the configuration's difficulty; nullptr is not allowed.
    explicit MatchRunner(std::shared_ptr<SimMatch> match);
    // Runs `match` with exactly these bots, thinking in list order (hosts
    // choose their seats themselves).
    MatchRunner(std::shared_ptr<SimMatch> match, std::vector<BotPolicy> bots);
    // The authoritative server and its replay verification: every bot at
    // `bot_difficulty`, and the tick limit left to the caller, which declares
    // the time-limit winner itself.
    enum class TimeLimit : std::uint8_t { APPLY, CALLER_DECIDES };
    MatchRunner(std::shared_ptr<SimMatch> match, std::int64_t bot_difficulty, TimeLimit time_limit);
    // A new match of the configuration, bots included.
    static MatchRunner create(const MatchConfig& config);

    // One tick with the given player commands (submitted after the bots',
    // in order). Returns false, doing nothing, once the match is over.
    bool step(const std::vector<SimCommand>& player_commands = {});
    // As `step`, measuring its halves into `timings` when it is not null.
    bool step(const std::vector<SimCommand>& player_commands, StepTimings* timings);
    // Steps until the match is over or `tick_budget` ticks have run.
    void run(std::int64_t tick_budget);

    bool is_over() const { return _match->state.over; }
    SimMatch& match() { return *_match; }
    const SimMatch& match() const { return *_match; }
    const std::shared_ptr<SimMatch>& shared_match() const { return _match; }
    const std::vector<BotPolicy>& bots() const { return _bots; }
    std::vector<BotPolicy>& bots() { return _bots; }

private:
    // Applies the time-limit rule once the tick limit is reached.
    bool _apply_time_limit_if_due();

    std::shared_ptr<SimMatch> _match;
    std::vector<BotPolicy> _bots;
    TimeLimit _time_limit = TimeLimit::APPLY;
};

}  // namespace qv
