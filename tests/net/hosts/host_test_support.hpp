#pragma once
// Shared pieces of the local host tests: a fixed configuration, a human
// command script keyed by the tick that applies each command, and a frame
// driver that plays a host to its end on any of its paths.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match_config.hpp"

namespace qv::test {

// One human (seat 0) and bots on the other seats.
inline MatchConfig host_config(std::int64_t players, std::int64_t seed, std::int64_t difficulty,
                               std::int64_t max_ticks) {
    MatchConfig config = MatchConfig::create(players, seed, difficulty);
    config.max_ticks = max_ticks;
    return config;
}

// The human's commands by the state tick at which they are submitted.
inline std::multimap<std::int64_t, SimCommand> human_script() {
    std::multimap<std::int64_t, SimCommand> script;
    script.emplace(0, SimCommand::set_army_control_mode(0, "semi_auto"));
    script.emplace(3, SimCommand::buy_upgrade(0, "weapon"));
    script.emplace(9, SimCommand::build_barricade(0));
    script.emplace(9, SimCommand::buy_peon(0));
    script.emplace(25, SimCommand::buy_upgrade(0, "spawn_rate"));
    script.emplace(40, SimCommand::trade_lumber(0));
    script.emplace(55, SimCommand::buy_upgrade(0, "helm"));
    script.emplace(70, SimCommand::set_army_control_mode(0, "manual"));
    script.emplace(90, SimCommand::buy_peon(0));
    return script;
}

// Submits the script's commands due at the host's current tick. Call only
// when no simulation job is in flight.
inline void submit_due(LocalMatchHost& host, const std::multimap<std::int64_t, SimCommand>& script,
                       std::int64_t& submitted_through) {
    const std::int64_t tick = host.sim->state.tick;
    if (tick <= submitted_through) return;
    const auto range = script.equal_range(tick);
    for (auto it = range.first; it != range.second; ++it) host.submit_command(it->second);
    submitted_through = tick;
}

// Plays the host to its end with 100 ms frames of the manual clock, submitting
// the script between frames; waits for in-flight work after every frame so
// that every path applies each command at the same tick.
inline void play_to_end(LocalMatchHost& host, ManualClock& clock,
                        const std::multimap<std::int64_t, SimCommand>& script, std::int64_t frame_limit = 100000) {
    std::int64_t submitted_through = -1;
    std::int64_t last_ms = clock.monotonic_ms();
    for (std::int64_t frame = 0; frame < frame_limit && !host.is_over(); ++frame) {
        host.shutdown();
        submit_due(host, script, submitted_through);
        clock.advance_ms(100);
        host.advance(static_cast<double>(clock.monotonic_ms() - last_ms) / 1000.0);
        last_ms = clock.monotonic_ms();
    }
    host.shutdown();
}

// A started host that builds its snapshots on the calling thread and runs
// one tick per advance, so that frames and commands line up exactly.
inline std::shared_ptr<LocalMatchHost> stepping_host(WorkerPool& pool, Clock& clock, const MatchConfig& config) {
    auto host = std::make_shared<LocalMatchHost>(pool, clock);
    host->threaded_snapshots_enabled = false;
    host->max_ticks_per_advance = 1;
    host->start_match(config);
    return host;
}

// Plays with 100 ms frames until the state reaches `tick` (or the match
// ends), submitting the script's commands as they fall due.
inline void play_until(LocalMatchHost& host, const std::multimap<std::int64_t, SimCommand>& script,
                       std::int64_t tick) {
    std::int64_t through = -1;
    while (host.sim->state.tick < tick && !host.is_over()) {
        host.shutdown();
        submit_due(host, script, through);
        host.advance(0.1);
    }
    host.shutdown();
}

// Keeps one worker of a pool busy until released, so that a job queued
// behind it is reliably still in flight.
class PoolBlocker {
public:
    explicit PoolBlocker(WorkerPool& pool) : _pool(pool) {
        _id = _pool.add_task([gate = _gate] { gate.wait(); }, WorkerPool::Priority::HIGH, "test blocker");
    }
    ~PoolBlocker() { release(); }
    void release() {
        if (_released) return;
        _released = true;
        _release.set_value();
        _pool.wait_for_task(_id);
    }

private:
    WorkerPool& _pool;
    WorkerPool::TaskId _id = WorkerPool::NO_TASK;
    std::promise<void> _release;
    std::shared_future<void> _gate = _release.get_future().share();
    bool _released = false;
};

}  // namespace qv::test
