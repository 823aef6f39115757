#pragma once
// What a unit root may show: exactly one approved body (its race's recruit
// body or its hero's model, attached as the direct child `Body`) plus the
// named helper effects. This class classifies body paths, tests approval,
// and removes everything else from a unit root: stale or foreign bodies,
// nodes of the retired compact level-of-detail scheme ("MobileUnitLod*") and
// any other model payload. Each cleanup records a structural signature of the
// root and skips its scan while the root still matches it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_text.hpp"
#include "presentation/units/root_meta_reads.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;

class UnitBodyContract {
public:
    static constexpr std::string_view PROJECT_OWNED_UNIT_BODY_RUNTIME_SOURCE = "project_owned_unit_body_v1";
    static constexpr std::string_view APPROVED_PEON_RUNTIME_SOURCE = PROJECT_OWNED_UNIT_BODY_RUNTIME_SOURCE;
    static constexpr std::string_view PROJECT_OWNED_HERO_BODY_RUNTIME_SOURCE = "project_owned_launch_hero_v1";
    static constexpr std::string_view UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META = "unit_unapproved_body_clean_signature";
    static constexpr std::string_view UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META = "unit_legacy_lod_clean_signature";
    static constexpr std::string_view PROJECT_OWNED_UNIT_BODY_FILE = "unit_body.glb";
    // The packaged-data root that body paths are given under.
    static constexpr std::string_view PACKAGED_DATA_ROOT = "";
    static constexpr std::array<std::string_view, 14> UNIT_ROOT_ALLOWED_HELPER_NODE_NAMES = {
        "UnitContactShadow", "SelectionRing",     "TeamMarker",         "AttackFlash",       "ShieldBlockFlash",
        "CritProcFlash",     "EvasionProcFlash",  "StunProcFlash",      "PoisonProcFlash",   "PulverizeProcFlash",
        "ReflectProcFlash",  "PoisonStatusMarker", "StunStatusMarker",  "GearUpgradePulse"};

    explicit UnitBodyContract(UnitContext& ctx) : _ctx(ctx) {}

    // ---- paths ----
    static std::string normalized_path(std::string_view path);
    static bool is_project_owned_hero_body_path(std::string_view path);
    static bool is_project_owned_unit_body_path(std::string_view path);
    static bool is_kaykit_combat_path(std::string_view path);
    static std::string unit_body_runtime_source_for_path(std::string_view path);
    static bool is_unapproved_peon_glb_path(std::string_view path);
    // The recruit body of a race ("" for an empty race).
    static std::string expected_peon_glb_path(std::string_view race_id);
    bool is_current_peon_body_path_for_race(std::string_view path, std::string_view race_id) const;
    bool is_current_hero_body_path(std::string_view path, std::string_view hero_id) const;

    // ---- approval and node tests ----
    bool is_approved_unit_body_node(const engine::Node3D* body, std::string_view expected_race_id = {}) const;
    static bool is_legacy_mobile_unit_lod_name(std::string_view name);
    static bool is_suspicious_old_peon_body_name(std::string_view name);
    static bool is_unit_root_allowed_helper_node(std::string_view name);
    static bool has_model_payload(const engine::Node3D* node);
    bool is_unapproved_unit_root_model_child(const engine::Node3D* node) const;
    bool is_unapproved_unit_body_candidate(const engine::Node3D* node, std::string_view expected_race_id) const;

    // ---- signatures ----
    bool unit_cleanup_signature_is_clean(const engine::Node3D* root, std::string_view key) const;
    bool unit_cleanup_quick_counts_are_clean(const engine::Node3D* root, std::string_view key) const;
    void mark_unit_cleanup_signature_clean(engine::Node3D* root, std::string_view key) const;

    // ---- cleanups ----
    void collect_unapproved_unit_body_nodes(engine::Node3D* node, std::vector<engine::Node3D*>& out,
                                            std::string_view expected_race_id, bool unit_root_level) const;
    // Removes unapproved nodes from the root; answers how many.
    int remove_unapproved_unit_body_nodes(engine::Node3D* root);
    static void record_rejected_unapproved_unit_bodies(engine::Node3D* root, std::int64_t removed);
    // {"bodies", "visible", "animation_active", "animation_updated", "animation_throttled"}.
    Json remove_legacy_mobile_unit_lod_nodes(engine::Node3D* root);
    void clear_legacy_mobile_unit_lod_state(engine::Node3D* root);
    // The per-frame check of an interpolated unit.
    void clear_unapproved_unit_body_state_if_present(engine::Node3D* root);
    // The same, answering a root found clean before (outside mobile mode)
    // from the pass's kept reads.
    void clear_unapproved_unit_body_state_if_present(engine::Node3D* root, RootMetaReads::Root& reads);
    void restore_approved_unit_body_refs(engine::Node3D* root);
    // The body step of the level-of-detail decision; `ensure_body` loads a
    // missing body (the body pool's ensure step).
    void apply_mobile_unit_body_lod(engine::Node3D* root, bool full_body_needed, bool root_visible);
    std::function<engine::Node3D*(engine::Node3D*)> ensure_body;

private:
    // What a clean per-frame check read, by the revisions that would move
    // with any change to it: the root's whole subtree (children added,
    // removed, moved or renamed at any depth), the metadata of each direct
    // child and of the cached body, and the root's race and body references.
    struct CleanCheck {
        std::uint64_t subtree_revision = 0;
        std::string race;
        const engine::Node3D* cached_body = nullptr;
        std::uint64_t cached_body_meta_revision = 0;
        std::size_t child_count = 0;
        std::uint64_t children_meta_revision = 0;
    };
    // One answer of the current-hero-path test; the catalogue is fixed and
    // packaged files do not come and go during a run.
    struct HeroPathAnswer {
        std::string hero_id;
        std::string path;
        bool current = false;
    };

    void _detach_and_free(engine::Node3D* node) const;
    bool _still_clean(const engine::Node3D* root, std::string_view race, const engine::Node3D* cached_body) const;
    void _remember_clean(const engine::Node3D* root, std::string_view race, const engine::Node3D* cached_body);
    UnitContext& _ctx;
    std::unordered_map<std::uint64_t, CleanCheck> _clean_checks;
    std::size_t _clean_checks_prune_at = 256;
    mutable std::vector<HeroPathAnswer> _hero_path_answers;
    // The approval of a body as last worked out: a pure function of four of
    // the body's metas and the race asked for, so it stands while the body's
    // metadata is unwritten (its revision is global, so a new node never
    // matches an old answer).
    struct Approval {
        std::uint64_t meta_revision = 0;
        std::string expected_race;
        bool approved = false;
    };
    bool _approved_uncached(const engine::Node3D* body, std::string_view expected_race_id) const;
    mutable std::unordered_map<std::uint64_t, Approval> _approvals;
};

}  // namespace qv
