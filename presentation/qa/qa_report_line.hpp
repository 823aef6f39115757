#pragma once
// One QA report line on standard output: a marker word, one blank and the
// report as one-line JSON with sorted keys, read by automated device runs.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class QaReportLine {
public:
    static constexpr std::string_view SMOKE_READY = "KVX_SMOKE_READY";
    static constexpr std::string_view SMOKE_FAIL = "KVX_SMOKE_FAIL";
    static constexpr std::string_view PLAYABLE_READY = "KVX_PLAYABLE_READY";
    static constexpr std::string_view SCALE_SOAK_READY = "KVX_SECTION9_SCALE_SOAK_READY";
    static constexpr std::string_view SCALE_SOAK_FAIL = "KVX_SECTION9_SCALE_SOAK_FAIL";

    // The line without its line break.
    static std::string format(std::string_view marker, const Json& report);
    // Writes the line and flushes, so a device log sees it even if the run is killed.
    static void print(std::string_view marker, const Json& report, std::FILE* out = stdout);
};

}  // namespace qv
