#pragma once
// Memos of the autonomous hero of one engine. Each entry is a pure function
// of the key it keeps, compared in full at every use, so an entry whose key
// differs is made again and none can change a result. Never stored; a
// restored engine may start with any of it.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/content/hero_catalog.hpp"

namespace qv {

struct HeroScratch {
    // Owners below this keep their entries; a hand-made owner beyond asks afresh.
    static constexpr std::uint64_t OWNER_SLOTS = 64;

    // Per owner id: the catalog profile of the hero id it was resolved for
    // (the catalog's profiles live for the whole program).
    struct ProfileSlot {
        std::string hero_id;
        const HeroCatalog::Profile* profile = nullptr;
    };
    std::vector<ProfileSlot> profiles;

    // Per structure index: the kite point inside a tower toward a garage,
    // for the tower and garage places it was worked out from.
    struct TowerInset {
        bool made = false;
        std::int64_t tower_x = 0;
        std::int64_t tower_y = 0;
        std::int64_t garage_x = 0;
        std::int64_t garage_y = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    std::vector<TowerInset> tower_insets;
};

}  // namespace qv
