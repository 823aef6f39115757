#pragma once
// The seam through which a prepared unit body gets its authored gear. The
// unit finishing calls `apply_loadout` once per new prepared key of a body
// and relies on "ok", "error" and "contract_id" of the answer only. Until
// the authored gear runtime is installed, every body is a static body
// without equipment.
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

// Answers {"ok": true, "contract_id": "static_body_no_equipment", "items": {}}
// for every body and mounts nothing.
class StaticBodyGearRuntime final : public UnitGearRuntime {
public:
    static constexpr std::string_view STATIC_BODY_CONTRACT = "static_body_no_equipment";
    Json apply_loadout(engine::Node3D* body, std::string_view faction, const Json& flat_tiers,
                       const Json& fit_overrides) override;
};

}  // namespace qv
