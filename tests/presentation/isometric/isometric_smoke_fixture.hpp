/*
 * Turns a JSON fixture into the IsometricSmokeInputs that the report tests hand to the builder.
 * Parsing and mapping are separate steps: the passing file is parsed once, while each call maps
 * the parsed document afresh, so a test may change its own copy without touching the next test's.
 * Scalar lookups carry a fallback, so a fixture may leave fields out.
 */
#pragma once
// The isometric smoke report's fixtures: "empty" (no renderer, nothing set)
// and "passing" (tests/presentation/isometric/data/isometric_smoke_passing.json,
// every term of every verdict met).
#include <fstream>
#include <string>

#include "core/dict.hpp"
#include "presentation/isometric/isometric_smoke_report.hpp"

namespace qv::test {

inline Json read_smoke_data(const std::string& name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/presentation/isometric/data/" + name);
    // Passing false turns parse exceptions off, so an unopened or malformed file gives a discarded
    // Json value and no throw here.
    return Json::parse(in, nullptr, false);
}

inline IsometricSmokeInputs smoke_inputs_from(const Json& f) {
    IsometricSmokeInputs in;
    const Json& modes = Dict::get_object(f, "modes");
    in.modes.mobile_performance_mode = Dict::get_bool(modes, "mobile_performance_mode", false);
    in.modes.android_runtime_budget = Dict::get_bool(modes, "android_runtime_budget", false);
    in.modes.unit_lod_stress = Dict::get_bool(modes, "unit_lod_stress", false);
    in.isometric_mode = Dict::get_bool(f, "isometric_mode", false);
    in.renderer_present = Dict::get_bool(f, "renderer_present", false);
    in.renderer_report = Dict::get_object(f, "renderer_report");
    in.hud = Dict::get_object(f, "hud");
    in.render = Dict::get_object(f, "render");
    // Without a "local_host" entry the optional host stays unset, which differs from a host whose
    // fields are all at their fallbacks.
    if (const Json* host = Dict::find(f, "local_host")) {
        IsometricSmokeInputs::LocalHost h;
        h.max_ticks_per_advance = Dict::get_int(*host, "max_ticks_per_advance", -1);
        h.drops_catchup = Dict::get_bool(*host, "drops_catchup", false);
        h.compact_snapshots = Dict::get_bool(*host, "compact_snapshots", false);
        in.local_host = h;
    }
    const Json& world = Dict::get_object(f, "world");
    in.world_root_exists = Dict::get_bool(world, "world_root_exists", false);
    in.viewport_exists = Dict::get_bool(world, "viewport_exists", false);
    in.viewport_3d_disabled = Dict::get_bool(world, "viewport_3d_disabled", false);
    in.latest_snapshot = Dict::get_object(f, "snapshot");
    // Both snapshots start equal; a test that later edits latest_snapshot leaves this one as the
    // fixture had it.
    in.renderer_snapshot = in.latest_snapshot;
    in.engine_max_fps = Dict::get_int(f, "engine_max_fps", 0);
    in.scene = Dict::get_object(f, "scene");
    return in;
}

inline IsometricSmokeInputs passing_smoke_inputs() {
    static const Json fixture = read_smoke_data("isometric_smoke_passing.json");
    return smoke_inputs_from(fixture);
}

}  // namespace qv::test
