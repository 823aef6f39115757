#pragma once
// Explains a core balance report: a bucket per faction pair and per pair and
// duel map variant (rates by side, a Wilson interval, how matches were
// decided, the averaged end-of-match profile of both factions), a comparison
// of each pair's two variants with a classification of what differs, and an
// evaluation against a policy set beside the core evaluator's own verdict.
#include "core/json_text.hpp"

namespace qv {

class CoreBalanceDiagnostics {
public:
    static constexpr std::int64_t SCHEMA = 4;

    static Json summarize_report(const Json& core_report, const Json& policy = Json::object());
};

}  // namespace qv
