/*
 * Walks the live scene nodes of units, bases and barricades and turns their metas, children and
 * cached parts into counts and faction sets in one MobileSmokeFacts record. Three passes visit
 * nodes through handles resolved against the scene tree, while a fourth copies figures that the
 * unit sync and the structure effects already keep. The passes add to shared keys instead of
 * setting them, so each should run once per fresh record; a second run would double the figures.
 * Nothing is judged against budgets here. The unit pass also changes the scene, because it removes
 * legacy level-of-detail nodes while it counts them.
 */
#include "presentation/qa/mobile_smoke_scene_pass.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/node3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/qa/mobile_budget_reports.hpp"
#include "presentation/structures/garage_markers.hpp"
#include "presentation/structures/structure_authority.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield.hpp"

namespace qv {
namespace {

using I = std::int64_t;
using Facts = MobileSmokeFacts;

// Gives null without a tree, and callers skip a root whose handle yields null. A non-null root
// therefore also proves that the tree exists, which the later uses of `*s.tree` rely on.
engine::Node3D* live(const engine::SceneTree* tree, const engine::NodeHandle& handle) {
    return tree != nullptr ? tree->get(handle) : nullptr;
}

// The size test has to come first: the start offset is an unsigned subtraction and would wrap for
// a text shorter than the suffix. For "a.glb" and ".glb" the comparison starts at 5 - 4 = 1; "glb"
// fails on size alone.
bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An "owner_id" meta wins whenever it is present, even if it holds -1; "unit_owner_id" is read
// only in its absence. A root with neither gives -1.
I owner_of(const engine::Node3D* root) {
    if (root->has_meta("owner_id")) return root->meta_int("owner_id", -1);
    return root->meta_int("unit_owner_id", -1);
}

// The pulse figures of one effect: node present, active, spawned, updated.
void count_pulse(Facts& f, const engine::Node3D* root, const engine::Node3D* pulse, const char* prefix_key,
                 const char* active_key, const char* spawned_key, const char* updated_key, const char* meta_prefix,
                 const char* spawned_set, const char* updated_set, const std::string& race) {
    // The node itself is only tested for presence. The other three figures come from metas on the
    // root, so a pulse can count as spawned or updated when its node is null.
    if (pulse != nullptr) f.add(prefix_key);
    // The meta names are built from this prefix: "tower_shot_pulse" reads
    // "tower_shot_pulse_active", "tower_shot_pulse_spawned" and "tower_shot_pulse_updated".
    // Renaming those metas on the root would silently turn the figures to 0.
    const std::string m(meta_prefix);
    if (root->meta_bool(m + "_active", false)) f.add(active_key);
    if (root->meta_bool(m + "_spawned", false)) {
        f.add(spawned_key);
        // A null set name means that the caller wants the count without the factions, as the base
        // pass does for updated pulses.
        if (spawned_set != nullptr) f.add_faction(spawned_set, race);
    }
    if (root->meta_bool(m + "_updated", false)) {
        f.add(updated_key);
        if (updated_set != nullptr) f.add_faction(updated_set, race);
    }
}

}  // namespace

// Takes each live unit root through three stages: the root's own flags and helpers, the legacy
// bodies, then the full body with its clips and combat state. A root without a full body leaves
// before the third stage. The totals that compare live roots with snapshot units are worked out
// after the loop, since they need the finished counts.
void MobileSmokeScenePass::count_units(const Sources& s, Facts& f) {
    // Counted keys start at 0 so that a scene without units reports them.
    for (const char* key :
         {"unit_count", "visible_units", "animated_units", "full_unit_body_count", "human_owned_unit_count",
          "mobile_unit_node_count", "unit_helper_visual_count", "unit_selection_ring_visual_count",
          "unit_team_marker_visual_count", "fallback_units", "approved_runtime_bodies", "missing_clip_count",
          "clip_ready_units", "current_peon_body_count", "mobile_unit_lod_bodies", "mobile_unit_lod_visible_count"}) {
        f.add(key, 0);
    }
    if (s.units == nullptr) return;
    UnitSync& units = *s.units;
    std::set<std::string> missing_names;
    for (const auto& [id, handle] : units.unit_nodes()) {
        engine::Node3D* root = live(s.tree, handle);
        // A handle that no longer resolves adds nothing, so inside the loop "unit_count" means
        // live roots, not entries in the map.
        if (root == nullptr) continue;
        const std::string race = root->meta_string("race_id", "");
        const bool is_super = root->meta_bool("unit_is_super", false);
        const I owner = owner_of(root);
        // Super units are left out even when the human player owns them, and without a known human
        // player nobody qualifies. The "human_owned_" figures thus cover that player's normal
        // units only.
        const bool human = !is_super && s.human_player_id && owner == *s.human_player_id;
        const bool normal = !is_super;
        const bool visible = root->visible();
        // A root without the meta counts as animated. Visibility is not part of this flag: a
        // hidden root can raise "animated_units", whereas the human and normal variants below also
        // ask for a visible root.
        const bool animated = root->meta_bool("animation_lod_enabled", true);
        f.add("unit_count");
        if (human) f.add("human_owned_unit_count");
        // Measured on the whole root and before the legacy bodies are removed further down, so
        // nodes taken away by that step are still in this figure. The "mobile_unit_body_" counts
        // below cover the body alone.
        f.add("mobile_unit_node_count", MobileBudgetReports::cpu_node_report(root)["nodes"].get<I>());

        // Helper visuals by the root's visibility.
        I helpers = 0;
        for (const auto& [name, key] : {std::pair<const char*, const char*>{"SelectionRing", "unit_selection_ring_visual_count"},
                                        {"TeamMarker", "unit_team_marker_visual_count"}}) {
            bool found = false;
            // Looks at direct children only and stops at a yes or no, so two children of the same
            // name count once and one root adds at most 2 helpers.
            for (const engine::Node3D* child : root->children()) found = found || (child != nullptr && child->name() == name);
            if (!found) continue;
            ++helpers;
            const std::string k(key);
            f.add(k);
            // Builds the split key from the base key, for example
            // "visible_unit_selection_ring_visual_count". The visible and hidden halves add up to
            // the base figure, because each helper found goes to exactly one of them.
            f.add((visible ? "visible_" : "hidden_") + k);
        }
        f.add("unit_helper_visual_count", helpers);
        f.add(visible ? "visible_unit_helper_visual_count" : "hidden_unit_helper_visual_count", helpers);

        if (visible) {
            f.add("visible_units");
            if (human) f.add("human_owned_visible_units");
            if (normal) f.add("normal_peon_visible_units");
        }
        if (is_super) {
            f.add("super_unit_count");
            f.add_faction("super_faction", race);
            if (visible) f.add("visible_super_units");
        }
        if (animated) {
            f.add("animated_units");
            if (visible && human) f.add("human_owned_animated_units");
            if (visible && normal) f.add("normal_peon_animated_units");
            if (is_super) f.add("animated_super_units");
        }
        const engine::Node3D* cached = UnitNodeQueries::cached_node(*s.tree, root, "body_node");
        // Having a cached node is not enough: it must also be approved for the root's race, so a
        // stale or foreign body in the cache does not raise the count.
        if (cached != nullptr && units.contract().is_approved_unit_body_node(cached, race)) f.add("cached_bodies");
        if (root->meta_bool("mobile_full_body_lazy_loaded", false)) f.add("mobile_full_body_lazy_loaded_count");
        // Either source is enough and the unit counts once, even when it has both a player and a
        // tree cached.
        if (UnitNodeQueries::cached_node(*s.tree, root, "animation_player_node") != nullptr ||
            UnitNodeQueries::cached_node(*s.tree, root, "animation_tree_node") != nullptr) {
            f.add("cached_animation_sources");
        }

        // Legacy level-of-detail bodies are removed as they are counted.
        const Json legacy = units.contract().remove_legacy_mobile_unit_lod_nodes(root);
        const I removed = Dict::get_int(legacy, "bodies", 0);
        const I legacy_visible = Dict::get_int(legacy, "visible", 0);
        // Must stay ahead of the read of the root's "rejected_unapproved_unit_body_count" meta a
        // few lines below. With nothing removed, no rejection is recorded.
        if (removed > 0) UnitBodyContract::record_rejected_unapproved_unit_bodies(root, removed);
        f.add("mobile_unit_lod_bodies", removed);
        f.add("mobile_unit_lod_visible_count", legacy_visible);
        if (human) f.add("human_owned_compact_lod_visible_count", legacy_visible);
        if (normal) f.add("normal_peon_compact_lod_visible_count", legacy_visible);
        // Super units feed their own keys here and the general "mobile_unit_lod_" keys as well, so
        // the super figures are a part of the general ones and must not be added to them.
        if (is_super) {
            f.add("mobile_super_unit_lod_visible_count", legacy_visible);
            if (legacy_visible > 0) f.add_faction("compact_super_faction", race);
            f.add("mobile_super_unit_lod_animation_active_count", Dict::get_int(legacy, "animation_active", 0));
            f.add("mobile_super_unit_lod_animation_updated_count", Dict::get_int(legacy, "animation_updated", 0));
        }
        f.add("mobile_unit_lod_animation_active_count", Dict::get_int(legacy, "animation_active", 0));
        f.add("mobile_unit_lod_animation_updated_count", Dict::get_int(legacy, "animation_updated", 0));
        f.add("mobile_unit_lod_animation_throttled_count", Dict::get_int(legacy, "animation_throttled", 0));
        f.add("rejected_unapproved_unit_body_count", root->meta_int("rejected_unapproved_unit_body_count", 0));
        if (root->meta_bool("missing_mobile_unit_lod", false)) f.add("missing_mobile_unit_lods");

        engine::Node3D* body = units.finishing().unit_body_node(root);
        // A visible normal unit with no body at all is put under the wrong-model count. The early
        // exit keeps it out of the clip, path, combat and body faction figures, so it adds no
        // missing clips either.
        if (body == nullptr) {
            if (visible && normal) f.add("normal_peon_wrong_model_visible_count");
            continue;
        }
        f.add("full_unit_body_count");
        const Json cpu = MobileBudgetReports::cpu_node_report(body);
        f.add("mobile_unit_body_node_count", cpu["nodes"].get<I>());
        f.add("mobile_unit_body_skeleton_count", cpu["skeletons"].get<I>());
        f.add("mobile_unit_body_animation_player_count", cpu["animation_players"].get<I>());
        f.add("mobile_unit_body_animation_tree_count", cpu["animation_trees"].get<I>());
        f.add("mobile_unit_body_bone_attachment_count", cpu["bone_attachments"].get<I>());
        for (const engine::MeshInstance3D* mesh : UnitNodeQueries::all_mesh_instances(body)) {
            f.add("unit_body_geometry_count");
            // Asks for visibility within the tree, so the split can differ from the mesh's own
            // flag and from `body_visible`, which reads the body's flag alone.
            f.add(mesh->is_visible_in_tree() ? "visible_unit_body_geometry_count" : "hidden_unit_body_geometry_count");
        }
        const bool body_visible = body->visible();
        if (visible && human && body_visible) f.add("human_owned_full_body_units");

        bool clip_ready = true;
        // Counts every gap but collects each name once. Two units that both lack "run" and "block"
        // add 4 to "missing_clip_count" and leave 2 names. One gap is enough to make the unit not
        // clip-ready.
        for (std::string_view clip : MobileSmokeReport::MOBILE_SMOKE_REQUIRED_UNIT_CLIPS) {
            if (units.lookup().has_real_clip(root, clip)) continue;
            clip_ready = false;
            f.add("missing_clip_count");
            missing_names.insert(std::string(clip));
        }
        // Two races are in play: the body's own meta here and the root's `race`. Approval is
        // tested against the root's race and the peon path against the body's. The "faction",
        // "clip_ready_faction" and "current_body_faction" sets take the body's race, while the
        // super and combat sets take the root's.
        const std::string body_race = body->meta_string("race_id", "");
        const bool approved = units.contract().is_approved_unit_body_node(body, race);
        const std::string path = body->meta_string("peon_glb_path", "");
        // An approved body is current if its path fits either the peon of its race or its hero.
        // All other bodies, unapproved ones included, go to the mismatch count, so current plus
        // mismatch equals "full_unit_body_count".
        const bool current = approved && (units.contract().is_current_peon_body_path_for_race(path, body_race) ||
                                          units.contract().is_current_hero_body_path(path, body->meta_string("hero_id", "")));
        if (current) {
            f.add("current_peon_body_count");
            if (visible && body_visible) {
                f.add("visible_current_peon_body_count");
                if (human) f.add("human_owned_current_body_visible_count");
                if (normal) f.add("normal_peon_current_body_visible_count");
            }
            f.add_faction("current_body_faction", body_race);
        } else {
            f.add("current_peon_body_path_mismatch_count");
        }
        // Only animated units marked by the smoke scene are looked at. The faction is entered only
        // while "attack_melee" is the motion clip; the contact clip and the flash are counted on
        // their own, whatever clip is playing.
        if (animated && root->meta_bool("mobile_smoke_combat_attack", false)) {
            if (root->meta_string("motion_clip", "") == "attack_melee") {
                f.add("full_body_combat_attack_units");
                f.add_faction("attack_faction", race);
            }
            if (!root->meta_string("attack_contact_clip", "").empty()) f.add("full_body_combat_attack_contact_units");
            if (root->meta_bool("attack_flash_spawned", false)) f.add("full_body_combat_attack_flash_spawned_units");
            if (root->meta_bool("attack_flash_active", false)) f.add("full_body_combat_attack_flash_active_units");
        }
        if (animated && root->meta_bool("mobile_smoke_combat_reaction", false)) {
            // A sequence above 0 shows that a reaction was started at some time; the checks below
            // separately ask which clip it used and whether it is still running.
            if (root->meta_int("reaction_anim_seq", 0) > 0) {
                f.add("full_body_combat_reaction_units");
                f.add_faction("reaction_faction", race);
            }
            const std::string reaction = root->meta_string("reaction_clip", "");
            if (reaction == "hit" || reaction == "block") f.add("full_body_combat_reaction_clip_units");
            // The end time is exclusive: with "reaction_until" at 12.5, a visual time of 12.4 is
            // active and 12.5 is not. A missing meta reads as 0.0, so such a unit is not active
            // from time 0 on.
            if (s.visual_time < root->meta_real("reaction_until", 0.0)) f.add("full_body_combat_reaction_active_units");
        }
        if (is_super) {
            f.add("full_body_super_units");
            f.add_faction("full_body_super_faction", race);
            if (clip_ready) f.add("clip_ready_super_units");
        }
        f.add_faction("faction", body_race);
        if (clip_ready) {
            f.add("clip_ready_units");
            f.add_faction("clip_ready_faction", body_race);
        }
        // Each body is either approved or a fallback, so the two counts add up to
        // "full_unit_body_count". A unit enters the wrong-model count at most once, since one
        // without a body has already left the loop.
        if (approved) {
            f.add("approved_runtime_bodies");
            if (visible && normal && body_visible) f.add("normal_peon_full_body_units");
        } else {
            f.add("fallback_units");
            if (visible && normal) f.add("normal_peon_wrong_model_visible_count");
        }
    }
    // Replaces the list instead of adding to it. The set has removed duplicates and sorted the
    // names, which gives a stable order between runs.
    f.missing_clip_names.assign(missing_names.begin(), missing_names.end());

    // Taken before "unit_count" is raised below, so that the visual root count keeps the number of
    // live roots.
    const I roots = f.count("unit_count");
    f.add("mobile_unit_visual_root_count", roots);
    // In performance mode, units of the snapshot without a root are added back. With 96 snapshot
    // units and 24 live roots, 72 roots are saved and "unit_count" goes from 24 to 96. If there
    // are more roots than snapshot units, the saved figure stays at 0 and the count is not
    // lowered.
    if (s.mobile_performance_mode) {
        const I snapshot_units = units.lod().snapshot_unit_count();
        f.add("mobile_hidden_unit_root_saved_count", std::max<I>(snapshot_units - roots, 0));
        if (snapshot_units > roots) f.add("unit_count", snapshot_units - roots);
    }
    // Has to follow the correction above. With 96 units after it and 10 full bodies, the saving is
    // 86; read earlier, with 24 live roots, it would be 14.
    f.add("mobile_lazy_full_body_saved_count", f.count("unit_count") - f.count("full_unit_body_count"));
}

// Counts each live base in two layers: what its root's metas claim, such as the model path and the
// contract, and what is really there, such as the loaded castle model, its markers and its
// animated nodes. A base without a loaded model still counts in the first layer and in the pulse
// and fallback figures.
void MobileSmokeScenePass::count_bases(const Sources& s, Facts& f) {
    for (const char* key : {"base_count", "base_glb_count", "base_glb_loaded_count", "base_glb_visible_count",
                            "base_single_asset_contract_count", "base_alternate_visual_count", "failed_base_castle_loads",
                            "missing_castle_fallbacks", "base_current_marker_loaded_expected_count",
                            "base_current_marker_loaded_found_count", "base_current_marker_loaded_missing_count"}) {
        f.add(key, 0);
    }
    if (s.battlefield == nullptr) return;
    GarageVisuals& garages = s.battlefield->garages();
    TowerShots& shots = s.battlefield->shots();
    for (const auto& [player, handle] : garages.base_nodes()) {
        engine::Node3D* root = live(s.tree, handle);
        if (root == nullptr) continue;
        const std::string race = root->meta_string("base_faction_id", "");
        f.add("base_count");
        f.add_faction("base_faction", race);
        if (ends_with(root->meta_string("base_glb_path", ""), ".glb")) f.add("base_glb_count");
        if (root->meta_string("base_asset_render_contract", "") == MobileSmokeReport::BASE_ASSET_RENDER_CONTRACT) {
            f.add("base_single_asset_contract_count");
        }
        f.add("base_alternate_visual_count", root->meta_int("base_alternate_visual_count", 0));
        if (engine::Node3D* model = garages.base_castle_node(root)) {
            f.add("base_glb_loaded_count");
            const std::vector<std::string_view> markers = GarageMarkers::runtime_markers(race);
            // An empty marker list starts as false, so a race without known markers is not entered
            // as complete. Otherwise a single missing marker keeps this base from entering its
            // race.
            bool all_found = !markers.empty();
            for (std::string_view marker : markers) {
                f.add("base_current_marker_loaded_expected_count");
                const bool found = MobileBudgetReports::has_node_name_fragment(model, marker);
                // Each expected marker goes to found or missing, so those two counts add up to the
                // expected one, here and over all bases.
                f.add(found ? "base_current_marker_loaded_found_count" : "base_current_marker_loaded_missing_count");
                all_found = all_found && found;
            }
            if (all_found) f.add_faction("marker_loaded_faction", race);
            // A count stored on the root is taken as it stands, even 0, and saves walking the
            // model; the meshes are counted only when the meta is absent.
            const I meshes = root->has_meta("base_castle_mesh_count")
                                 ? root->meta_int("base_castle_mesh_count", 0)
                                 : static_cast<I>(UnitNodeQueries::all_mesh_instances(model).size());
            f.add("base_castle_mesh_count", meshes);
            // Both flags are needed, because a model can be switched on under a hidden root.
            if (root->visible() && model->visible()) {
                f.add("base_glb_visible_count");
                f.add("visible_base_castle_mesh_count", meshes);
            }
        }
        if (root->meta_bool("base_castle_load_failed", false)) f.add("failed_base_castle_loads");
        const I tree_anim = MobileBudgetReports::count_nodes_with_meta(root, "base_anim_role");
        f.add("base_anim_nodes", tree_anim);
        if (tree_anim > 0) f.add_faction("base_anim_faction", race);
        const std::vector<engine::Node3D*> cached_anim = garages.base_anim_nodes(root);
        f.add("cached_base_anim_nodes", static_cast<I>(cached_anim.size()));
        // The cache must hold as many nodes as the tree search found. The set is by race, so one
        // matching base enters it, and a second base of that race with an incomplete cache does
        // not take it out.
        if (tree_anim > 0 && static_cast<I>(cached_anim.size()) == tree_anim) f.add_faction("cached_base_anim_faction", race);
        // The machinery every authored garage carries is expected; any other role is not.
        for (const engine::Node3D* node : cached_anim) {
            const std::string role = node->meta_string("base_anim_role", "");
            if (role != "garage_crane" && role != "garage_drive_gear") f.add("unexpected_base_anim_nodes");
        }
        if (UnitNodeQueries::cached_node(*s.tree, root, "base_upgrade_pulse_node") != nullptr) {
            f.add("base_upgrade_pulse_nodes");
            f.add_faction("base_upgrade_faction", race);
        }
        if (root->meta_bool("base_upgrade_pulse_active", false)) f.add("active_base_upgrade_pulses");
        if (root->meta_bool("base_upgrade_pulse_updated", false)) f.add("updated_base_upgrade_pulses");
        // Hit and destroy pulses of a base count only when the smoke scene has marked that base
        // for them. The structure pass has no such gate.
        if (root->meta_bool("mobile_smoke_base_combat_hit", false)) {
            count_pulse(f, root, shots.structure_hit_pulse_node(root), "base_hit_pulse_nodes", "active_base_hit_pulses",
                        "spawned_base_hit_pulses", "updated_base_hit_pulses", "structure_hit_pulse", "base_hit_faction",
                        nullptr, race);
        }
        if (root->meta_bool("mobile_smoke_base_combat_destroy", false)) {
            count_pulse(f, root, shots.structure_destroy_pulse_node(root), "base_destroy_pulse_nodes",
                        "active_base_destroy_pulses", "spawned_base_destroy_pulses", "updated_base_destroy_pulses",
                        "structure_destroy_pulse", "base_destroy_faction", nullptr, race);
        }
        f.add("missing_castle_fallbacks", MobileBudgetReports::count_nodes_named(root, "MissingCastleFallback"));
        // The structure pass adds to this same key. Its starting 0 is added too, not set, so the
        // bases' share survives in whichever order the passes run.
        f.add("missing_structure_fallbacks", MobileBudgetReports::count_nodes_with_meta(root, "missing_structure_glb_path"));
    }
}

// Compares the model nodes of each barricade root with the number its root should have, and sorts
// the root into authored, in violation or being destroyed. The pulse and animation figures are
// taken for all live roots, whatever that result is.
void MobileSmokeScenePass::count_structures(const Sources& s, Facts& f) {
    for (const char* key : {"structure_glb_nodes", "expected_structure_glb_nodes", "structure_glb_visible_count",
                            "structure_authored_glb_visible_count", "structure_authority_violation_count",
                            "missing_structure_fallbacks"}) {
        f.add(key, 0);
    }
    if (s.battlefield == nullptr) return;
    StructureAuthority& authority = s.battlefield->defenses().authority();
    TowerShots& shots = s.battlefield->shots();
    for (const auto& [id, handle] : s.battlefield->defenses().barricade_nodes()) {
        engine::Node3D* root = live(s.tree, handle);
        if (root == nullptr) continue;
        const std::string race = root->meta_string("structure_faction_id", "");
        const std::vector<engine::Node3D*> glb = authority.structure_glb_nodes(root);
        const I expected = StructureAuthority::structure_expected_glb_node_count(root);
        f.add("structure_glb_nodes", static_cast<I>(glb.size()));
        f.add("expected_structure_glb_nodes", expected);
        f.add("structure_glb_mesh_count", root->meta_int("structure_glb_mesh_count", 0));
        // A structure whose destroy is playing has hidden its model on purpose.
        const bool destroying = root->meta_bool("structure_destroy_pending", false);
        if (destroying) {
            f.add("destroying_structure_expected_glb_nodes", expected);
        } else {
            f.add("surviving_structure_count");
        }
        // The node count must match exactly and be at least 1: a structure that expects no model
        // is not authoritative, and a surplus node fails just like a missing one. The contract
        // text on the root must match as well.
        bool authoritative = expected >= 1 && static_cast<I>(glb.size()) == expected &&
                             root->meta_string("structure_authority_contract", "") ==
                                 MobileSmokeReport::STRUCTURE_AUTHORITY_CONTRACT;
        // One bad node fails the whole structure, but the loop goes on because the visible nodes
        // still have to be counted. A hidden node is accepted only under a hidden root. With 2
        // expected nodes and one hidden under a visible root, 1 visible node is counted, no
        // authored structure and 1 violation.
        for (const engine::Node3D* node : glb) {
            authoritative = authoritative && node->meta_bool("kvx_kubrel_production_asset", false) &&
                            ends_with(node->meta_string("structure_glb_path", ""), ".glb") &&
                            (!root->visible() || node->visible());
            if (root->visible() && node->visible()) {
                f.add("structure_glb_visible_count");
                f.add("visible_structure_glb_mesh_count",
                      static_cast<I>(UnitNodeQueries::all_mesh_instances(const_cast<engine::Node3D*>(node)).size()));
            }
        }
        if (authoritative && root->visible()) f.add("structure_authored_glb_visible_count");
        // Visibility plays no part here, so a hidden structure with a missing node is a violation
        // too. One that is being destroyed is exempt, whatever its nodes look like.
        if (!authoritative && !destroying) f.add("structure_authority_violation_count");
        const I tree_anim = MobileBudgetReports::count_nodes_with_meta(root, "structure_anim_role");
        const I cached_anim = static_cast<I>(authority.structure_anim_nodes(root).size());
        f.add("structure_anim_nodes", tree_anim);
        f.add("cached_structure_anim_nodes", cached_anim);
        if (tree_anim > 0) f.add_faction("structure_anim_faction", race);
        // Works by race like the base check: equal counts on one structure are enough to enter the
        // set, and an empty structure does not qualify.
        if (tree_anim > 0 && cached_anim == tree_anim) f.add_faction("cached_structure_anim_faction", race);
        f.add_faction("structure_faction", race);
        count_pulse(f, root, shots.tower_shot_pulse_node(root), "tower_shot_pulse_nodes", "active_tower_shot_pulses",
                    "spawned_tower_shot_pulses", "updated_tower_shot_pulses", "tower_shot_pulse", "tower_shot_faction",
                    "updated_tower_shot_faction", race);
        count_pulse(f, root, shots.structure_hit_pulse_node(root), "structure_hit_pulse_nodes",
                    "active_structure_hit_pulses", "spawned_structure_hit_pulses", "updated_structure_hit_pulses",
                    "structure_hit_pulse", "structure_hit_faction", "updated_structure_hit_faction", race);
        count_pulse(f, root, shots.structure_destroy_pulse_node(root), "structure_destroy_pulse_nodes",
                    "active_structure_destroy_pulses", "spawned_structure_destroy_pulses",
                    "updated_structure_destroy_pulses", "structure_destroy_pulse", "structure_destroy_faction",
                    "updated_structure_destroy_faction", race);
        f.add("missing_structure_fallbacks", MobileBudgetReports::count_nodes_with_meta(root, "missing_structure_glb_path"));
    }
}

// Copies counters kept elsewhere instead of walking nodes, so it needs no scene tree. Units and
// battlefield are handled independently: if one is null, its keys are not added and the other is
// still copied.
void MobileSmokeScenePass::copy_scene_counters(const Sources& s, Facts& f) {
    if (s.units != nullptr) {
        UnitSync& units = *s.units;
        const UnitCounters& k = units.context().counters;
        MobileUnitLod& lod = units.lod();
        // Rows are read once, when the table is built, and pair a report key with its source. A
        // new counter needs only a row here, provided the report knows the key.
        const std::pair<const char*, I> rows[] = {
            {"mobile_hidden_unit_root_skip_count", lod.skipped_unit_work_last_frame()},
            {"mobile_hidden_unit_root_drop_count", lod.hidden_unit_root_drop_count()},
            {"selected_unit_count", 0},
            {"mobile_full_body_discard_count", k.full_body_discard},
            {"mobile_full_body_absent_fast_path_count", k.full_body_absent_fast_path},
            {"mobile_full_body_android_blocked_count", 0},
            {"mobile_full_body_realization_pending_count", static_cast<I>(lod.pending_count())},
            {"mobile_full_body_realization_queued_count", lod.realization_queued_count()},
            {"mobile_full_body_realization_count", lod.realization_count()},
            {"mobile_full_body_realization_deferred_count", lod.realization_deferred_count()},
            {"mobile_full_body_realization_last_id", lod.realization_last_id()},
            {"mobile_android_body_pool_size", static_cast<I>(units.pool().pool_total())},
            {"mobile_android_body_pool_store_count", k.body_pool_store},
            {"mobile_android_body_pool_reuse_count", k.body_pool_reuse},
            {"mobile_android_body_pool_drop_count", k.body_pool_drop},
            {"mobile_unapproved_body_cleanup_scan_count", k.unapproved_body_cleanup_scan},
            {"mobile_unapproved_body_cleanup_skip_count", k.unapproved_body_cleanup_skip},
            {"mobile_unapproved_body_state_fast_path_count", k.unapproved_body_state_fast_path},
            {"mobile_unapproved_body_state_count_fast_path_count", k.unapproved_body_state_count_fast_path},
            {"mobile_legacy_lod_cleanup_scan_count", k.legacy_lod_cleanup_scan},
            {"mobile_legacy_lod_cleanup_skip_count", k.legacy_lod_cleanup_skip},
            {"mobile_legacy_lod_state_fast_path_count", k.legacy_lod_state_fast_path},
            {"mobile_animation_player_lookup_scan_count", k.animation_player_lookup_scan},
            {"mobile_animation_tree_lookup_scan_count", k.animation_tree_lookup_scan},
            {"mobile_animation_tree_absent_fast_path_count", k.animation_tree_absent_fast_path},
            {"mobile_real_clip_cache_hit_count", k.real_clip_cache_hit},
            {"mobile_real_clip_cache_miss_count", k.real_clip_cache_miss},
            {"mobile_pose_fallback_real_clip_skip_count", k.pose_fallback_real_clip_skip},
            {"mobile_pose_fallback_hot_path_skip_count", k.pose_fallback_hot_path_skip},
            {"mobile_pose_fallback_apply_count", k.pose_fallback_apply},
            {"mobile_unit_body_cached_clean_fast_path_count", k.unit_body_cached_clean_fast_path},
            // The legacy level of detail is gone: nothing animates it any more.
            {"mobile_unit_lod_animation_update_count", 0},
            {"mobile_unit_lod_animation_skip_count", 0},
            {"mobile_interpolation_node_count", units.interpolation().mobile_interpolation_node_count()},
            {"mobile_interpolation_skipped_node_count", units.interpolation().mobile_interpolation_skipped_node_count()},
            {"mobile_lod_snapshot_unit_count", lod.snapshot_unit_count()},
            {"mobile_lod_snapshot_cached_count", lod.snapshot_cached_count()},
            {"mobile_lod_uncached_distance_eval_count", lod.uncached_distance_eval_count()},
            {"mobile_lod_uncached_priority_eval_count", lod.uncached_priority_eval_count()},
            {"mobile_lod_uncached_combat_eval_count", lod.uncached_combat_eval_count()},
        };
        // Adds the source's current value, not the change since an earlier call, so a second call
        // on the same record would count these figures twice.
        for (const auto& [key, value] : rows) f.add(key, value);
    }
    if (s.battlefield != nullptr) {
        const StructureEffects& effects = s.battlefield->effects();
        f.add("mobile_base_upgrade_pulse_update_count", effects.mobile_base_upgrade_pulse_update_count());
        f.add("mobile_decor_animation_update_count", effects.mobile_decor_animation_update_count());
        f.add("mobile_decor_animation_skip_count", effects.mobile_decor_animation_skip_count());
        f.add("mobile_inert_decor_effect_skip_count", effects.mobile_inert_decor_effect_skip_count());
    }
}

}  // namespace qv
