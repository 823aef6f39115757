/*
 * Feeds hand-built snapshots to the unit presentation and checks what the reactions leave behind:
 * metadata and child nodes on a unit's root, the sounds started and the number of pending kill
 * popups. A case usually feeds one snapshot as a baseline, moves the clocks on, feeds a changed
 * one and reads the root again. Hits, blocks, procs and deaths are reached through the fixture's
 * feed, while kill counts go in by a separate call to track_human_kill_popups. That order matters,
 * because a counter change shows only against a value already recorded.
 */
#include "presentation/units/unit_reactions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/label3d.hpp"
#include "presentation/art.hpp"
#include "../recording_sfx.hpp"
#include "unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::unit_record;
using testing_units::UnitFixture;

// The tick stays 1 in each snapshot built here, so what tells two of them apart is the unit and
// player data alone.
Json snap(std::initializer_list<Json> units, Json players = Json::array()) {
    Json list = Json::array();
    for (const Json& u : units) list.push_back(u);
    return Json{{"tick", 1}, {"units", list}, {"players", players}};
}

// The record comes in by value, so the caller's copy keeps its own fields and can serve as the
// base for the next step. A field replaces the old value whole: hp 90 over unit_record's 100
// leaves id, owner and position as they were.
Json with(Json unit, const Json& fields) {
    for (const auto& [k, v] : fields.items()) unit[k] = v;
    return unit;
}

// The base constructor has already built the sync from ctx when the sound is hooked in here, so
// these cases rely on the sync seeing later changes to ctx. The local player is 0, which makes
// units of owner 1 enemies under the fixture's one-team-per-player mapping.
struct ReactionFixture : UnitFixture {
    testing_sound::RecordingSfx sound;
    ReactionFixture() {
        ctx.sfx = &sound.sfx;
        sync->reactions().human_player_id = [] { return std::int64_t{0}; };
    }
    UnitReactions& reactions() { return sync->reactions(); }
    // Moves the visual clock and the sound clock on together.
    void advance(double seconds) {
        ctx.visual_time += seconds;
        sound.clock.advance_ms(static_cast<std::int64_t>(seconds * 1000.0));
    }
    int sounds_of(std::string_view path) const {
        int n = 0;
        for (const auto& s : sound.starts) n += s.path == path ? 1 : 0;
        return n;
    }
    // Pass the number of sounds started before the step as the start index; then only later sounds
    // count, and a step that started none gives false.
    bool death_sound_among(std::size_t from) const {
        for (std::size_t i = from; i < sound.starts.size(); ++i) {
            for (std::string_view p : Art::SND_DEATH) {
                if (sound.starts[i].path == p) return true;
            }
        }
        return false;
    }
};

TEST(UnitReactions, HitAndBlockReactionsComeFromCounterChanges) {
    struct Case {
        const char* name;
        Json before;
        Json after;
        std::string clip;  // "" for no reaction
        double duration;
        bool block_sound;
        bool impact_sound;
    };
    // In the block case hp falls from 100 to 90 while the block counter goes from 3 to 4, and only
    // the block may answer. In the last case the record is still listed with hp 0, which gives
    // neither a reaction nor an impact sound.
    const Case cases[] = {
        {"hit", Json{{"hp", 100}}, Json{{"hp", 80}}, "hit", 0.62, false, true},
        {"heal", Json{{"hp", 80}}, Json{{"hp", 90}}, "", 0.0, false, false},
        {"block wins over the loss", Json{{"hp", 100}, {"shield_block_seq", 3}},
         Json{{"hp", 90}, {"shield_block_seq", 4}}, "block", 0.8, true, false},
        {"dying record", Json{{"hp", 100}}, Json{{"hp", 0}}, "", 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps the reaction number at 1 and the sound counts free of
        // earlier rows.
        ReactionFixture f;
        const Json unit = unit_record(1, "human", 1, 0, 0);
        f.feed(snap({with(unit, c.before)}));
        f.advance(1.0);
        const std::size_t before_sounds = f.sound.starts.size();
        f.feed(snap({with(unit, c.after)}));
        engine::Node3D* root = f.sync->unit_node(1);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->meta_string("reaction_clip"), c.clip);
        if (!c.clip.empty()) {
            // The change arrives at 1.0 s, so a hit runs until 1.62 and a block until 1.8.
            EXPECT_DOUBLE_EQ(root->meta_real("reaction_started_at"), 1.0);
            EXPECT_DOUBLE_EQ(root->meta_real("reaction_until"), 1.0 + c.duration);
            EXPECT_EQ(root->meta_int("reaction_anim_seq"), 1);
        }
        EXPECT_EQ(f.sounds_of(Art::SND_SHIELD_BLOCK), c.block_sound ? 1 : 0);
        EXPECT_EQ(root->get_child_by_name("ShieldBlockFlash") != nullptr, c.block_sound);
        EXPECT_EQ(f.death_sound_among(before_sounds), c.impact_sound);  // the impact uses the same clips
    }
}

TEST(UnitReactions, FirstSightOnlyRecordsAndANewReactionRestarts) {
    ReactionFixture f;
    // Both counters start above zero, so comparing them with an assumed zero at first sight would
    // set off a block and a crit.
    const Json unit = with(unit_record(1, "human", 1, 0, 0), Json{{"shield_block_seq", 7}, {"crit_proc_seq", 2}});
    f.feed(snap({unit}));
    engine::Node3D* root = f.sync->unit_node(1);
    EXPECT_FALSE(root->has_meta("reaction_clip"));
    EXPECT_FALSE(CombatFeedback::has_active_passive_feedback(root));
    EXPECT_TRUE(f.sound.starts.empty());
    f.advance(0.3);
    f.feed(snap({with(unit, Json{{"hp", 90}})}));
    f.advance(0.3);
    // The first hit began at 0.3 and would run until 0.92. This one lands at 0.6, inside that
    // window, and must move the end to 1.22 and raise the number to 2.
    f.feed(snap({with(unit, Json{{"hp", 70}})}));
    EXPECT_EQ(root->meta_int("reaction_anim_seq"), 2);
    EXPECT_DOUBLE_EQ(root->meta_real("reaction_until"), 0.6 + 0.62);
}

TEST(UnitReactions, EveryProcThatFiredFlashesOnceAndMarkersFollowTheStatus) {
    ReactionFixture f;
    const Json unit = with(unit_record(1, "human", 1, 0, 0), Json{{"crit_proc_seq", 2}, {"poisoned", true}});
    f.feed(snap({unit}));
    engine::Node3D* root = f.sync->unit_node(1);
    // Markers show from the first sight; flashes need a baseline.
    EXPECT_TRUE(root->meta_bool("poison_status_marker_active"));
    EXPECT_FALSE(root->meta_bool("crit_proc_flash_active"));
    // Crit rises from 2 to 3; poison had no counter before, which counts as 0, so its step is 4.
    // Both flash, but the last_passive_proc fields hold a single proc, here poison.
    f.feed(snap({with(unit, Json{{"crit_proc_seq", 3}, {"poison_proc_seq", 4}, {"poisoned", false}})}));
    EXPECT_TRUE(root->meta_bool("crit_proc_flash_active"));
    EXPECT_TRUE(root->meta_bool("poison_proc_flash_active"));
    EXPECT_NE(root->get_child_by_name("CritProcFlash"), nullptr);
    EXPECT_NE(root->get_child_by_name("PoisonProcFlash"), nullptr);
    EXPECT_EQ(root->meta_string("last_passive_proc_id"), "poison");
    EXPECT_EQ(root->meta_int("last_passive_proc_delta"), 4);
    EXPECT_FALSE(root->meta_bool("poison_status_marker_active"));
    EXPECT_EQ(root->get_child_by_name("PoisonStatusMarker"), nullptr);
    // The kept baseline moved with the last snapshot: the same counts fire
    // nothing, a later rise fires by its own step.
    const Json later = with(unit, Json{{"crit_proc_seq", 3}, {"poison_proc_seq", 4}, {"poisoned", false}});
    f.feed(snap({later}));
    EXPECT_EQ(root->meta_int("last_passive_proc_delta"), 4);
    f.feed(snap({with(later, Json{{"evasion_proc_seq", 2}})}));
    EXPECT_EQ(root->meta_string("last_passive_proc_id"), "evasion");
    EXPECT_EQ(root->meta_int("last_passive_proc_delta"), 2);
    // Evasion is repeated at 2 because later does not carry it, and leaving it out would change
    // that counter too. Only crit moves, from 3 to 10, hence the step of 7.
    f.feed(snap({with(later, Json{{"evasion_proc_seq", 2}, {"crit_proc_seq", 10}})}));
    EXPECT_EQ(root->meta_string("last_passive_proc_id"), "crit");
    EXPECT_EQ(root->meta_int("last_passive_proc_delta"), 7);
    EXPECT_EQ(UnitReactions::unit_passive_proc_sequence_snapshot(Json::object()),
              (Json{{"crit", 0}, {"evasion", 0}, {"stun", 0}, {"poison", 0}, {"pulverize", 0}, {"reflect", 0}}));
}

TEST(UnitReactions, ADeathPlaysItsWindowOnceAndTheRootGoesAfterIt) {
    ReactionFixture f;
    const Json unit = with(unit_record(1, "human", 1, 0, 0), Json{{"stunned", true}});
    f.feed(snap({unit}));
    engine::Node3D* root = f.sync->unit_node(1);
    ASSERT_TRUE(root->meta_bool("stun_status_marker_active"));
    f.advance(1.0);
    const std::size_t before = f.sound.starts.size();
    // feed also stores the empty snapshot as the latest one, so the unit is gone from both views
    // and counts as dead. Death starts at 1.0 s and keeps the same root until 3.0.
    f.feed(snap({}));
    ASSERT_EQ(f.sync->unit_node(1), root);
    EXPECT_TRUE(root->meta_bool("death_visual_started"));
    EXPECT_DOUBLE_EQ(root->meta_real("death_until"), 3.0);
    EXPECT_EQ(root->meta_string("motion_clip"), "death");
    EXPECT_DOUBLE_EQ(root->meta_real("motion_speed"), 0.0);
    EXPECT_FALSE(root->meta_bool("stun_status_marker_active"));
    EXPECT_TRUE(f.death_sound_among(before));
    f.advance(1.9);
    f.feed(snap({}));
    EXPECT_EQ(f.sync->unit_node(1), root);
    // The check before this was at 2.9 s, inside the window; this step reaches 3.1, past its end.
    // The sound count below shows that repeated empty snapshots do not start the death again.
    f.advance(0.2);
    f.feed(snap({}));
    EXPECT_EQ(f.sync->unit_node(1), nullptr);
    EXPECT_EQ(f.sound.starts.size(), before + 1);
}

TEST(UnitReactions, AUnitThatOnlyLeavesSightNeitherDiesNorTakesAPopup) {
    ReactionFixture f;
    // The first count is only a baseline, so the step from 0 to 1 is what leaves one popup
    // pending.
    f.reactions().track_human_kill_popups(snap({}, Json::array({Json{{"kills", 0}}})));
    f.reactions().track_human_kill_popups(snap({}, Json::array({Json{{"kills", 1}}})));
    ASSERT_EQ(f.reactions().pending_human_kill_popups(), 1);
    const Json enemy = unit_record(1, "human", 1, 0, 0);
    f.feed(snap({enemy}));
    const std::size_t before = f.sound.starts.size();
    // The rendered copy lost the unit; the unfiltered snapshot still has it alive.
    f.snapshot = snap({enemy});
    // sync_units is called directly because feed would overwrite the stored snapshot with the
    // empty one, and the unit would then look dead instead of out of sight.
    f.sync->sync_units(snap({}));
    EXPECT_EQ(f.sync->unit_node(1), nullptr);
    EXPECT_EQ(f.sound.starts.size(), before);
    EXPECT_EQ(f.reactions().pending_human_kill_popups(), 1);
    EXPECT_EQ(f.tree.root()->find_child("KillBountyPopup", true), nullptr);
    // Back in sight, then really gone: now it dies and carries the bounty.
    f.feed(snap({enemy}));
    f.feed(snap({}));
    EXPECT_TRUE(f.sync->unit_node(1)->meta_bool("death_visual_started"));
    EXPECT_TRUE(f.death_sound_among(before));
    EXPECT_EQ(f.reactions().pending_human_kill_popups(), 0);
    EXPECT_NE(f.tree.root()->find_child("KillBountyPopup", true), nullptr);
}

TEST(UnitReactions, KillPopupsAreCappedAndOnlyAnEnemysDeathShowsOne) {
    ReactionFixture f;
    // Player 2 is the local player's ally.
    f.ctx.team_id_for_player = [](std::int64_t id) { return id == 2 ? std::int64_t{0} : id; };
    UnitReactions& r = f.reactions();
    r.track_human_kill_popups(snap({}, Json::array({Json{{"kills", 10}}})));
    EXPECT_EQ(r.last_human_kills(), 10);
    EXPECT_EQ(r.pending_human_kill_popups(), 0);
    // Nine new kills, 19 less 10, are cut to six pending popups.
    r.track_human_kill_popups(snap({}, Json::array({Json{{"kills", 19}}})));
    EXPECT_EQ(r.pending_human_kill_popups(), 6);
    // The local player's seat missing from the players: unchanged.
    r.human_player_id = [] { return std::int64_t{3}; };
    r.track_human_kill_popups(snap({}, Json::array({Json{{"kills", 40}}})));
    EXPECT_EQ(r.last_human_kills(), 19);
    r.human_player_id = [] { return std::int64_t{0}; };

    // One unit each for the local player, the ally and the enemy. All three vanish together, yet
    // only the enemy's death uses up a popup, taking the count from 6 to 5.
    f.feed(snap({unit_record(1, "human", 0, 0, 0), unit_record(2, "human", 2, 1000, 0), unit_record(3, "human", 1, 3000, 0)}));
    engine::Node3D* enemy = f.sync->unit_node(3);
    f.feed(snap({}));
    EXPECT_EQ(r.pending_human_kill_popups(), 5);
    const auto labels = f.tree.root()->find_children("KillBountyPopup", true);
    ASSERT_EQ(labels.size(), 1u);
    auto* label = dynamic_cast<engine::Label3D*>(labels[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "+5g +5w");
    EXPECT_EQ(label->font_size, 64);
    EXPECT_EQ(label->outline_size, 18);
    EXPECT_TRUE(label->no_depth_test);
    EXPECT_NEAR(label->global_position().y, enemy->global_position().y + 2.1f, 1e-5);
    EXPECT_NEAR(label->global_position().x, enemy->global_position().x, 1e-5);
    // It rises 1.6 and fades over 0.9 s, then goes.
    const float start_y = label->position().y;
    // Half of the 0.9 s, so half of the rise and half of the opacity are expected.
    f.tree.process_frame(0.45);
    EXPECT_NEAR(label->position().y, start_y + 0.8f, 0.05f);
    EXPECT_NEAR(label->modulate.a, 0.5f, 0.05f);
    f.tree.process_frame(0.5);
    // The second step ended at 0.95 s, past the fade; this short extra frame means the removal
    // need not happen within the frame that ends it.
    f.tree.process_frame(0.01);
    EXPECT_EQ(f.tree.root()->find_child("KillBountyPopup", true), nullptr);
}

TEST(UnitReactions, WithReducedMotionThePopupStandsStillUntilItGoes) {
    ReactionFixture f;
    UnitReactions& r = f.reactions();
    r.reduced_motion = [] { return true; };
    r.track_human_kill_popups(snap({}, Json::array({Json{{"kills", 0}}})));
    r.track_human_kill_popups(snap({}, Json::array({Json{{"kills", 1}}})));
    f.feed(snap({unit_record(5, "human", 1, 0, 0)}));
    f.feed(snap({}));
    engine::Node3D* label = f.tree.root()->find_child("KillBountyPopup", true);
    ASSERT_NE(label, nullptr);
    const glm::vec3 at = label->position();
    // Well inside the 0.9 s, when a moving popup would already have risen; the next step brings
    // the total to 0.95.
    f.tree.process_frame(0.6);
    ASSERT_EQ(f.tree.root()->find_child("KillBountyPopup", true), label);
    EXPECT_EQ(label->position(), at);
    f.tree.process_frame(0.35);
    f.tree.process_frame(0.01);
    EXPECT_EQ(f.tree.root()->find_child("KillBountyPopup", true), nullptr);
}

}  // namespace
}  // namespace qv
