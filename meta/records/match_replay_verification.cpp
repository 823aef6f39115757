// Verification of a match replay artifact by re-simulation: the recorded
// human commands at their ticks, the bots re-created from the configuration,
// the server's interventions at their ticks, tick hashes compared on the way
// and the final state hash at the end, with the match audit on every tick.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dict.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "meta/records/sim_match_audit.hpp"
#include "meta/records/state_hash_batch.hpp"
#include "sim/match_runner.hpp"

namespace qv {
namespace {

// Tick states held for one digest pass at most: enough to keep its sixteen
// lanes busy, few enough that a long match holds a bounded text (the bytes
// below bound it first in a crowded match). A match of some hundred checks
// goes in one pass, where the short early texts fill the lanes that the
// long late ones leave idle at the end; split in two, each pass ends with
// lanes idle.
constexpr std::size_t HASH_BATCH_STATES = 128;
constexpr std::size_t HASH_BATCH_BYTES = 16 * 1024 * 1024;

struct Intervention {
    std::int64_t tick = 0;
    bool elimination = false;
    std::int64_t slot = -1;
    std::int64_t team = -1;
};

struct StreamCommand {
    std::int64_t tick = 0;
    SimCommand command;
};

// Applies one intervention record as the server did.
void apply_intervention(SimMatch& sim, const Intervention& record) {
    MatchState& state = sim.state;
    if (record.elimination) {
        BaseState* garage = state.get_base(record.slot);
        if (garage == nullptr || garage->destroyed) return;
        garage->hp = 0;
        garage->last_hit_by_pid = -1;  // a forfeit pays no bounty
        sim._check_bases();
        sim._check_win();
        return;
    }
    state.over = true;
    state.winner = record.slot;
    state.winner_team = record.team;
}

// Applies the records of `tick` from `cursor` on; true when one ended the match.
bool apply_interventions_at(SimMatch& sim, const std::vector<Intervention>& records, std::size_t& cursor,
                            std::int64_t tick) {
    while (cursor < records.size() && records[cursor].tick < tick) ++cursor;
    while (cursor < records.size() && records[cursor].tick == tick) {
        apply_intervention(sim, records[cursor++]);
        if (sim.state.over) return true;
    }
    return false;
}

}  // namespace

Json MatchReplayArtifact::verify_replay(const Json& raw_artifact) {
    const Json validated = validate(raw_artifact);
    if (!validated["valid"].get<bool>()) return {{"verified", false}, {"error", validated["error"]}};
    const Json& artifact = validated["artifact"];

    const std::optional<MatchConfig> config = MatchConfig::try_from_dict(artifact["config"]);
    if (!config) return {{"verified", false}, {"error", "match_replay_config_rebuild_failed"}};

    std::shared_ptr<SimMatch> sim = SimMatch::create(*config);
    for (PlayerState& player : sim->state.players) {
        player.army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    }
    MatchRunner runner(sim, MatchConfig::DIFFICULTY_NORMAL, MatchRunner::TimeLimit::CALLER_DECIDES);

    std::int64_t map_width = Balance::MAP_SIZE_MU;
    std::int64_t map_height = Balance::MAP_SIZE_MU;
    if (const MapConfig* map = config->map_config();
        map != nullptr && map->map_size_tiles.x > 0 && map->map_size_tiles.y > 0) {
        map_width = std::int64_t{map->map_size_tiles.x} * Balance::MU_PER_TILE;
        map_height = std::int64_t{map->map_size_tiles.y} * Balance::MU_PER_TILE;
    }

    std::vector<StreamCommand> stream;
    stream.reserve(artifact["command_stream"].size());
    for (const Json& entry : artifact["command_stream"]) {
        stream.push_back({entry["tick"].get<std::int64_t>(), SimCommand::from_dict(entry["command"])});
    }
    std::vector<Intervention> interventions;
    for (const Json& record : artifact["interventions"]) {
        const bool elimination = record.contains("eliminated_slot");
        interventions.push_back({record["tick"].get<std::int64_t>(), elimination,
                                 record[elimination ? "eliminated_slot" : "winner_slot"].get<std::int64_t>(),
                                 record[elimination ? "eliminated_team" : "winner_team"].get<std::int64_t>()});
    }
    // Read once rather than looked up in the artifact on every tick.
    std::vector<std::pair<std::int64_t, const std::string*>> tick_hashes;
    for (const Json& entry : Dict::get_array(artifact, "tick_hashes")) {
        tick_hashes.emplace_back(entry["tick"].get<std::int64_t>(), &entry["hash"].get_ref<const std::string&>());
    }

    SimMatchAudit::Tracker tracker;
    SimMatchAudit::Rows tick_rows;  // the audit's rows of the tick at hand, its room kept
    Json anomalies = Json::array();
    std::int64_t anomaly_count = 0;
    // The anomalies as they stood when a tick was checked: its own audit ran after its check.
    const auto with_anomalies = [&](Json result, std::int64_t count, std::size_t kept) {
        Json rows = Json::array();
        for (std::size_t i = 0; i < kept && i < anomalies.size(); ++i) rows.push_back(anomalies[i]);
        result["anomalies"] = std::move(rows);
        result["anomaly_count"] = count;
        return result;
    };

    // Tick hashes are taken as the match goes and digested together, a batch
    // at a time (most of a late state's text is its event log, which the
    // batch keeps once). A mismatch answers as if the run had stopped at its
    // tick: the ticks simulated past it change nothing in the answer.
    struct PendingCheck {
        std::int64_t tick = 0;
        const std::string* expected = nullptr;
        std::int64_t anomaly_count = 0;
        std::size_t anomalies_kept = 0;
    };
    // One batch per thread, emptied for each verification: only its room is
    // kept from one to the next.
    thread_local StateHashBatch batch;
    batch.clear();
    std::vector<PendingCheck> pending;
    // The checks, the final state's included, in batches of even size: a
    // short last batch would be hashed one text at a time.
    const std::size_t checks = tick_hashes.size() + 1;
    const std::size_t batch_count = (checks + HASH_BATCH_STATES - 1) / HASH_BATCH_STATES;
    const std::size_t batch_states = (checks + batch_count - 1) / batch_count;
    // The answer of the first pending check whose hash differs; nullopt when all hold.
    const auto first_mismatch = [&](const std::vector<std::string>& hashes) -> std::optional<Json> {
        for (std::size_t i = 0; i < pending.size() && i < hashes.size(); ++i) {
            const PendingCheck& check = pending[i];
            if (hashes[i] == *check.expected) continue;
            return with_anomalies({{"verified", false},
                                   {"error", "match_replay_tick_hash_mismatch"},
                                   {"divergence_tick", check.tick},
                                   {"actual_tick_hash", hashes[i]},
                                   {"expected_tick_hash", *check.expected},
                                   {"duration_ticks", check.tick}},
                                  check.anomaly_count, check.anomalies_kept);
        }
        return std::nullopt;
    };

    MatchState& state = sim->state;
    std::size_t stream_cursor = 0;
    std::size_t intervention_cursor = 0;
    std::size_t hash_cursor = 0;
    std::int64_t ticks_run = 0;
    // The match ended at its recorded duration, which validation keeps within
    // "max_ticks": simulating past it would let the file decide the work, and
    // a match not over by then cannot match its recorded end state.
    const std::int64_t tick_limit = std::min(config->max_ticks, artifact["duration_ticks"].get<std::int64_t>());
    while (!state.over && ticks_run < tick_limit) {
        const std::int64_t t = state.tick;
        while (stream_cursor < stream.size() && stream[stream_cursor].tick < t) ++stream_cursor;
        for (; stream_cursor < stream.size() && stream[stream_cursor].tick == t; ++stream_cursor) {
            sim->submit_command(stream[stream_cursor].command);
        }
        if (apply_interventions_at(*sim, interventions, intervention_cursor, t)) break;
        runner.step();
        ++ticks_run;

        if (hash_cursor < tick_hashes.size() && tick_hashes[hash_cursor].first == state.tick) {
            batch.add(state);
            pending.push_back({state.tick, tick_hashes[hash_cursor].second, anomaly_count, anomalies.size()});
            ++hash_cursor;
            if (batch.size() >= batch_states || batch.held_bytes() >= HASH_BATCH_BYTES) {
                if (std::optional<Json> mismatch = first_mismatch(batch.take_hashes())) return std::move(*mismatch);
                pending.clear();
            }
        }
        tick_rows.clear();
        anomaly_count += static_cast<std::int64_t>(
            SimMatchAudit::append_tick_rows(&state, map_width, map_height, tracker, tick_rows));
        for (Json& row : tick_rows) {
            if (std::int64_t(anomalies.size()) >= MAX_CAPTURE_ANOMALIES) break;
            anomalies.push_back(std::move(row));
        }
    }
    // The server declares the time-limit winner, and any winner or forfeit of
    // the last tick, after that tick ran.
    if (!state.over && ticks_run >= tick_limit) {
        apply_interventions_at(*sim, interventions, intervention_cursor, state.tick);
    }

    // The final state joins the last batch; the tick checks before it answer first.
    batch.add(state);
    const std::vector<std::string> hashes = batch.take_hashes();
    if (std::optional<Json> mismatch = first_mismatch(hashes)) return std::move(*mismatch);
    const std::string final_hash = hashes.back();
    const std::size_t all = anomalies.size();
    if (final_hash != artifact["final_state_hash"].get<std::string>()) {
        return with_anomalies({{"verified", false},
                               {"error", "match_replay_final_hash_mismatch"},
                               {"actual_final_state_hash", final_hash},
                               {"duration_ticks", state.tick}},
                              anomaly_count, all);
    }
    return with_anomalies({{"verified", true}, {"actual_final_state_hash", final_hash}, {"duration_ticks", state.tick}},
                          anomaly_count, all);
}

}  // namespace qv
