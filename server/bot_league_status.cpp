// The league's read-only status routes, served on the runner's loop.
#include <sstream>

#include "core/dict.hpp"
#include "server/bot_league_runner.hpp"

namespace qv {

// Turns the league's in-memory state into JSON replies for HTTP status requests, and changes none
// of it. _poll_http gives the status server a callback into _serve_http, which picks a body by
// method and path and wraps it in a complete response. The league bodies come from
// _public_projection and _public_match_reports, which choose what leaves the process.
Json BotLeagueRunner::_public_match_reports() const {
    Json out = Json::array();
    for (const Json& report : Dict::get_array(state, "recent_matches")) {
        if (!report.is_object()) continue;
        Json copy = report;
        // Erased from the copy, so the reports in state keep their file paths.
        for (const char* key : {"replay_path", "verification_input_path", "verification_output_path"}) copy.erase(key);
        out.push_back(std::move(copy));
    }
    return out;
}

Json BotLeagueRunner::_public_projection(bool full) const {
    Json out = {{"ok", true}, {"schema", SCHEMA}, {"season_id", season_id}, {"human_profiles", false},
                {"account_ids_exposed", false}, {"leaderboard", Dict::get_array(state, "leaderboard")}};
    // The leaderboard route stops here, with just the fields above.
    if (!full) return out;
    out["evaluator_revision"] = EVALUATOR_REVISION;
    out["evaluator_coverage"] = Dict::get_object(state, "evaluator_coverage");
    for (const char* key : {"matches_started", "matches_completed", "matches_aborted", "replays_verified", "anomalies_total"}) {
        out[key] = Dict::get_int(state, key, 0);
    }
    // Only the number goes out: the queued jobs themselves carry spool paths and bot ids.
    out["replays_pending"] = Dict::get_array(state, "pending_verifications").size();
    out["anomaly_counts_by_kind"] = Dict::get_object(state, "anomaly_counts_by_kind");
    out["recent_anomalies"] = Dict::get_array(state, "recent_anomalies");
    out["active_lanes"] = Dict::get_object(state, "active_lanes");
    out["recent_matches"] = _public_match_reports();
    return out;
}

std::string BotLeagueRunner::_serve_http(const std::string& request_text) const {
    std::istringstream lines(request_text);
    std::string line;
    std::string request_line;
    while (std::getline(lines, line)) {
        // getline leaves the '\r' of a CRLF ending, and a blank line would not count as empty with
        // it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            request_line = line;
            break;
        }
    }
    std::istringstream words(request_line);
    std::string method, target;
    words >> method >> target;
    // Without a '?' find gives npos and the whole target stays; "/healthz?x=1" becomes "/healthz".
    target = target.substr(0, target.find('?'));
    int code = 200;
    Json body;
    // Tested before the path, so a POST to an unknown path gets 405, not 404; so does an empty
    // request, whose method is empty.
    if (method != "GET") {
        code = 405;
        body = {{"ok", false}, {"error", "method_not_allowed"}};
    } else if (target == "/healthz") {
        // A single counted anomaly reports "degraded", still with code 200, so a probe has to read
        // the body.
        body = {{"ok", true},
                {"status", Dict::get_int(state, "anomalies_total", 0) > 0 ? "degraded" : "healthy"},
                {"season_id", season_id},
                {"lanes", lane_count},
                {"matches_completed", Dict::get_int(state, "matches_completed", 0)}};
    } else if (target == "/v1/bot-league") {
        body = _public_projection(true);
    } else if (target == "/v1/bot-league/leaderboard") {
        body = _public_projection(false);
    } else if (target == "/v1/bot-league/matches") {
        body = {{"ok", true}, {"season_id", season_id}, {"human_profiles", false}, {"account_ids_exposed", false},
                {"matches", _public_match_reports()}};
    } else {
        code = 404;
        body = {{"ok", false}, {"error", "not_found"}};
    }
    const std::string text = JsonText::plain(body);
    // Every code but 200 and 404 gets the 405 wording; a new code needs its own case here.
    const char* reason = code == 200 ? "OK" : code == 404 ? "Not Found" : "Method Not Allowed";
    return "HTTP/1.1 " + std::to_string(code) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + text;
}

// _poll_point calls this when the listener has input or peers are still open.
void BotLeagueRunner::_poll_http() {
    if (!status_server.listening()) return;
    status_server.poll([this](const std::string& request) { return _serve_http(request); }, _clock.monotonic_ms());
}

}  // namespace qv
