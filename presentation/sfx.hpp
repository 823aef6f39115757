#pragma once
// The one sound-effects service of the application, created before the first
// scene and kept for the whole run. Short one-shots come from a fixed pool of
// sixteen voices; combat sounds that follow too closely in one category are
// dropped; a match runs the battlefield ambience and battle music loops, the
// music rising with recent combat (combat energy). Plays only the art
// registry's assets; its random picks never touch the simulation's generator.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "engine/audio/audio_server.hpp"
#include "ui/kit/sound_effects.hpp"

namespace qv {

class Sfx final : public SoundEffects {
public:
    static constexpr int POOL_SIZE = 16;
    static constexpr double COMBAT_MIN_INTERVAL = 0.075;
    static constexpr double COMBAT_ENERGY_DECAY_PER_SECOND = 0.18;
    static constexpr double COMBAT_ENERGY_PER_SOUND = 0.075;
    static constexpr double STRUCTURE_DESTROY_ENERGY = 0.32;
    static constexpr float AMBIENCE_VOLUME_DB = -30.0f;
    static constexpr float MUSIC_BASE_VOLUME_DB = -18.0f;
    static constexpr float MUSIC_ENERGY_RANGE_DB = 5.5f;
    // A category never heard counts as heard this long ago (seconds on the clock).
    static constexpr double NEVER_HEARD_AT = -1000.0;

    // Loads a packaged sound by its path under the data root; null when missing.
    using StreamLoader = std::function<std::shared_ptr<const engine::AudioStream>(std::string_view path)>;

    // The audio server and the clock must outlive the service. Without a
    // loader the packaged files are read (once per path).
    Sfx(engine::AudioServer& audio, const Clock& clock, StreamLoader loader = {},
        std::uint32_t seed = std::random_device{}());
    ~Sfx() override;
    Sfx(const Sfx&) = delete;
    Sfx& operator=(const Sfx&) = delete;

    // Interface sounds.
    void click() override;
    void confirm() override;
    void reject() override;
    void coin();
    void select();
    // Combat sounds, rate-limited per category.
    void sword_swing();
    void sword_impact();
    void shield_block();
    void death();
    // "barricade" for walls and towers, anything else (the scene passes "base") for garages.
    void structure_hit(std::string_view kind);
    // Never dropped.
    void structure_destroy(std::string_view kind);
    void victory();
    void defeat();

    void start_battlefield();
    void stop_battlefield();
    // Once a frame, for the whole run: energy decay and the music's drift to its target.
    void process(double delta);

    double combat_energy() const { return _combat_energy; }
    bool battlefield_active() const { return _battlefield_active; }
    float music_volume_db() const;
    float ambience_volume_db() const;
    static float music_target_db(double energy);
    // "audio_one_shot_count", "combat_event_count", "battlefield_audio_active",
    // "battlefield_ambience_path", "battlefield_music_path".
    const Json& metadata() const { return _meta; }
    int next_voice() const { return _next; }

    // A looping duplicate of a stream (wave streams loop from their start).
    static std::shared_ptr<const engine::AudioStream> looped_copy(const std::shared_ptr<const engine::AudioStream>& stream);

private:
    std::shared_ptr<const engine::AudioStream> _stream(std::string_view path);
    void _one_shot(std::string_view path, float volume_db, float pitch);
    void _varied_one_shot(std::string_view path, float volume_db);
    template <std::size_t N>
    void _combat(const std::array<std::string_view, N>& assets, float volume_db, std::string_view category,
                 double min_gap, bool vary = true);
    void _raise_energy(double amount);
    float _varied_pitch();

    engine::AudioServer& _audio;
    const Clock& _clock;
    StreamLoader _loader;
    std::map<std::string, std::shared_ptr<const engine::AudioStream>, std::less<>> _streams;
    std::vector<std::unique_ptr<engine::AudioPlayer>> _pool;
    int _next = 0;
    std::map<std::string, double, std::less<>> _last_combat_at;
    double _combat_energy = 0.0;
    bool _battlefield_active = false;
    std::unique_ptr<engine::AudioPlayer> _ambient_player;
    std::unique_ptr<engine::AudioPlayer> _music_player;
    std::mt19937 _rng;
    Json _meta;
};

}  // namespace qv
