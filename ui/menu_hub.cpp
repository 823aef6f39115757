/*
 * Answers the menu from memory for an offline device: checks and stores preferences, opens the
 * active match, and holds the pending config and host until they are taken. A refused preference
 * leaves the earlier one in place.
 */
#include "ui/menu_hub.hpp"

#include <algorithm>
#include <filesystem>

#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {


MenuHub::MenuHub(std::string save_path)
    : _save_path(std::move(save_path)), _hero_id(std::string(HeroCatalog::DEFAULT_HERO_ID)) {}

bool MenuHub::set_preferred_faction_id(std::string_view faction_id) {
    // " Human " is looked up as "human"; hero ids below must match exactly.
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(faction_id));
    const std::vector<std::string> playable = ContentCatalog::playable_race_ids();
    if (std::find(playable.begin(), playable.end(), id) == playable.end()) return false;
    _faction_id = id;
    return true;
}

bool MenuHub::set_preferred_hero_id(std::string_view hero_id) {
    const std::vector<std::string> selectable = HeroCatalog::selectable_ids();
    if (std::find(selectable.begin(), selectable.end(), hero_id) == selectable.end()) return false;
    _hero_id = std::string(hero_id);
    return true;
}

bool MenuHub::has_save() const {
    // With the error code, a path that cannot be examined answers false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(_save_path, ec);
}

std::string MenuHub::begin_offline_match(const Json& record) {
    // A newly opened match replaces a host left from an earlier hand-off.
    _pending_host.reset();
    _active_match = record;
    // Replaces any id the record brought along.
    _active_match["match_id"] = "match_" + SecureRandom::hex(8);
    return _active_match["match_id"].get<std::string>();
}

Json MenuHub::ensure_offline_match(const Json& record) {
    // Repeated calls keep the first match and answer its id, ignoring the new record. Unlike
    // `begin_offline_match`, this leaves a pending host alone.
    if (!_active_match.is_object() || _active_match.empty()) {
        _active_match = record;
        _active_match["match_id"] = "match_" + SecureRandom::hex(8);
    }
    return Json{{"applied", true}, {"match_id", _active_match["match_id"]}};
}

std::optional<MatchConfig> MenuHub::take_pending_config() {
    std::optional<MatchConfig> out = std::move(_pending_config);
    // A moved-from optional still counts as holding a value, so without the reset
    // `has_pending_config` would stay true.
    _pending_config.reset();
    return out;
}

std::shared_ptr<MatchHost> MenuHub::take_pending_host() {
    std::shared_ptr<MatchHost> out = std::move(_pending_host);
    _pending_host.reset();
    return out;
}

}  // namespace qv
