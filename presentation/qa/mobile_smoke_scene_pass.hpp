#pragma once
// The counting half of the mobile smoke report: walks the scene's unit,
// garage and wall/tower visuals and copies the scene's counters into a
// MobileSmokeFacts record under the report's key names. Counting may tidy
// the visuals it reads as their own getters do (legacy LOD bodies removed,
// node caches refreshed); it decides no check.
#include <cstdint>
#include <optional>

#include "presentation/qa/mobile_smoke_report.hpp"

namespace qv {
namespace engine {
class SceneTree;
}
class Battlefield;
class UnitSync;

class MobileSmokeScenePass {
public:
    struct Sources {
        engine::SceneTree* tree = nullptr;
        UnitSync* units = nullptr;
        Battlefield* battlefield = nullptr;
        // None without a host: no unit is human-owned.
        std::optional<std::int64_t> human_player_id;
        double visual_time = 0.0;
        bool mobile_performance_mode = false;
    };

    static void count_units(const Sources& sources, MobileSmokeFacts& facts);
    static void count_bases(const Sources& sources, MobileSmokeFacts& facts);
    static void count_structures(const Sources& sources, MobileSmokeFacts& facts);
    // The unit presentation's and the structure effects' own counters.
    static void copy_scene_counters(const Sources& sources, MobileSmokeFacts& facts);
};

}  // namespace qv
