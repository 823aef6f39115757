/*
 * Compares a unit's record with baselines held in maps borrowed from the unit sync, and turns the
 * differences into metas on the unit's root, flashes, markers and sounds. The damage and passive
 * updates move their baselines forward as they run, so a given change is reported by one call. The
 * death reaction keeps its whole state in metas on the root and is meant to be called again until
 * it answers false. Kills counted by track_human_kill_popups wait as a number that later deaths
 * use up, so it has to see a snapshot before that snapshot's deaths are handled.
 */
#include "presentation/units/unit_reactions.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/data_path.hpp"
#include "core/dict.hpp"
#include "engine/render/label3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/tween/tween.hpp"
#include "presentation/sfx.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_animation.hpp"
#include "presentation/units/unit_context.hpp"
#include "sim/balance.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

// The result is keyed by proc id while the unit's record uses the sequence field names, so the two
// arrays must stay in the same order. A missing counter reads as 0.
Json UnitReactions::unit_passive_proc_sequence_snapshot(const Json& unit) {
    Json out = Json::object();
    for (std::size_t i = 0; i < CombatFeedback::PASSIVE_PROC_IDS.size(); ++i) {
        out[std::string(CombatFeedback::PASSIVE_PROC_IDS[i])] =
            Dict::get_int(unit, CombatFeedback::PASSIVE_PROC_SEQUENCE_FIELDS[i], 0);
    }
    return out;
}

// Moves the baseline without a flash. With a counter recorded at 7, a later update at 7 shows
// nothing and one at 8 shows a rise of 1.
void UnitReactions::record_unit_passive_proc_baseline(std::int64_t unit_id, const Json& unit) {
    _last_proc_sequences[unit_id] = unit_passive_proc_sequence_snapshot(unit);
}

void UnitReactions::update_unit_damage_reaction(std::int64_t unit_id, engine::Node3D* root, const Json& unit) {
    if (root == nullptr) return;
    const std::int64_t hp = Dict::get_int(unit, "hp", 0);
    const std::int64_t block_seq = Dict::get_int(unit, "shield_block_seq", 0);
    const auto block_it = _last_block_seq.find(unit_id);
    const bool had_block_baseline = block_it != _last_block_seq.end();
    const std::int64_t block_before = had_block_baseline ? block_it->second : block_seq;
    // Stored before the hit point test, so the block baseline advances even at zero hit points,
    // while the hit point baseline keeps its last positive value.
    _last_block_seq[unit_id] = block_seq;
    if (hp <= 0) return;
    const auto hp_it = _last_hp.find(unit_id);
    const bool had_hp_baseline = hp_it != _last_hp.end();
    const std::int64_t hp_before = had_hp_baseline ? hp_it->second : hp;
    _last_hp[unit_id] = hp;
    // Either baseline missing is enough to stay quiet; both have been written by now, so the next
    // call can compare.
    if (!had_block_baseline || !had_hp_baseline) return;
    const bool blocked = block_seq > block_before;
    // A risen block counter wins over lost hit points, so a partly blocked blow plays the block.
    // Without a block, 40 to 35 is a hit, while 40 to 45 or an unchanged 40 does nothing.
    if (!blocked && hp >= hp_before) return;
    const double now = _ctx.visual_time;
    root->set_meta("reaction_clip", blocked ? "block" : "hit");
    root->set_meta("reaction_started_at", now);
    // At visual time 10.0 a hit lasts until 10.62 and a block until 10.8. A new reaction
    // overwrites the window of one still running.
    root->set_meta("reaction_until", now + (blocked ? BLOCK_REACTION_DURATION : HIT_REACTION_DURATION));
    // Rises with every reaction, so two hits in a row differ here although their clip name is the
    // same.
    root->set_meta("reaction_anim_seq", root->meta_int("reaction_anim_seq", 0) + 1);
    if (blocked) {
        _feedback.spawn_shield_block_flash(root);
        if (_ctx.sfx != nullptr) _ctx.sfx->shield_block();
    } else if (_ctx.sfx != nullptr) {
        _ctx.sfx->sword_impact();
    }
}

void UnitReactions::update_unit_passive_feedback(std::int64_t unit_id, engine::Node3D* root, const Json& unit) {
    if (root == nullptr) return;
    constexpr std::size_t PROCS = CombatFeedback::PASSIVE_PROC_IDS.size();
    const auto it = _last_proc_sequences.find(unit_id);
    // Without a baseline, counters already above zero would all look like fresh procs. The markers
    // show a present state rather than a change, so they are synced even now.
    if (it == _last_proc_sequences.end()) {
        _last_proc_sequences.emplace(unit_id, unit_passive_proc_sequence_snapshot(unit));
        _feedback.sync_unit_status_markers(root, unit);
        return;
    }
    // Both sets are copied out before the record is overwritten below; read afterwards, old and
    // new would be equal and nothing would flash.
    std::array<std::int64_t, PROCS> now{};
    std::array<std::int64_t, PROCS> then{};
    for (std::size_t i = 0; i < PROCS; ++i) {
        now[i] = Dict::get_int(unit, CombatFeedback::PASSIVE_PROC_SEQUENCE_FIELDS[i], 0);
        then[i] = Dict::get_int(it->second, CombatFeedback::PASSIVE_PROC_IDS[i], 0);
    }
    // The kept record is written over in place when it holds just the six
    // sequences, as it always does; anything else is replaced whole.
    Json& kept = it->second;
    bool in_place = kept.is_object() && kept.size() == PROCS;
    for (std::size_t i = 0; in_place && i < PROCS; ++i) {
        Json::object_t& fields = kept.get_ref<Json::object_t&>();
        const auto slot = fields.find(CombatFeedback::PASSIVE_PROC_IDS[i]);
        if (slot == fields.end()) {
            in_place = false;
        } else {
            slot->second = now[i];
        }
    }
    if (!in_place) kept = unit_passive_proc_sequence_snapshot(unit);
    _feedback.sync_unit_status_markers(root, unit);
    for (std::size_t i = 0; i < PROCS; ++i) {
        const std::string_view proc = CombatFeedback::PASSIVE_PROC_IDS[i];
        const std::string key(proc);
        // A proc that went from 3 to 5 gives one flash and a delta of 2. If several rose, the
        // metas keep the last one in id order. A counter that fell shows nothing, but its lower
        // value is already the new baseline.
        if (now[i] <= then[i]) continue;
        _feedback.spawn_passive_proc_flash(root, proc);
        root->set_meta("last_passive_proc_id", key);
        root->set_meta("last_passive_proc_delta", now[i] - then[i]);
    }
}

// The first record with the id decides. No snapshot source, no such unit, or no hit points left
// all count as not alive.
bool UnitReactions::_alive_in_latest_snapshot(std::int64_t unit_id) const {
    if (!_ctx.latest_snapshot) return false;
    for (const Json& unit : Dict::get_array(_ctx.latest_snapshot(), "units")) {
        if (Dict::get_int(unit, "id", -1) == unit_id) return Dict::get_int(unit, "hp", 0) > 0;
    }
    return false;
}

bool UnitReactions::update_unit_death_reaction(std::int64_t unit_id, engine::Node3D* root) {
    if (root == nullptr) return false;
    const double now = _ctx.visual_time;
    // The flag makes the sound, the marker cleanup and the bounty happen once; later calls go
    // straight to the time check below.
    if (!root->meta_bool("death_visual_started", false)) {
        // A unit that only went out of sight still stands: its root goes
        // without a death.
        if (_alive_in_latest_snapshot(unit_id)) return false;
        root->set_meta("death_visual_started", true);
        if (_ctx.sfx != nullptr) _ctx.sfx->death();
        _feedback.clear_all_unit_status_markers(root);
        root->set_meta("death_until", now + DEATH_REACTION_DURATION);
        root->set_meta("motion_clip", "death");
        // The chosen variant is stored so that the following calls keep playing the same death
        // clip.
        const std::string hint = _animation.unit_variant_clip_hint(unit_id, root, "death");
        root->set_meta("motion_playback_hint", hint);
        root->set_meta("motion_speed", 0.0);
        _animation.play_unit_clip(root, hint, true);
        maybe_spawn_kill_bounty_popup(root);
        return true;
    }
    if (now >= root->meta_real("death_until", -1.0)) return false;
    root->set_meta("motion_clip", "death");
    _animation.play_unit_clip(root, root->meta_string("motion_playback_hint", "death"), false);
    return true;
}

void UnitReactions::maybe_spawn_kill_bounty_popup(engine::Node3D* dying_root) {
    if (dying_root == nullptr || _ctx.tree == nullptr || _pending_human_kill_popups <= 0) return;
    const std::int64_t human = _human_id();
    const std::int64_t owner = dying_root->meta_int("unit_owner_id", -1);
    if (owner == human) return;
    // A bounty is earned on an enemy: an ally's death never carries one.
    if (human >= 0 && _ctx.team_id_for_player && _ctx.team_id_for_player(owner) == _ctx.team_id_for_player(human)) return;
    // The label hangs beside the units, not under the dying root, so it neither inherits that
    // root's transform nor leaves with it.
    engine::Node3D* world_root = _ctx.units_root != nullptr ? _ctx.units_root->parent() : nullptr;
    if (world_root == nullptr) return;
    // Spent after every early return, so a death that shows no popup leaves the count for a later
    // one.
    --_pending_human_kill_popups;
    // Two 64-bit numbers of up to 20 characters, five fixed characters and the terminator need 46
    // bytes at most.
    char text[48];
    std::snprintf(text, sizeof(text), "+%lldg +%lldw", static_cast<long long>(Balance::KILL_BOUNTY_GOLD),
                  static_cast<long long>(Balance::KILL_BOUNTY_LUMBER));
    auto* label = _ctx.tree->create<engine::Label3D>("KillBountyPopup", text);
    label->font_path = DataPath::resolve(std::string(UiKit::FONT));
    label->font_size = 64;
    label->outline_size = 18;
    label->pixel_size = 0.012f;
    label->modulate = UiKit::GOLD;
    label->outline_modulate = glm::vec4(0.16f, 0.1f, 0.04f, 1.0f);
    label->no_depth_test = true;
    world_root->add_child(label);
    // Placed after it has its parent, so the global position is worked out in the world root's
    // frame; the tween below then starts from the resulting local position.
    const glm::vec3 start = dying_root->global_position() + glm::vec3(0.0f, static_cast<float>(KILL_POPUP_HEIGHT), 0.0f);
    label->set_global_position(start);
    label->set_meta("kill_bounty_popup", true);
    engine::SceneTree* tree = _ctx.tree;
    // The callbacks run later, when the label may already be gone, so they look it up by handle
    // and do nothing if it is not found.
    const engine::NodeHandle handle = label->handle();
    auto remove = [tree, handle] {
        if (engine::Node3D* node = tree->get(handle)) {
            if (node->parent() != nullptr) node->parent()->remove_child(node);
            tree->queue_free(node);
        }
    };
    if (reduced_motion && reduced_motion()) {
        tree->create_timer(KILL_POPUP_LIFE, remove);
        return;
    }
    auto tween = tree->create_tween();
    tween->bind_node(handle);
    tween->tween_property(handle, engine::TweenProperty::position,
                          label->position() + glm::vec3(0.0f, static_cast<float>(KILL_POPUP_RISE), 0.0f), KILL_POPUP_LIFE);
    // Fades during the rise, and the outline is faded too because it has its own alpha. The
    // removal callback follows once both have ended.
    tween->parallel().tween_method(
        [tree, handle](double alpha) {
            if (auto* node = dynamic_cast<engine::Label3D*>(tree->get(handle))) {
                node->modulate.a = static_cast<float>(alpha);
                node->outline_modulate.a = static_cast<float>(alpha);
            }
        },
        1.0, 0.0, KILL_POPUP_LIFE);
    tween->tween_callback(remove);
}

void UnitReactions::track_human_kill_popups(const Json& snapshot) {
    const std::int64_t human = _human_id();
    if (human < 0) return;
    const Json& players = Dict::get_array(snapshot, "players");
    if (human >= static_cast<std::int64_t>(players.size())) return;
    const std::int64_t kills = Dict::get_int(players[static_cast<std::size_t>(human)], "kills", 0);
    // The first reading sets the baseline alone, so kills made earlier bring no popups. With 5
    // pending and kills going from 4 to 7, the sum of 8 is capped at 6.
    if (_last_human_kills >= 0 && kills > _last_human_kills) {
        _pending_human_kill_popups = std::min(KILL_POPUP_CAP, _pending_human_kill_popups + (kills - _last_human_kills));
    }
    // Kept even when the total has dropped, so counting resumes from the lower value.
    _last_human_kills = kills;
}

}  // namespace qv
