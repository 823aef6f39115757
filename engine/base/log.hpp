#pragma once
// The engine's error and warning log. It sits on the engine's lowest floor
// and uses nothing of ours, so every engine folder may write to it. Lines go
// to standard error unless a sink is installed (tests capture them that way).
// Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace qv::engine {

enum class LogLevel { info, warning, error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void info(std::string_view message) { write(LogLevel::info, message); }
    static void warning(std::string_view message) { write(LogLevel::warning, message); }
    static void error(std::string_view message) { write(LogLevel::error, message); }
    static void write(LogLevel level, std::string_view message);
    // Replaces the sink; an empty one restores standard error. Answers the old one.
    static Sink set_sink(Sink sink);
};

}  // namespace qv::engine
