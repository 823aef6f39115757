/*
 * Finds the animation player and state tree under a unit's body and matches semantic hints to the
 * clip names that body carries. A question about a hint goes from has_real_clip to the player
 * lookup, then through the alias table to the player's clip list, and last to the state tree.
 * Results live as metadata on the unit root, so they outlast a call and are shared with other code
 * that writes the same keys. An empty handle next to a set "lookup_cached" flag means "searched,
 * nothing there"; to have a body searched again, that flag must be cleared.
 */
#include "presentation/units/unit_animation_lookup.hpp"

#include <array>
#include <cctype>

#include "engine/anim/animation_player.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {
namespace {

// A row with fewer than six names leaves its other slots as empty views, so a seventh alias needs
// a larger array.
struct AliasRow {
    std::string_view hint;
    std::array<std::string_view, 6> names;
};

// Clip names tried for each semantic hint, in order; empty entries end a row.
constexpr AliasRow ANIMATION_CLIP_ALIASES[] = {
    {"idle", {"Idle", "idle", "Unarmed_Idle", "2H_Melee_Idle"}},
    {"walk", {"walk", "Walking_A", "Walking_B", "Walking_C"}},
    {"run", {"run", "Running_A", "Running_B", "Walking_A"}},
    {"attack_melee",
     {"attack_melee", "1H_Melee_Attack_Stab", "1H_Melee_Attack_Chop", "1H_Melee_Attack_Slice_Diagonal",
      "1H_Melee_Attack_Slice_Horizontal", "Block_Attack"}},
    {"build", {"build", "Interact", "Use_Item", "PickUp"}},
    {"hit", {"hit", "Hit_A", "Hit_B", "Block_Hit"}},
    {"death", {"death", "Death_A", "Death_B", "Death_A_Pose", "Death_B_Pose"}},
    {"victory", {"victory", "Cheer"}},
    {"block", {"block", "Block", "Blocking"}},
    {"guard", {"Blocking", "Block", "Idle", "idle", "Unarmed_Idle"}},
};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char comes first because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Hands back a copy, so a caller edits it and must store it again with set_meta. Absent metadata,
// another type or a Json value that is not an object all come back as an empty object.
Json dict_meta(const engine::Node3D* root, std::string_view key) {
    const engine::MetaValue* v = root->meta(key);
    const Json* j = v != nullptr ? std::get_if<Json>(v) : nullptr;
    return j != nullptr && j->is_object() ? *j : Json::object();
}

}  // namespace

std::vector<std::string_view> UnitAnimationLookup::aliases(std::string_view hint) {
    for (const AliasRow& row : ANIMATION_CLIP_ALIASES) {
        if (row.hint != hint) continue;
        std::vector<std::string_view> out;
        for (std::string_view n : row.names) {
            if (!n.empty()) out.push_back(n);
        }
        return out;
    }
    // This view still points at the caller's text, so the result must not outlive the hint; the
    // views from the table point at literals.
    return {hint};
}

// The exact pass runs over the whole alias list before any partial match is tried. With clips
// "walk_loop" and "Walking_C", the hint "walk" gives "Walking_C", although "walk" is the earlier
// alias and is contained in "walk_loop".
std::string UnitAnimationLookup::find_clip_name(const engine::AnimationPlayer* player, std::string_view hint) {
    if (player == nullptr) return {};
    const std::vector<std::string_view> names = aliases(hint);
    for (std::string_view alias : names) {
        if (player->has_clip(alias)) return std::string(alias);
    }
    const std::vector<std::string> clips = player->clip_names();
    std::vector<std::string> lowered;
    lowered.reserve(clips.size());
    for (const std::string& c : clips) lowered.push_back(lower(c));
    for (std::string_view alias : names) {
        const std::string a = lower(alias);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            if (lowered[i].find(a) != std::string::npos) return clips[i];
        }
    }
    // This matters for "guard", whose row does not list the hint itself: a clip "Guard_Loop" is
    // reached here only after the block and idle aliases have found nothing.
    const std::string h = lower(hint);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (!h.empty() && lowered[i].find(h) != std::string::npos) return clips[i];
    }
    return {};
}

bool UnitAnimationLookup::animation_tree_has_state(const AnimationStateTree* tree, std::string_view state) {
    return tree != nullptr && tree->has_state(state);
}

bool UnitAnimationLookup::try_play_animation_tree(AnimationStateTree* tree, std::string_view clip_name,
                                                  bool force_restart) {
    if (!animation_tree_has_state(tree, clip_name)) return false;
    tree->active = true;
    // Restarting calls start, otherwise travel moves on from the current state. A tree without
    // playback is switched off again below and reported as false, so the caller can turn to the
    // player.
    if (tree->has_playback) return force_restart ? tree->start(clip_name) : tree->travel(clip_name);
    tree->active = false;
    return false;
}

engine::AnimationPlayer* UnitAnimationLookup::unit_animation_player(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    if (auto* p = dynamic_cast<engine::AnimationPlayer*>(UnitNodeQueries::cached_node(*_ctx.tree, root, "animation_player_node"))) {
        return p;
    }
    // No live player but a set flag is a remembered miss, so the body is not scanned again.
    if (root->meta_bool("animation_player_lookup_cached", false)) return nullptr;
    engine::Node3D* body = _body_of(root);
    // "has_runtime_animation" is shared with unit_animation_tree. Each lookup also counts what the
    // root already holds for the other one, so a miss here does not wipe out a tree found earlier.
    const bool tree_known = UnitNodeQueries::cached_node(*_ctx.tree, root, "animation_tree_node") != nullptr;
    if (body == nullptr) {
        root->set_meta("animation_player_node", engine::NodeHandle{});
        root->set_meta("animation_player_lookup_cached", true);
        root->set_meta("has_runtime_animation", tree_known);
        return nullptr;
    }
    if (_ctx.mobile_performance_mode) ++_ctx.counters.animation_player_lookup_scan;
    engine::AnimationPlayer* found = UnitNodeQueries::find_animation_player(body);
    root->set_meta("animation_player_node", found != nullptr ? found->handle() : engine::NodeHandle{});
    root->set_meta("animation_player_lookup_cached", true);
    root->set_meta("has_runtime_animation", found != nullptr || tree_known);
    return found;
}

// Mirrors unit_animation_player with its own handle and flag, so one of the two can be searched
// while the other is still unknown.
AnimationStateTree* UnitAnimationLookup::unit_animation_tree(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    if (auto* t = dynamic_cast<AnimationStateTree*>(UnitNodeQueries::cached_node(*_ctx.tree, root, "animation_tree_node"))) {
        return t;
    }
    if (root->meta_bool("animation_tree_lookup_cached", false)) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.animation_tree_absent_fast_path;
        return nullptr;
    }
    engine::Node3D* body = _body_of(root);
    const bool player_known = UnitNodeQueries::cached_node(*_ctx.tree, root, "animation_player_node") != nullptr;
    if (body == nullptr) {
        root->set_meta("animation_tree_node", engine::NodeHandle{});
        root->set_meta("animation_tree_lookup_cached", true);
        root->set_meta("has_runtime_animation", player_known);
        return nullptr;
    }
    if (_ctx.mobile_performance_mode) ++_ctx.counters.animation_tree_lookup_scan;
    AnimationStateTree* found = UnitNodeQueries::find_animation_tree(body);
    root->set_meta("animation_tree_node", found != nullptr ? found->handle() : engine::NodeHandle{});
    root->set_meta("animation_tree_lookup_cached", true);
    root->set_meta("has_runtime_animation", found != nullptr || player_known);
    return found;
}

std::string UnitAnimationLookup::find_clip_name_for_root(engine::Node3D* root, const engine::AnimationPlayer* player,
                                                         std::string_view hint) {
    if (player == nullptr || root == nullptr) return {};
    Json cache = dict_meta(root, "animation_clip_cache");
    const std::string key(hint);
    // A stored "" counts as a hit too, which saves repeating the search for a hint the player has
    // no clip for.
    if (auto it = cache.find(key); it != cache.end() && it->is_string()) return it->get<std::string>();
    const std::string name = find_clip_name(player, hint);
    cache[key] = name;
    root->set_meta("animation_clip_cache", std::move(cache));
    return name;
}

bool UnitAnimationLookup::has_real_clip(engine::Node3D* root, std::string_view hint) {
    if (root == nullptr) return false;
    Json cache = dict_meta(root, "real_clip_cache");
    const std::string key(hint);
    if (auto it = cache.find(key); it != cache.end() && it->is_boolean()) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.real_clip_cache_hit;
        return it->get<bool>();
    }
    if (_ctx.mobile_performance_mode) ++_ctx.counters.real_clip_cache_miss;
    bool real = false;
    if (engine::AnimationPlayer* player = unit_animation_player(root)) {
        real = !find_clip_name_for_root(root, player, hint).empty();
    }
    // The tree is asked only when the player has nothing, and by the exact hint without aliases: a
    // state "Unarmed_Idle" does not answer "idle" here.
    if (!real) real = animation_tree_has_state(unit_animation_tree(root), hint);
    cache[key] = real;
    root->set_meta("real_clip_cache", std::move(cache));
    return real;
}

}  // namespace qv
