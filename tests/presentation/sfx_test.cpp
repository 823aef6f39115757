/*
 * Checks which voices the sound service starts, with what path, gain, pitch and loop flag, and how
 * it keeps its combat energy and music volume. Calls go into the service, through the audio
 * server, to a backend that logs each start, and the tests read that log and the service's
 * metadata. Time has two sources: the gaps between combat sounds pass when a test advances the
 * manual clock, while energy decay and volume drift move through process, which is given its own
 * delta.
 */
#include "presentation/sfx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/art.hpp"
#include "recording_sfx.hpp"

namespace qv {
namespace {

using Fixture = testing_sound::RecordingSfx;

float gain_db(float gain) { return 20.0f * std::log10(gain); }

TEST(Sfx, SixteenVoicesRoundRobin) {
    Fixture f;
    for (int i = 0; i < 17; ++i) f.sfx.click();
    // Asserted rather than expected, because the checks below index up to starts[16].
    ASSERT_EQ(f.starts.size(), 17u);
    EXPECT_EQ(f.one_shots(), 17);
    // Sixteen clicks use slots 0 to 15 and the seventeenth wraps to slot 0, which leaves slot 1 as
    // the next.
    EXPECT_EQ(f.sfx.next_voice(), 1);
    // The seventeenth click takes the first click's voice, cutting it off.
    EXPECT_EQ(f.starts[16].voice, f.starts[0].voice);
    for (int i = 1; i < 16; ++i) EXPECT_NE(f.starts[i].voice, f.starts[0].voice);
    EXPECT_EQ(f.starts[0].path, Art::SND_CLICK);
    EXPECT_NEAR(gain_db(f.starts[0].gain), -6.0f, 0.01f);
    EXPECT_FLOAT_EQ(f.starts[0].pitch, 1.0f);
    // Each asset loads once.
    EXPECT_EQ(f.loaded, std::vector<std::string>{std::string(Art::SND_CLICK)});
}

TEST(Sfx, PairsStartTwoVoicesWithTheirOwnLevels) {
    Fixture f;
    f.sfx.confirm();
    f.sfx.victory();
    // Each call starts two voices in a fixed order, so confirm fills entries 0 and 1 and victory
    // entries 2 and 3.
    ASSERT_EQ(f.starts.size(), 4u);
    EXPECT_EQ(f.starts[0].path, Art::SND_CLICK);
    EXPECT_FLOAT_EQ(f.starts[0].pitch, 1.12f);
    EXPECT_EQ(f.starts[1].path, Art::SND_SELECT);
    EXPECT_NEAR(gain_db(f.starts[1].gain), -11.0f, 0.01f);
    EXPECT_FLOAT_EQ(f.starts[1].pitch, 0.94f);
    EXPECT_EQ(f.starts[2].path, Art::SND_VICTORY);
    EXPECT_EQ(f.starts[3].path, Art::SND_CONFIRM);
    EXPECT_FLOAT_EQ(f.starts[3].pitch, 1.2f);
    EXPECT_EQ(f.combat(), 0);
    EXPECT_DOUBLE_EQ(f.sfx.combat_energy(), 0.0);
}

TEST(Sfx, CombatCategoriesKeepTheirGaps) {
    Fixture f;
    f.sfx.sword_swing();
    f.clock.advance_ms(50);
    f.sfx.sword_swing();  // 50 ms after the last swing: dropped
    // A dropped sound adds neither to the count nor to the energy, so the one accepted swing
    // leaves 0.075.
    EXPECT_EQ(f.combat(), 1);
    EXPECT_DOUBLE_EQ(f.sfx.combat_energy(), 0.075);
    f.clock.advance_ms(10);
    f.sfx.death();  // another category
    EXPECT_EQ(f.combat(), 2);
    f.clock.advance_ms(10);
    f.sfx.sword_swing();  // 70 ms after the accepted swing: past its 65 ms gap
    EXPECT_EQ(f.combat(), 3);

    f.sfx.structure_hit("barricade");
    f.clock.advance_ms(110);
    f.sfx.structure_hit("base");  // both are "structure", within 0.12 s
    // The base hit comes 110 ms after the barricade hit and is dropped, so the last start is still
    // the wooden one. Another 20 ms makes it 130 ms, past the gap, and the stone hit plays.
    EXPECT_EQ(f.combat(), 4);
    EXPECT_EQ(f.starts.back().path, Art::SND_EXPLOSION_WOOD);
    f.clock.advance_ms(20);
    f.sfx.structure_hit("base");
    EXPECT_EQ(f.starts.back().path, Art::SND_STRUCTURE_STONE_HIT);
    EXPECT_NEAR(gain_db(f.starts.back().gain), -11.0f, 0.01f);

    f.sfx.shield_block();
    EXPECT_FLOAT_EQ(f.starts.back().pitch, 1.0f);
    EXPECT_EQ(f.starts.back().path, Art::SND_SHIELD_BLOCK);
    for (const auto& s : f.starts) {
        EXPECT_GE(s.pitch, 0.9f);
        EXPECT_LE(s.pitch, 1.1f);
    }
}

TEST(Sfx, EnergyTargetsAndDecay) {
    Fixture f;
    void (Sfx::*sounds[])() = {&Sfx::sword_swing, &Sfx::sword_impact, &Sfx::shield_block,
                               &Sfx::death,       &Sfx::coin,         &Sfx::select};
    // The clock stands still during this loop, so the combat sounds in it are accepted only
    // because no two share a category.
    for (auto sound : sounds) (f.sfx.*sound)();
    f.sfx.structure_hit("base");
    f.sfx.structure_hit("barricade");  // dropped
    f.clock.advance_ms(200);
    f.sfx.sword_swing();
    // Swing, impact, block, death, the base hit and the second swing add 0.075 each, which makes
    // 0.45; coin and select add nothing.
    EXPECT_NEAR(f.sfx.combat_energy(), 0.45, 1e-12);  // six accepted combat sounds
    EXPECT_NEAR(Sfx::music_target_db(f.sfx.combat_energy()), -15.525f, 1e-4f);

    // Three destructions at the same instant all play, and the energy they add to 0.45 is capped
    // at 1.0.
    for (int i = 0; i < 3; ++i) f.sfx.structure_destroy(i == 0 ? "barricade" : "base");  // never dropped
    EXPECT_DOUBLE_EQ(f.sfx.combat_energy(), 1.0);
    EXPECT_EQ(f.starts[f.starts.size() - 3].path, Art::SND_EXPLOSION_WOOD);
    EXPECT_FLOAT_EQ(f.starts.back().pitch, 0.78f);
    EXPECT_NEAR(gain_db(f.starts.back().gain), -1.0f, 0.01f);

    int frames = 0;
    // Energy falls by 0.18 a second, so by 0.018 a frame, and 1.0 needs 56 frames. The frame limit
    // keeps the test from hanging if energy stops falling.
    while (f.sfx.combat_energy() > 0.0 && frames < 1000) {
        f.sfx.process(0.1);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.1, 5.6, 0.1);  // full energy fades in about 5.6 s
}

TEST(Sfx, BattlefieldLoopsAndTheMusicDrift) {
    Fixture f;
    f.sfx.stop_battlefield();  // without a start: only the inactive state
    EXPECT_FALSE(f.sfx.metadata()["battlefield_audio_active"].get<bool>());
    EXPECT_TRUE(f.starts.empty());

    f.sfx.start_battlefield();
    f.sfx.start_battlefield();
    ASSERT_EQ(f.starts.size(), 2u);  // one pair of loops
    EXPECT_EQ(f.starts[0].path, Art::SND_BATTLEFIELD_AMBIENCE);
    EXPECT_TRUE(f.starts[0].loop);
    EXPECT_NEAR(gain_db(f.starts[0].gain), -30.0f, 0.01f);
    EXPECT_EQ(f.starts[1].path, Art::SND_BATTLE_MUSIC);
    EXPECT_TRUE(f.starts[1].loop);
    EXPECT_NEAR(gain_db(f.starts[1].gain), -18.0f, 0.01f);
    EXPECT_TRUE(f.sfx.metadata()["battlefield_audio_active"].get<bool>());
    EXPECT_EQ(f.sfx.metadata()["battlefield_music_path"], std::string(Art::SND_BATTLE_MUSIC));
    EXPECT_EQ(f.sfx.metadata()["battlefield_ambience_path"], std::string(Art::SND_BATTLEFIELD_AMBIENCE));

    for (int i = 0; i < 3; ++i) f.sfx.structure_destroy("base");
    const double energy_before = f.sfx.combat_energy();
    f.sfx.process(0.25);  // half of the gap to the target in one frame
    // Energy decays before the music moves, so the target comes from the already reduced energy.
    const double energy = energy_before - 0.25 * 0.18;
    EXPECT_NEAR(f.sfx.combat_energy(), energy, 1e-12);
    EXPECT_NEAR(f.sfx.music_volume_db(), -18.0f + 0.5f * (Sfx::music_target_db(energy) + 18.0f), 1e-4f);
    // A full second closes the whole remaining gap and does not overshoot the target.
    f.sfx.process(1.0);
    EXPECT_NEAR(f.sfx.music_volume_db(), Sfx::music_target_db(f.sfx.combat_energy()), 1e-4f);
    EXPECT_FLOAT_EQ(f.sfx.ambience_volume_db(), -30.0f);

    const float music = f.sfx.music_volume_db();
    f.sfx.stop_battlefield();
    f.sfx.process(1.0);
    EXPECT_FLOAT_EQ(f.sfx.music_volume_db(), music);  // stopped loops keep their volume
    f.sfx.start_battlefield();
    // Two first loops, three destructions and two new loops make seven starts.
    EXPECT_EQ(f.starts.size(), 7u);  // a fresh pair
}

TEST(Sfx, MissingAssetsPlayNothing) {
    std::vector<testing_sound::RecordingBackend::Start> starts;
    engine::AudioServer audio(std::make_unique<testing_sound::RecordingBackend>(&starts));
    ManualClock clock;
    // This loader finds no asset. No voice starts and no one-shot is counted, yet the combat count
    // and the battlefield state change as usual.
    Sfx sfx(audio, clock, [](std::string_view) { return nullptr; }, 1);
    sfx.click();
    sfx.sword_swing();
    sfx.start_battlefield();
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(sfx.metadata()["audio_one_shot_count"], 0);
    EXPECT_EQ(sfx.metadata()["combat_event_count"], 1);  // accepted, though silent
    EXPECT_TRUE(sfx.battlefield_active());
}

}  // namespace
}  // namespace qv
