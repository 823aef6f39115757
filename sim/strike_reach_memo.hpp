#pragma once
// The ways the unit pass last found open between an attacker and its target:
// both ends inside the same plots (so no sealed plot boundary lies between
// them) and a step along the way crossing no cliff, worked out without asking
// any gate. Such an answer reads nothing but the two points and the plateau
// plots, which stay as they are for the whole match, so the same attacker
// asking from the same point about the same point is answered at once: a
// unit waiting out its cooldown beside its target asks it tick after tick.
// Per unit list index, checked by unit id and owner; never stored or hashed,
// and a new engine starts empty.
#include <cstdint>
#include <vector>

namespace qv {

struct StrikeReachMemo {
    struct OpenWay {
        std::int64_t unit_id = -1;
        std::int64_t owner_id = -1;
        std::int64_t from_x = 0;
        std::int64_t from_y = 0;
        std::int64_t to_x = 0;
        std::int64_t to_y = 0;
    };
    std::vector<OpenWay> by_index;
};

}  // namespace qv
