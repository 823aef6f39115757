#pragma once
// Presentation data derived from rule state: which gear a player's units wear
// and how built-up their structures look, from the player's upgrade tiers and
// race. Nothing in the rules reads it back.
//
// Loadouts are cached process-wide by a key of race and the seven driving
// tiers. A cached loadout is immutable and shared; callers copy it before
// changing it. The cache may be used from several threads at once.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

class VisualLoadout {
public:
    static constexpr std::int64_t VERSION = 1;
    static constexpr std::int64_t MAX_TIER_GROUP = 10;
    static constexpr std::array<std::string_view, 5> UNIT_SLOTS = {"weapon", "helm", "armor", "shield", "wings"};
    static constexpr std::array<std::string_view, 2> STRUCTURE_SLOTS = {"base_module", "tower_module"};
    // The upgrade whose tier drives each visual slot.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> LEGACY_UPGRADE_BY_SLOT = {{
        {"weapon", "weapon"},
        {"helm", "helm"},
        {"armor", "armor"},
        {"shield", "shield"},
        {"wings", "wings"},
        {"base_module", "wall_fortify"},
        {"tower_module", "tower_guard"},
    }};

    // The loadout of a player with these upgrades (id -> tier) and race. Equal
    // keys give the same shared object; it never changes once handed out.
    static std::shared_ptr<const Json> for_player(const Json& upgrades, const std::string& race_id);

    // The loadout built afresh, bypassing the cache.
    static Json build(const Json& upgrades, const std::string& race_id);
    // "human|weapon:3|helm:0|armor:2|shield:0|wings:1|base_module:0|tower_module:5".
    static std::string cache_key(const Json& upgrades, const std::string& race_id);

    // The upgrade driving a visual slot; "" for an unknown slot.
    static std::string legacy_upgrade_for_slot(std::string_view slot);
    // The inventory slot a visual slot takes its item from ("armor" -> "chest").
    static std::string inventory_slot_for(std::string_view slot);
    // "base_module" -> "Base Module": the name shown when a slot has no item.
    static std::string slot_display_name(std::string_view slot);
};

using VisualLoadoutScript = VisualLoadout;
using VISUAL_LOADOUT_SCRIPT = VisualLoadout;

}  // namespace qv
