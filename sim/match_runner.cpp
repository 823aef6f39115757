/*
 * Pairs one shared match with a list of bots and advances them together, one tick at a time. The
 * constructors differ in where the bots come from and in who enforces the tick limit, and `run`
 * repeats `step` without player commands. Both groups of commands must be submitted before the
 * tick, and the limit is checked after it, so the deciding tick is still played in full.
 */
#include "sim/match_runner.hpp"

#include <utility>

#include "sim/hard_resolution.hpp"

namespace qv {

// The pointer is copied, not moved: arguments have no fixed evaluation order, so a move could
// empty `match` before its difficulty is read.
MatchRunner::MatchRunner(std::shared_ptr<SimMatch> match)
    : MatchRunner(match, match->state.config.difficulty, TimeLimit::APPLY) {}

MatchRunner::MatchRunner(std::shared_ptr<SimMatch> match, std::int64_t bot_difficulty, TimeLimit time_limit)
    : _match(std::move(match)), _time_limit(time_limit) {
    const MatchConfig& config = _match->state.config;
    _bots.reserve(config.bot_slots.size());
    for (const std::int32_t slot : config.bot_slots) {
        // Slots outside the player range get no bot: with two players, slot 2 is skipped.
        if (slot >= 0 && slot < config.player_count) {
            _bots.push_back(BotPolicy::for_difficulty(slot, bot_difficulty));
        }
    }
}

MatchRunner::MatchRunner(std::shared_ptr<SimMatch> match, std::vector<BotPolicy> bots)
    : _match(std::move(match)), _bots(std::move(bots)) {}

MatchRunner MatchRunner::create(const MatchConfig& config) { return MatchRunner(SimMatch::create(config)); }

bool MatchRunner::step(const std::vector<SimCommand>& player_commands) { return step(player_commands, nullptr); }

bool MatchRunner::step(const std::vector<SimCommand>& player_commands, StepTimings* timings) {
    // The time limit is applied after a tick only, as the local host does: a
    // state restored at or past its limit still runs one tick, then ends.
    if (is_over()) return false;
    const std::int64_t bots_start = timings ? SimMatch::_performance_clock_usec() : 0;
    for (BotPolicy& bot : _bots) {
        for (const SimCommand& command : bot.think(_match->state)) {
            _match->submit_command(command);
        }
    }
    // Taken before the players' commands, so submitting those counts toward `tick_usec`.
    const std::int64_t tick_start = timings ? SimMatch::_performance_clock_usec() : 0;
    for (const SimCommand& command : player_commands) {
        _match->submit_command(command);
    }
    _match->tick();
    _apply_time_limit_if_due();
    if (timings) {
        timings->bot_think_usec = tick_start - bots_start;
        timings->tick_usec = SimMatch::_performance_clock_usec() - tick_start;
    }
    return true;
}

void MatchRunner::run(std::int64_t tick_budget) {
    for (std::int64_t i = 0; i < tick_budget && step(); ++i) {
    }
}

bool MatchRunner::_apply_time_limit_if_due() {
    return _time_limit == TimeLimit::APPLY && HardResolution::apply_if_due(_match->state);
}

}  // namespace qv
