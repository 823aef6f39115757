#pragma once
// Ready-made texts, tooltips and flags for the compact status strip and the
// ranked queue button of the Velkane pages: identity and network, League
// Points awaiting reconciliation, the rewarded-ad allowance, the season
// countdown, compact coin and diamond counts, the viewport's layout class and
// the ranked queue state with the action its button performs. Stateless.
#include <cstdint>
#include <string>

#include "core/json_text.hpp"

namespace qv {

class MobileCompetitiveState {
public:
    static constexpr double MIN_SUPPORTED_VIEWPORT_WIDTH = 720.0;
    static constexpr double MIN_SUPPORTED_VIEWPORT_HEIGHT = 540.0;

    static Json build(const Json& profile, const Json& trial, const Json& competitive, const Json& rewarded_ad,
                      bool online, double viewport_width, double viewport_height);
    // 9999 -> "9999", 12345 -> "12.3K", 1500000 -> "1.5M", 2000000000 -> "2B".
    static std::string compact_number(std::int64_t value);
    // The ranked button's state, status text, action and tooltip.
    static Json ranked_presentation(const Json& competitive);
};

}  // namespace qv
