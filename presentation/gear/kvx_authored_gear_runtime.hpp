#pragma once
// Dresses one authored unit body in the published gear of its five equipment
// tiers: per slot it turns the gameplay tier into the visual tier, asks the
// release table, picks exactly one record of the live gear registry, mounts
// its scene on the slot's exact socket, marks or builds the top-tier gold trim
// and refreshes the grip pose. It never substitutes other gear: anything
// missing is an error for the caller to handle. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json_text.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/math/aabb.hpp"
#include "engine/scene/node3d.hpp"
#include "presentation/gear/kvx_gear_replacement_contract_candidate.hpp"
#include "presentation/units/unit_gear_runtime.hpp"

namespace qv {

class KvxAuthoredGearRuntime final : public UnitGearRuntime {
public:
    static constexpr const char* REGISTRY_PATH = "data/art/production_peons_v1_live_registry.json";
    static constexpr const char* REGISTRY_STATUS = "production_peons_v1_live";
    static constexpr const char* LIVE_CONTRACT_ID = "production_peons_v1_live_exact_socket";
    static constexpr const char* STATIC_CONTRACT_ID = "static_body_no_equipment";
    static constexpr const char* GOLD_TRIM_NODE = "MaxTierGoldTrim";

    // Whether a packaged gear path (with or without the packaged scheme) holds a file.
    using AssetExists = std::function<bool(const std::string& packaged_path)>;

    // Gear scenes load through `cache` (an own cache of packaged files when
    // null); the registry is read from `registry_path` (the packaged registry
    // when empty) at the first call that needs it.
    explicit KvxAuthoredGearRuntime(engine::GltfCache* cache = nullptr, std::string registry_path = {});

    // {"ok", "faction", "contract_id", "items", "visual_approval"} on success;
    // {"ok": false, "error"} or {"ok": false, "slot", "error"} on failure.
    Json apply_loadout(engine::Node3D* body, std::string_view faction, const Json& flat_tiers,
                       const Json& fit_overrides = Json::object()) override;

    // The registry as read once for this object ({} when unavailable).
    const Json& live_registry();
    // The pure resolver: {"valid", "contract_id", "items", "errors"}; changes nothing.
    static Json resolve_loadout(const Json& registry, std::string_view faction, const Json& flat_tiers,
                                const AssetExists& asset_exists);
    // The body itself when it is a skeleton, else its first skeleton depth first.
    static engine::Skeleton3D* find_skeleton(engine::Node3D* body);
    static void apply_max_tier_gold_trim(engine::Node3D* piece, std::string_view slot, int gameplay_tier);
    // Union of each mesh's box carried by its own node transform only.
    static engine::Aabb combined_local_mesh_aabb(const engine::Node3D* piece);

    bool asset_exists(const std::string& packaged_path) const;
    // A fresh detached instance of a gear scene in `tree`, or null (logged).
    engine::Node3D* instantiate_exact_asset(const std::string& packaged_path, engine::SceneTree& tree);

private:
    // The registry's gear records by race, manifest slot and tier.
    using GearIndex = std::map<std::tuple<std::string, std::string, int>, std::vector<const Json*>, std::less<>>;
    using GearMatches = std::function<std::vector<const Json*>(const std::string& faction,
                                                              const std::string& manifest_slot, int tier)>;
    static Json _resolve(const GearMatches& matches_of, std::string_view faction, const Json& flat_tiers,
                         const AssetExists& asset_exists);
    void _index_registry();
    std::string _file_path(const std::string& packaged_path) const;

    std::unique_ptr<engine::GltfCache> _own_cache;
    engine::GltfCache* _cache;
    std::string _registry_path;
    KvxGearReplacementContractCandidate _contract;
    Json _registry = Json::object();
    GearIndex _gear_index;
    bool _registry_read = false;
};

}  // namespace qv
