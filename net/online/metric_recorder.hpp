#pragma once
// Where services report operational metrics: a metric name, a value and a
// few labels, answered by {"recorded": true} or {"recorded": false, "error"}.
// The operational telemetry service implements it; callers that only report
// (the API client) do not look at the answer.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class MetricRecorder {
public:
    virtual ~MetricRecorder() = default;
    virtual Json record(const std::string& metric, double value, const Json& labels) = 0;
};

}  // namespace qv
