#pragma once
// A metric recorder that keeps every call, for tests of what a service reports.
#include <string>
#include <vector>

#include "net/online/metric_recorder.hpp"

namespace qv::test {

class RecordingMetrics final : public MetricRecorder {
public:
    struct Call {
        std::string metric;
        double value;
        Json labels;
    };
    Json record(const std::string& metric, double value, const Json& labels) override {
        calls.push_back({metric, value, labels});
        return {{"recorded", true}};
    }
    std::vector<Call> of(const std::string& metric) const {
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.metric == metric) out.push_back(c);
        }
        return out;
    }
    std::vector<Call> calls;
};

}  // namespace qv::test
