#pragma once
// The art registry: each team's colour (the table itself lives below the UI
// kit, in `TeamColors`, for the HUD to share) and the sound assets the
// sound-effects service plays. No state, no instances.
#include <array>
#include <string_view>

#include <glm/glm.hpp>

#include "ui/kit/team_colors.hpp"

namespace qv {

class Art {
public:
    // Opaque red, green, blue in 0..1, indexed by team id.
    static constexpr int TEAM_COLOR_COUNT = TeamColors::COUNT;
    static constexpr const std::array<glm::vec3, TEAM_COLOR_COUNT>& TEAM_COLORS = TeamColors::TABLE;

    // Entry team mod 12; a negative id wraps from the end (-1 gives 11).
    static glm::vec3 team_color(int team_id) { return TeamColors::color(team_id); }
    // The same colour with alpha 1, as materials take it.
    static glm::vec4 team_color_rgba(int team_id) { return TeamColors::color_rgba(team_id); }

    // Sound assets, paths relative to the data root. Lists hold variants that
    // the sound-effects service picks among.
    static constexpr std::array<std::string_view, 3> SND_DEATH{
        "assets/audio/impactPunch_medium_000.ogg", "assets/audio/impactPunch_medium_001.ogg",
        "assets/audio/impactPunch_medium_002.ogg"};
    static constexpr std::string_view SND_EXPLOSION = "assets/audio/impactPlate_heavy_002.ogg";
    static constexpr std::string_view SND_EXPLOSION_WOOD = "assets/audio/impactWood_heavy_003.ogg";
    static constexpr std::string_view SND_VICTORY = "assets/audio/impactBell_heavy_002.ogg";
    static constexpr std::string_view SND_CLICK = "assets/audio/click_002.ogg";
    static constexpr std::string_view SND_CONFIRM = "assets/audio/confirmation_001.ogg";
    static constexpr std::string_view SND_REJECT = "assets/audio/error_004.ogg";
    static constexpr std::string_view SND_COIN = "assets/audio/drop_003.ogg";
    static constexpr std::string_view SND_SELECT = "assets/audio/select_005.ogg";
    static constexpr std::string_view SND_BATTLEFIELD_AMBIENCE =
        "assets/audio/generated/battlefield_ambience_loop.wav";
    static constexpr std::string_view SND_BATTLE_MUSIC = "assets/audio/music/determined_pursuit_loop.ogg";
    static constexpr std::array<std::string_view, 2> SND_SWORD_SWING{
        "assets/audio/generated/sword_swing_01.wav", "assets/audio/generated/sword_swing_02.wav"};
    static constexpr std::string_view SND_SHIELD_BLOCK = "assets/audio/combat/sword_clash_short_04.ogg";
    static constexpr std::string_view SND_STRUCTURE_STONE_HIT = "assets/audio/generated/stone_structure_hit.wav";
};

}  // namespace qv
