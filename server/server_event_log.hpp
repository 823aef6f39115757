#pragma once
// The JSON event lines the headless programs print on standard output: one
// object a line, plain JSON text, flushed at once so that an operator's log
// collector sees each line as it happens.
#include <functional>

#include "core/json_text.hpp"

namespace qv {

class ServerEventLog {
public:
    using Sink = std::function<void(const Json&)>;

    static void write_stdout(const Json& event);
    // `write_stdout`, for services that take a sink.
    static Sink stdout_sink();
};

}  // namespace qv
