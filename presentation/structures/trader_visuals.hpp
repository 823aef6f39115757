#pragma once
// Wandering traders as small market stalls of plain meshes (post, canopy,
// goods, gold tray, wood bundle, exchange sign) scaled to a multiple of a
// peon's height, inside a translucent gold disc of the interaction radius.
// Phones show no traders at all.
#include <cstdint>
#include <map>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class TraderVisuals {
public:
    static constexpr double TRADER_HEIGHT_PEON_RATIO = 1.32;
    static constexpr double TRADER_INTERACTION_RADIUS_MU = 1800.0;

    explicit TraderVisuals(WorldContext& context) : _ctx(context) {}

    void sync_traders(const Json& snapshot);
    engine::Node3D* build_trader_visual(std::int64_t trader_id) const;
    engine::Node3D* trader_node(std::int64_t trader_id) const;
    std::size_t trader_count() const { return _trader_nodes.size(); }

private:
    WorldContext& _ctx;
    std::map<std::int64_t, engine::NodeHandle> _trader_nodes;
};

}  // namespace qv
