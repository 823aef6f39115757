#pragma once
// The in-match upgrade shop: one tab per upgrade group over a grid of small
// square cards (one per upgrade), plus a trade card on the economy tab. A tap
// selects a card and, when the player can pay for its next tier, asks for the
// purchase at once; names, effects, prices and what is missing live in each
// card's tooltip and accessibility name.
//
// The HUD makes one sheet, sets `set_mobile_compact_mode`, connects the three
// signals and calls `build()` once when it adds the sheet to its tree; it then
// shows a group with `show_group` and feeds the human player's snapshot
// record through `update_player` while the sheet is visible (and once when it
// opens). The sheet never changes game state and emits nothing when the
// player cannot pay. Sounds go through the SoundEffects it is given (none:
// silent).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "ui/kit/sound_effects.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/texture_rect.hpp"

namespace qv {

class ShopPanel : public BoxContainer {
public:
    static constexpr float MOBILE_MIN_TOUCH_TARGET_PX = 48.0f;
    static constexpr glm::vec2 CARD_SIZE{48.0f, 48.0f};
    static constexpr int GRID_COLUMNS = 6;
    static constexpr int TAB_FONT_SIZE_PX = 11;
    static constexpr int BODY_FONT_SIZE_PX = 14;
    static constexpr float ICON_SIZE_PX = 24.0f;
    static constexpr int GAIN_FONT_SIZE_PX = 9;

    static constexpr std::string_view STATE_AVAILABLE = "available";
    static constexpr std::string_view STATE_BLOCKED = "blocked";
    static constexpr std::string_view STATE_MAXED = "maxed";
    static constexpr std::string_view STATE_INVALID = "invalid";

    // One upgrade card and the parts of it that updates change.
    struct Card {
        std::string upgrade_id;
        std::string shop_state{STATE_BLOCKED};
        Button* button = nullptr;
        TextureRect* icon = nullptr;
        Label* tier_label = nullptr;
        Label* cost_label = nullptr;
        Label* effect_label = nullptr;  // hidden; its text feeds the tooltip
        Label* gain_label = nullptr;    // the next tier's value, short, on the card itself
    };

    explicit ShopPanel(SoundEffects* sfx = nullptr);

    // A card in state "available" was tapped.
    Signal<std::string> buy_requested;
    Signal<> trade_requested;
    Signal<> close_requested;

    // Builds the header, the grids and the cards once; later calls do nothing.
    void build();
    bool built() const { return _built; }

    // Recorded for the HUD's relayouts; no size depends on it.
    void set_mobile_compact_mode(bool compact) { mobile_compact_mode = compact; }
    bool mobile_compact_mode = false;

    // Shows one group's grid and selects its first upgrade; an unknown group does nothing.
    void show_group(std::string_view group);
    // Refreshes every card and the trade card from the player's snapshot record.
    void update_player(const Json& player);
    // The QA figures the HUD merges into its mobile report.
    Json mobile_touch_target_report() const;

    const std::string& active_group() const { return _active_group; }
    const std::string& selected_upgrade_id() const { return _selected_upgrade_id; }
    const std::vector<std::string>& group_ids() const { return _group_ids; }
    const Card* card(std::string_view upgrade_id) const;
    const std::map<std::string, Card, std::less<>>& cards() const { return _buttons; }
    Button* tab_button(std::string_view group) const;
    GridContainer* grid(std::string_view group) const;
    Button* trade_button() const { return _trade_button; }
    Button* close_button() const { return _close_button; }

    // ---- effect texts (no state; callable from anywhere)
    // The text at tier 0 without race modifiers.
    static std::string effect_text(std::string_view upgrade_id);
    static std::string _effect_text_for_tier(std::string_view upgrade_id, std::int64_t current_tier,
                                             const Json& race_modifiers = Json::object());
    // The short line a card shows: what its next tier gives, taken from the
    // full effect text ("Blade bonus +0 -> +2 damage" gives "+2 damage",
    // "Helm armor +0 -> +3" gives "Armor +3", "Crit 3%/1.00x -> 11%/1.50x" gives "Crit 11%").
    static std::string card_effect_text(std::string_view effect);
    static std::int64_t _tier_value(std::span<const std::int64_t> values, std::int64_t tier);
    static std::int64_t _modified_percent(std::span<const std::int64_t> values, std::int64_t tier,
                                          const Json& modifiers, std::string_view modifier_id);

    // ---- texts of the sheet
    static std::vector<std::string> _catalog_groups();
    static std::string _group_title(std::string_view group);
    static std::string _group_icon_id(std::string_view group);
    static std::string _upgrade_display_name(std::string_view upgrade_id);
    static std::string _upgrade_applicability_text(std::string_view upgrade_id);
    static std::string _trade_offer_text();

private:
    static std::vector<std::string> _group_members(std::string_view group);
    void _build_card_rows(Control& stack);
    void _upgrade_card(GridContainer& grid, const std::string& upgrade_id);
    void _build_trade_card(GridContainer& grid);
    void _select_upgrade(std::string_view upgrade_id, bool play_sound);
    void _refresh_card_visuals();
    void _on_pressed(const std::string& upgrade_id);
    void _click();

    SoundEffects* _sfx;
    bool _built = false;
    std::vector<std::string> _group_ids;
    std::map<std::string, Button*, std::less<>> _tab_buttons;
    std::map<std::string, GridContainer*, std::less<>> _rows;
    std::map<std::string, Card, std::less<>> _buttons;
    std::vector<std::string> _card_order;
    std::string _active_group{"equipment"};
    std::string _selected_upgrade_id;
    Button* _trade_button = nullptr;
    Button* _close_button = nullptr;
};

}  // namespace qv
