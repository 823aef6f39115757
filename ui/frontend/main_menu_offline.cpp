// Leaving the menu for a match (START MATCH, RESUME MATCH) and the
// re-application of the accessibility settings to the whole menu.
#include <random>

#include "net/hosts/local_match_host.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/spark_emitter.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

// Turns the menu's selection into a match and hands it to the hub before the scene changes. A new
// match draws a seed from 0 to 999999, builds a config around it, puts the human's choices in slot
// 0, then gives the hub a record and the config. A resume gives the hub a loaded host instead. The
// accessibility pass is independent of both.
std::int64_t MainMenu::_draw_match_seed() {
    std::uniform_int_distribution<std::int64_t> seed(0, 999999);
    return seed(_random);
}

MatchConfig MainMenu::_create_selected_match_config(std::int64_t seed) const {
    if (_map_id != ContentCatalog::MAP_KVX_ARENA_12) {
        return MatchConfig::create_for_map(_map_id, seed, _difficulty, _ruleset_id);
    }
    MatchConfig config = MatchConfig::create(_player_count, seed, _difficulty);
    // An unknown ruleset id falls back to the default here, so the record built later from this
    // config carries the id in use, not the one selected.
    config.ruleset_id = ContentCatalog::get_ruleset(_ruleset_id) != nullptr
                            ? _ruleset_id
                            : std::string(ContentCatalog::DEFAULT_RULESET_ID);
    if (const RulesetConfig* ruleset = ContentCatalog::get_ruleset(config.ruleset_id)) {
        config.max_ticks = ruleset->max_ticks;
    }
    // Bots take the playable factions and the selectable heroes in turn.
    const std::vector<std::string> races = ContentCatalog::playable_race_ids();
    const std::vector<std::string> heroes = HeroCatalog::selectable_ids();
    // Slot 0 is skipped because _on_start_match fills it with the human's choice. With 3 races,
    // slots 1, 2, 3 and 4 get races 1, 2, 0 and 1. The empty check keeps the modulo from dividing
    // by zero.
    for (std::size_t s = 1; s < config.race_assignments.size() && !races.empty(); ++s) {
        config.race_assignments[s] = races[s % races.size()];
    }
    for (std::size_t s = 1; s < config.hero_assignments.size() && !heroes.empty(); ++s) {
        config.hero_assignments[s] = heroes[s % heroes.size()];
    }
    return config;
}

Json MainMenu::_offline_match_record(const MatchConfig& config, const std::string& race_id,
                                     const std::string& hero_id) {
    return Json{{"rng_seed", config.rng_seed},     {"map_id", config.map_id},
                {"ruleset_id", config.ruleset_id}, {"player_count", config.player_count},
                {"race_id", race_id},              {"hero_id", hero_id},
                {"difficulty", config.difficulty}};
}

void MainMenu::_on_start_match() {
    _confirm();
    MatchConfig config = _create_selected_match_config(_draw_match_seed());
    if (!config.race_assignments.empty()) config.race_assignments[0] = _human_race_id;
    if (!config.hero_assignments.empty()) config.hero_assignments[0] = _human_hero_id;
    hub().begin_offline_match(_offline_match_record(config, _human_race_id, _human_hero_id));
    hub().set_pending_config(config);
    _change_scene(MATCH_SCENE);
}

void MainMenu::_on_resume() {
    _click();
    // A save that cannot be read gives no host; the host's loader keeps the
    // file's bytes (it moves a broken file aside, never over it).
    std::shared_ptr<LocalMatchHost> host = LocalMatchHost::load_from_file(hub().save_path());
    if (host == nullptr) {
        if (_resume_button != nullptr) _resume_button->visible = false;
        return;
    }
    // Reached only with a loaded host, so a failed load leaves the hub without a resumed match and
    // the player in the menu.
    hub().ensure_offline_match(Json{{"resumed_legacy_match", true}});
    hub().set_pending_host(std::move(host));
    _change_scene(MATCH_SCENE);
}

void MainMenu::_apply_accessibility_preferences() {
    MenuHub& h = hub();
    // Set first, so that the theme and fonts below are fetched with the new text size already in
    // force.
    UiKit::set_large_text_enabled(h.large_text_enabled());
    theme = UiKit::get_theme();
    UiKit::refresh_accessible_fonts(*this);
    _refresh_home_motion_states();
    const bool reduced = h.reduced_motion_enabled();
    if (_embers != nullptr) _embers->emitting = !reduced;
    if (_menu_backdrop != nullptr && _menu_backdrop->has_param("motion_strength")) {
        _menu_backdrop->set_param("motion_strength", reduced ? 0.0 : BACKDROP_MOTION_STRENGTH);
    }
}

}  // namespace qv
