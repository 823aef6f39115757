#include "engine/audio/audio_server.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace qv::engine {
namespace {

// A one-second mono tone at 1000 frames a second: easy timing arithmetic.
std::shared_ptr<const AudioStream> tone(double seconds = 1.0, bool loop = false) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 1000), 1000);
    auto s = AudioStream::from_pcm(std::move(pcm), 1, 1000, "tone.wav");
    return loop ? s->with_loop(true) : s;
}

TEST(AudioServer, SixteenVoicesServeOneShotsAndTheOldestIsCutOff) {
    auto server = AudioServer::create_null(16);
    EXPECT_TRUE(server->is_silent());
    EXPECT_EQ(server->voice_capacity(), 16);
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < 17; ++i) {
        players.push_back(server->create_player());
        players.back()->set_stream(tone());
    }
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(players[i]->play());
        server->update(0.01);
    }
    EXPECT_EQ(server->active_voice_count(), 16);
    EXPECT_EQ(server->stolen_voice_count(), 0u);
    // The seventeenth takes the voice of the first.
    const int first_voice = players[0]->voice();
    ASSERT_TRUE(players[16]->play());
    EXPECT_FALSE(players[0]->is_playing());
    EXPECT_EQ(players[16]->voice(), first_voice);
    EXPECT_EQ(server->stolen_voice_count(), 1u);
    // Replaying a sounding player restarts it on its own voice.
    const int own = players[5]->voice();
    server->update(0.5);
    EXPECT_NEAR(players[5]->playback_position(), 0.61, 1e-9);  // 11 frames of 0.01 s, then 0.5 s
    ASSERT_TRUE(players[5]->play());
    EXPECT_EQ(players[5]->voice(), own);
    EXPECT_DOUBLE_EQ(players[5]->playback_position(), 0.0);
    EXPECT_EQ(server->stolen_voice_count(), 1u);
    // A player that has gone silent may get its voice back later.
    players[16]->stop();
    EXPECT_EQ(server->active_voice_count(), 15);
}

TEST(AudioServer, OneShotsEndByLengthAndPitchLoopsKeepGoing) {
    auto server = AudioServer::create_null(2);
    auto shot = server->create_player("shot");
    auto music = server->create_player("BattleMusic");
    shot->set_stream(tone(1.0));
    shot->set_pitch_scale(2.0f);
    shot->set_volume_db(-11.0f);
    music->set_stream(tone(1.0, true));
    music->set_volume_db(-18.0f);
    ASSERT_TRUE(shot->play());
    ASSERT_TRUE(music->play());
    server->update(0.4);
    EXPECT_TRUE(shot->is_playing());
    EXPECT_NEAR(shot->playback_position(), 0.8, 1e-9);
    server->update(0.2);  // 1.2 s of a 1 s sound at double speed: over
    EXPECT_FALSE(shot->is_playing());
    server->update(0.9);
    EXPECT_TRUE(music->is_playing());
    EXPECT_NEAR(music->playback_position(), 0.5, 1e-9);

    // With every voice busy, a new sound takes a one-shot's voice, never a loop's.
    auto a = server->create_player();
    auto b = server->create_player();
    a->set_stream(tone());
    b->set_stream(tone());
    a->play();
    b->play();
    EXPECT_TRUE(music->is_playing());
    EXPECT_FALSE(a->is_playing());
    EXPECT_TRUE(b->is_playing());

    // Starting past the end of a one-shot plays nothing.
    shot->play(5.0);
    EXPECT_FALSE(shot->is_playing());
    // Nothing to play is refused; players outlive their server quietly.
    auto empty = server->create_player();
    EXPECT_FALSE(empty->play());
    server.reset();
    EXPECT_FALSE(music->is_playing());
    EXPECT_FALSE(music->play());
    music->stop();
}

TEST(AudioServer, VolumesInDecibelsAndTheMasterBus) {
    EXPECT_FLOAT_EQ(AudioServer::db_to_linear(0.0f), 1.0f);
    EXPECT_NEAR(AudioServer::db_to_linear(-6.0f), 0.501187f, 1e-5f);
    EXPECT_NEAR(AudioServer::db_to_linear(-20.0f), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(AudioServer::db_to_linear(-80.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioServer::db_to_linear(-500.0f), 0.0f);
    auto server = AudioServer::create_null(4);
    server->set_master_volume_db(-6.0f);
    EXPECT_FLOAT_EQ(server->master_volume_db(), -6.0f);
    server->set_master_volume_db(1e9f);
    EXPECT_FLOAT_EQ(server->master_volume_db(), 24.0f);
    server->set_master_mute(true);
    EXPECT_TRUE(server->master_mute());
    auto p = server->create_player();
    p->set_volume_db(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p->volume_db(), 0.0f);
    p->set_pitch_scale(0.0f);
    EXPECT_FLOAT_EQ(p->pitch_scale(), 0.01f);
}

TEST(AudioServer, StreamsThroughOpenAlWhenADeviceOpens) {
    // OpenAL Soft's own null driver mixes into nothing: the real backend
    // runs without sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto backend = make_openal_backend(4);
    if (!backend) GTEST_SKIP() << "OpenAL Soft cannot open a device here";
    AudioServer server(std::move(backend));
    EXPECT_STREQ(server.driver_name(), "openal");
    EXPECT_FALSE(server.is_silent());
    EXPECT_EQ(server.voice_capacity(), 4);
    // A loop longer than the buffer queue keeps being refilled.
    auto music = server.create_player("BattleMusic");
    music->set_stream(tone(30.0, true));
    music->set_volume_db(-18.0f);
    ASSERT_TRUE(music->play(29.9));
    for (int i = 0; i < 5; ++i) server.update(0.016);
    EXPECT_TRUE(music->is_playing());
    const double at = music->playback_position();
    EXPECT_GE(at, 0.0);
    EXPECT_LT(at, 30.0);
    server.set_master_mute(true);
    music->set_pitch_scale(1.1f);
    music->stop();
    EXPECT_FALSE(music->is_playing());
    EXPECT_EQ(server.active_voice_count(), 0);
}

TEST(AudioServer, OpensADeviceOrFallsBackToSilence) {
    // Whatever the machine has, creation succeeds and players work.
    auto server = AudioServer::create(8);
    ASSERT_NE(server, nullptr);
    EXPECT_GT(server->voice_capacity(), 0);
    auto p = server->create_player();
    p->set_stream(tone(0.05));
    EXPECT_TRUE(p->play());
    server->update(0.01);
    p->stop();
    EXPECT_FALSE(p->is_playing());
}

}  // namespace
}  // namespace qv::engine
