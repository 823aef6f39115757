#pragma once
// The seam through which a prepared unit body gets its authored gear. The
// unit finishing calls `apply_loadout` once per new prepared key of a body
// and relies on "ok", "error" and "contract_id" of the answer only. The
// match scene's unit presentation dresses its bodies with the authored gear
// runtime; tests may put another answer in its place.
#include <string_view>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class UnitGearRuntime {
public:
    virtual ~UnitGearRuntime() = default;
    virtual Json apply_loadout(engine::Node3D* body, std::string_view faction, const Json& flat_tiers,
                               const Json& fit_overrides) = 0;
};

}  // namespace qv
