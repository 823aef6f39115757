/*
 * Supplies the fallback behaviour a host inherits for each operation it leaves alone: the
 * essential ones log an error and give a neutral answer, the optional ones quietly say "nothing
 * here".
 */
#include "net/hosts/match_host.hpp"

#include <cstdio>

namespace qv {

void MatchHost::start_match(const MatchConfig&) { _log_error("MatchHost.start_match not implemented"); }

Json MatchHost::submit_command(const SimCommand&) {
    _log_error("MatchHost.submit_command not implemented");
    return Json{{"accepted", false}, {"reason", "not_implemented"}};
}

const Json& MatchHost::get_latest_snapshot() {
    _log_error("MatchHost.get_latest_snapshot not implemented");
    return _empty_snapshot();
}

std::shared_ptr<const Json> MatchHost::shared_latest_snapshot() { return nullptr; }

Json MatchHost::get_match_metadata() { return Json::object(); }

void MatchHost::advance(double) { _log_error("MatchHost.advance not implemented"); }

bool MatchHost::is_over() { return false; }

bool MatchHost::save_to_file(const std::string&) { return false; }

std::function<void(const std::string&)>& MatchHost::error_log_sink() {
    // Built on first use, so logging works whenever a host first needs it; an empty sink sends
    // lines to stderr.
    static std::function<void(const std::string&)> sink;
    return sink;
}

void MatchHost::_log_error(const std::string& message) {
    const auto& sink = error_log_sink();
    if (sink) {
        sink(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

const Json& MatchHost::_empty_snapshot() {
    // One shared object, because the callers hand out a reference that must outlive the call.
    static const Json empty = Json::object();
    return empty;
}

}  // namespace qv
