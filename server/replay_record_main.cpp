// quorv_replay_record: plays one all-bot league lane through the
// authoritative match runtime and writes its replay artifact, so that replays
// made by one build can be verified by another. Prints one JSON line.
//
//   quorv_replay_record <match id> <ticks 1..6600> <artifact.json>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/atomic_file.hpp"
#include "core/json_text.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"

namespace {

using qv::Json;

// Flushed line by line, so the lines already printed reach the reader even if a later step ends
// the program abruptly.
void print_line(const Json& line) {
    std::fputs((qv::JsonText::plain(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

Json league_assignment(const std::string& match_id, long long ticks) {
    static const char* FACTIONS[] = {"human", "dwarf", "elf", "orc"};
    static const char* HEROES[] = {"aegis_marshal", "trailblazer"};
    Json players = Json::array();
    for (int slot = 0; slot < 12; ++slot) {
        // The slot number alone decides the line-up, so each run fields the same one. Slot 5 gives
        // 5 % 4 = 1, dwarf, and 5 % 2 = 1, trailblazer. As 4 is a multiple of 2, a faction's three
        // slots share one hero.
        players.push_back({{"player_slot", slot},
                           {"faction_id", FACTIONS[slot % 4]},
                           {"hero_id", HEROES[slot % 2]},
                           {"is_bot", true}});
    }
    return {{"match_id", match_id},
            {"mode_id", qv::AuthoritativeMatchRuntime::BOT_LEAGUE_MODE_ID},
            {"region_id", qv::AuthoritativeMatchRuntime::REGION_ID},
            {"map_variant_id", qv::AuthoritativeMatchRuntime::FFA_MAP_VARIANT},
            {"players", players},
            {"max_ticks_override", ticks}};
}

int failure(const std::string& error) {
    print_line({{"event", "replay_record_failed"}, {"error", error}});
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        print_line({{"event", "usage_error"}, {"usage", "quorv_replay_record <match id> <ticks 1..6600> <artifact.json>"}});
        return 2;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long ticks = std::strtoll(argv[2], &end, 10);
    // Refuses an overflow, text with no digits and trailing characters such as "600x". The range
    // is not tested here: the number goes to configure as max_ticks_override.
    if (errno != 0 || end == argv[2] || *end != '\0') return failure("ticks_invalid");

    qv::AuthoritativeMatchRuntime runtime;
    runtime.tick_hash_batch_size = qv::AuthoritativeMatchRuntime::TICK_HASH_BATCH;
    const Json configured = runtime.configure(league_assignment(argv[1], ticks));
    if (!configured.value("configured", false)) return failure(configured.value("error", "configure_failed"));
    while (runtime.status == qv::AuthoritativeMatchRuntime::STATUS_ACTIVE) runtime.advance_ticks(200);
    // Events are printed once the match has ended and before the replay is checked, so they appear
    // even when no replay can be saved.
    for (const Json& event : runtime.take_events()) print_line(event);
    if (runtime.replay.empty()) return failure("replay_unavailable");
    if (!qv::AtomicFile::write_text(argv[3], qv::MatchReplayArtifact::to_json(runtime.replay))) {
        return failure("replay_write_failed");
    }
    // Printed only after the write succeeded, so a reader may take this line as the sign that the
    // artifact is in place.
    print_line({{"event", "replay_recorded"},
                {"match_id", runtime.match_id},
                {"path", argv[3]},
                {"duration_ticks", runtime.result["duration_ticks"]},
                {"reason", runtime.result["reason"]},
                {"final_state_hash", runtime.result["final_state_hash"]},
                {"result_digest", runtime.result["result_digest"]}});
    return 0;
}
