#pragma once
// A base for the scripted native indices of the tests: every rebuild is
// taken and every query answers nothing (no candidates, an empty mask, no
// blocker), so a test overrides only the answers it scripts.
#include <cstdint>
#include <vector>

#include "sim/native_spatial_index.hpp"

namespace qv::test {

class SilentSpatialIndex : public NativeSpatialIndex {
public:
    bool rebuild(Ints, Ints, Flags, std::int64_t) override { return true; }
    void query_radius_indices(std::int64_t, std::int64_t, std::int64_t, std::vector<std::int32_t>& out) override {
        out.clear();
    }
    void query_hostile_radius_indices(std::int64_t, std::int64_t, std::int64_t, std::int64_t, Ints, Ints,
                                      std::vector<std::int32_t>& out) override {
        out.clear();
    }
    void visibility_mask(Ints, Ints, Ints, Ints, std::int64_t, Ints, Ints, std::int64_t,
                         std::vector<std::uint8_t>& out) override {
        out.clear();
    }
    void home_defense_threat_pairs(Ints, Ints, Flags, Ints, Ints, Ints, Ints, Flags, std::int64_t,
                                   std::vector<std::int32_t>& out) override {
        out.clear();
    }
    std::int64_t route_blocker_index(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                     std::int64_t, Ints, Ints, Ints, std::int64_t) override {
        return -1;
    }
};

}  // namespace qv::test
