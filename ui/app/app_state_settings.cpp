// The device settings: "settings.cfg", the setters that save at once, the
// graphics presets, the master volume and the preferred faction and hero.
#include <algorithm>
#include <cmath>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/player_state.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/settings_file.hpp"

namespace qv {
namespace {

// An id that is not in the table gets the last entry, so callers have a usable reference for any
// input, the empty string included.
const AppState::GraphicsPreset& preset_of(std::string_view id) {
    for (const auto& preset : AppState::GRAPHICS_QUALITY_PRESET_TABLE) {
        if (preset.id == id) return preset;
    }
    return AppState::GRAPHICS_QUALITY_PRESET_TABLE.back();
}

// The comparison is exact. Callers holding typed or remote text trim and lower-case it first; an
// id with a capital letter would fail here.
bool is_playable_race(const std::string& id) {
    const auto ids = ContentCatalog::playable_race_ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A hero must be both in the catalog and on the selectable list; a hero that exists but is not
// offered is refused.
bool is_selectable_hero(const std::string& id) {
    const auto ids = HeroCatalog::selectable_ids();
    return HeroCatalog::exists(id) && std::find(ids.begin(), ids.end(), id) != ids.end();
}

// 0 samples off, up to 2 samples 2x, up to 4 samples 4x, more 8x.
int anisotropic_level(int samples) {
    if (samples <= 0) return 0;
    if (samples <= 2) return 1;
    if (samples <= 4) return 2;
    return 3;
}

// A missing key and a value of the wrong type both give null, so the loader treats a damaged entry
// like an absent one. The pointer is the one file.find returned; use it only while the file object
// lives.
const Json* typed(const SettingsFile& file, std::string_view section, std::string_view key, bool (Json::*is)() const) {
    const Json* value = file.find(section, key);
    return value != nullptr && (value->*is)() ? value : nullptr;
}

}  // namespace

std::vector<std::string> AppState::graphics_quality_preset_ids() {
    return {GRAPHICS_QUALITY_PRESETS.begin(), GRAPHICS_QUALITY_PRESETS.end()};
}

// Never fails: blanks and capitals are ironed out, and whatever still matches no preset, empty
// text included, becomes the default. set_graphics_quality refuses such text instead.
std::string AppState::normalize_graphics_quality(std::string_view value) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(value));
    for (const auto preset : GRAPHICS_QUALITY_PRESETS) {
        if (preset == id) return id;
    }
    return std::string(DEFAULT_GRAPHICS_QUALITY);
}

// Without a value the current quality is described; an unknown value is described as the default
// preset.
std::string AppState::graphics_quality_label(std::optional<std::string_view> value) const {
    return std::string(preset_of(normalize_graphics_quality(value ? *value : graphics_quality)).label);
}

std::string AppState::graphics_quality_description(std::optional<std::string_view> value) const {
    return std::string(preset_of(normalize_graphics_quality(value ? *value : graphics_quality)).description);
}

// Anisotropic filtering is given here as the table's sample count, while _apply_graphics_quality
// hands the render target the level from anisotropic_level.
Json AppState::graphics_quality_preset_values(std::string_view value) {
    const GraphicsPreset& preset = preset_of(normalize_graphics_quality(value));
    return Json{{"msaa_2d", preset.msaa_2d},
                {"msaa_3d", preset.msaa_3d},
                {"anisotropic_filtering", preset.anisotropic_filtering},
                {"directional_shadow_size", preset.directional_shadow_size}};
}

// The value is clamped before it is applied and saved, so the bus and the file see the same
// number: 140 becomes 100 and -5 becomes 0.
void AppState::set_master_volume(int value) {
    master_volume = std::clamp(value, 0, 100);
    _apply_volume();
    _save_settings();
}

// Unknown text returns false with nothing changed, applied or saved. The member is assigned first
// because both calls after it read graphics_quality.
bool AppState::set_graphics_quality(std::string_view value) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(value));
    if (std::find(GRAPHICS_QUALITY_PRESETS.begin(), GRAPHICS_QUALITY_PRESETS.end(), id) ==
        GRAPHICS_QUALITY_PRESETS.end()) {
        return false;
    }
    graphics_quality = id;
    _apply_graphics_quality();
    _save_settings();
    return true;
}

bool AppState::set_anonymous_analytics_enabled(bool enabled) {
    anonymous_analytics_enabled = enabled;
    _save_settings();
    // Opting out empties the queue. Dropping the in-flight flag matters too: while it is set,
    // _upload_pending_analytics_remote returns at once, and a later opt-in could not start a
    // batch.
    if (!enabled && analytics) {
        analytics->clear();
        _remote_analytics_in_flight = false;
    }
    if (enabled) record_anonymous_analytics("app_open", Json{{"online", public_services_online}});
    return true;
}

bool AppState::set_large_text_enabled(bool enabled) {
    large_text_enabled = enabled;
    _save_settings();
    return true;
}

bool AppState::set_reduced_motion_enabled(bool enabled) {
    reduced_motion_enabled_setting = enabled;
    _save_settings();
    return true;
}

// Only the two known modes pass, after trimming and lower-casing; anything else leaves the mode
// and the file as they were.
bool AppState::set_ui_mode(std::string_view mode) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(mode));
    if (id != UI_MODE_PRODUCTION && id != UI_MODE_DEVELOPER) return false;
    ui_mode = id;
    _save_settings();
    return true;
}

// The access rule is asked about the normalised mode, the same text that is stored afterwards. An
// answer without "allowed" counts as a refusal.
bool AppState::set_army_control_mode(std::string_view mode, std::string_view context) {
    const std::string normalised = PlayerState::normalized_control_mode(mode);
    if (!Dict::get_bool(control_mode_access(normalised, context), "allowed", false)) return false;
    army_control_mode_setting = normalised;
    _save_settings();
    if (analytics) {
        record_anonymous_analytics("control_mode_changed",
                                   Json{{"control_mode", army_control_mode_setting}, {"mode_id", std::string(context)}});
    }
    return true;
}

// False means an unknown faction. Choosing the current one again returns true without a write or a
// sync, so the dirty flag is raised only by a real change.
bool AppState::set_preferred_faction_id(std::string_view faction_id, bool sync_remote) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(faction_id));
    if (!is_playable_race(id)) return false;
    if (id == preferred_faction_id) return true;
    preferred_faction_id = id;
    // Set before the save, so the file records that this choice has not been sent yet, and a
    // restart before the sync does not lose that fact.
    identity_preference_dirty = true;
    _save_settings();
    if (sync_remote) _sync_identity_preferences_remote();
    return true;
}

// Works like the faction setter, except that the id is taken exactly as given: blanks or capitals
// are not corrected and make it fail.
bool AppState::set_preferred_hero_id(std::string_view hero_id, bool sync_remote) {
    const std::string id(hero_id);
    if (!is_selectable_hero(id)) return false;
    if (id == preferred_hero_id) return true;
    preferred_hero_id = id;
    identity_preference_dirty = true;
    _save_settings();
    if (sync_remote) _sync_identity_preferences_remote();
    return true;
}

// An unsent local choice wins: while the dirty flag is set the remote values are ignored and the
// local ones are sent. Otherwise the remote values are adopted and written to the file.
void AppState::_reconcile_remote_identity_preferences(const Json& preferences) {
    if (identity_preference_dirty) {
        _sync_identity_preferences_remote();
        return;
    }
    _adopt_identity_preferences(preferences);
    _save_settings();
}

// A missing key falls back to the default faction or hero, but an id that is present and unknown
// leaves the current preference alone. The dirty flag is not raised, since these values came from
// the remote side, and saving is left to the caller.
void AppState::_adopt_identity_preferences(const Json& preferences) {
    const std::string faction =
        PlainText::lower_ascii(PlainText::trimmed(Dict::get_string(preferences, "faction_id", "human")));
    if (is_playable_race(faction)) preferred_faction_id = faction;
    const std::string hero = Dict::get_string(preferences, "hero_id", HeroCatalog::DEFAULT_HERO_ID);
    if (is_selectable_hero(hero)) preferred_hero_id = hero;
}

// Each key written here is read back by _load_settings under the same section and name; a new
// setting needs both ends. The preset goes out under two keys, of which the loader prefers
// "quality".
std::string AppState::settings_text() const {
    const std::string preset = normalize_graphics_quality(graphics_quality);
    SettingsFile file;
    file.set("audio", "master", master_volume);
    file.set("graphics", "quality", preset);
    file.set("graphics", "quality_preset", preset);
    file.set("gameplay", "army_control_mode", army_control_mode_setting);
    file.set("gameplay", "preferred_faction_id", preferred_faction_id);
    file.set("gameplay", "preferred_hero_id", preferred_hero_id);
    file.set("gameplay", "identity_preference_dirty", identity_preference_dirty);
    file.set("privacy", "anonymous_analytics", anonymous_analytics_enabled);
    file.set("accessibility", "large_text", large_text_enabled);
    file.set("accessibility", "reduced_motion", reduced_motion_enabled_setting);
    file.set("interface", "mode", ui_mode);
    return file.text();
}

// A failed write leaves the old file whole; the settings stay in memory.
void AppState::_save_settings() { AtomicFile::write_text(settings_storage_path, settings_text()); }

// Fills the members from the file, then settles the graphics quality, saves if needed and applies
// it. Apart from the mode and the quality, which are reset first, a setting whose key is missing
// or of the wrong type keeps the value it had before the call.
void AppState::_load_settings() {
    ui_mode = std::string(UI_MODE_PRODUCTION);
    graphics_quality = std::string(DEFAULT_GRAPHICS_QUALITY);
    bool saved_preset_known = false;
    bool needs_rewrite = false;

    const std::optional<std::string> text = AtomicFile::read_text(settings_storage_path);
    std::optional<SettingsFile> file;
    bool writable = true;
    if (text) {
        file = SettingsFile::parse(*text);
        // A file that cannot be parsed is kept aside for inspection, never overwritten.
        if (!file) writable = !AtomicFile::move_aside(settings_storage_path, _now()).empty();
    }
    if (file) {
        if (const Json* v = typed(*file, "audio", "master", &Json::is_number_integer)) {
            // Clamped as a 64-bit number before it is narrowed: a stored 5000000000 becomes 100
            // instead of wrapping in an int.
            master_volume = static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), 0, 100));
        }
        const Json* quality = typed(*file, "graphics", "quality", &Json::is_string);
        const Json* quality_preset = typed(*file, "graphics", "quality_preset", &Json::is_string);
        // "quality" wins over "quality_preset". With neither present the empty text below
        // normalises to the default, and saved_preset_known stays false.
        const Json* stored = quality != nullptr ? quality : quality_preset;
        saved_preset_known = stored != nullptr;
        const std::string stored_text = stored != nullptr ? stored->get<std::string>() : std::string();
        graphics_quality = normalize_graphics_quality(stored_text);
        // A rewrite is due when "quality" is absent or names no known preset. Differences in
        // blanks or capitals alone do not cause one, as both sides are compared in normal form.
        needs_rewrite = quality == nullptr ||
                        PlainText::lower_ascii(PlainText::trimmed(stored_text)) != graphics_quality;

        if (const Json* v = typed(*file, "gameplay", "army_control_mode", &Json::is_string)) {
            // Only normalised here; control_mode_access is not consulted, unlike in
            // set_army_control_mode.
            army_control_mode_setting = PlayerState::normalized_control_mode(v->get<std::string>());
        }
        if (const Json* v = typed(*file, "gameplay", "preferred_faction_id", &Json::is_string)) {
            const std::string id = v->get<std::string>();
            // Compared as stored, without trimming or lower-casing. An id that is no longer
            // playable is replaced by the default instead of being kept.
            preferred_faction_id = is_playable_race(id) ? id : std::string(DEFAULT_PREFERRED_FACTION_ID);
        }
        if (const Json* v = typed(*file, "gameplay", "preferred_hero_id", &Json::is_string)) {
            const std::string id = v->get<std::string>();
            preferred_hero_id = is_selectable_hero(id) ? id : std::string(HeroCatalog::DEFAULT_HERO_ID);
        }
        if (const Json* v = typed(*file, "gameplay", "identity_preference_dirty", &Json::is_boolean)) {
            identity_preference_dirty = v->get<bool>();
        }
        if (const Json* v = typed(*file, "privacy", "anonymous_analytics", &Json::is_boolean)) {
            anonymous_analytics_enabled = v->get<bool>();
        }
        if (const Json* v = typed(*file, "accessibility", "large_text", &Json::is_boolean)) {
            large_text_enabled = v->get<bool>();
        }
        if (const Json* v = typed(*file, "accessibility", "reduced_motion", &Json::is_boolean)) {
            reduced_motion_enabled_setting = v->get<bool>();
        }
        if (const Json* v = typed(*file, "interface", "mode", &Json::is_string)) {
            const std::string mode = PlainText::lower_ascii(PlainText::trimmed(v->get<std::string>()));
            ui_mode = (mode == UI_MODE_DEVELOPER || mode == UI_MODE_PRODUCTION) ? mode : std::string(UI_MODE_PRODUCTION);
        }
    }
    // A machine without a graphics card draws MAX at about a frame a second;
    // until the player picks a quality it starts at LOW (saved, so said once).
    if (!saved_preset_known && _options.software_renderer) {
        graphics_quality = std::string(SOFTWARE_RENDERER_GRAPHICS_QUALITY);
        _graphics_lowered_for_software = true;
    }
    // Comes after the software renderer choice, so that choice reaches the file. With no file at
    // all writable is still true and a first one is created; a file with a valid "quality" is left
    // untouched.
    if ((!saved_preset_known || needs_rewrite) && writable) _save_settings();
    // Runs last because the quality may have changed twice above. The loaded master volume is not
    // sent to the bus by this method.
    _apply_graphics_quality();
}

// Zero is handled by muting, because the logarithm of 0 is minus infinity. Otherwise the
// percentage becomes decibels: 100 gives 0 dB, 50 about -6 dB, 10 gives -20 dB and 1 gives -40 dB.
// Without a bus nothing happens.
void AppState::_apply_volume() {
    MasterAudioBus* bus = _options.audio_bus;
    if (bus == nullptr) return;
    bus->set_mute(master_volume == 0);
    if (master_volume > 0) bus->set_volume_db(20.0 * std::log10(static_cast<double>(master_volume) / 100.0));
}

void AppState::_apply_graphics_quality() {
    RenderQualityTarget* target = _options.render_target;
    if (target == nullptr) return;
    const GraphicsPreset& preset = preset_of(normalize_graphics_quality(graphics_quality));
    const int anisotropic = anisotropic_level(preset.anisotropic_filtering);
    target->set_view_defaults(preset.msaa_2d, preset.msaa_3d, anisotropic, preset.directional_shadow_size);
    // There may be no main view at this point; the defaults above are set either way.
    if (target->has_main_view()) target->set_main_view_quality(preset.msaa_2d, preset.msaa_3d, anisotropic);
    // A preset with a shadow size of 0 or less still asks for an atlas of 1024.
    target->set_directional_shadow_atlas(preset.directional_shadow_size > 0 ? preset.directional_shadow_size : 1024,
                                         false);
    target->set_preset(preset.id);
}

}  // namespace qv
