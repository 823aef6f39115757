/*
 * Plays sounds through a ring of pooled voices and two dedicated looping players. Interface and
 * combat sounds alike end in _one_shot, which takes the stream from a cache keyed by path and
 * steps to the next voice. Combat sounds first pass _combat, where a time gap per category decides
 * whether they are heard and, if so, raises a shared energy value. process drains that energy and
 * moves the music volume towards the level it implies, so it has to run regularly.
 */
#include "presentation/sfx.hpp"

#include <algorithm>

#include "core/data_path.hpp"
#include "presentation/art.hpp"

namespace qv {
namespace {

constexpr float PITCH_VARIATION_MIN = 0.9f;
constexpr float PITCH_VARIATION_MAX = 1.1f;

std::shared_ptr<const engine::AudioStream> load_packaged(std::string_view path) {
    return engine::AudioStream::load_file(DataPath::resolve(std::string(path)));
}

}  // namespace

Sfx::Sfx(engine::AudioServer& audio, const Clock& clock, StreamLoader loader, std::uint32_t seed)
    : _audio(audio), _clock(clock), _loader(loader ? std::move(loader) : StreamLoader(load_packaged)), _rng(seed) {
    _pool.reserve(POOL_SIZE);
    for (int i = 0; i < POOL_SIZE; ++i) _pool.push_back(_audio.create_player("SfxVoice" + std::to_string(i)));
    _ambient_player = _audio.create_player("BattlefieldAmbience");
    _ambient_player->set_volume_db(AMBIENCE_VOLUME_DB);
    _music_player = _audio.create_player("BattleMusic");
    _music_player->set_volume_db(MUSIC_BASE_VOLUME_DB);
    // The counters have to exist from the start, because _one_shot and _combat read them back as
    // integers before adding one.
    _meta = Json{{"audio_one_shot_count", 0}, {"combat_event_count", 0}, {"battlefield_audio_active", false}};
}

Sfx::~Sfx() = default;

// A null result from the loader is cached like any other, so a path that failed to load stays
// silent and the loader is not asked for it again.
std::shared_ptr<const engine::AudioStream> Sfx::_stream(std::string_view path) {
    if (path.empty()) return nullptr;
    const auto it = _streams.find(path);
    if (it != _streams.end()) return it->second;
    auto stream = _loader(path);
    _streams.emplace(std::string(path), stream);
    return stream;
}

float Sfx::_varied_pitch() {
    std::uniform_real_distribution<float> pitch(PITCH_VARIATION_MIN, PITCH_VARIATION_MAX);
    return pitch(_rng);
}

void Sfx::_one_shot(std::string_view path, float volume_db, float pitch) {
    auto stream = _stream(path);
    // Without a stream neither the voice index nor the counter moves, so a missing sound cuts off
    // nothing.
    if (!stream || _pool.empty()) return;
    engine::AudioPlayer& voice = *_pool[static_cast<std::size_t>(_next)];
    _next = (_next + 1) % POOL_SIZE;
    // A voice still sounding is cut off: the seventeenth overlapping sound
    // replaces the one started sixteen sounds earlier.
    voice.set_stream(std::move(stream));
    voice.set_volume_db(volume_db);
    voice.set_pitch_scale(pitch);
    voice.play(0.0);
    _meta["audio_one_shot_count"] = _meta["audio_one_shot_count"].get<std::int64_t>() + 1;
}

void Sfx::_varied_one_shot(std::string_view path, float volume_db) { _one_shot(path, volume_db, _varied_pitch()); }

void Sfx::_raise_energy(double amount) { _combat_energy = std::min(1.0, _combat_energy + amount); }

// The gap runs from the last accepted sound, as a dropped one leaves the stored time alone: with a
// gap of 0.065 s, swings at 0, 0.04 and 0.07 s play the first and third. Energy and the event
// count rise before the stream is looked up, so they also count a sound that fails to load.
template <std::size_t N>
void Sfx::_combat(const std::array<std::string_view, N>& assets, float volume_db, std::string_view category,
                  double min_gap, bool vary) {
    if (assets.empty()) return;
    const double now = static_cast<double>(_clock.monotonic_ms()) / 1000.0;
    const auto it = _last_combat_at.find(category);
    const double last = it != _last_combat_at.end() ? it->second : NEVER_HEARD_AT;
    if (now - last < min_gap) return;
    _last_combat_at[std::string(category)] = now;
    _raise_energy(COMBAT_ENERGY_PER_SOUND);
    _meta["combat_event_count"] = _meta["combat_event_count"].get<std::int64_t>() + 1;
    std::uniform_int_distribution<std::size_t> pick(0, N - 1);
    const std::string_view asset = assets[pick(_rng)];
    if (vary) {
        _varied_one_shot(asset, volume_db);
    } else {
        _one_shot(asset, volume_db, 1.0f);
    }
}

void Sfx::click() { _one_shot(Art::SND_CLICK, -6.0f, 1.0f); }

void Sfx::confirm() {
    _one_shot(Art::SND_CLICK, -7.0f, 1.12f);
    _one_shot(Art::SND_SELECT, -11.0f, 0.94f);
}

void Sfx::reject() { _one_shot(Art::SND_REJECT, -8.0f, 1.0f); }
void Sfx::coin() { _varied_one_shot(Art::SND_COIN, -10.0f); }
void Sfx::select() { _one_shot(Art::SND_SELECT, -4.0f, 1.0f); }

void Sfx::sword_swing() { _combat(Art::SND_SWORD_SWING, -17.0f, "swing", 0.065); }
// Draws from the same assets as death but under its own category, so the two do not drop each
// other.
void Sfx::sword_impact() { _combat(Art::SND_DEATH, -10.0f, "impact", 0.075); }
void Sfx::shield_block() {
    _combat(std::array<std::string_view, 1>{Art::SND_SHIELD_BLOCK}, -8.0f, "block", 0.1, false);
}
void Sfx::death() { _combat(Art::SND_DEATH, -9.0f, "death", 0.11); }

// Both branches share one category, so a barricade hit can silence a base hit that follows within
// 0.12 s.
void Sfx::structure_hit(std::string_view kind) {
    if (kind == "barricade") {
        _combat(std::array<std::string_view, 1>{Art::SND_EXPLOSION_WOOD}, -12.0f, "structure", 0.12);
    } else {
        _combat(std::array<std::string_view, 1>{Art::SND_STRUCTURE_STONE_HIT}, -11.0f, "structure", 0.12);
    }
}

void Sfx::structure_destroy(std::string_view kind) {
    // Raised directly and not through _combat, so no gap applies and the combat event count stays
    // as it is.
    _raise_energy(STRUCTURE_DESTROY_ENERGY);
    if (kind == "barricade") {
        _one_shot(Art::SND_EXPLOSION_WOOD, -3.0f, 0.88f);
    } else {
        _one_shot(Art::SND_EXPLOSION, -1.0f, 0.78f);
    }
}

void Sfx::victory() {
    _one_shot(Art::SND_VICTORY, 0.0f, 1.0f);
    _one_shot(Art::SND_CONFIRM, -4.0f, 1.2f);
}

void Sfx::defeat() { _one_shot(Art::SND_EXPLOSION, -6.0f, 0.7f); }

std::shared_ptr<const engine::AudioStream> Sfx::looped_copy(const std::shared_ptr<const engine::AudioStream>& stream) {
    return stream ? stream->with_loop(true) : nullptr;
}

void Sfx::start_battlefield() {
    // A repeated call must not restart loops that are already playing.
    if (_battlefield_active) return;
    _battlefield_active = true;
    _ambient_player->set_stream(looped_copy(_stream(Art::SND_BATTLEFIELD_AMBIENCE)));
    _music_player->set_stream(looped_copy(_stream(Art::SND_BATTLE_MUSIC)));
    _ambient_player->play(0.0);
    _music_player->play(0.0);
    _meta["battlefield_audio_active"] = true;
    _meta["battlefield_ambience_path"] = std::string(Art::SND_BATTLEFIELD_AMBIENCE);
    _meta["battlefield_music_path"] = std::string(Art::SND_BATTLE_MUSIC);
}

void Sfx::stop_battlefield() {
    _battlefield_active = false;
    _ambient_player->stop();
    _music_player->stop();
    _meta["battlefield_audio_active"] = false;
}

float Sfx::music_target_db(double energy) {
    return static_cast<float>(MUSIC_BASE_VOLUME_DB + MUSIC_ENERGY_RANGE_DB * energy);
}

// Energy drains even with no battlefield running; from 1.0 it reaches zero in about 5.6 seconds.
void Sfx::process(double delta) {
    const double seconds = std::max(0.0, delta);
    _combat_energy = std::max(0.0, _combat_energy - seconds * COMBAT_ENERGY_DECAY_PER_SECOND);
    if (!_battlefield_active) return;
    const float target = music_target_db(_combat_energy);
    const float current = _music_player->volume_db();
    // The share of the remaining gap closed in this frame: 20% for 0.1 s. The cap at 1 keeps
    // frames longer than half a second from overshooting the target.
    const float share = static_cast<float>(std::min(1.0, seconds * 2.0));
    _music_player->set_volume_db(current + (target - current) * share);
}

float Sfx::music_volume_db() const { return _music_player->volume_db(); }
float Sfx::ambience_volume_db() const { return _ambient_player->volume_db(); }

}  // namespace qv
