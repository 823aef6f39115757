/*
 * Accepts any loadout without touching the body and reports success with no items, so finishing
 * carries on to the accents.
 */
#include "presentation/units/unit_gear_runtime.hpp"

namespace qv {

Json StaticBodyGearRuntime::apply_loadout(engine::Node3D* /*body*/, std::string_view /*faction*/,
                                          const Json& /*flat_tiers*/, const Json& /*fit_overrides*/) {
    return Json{{"contract_id", std::string(STATIC_BODY_CONTRACT)}, {"items", Json::object()}, {"ok", true}};
}

}  // namespace qv
