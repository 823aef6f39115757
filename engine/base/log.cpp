/*
 * Passes each message to the installed sink, or prints it to standard error with a level tag when
 * there is none.
 */
#include "engine/base/log.hpp"

#include <cstdio>
#include <utility>

namespace qv::engine {
namespace {

// Built on first use, so logging also works during static initialisation.
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}

}  // namespace

void Log::write(LogLevel level, std::string_view message) {
    if (sink()) {
        sink()(level, message);
        return;
    }
    const char* tag = level == LogLevel::error ? "ERROR" : level == LogLevel::warning ? "WARNING" : "INFO";
    // A string_view need not end in a zero byte, so the length is passed along.
    std::fprintf(stderr, "%s: %.*s\n", tag, static_cast<int>(message.size()), message.data());
}

Log::Sink Log::set_sink(Sink s) { return std::exchange(sink(), std::move(s)); }

}  // namespace qv::engine
