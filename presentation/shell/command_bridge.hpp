#pragma once
// Everything the local player asks of the match: battlefield orders (move,
// attack a unit, attack a structure) and every HUD request (upgrades, trade,
// peons, walls, towers, super, hero upgrade, select-all, control mode,
// minimap jump, pause, reconnect). Each becomes a SimCommand handed to the
// host's `submit_command`; an acceptance plays the action's sound and shows
// a purchase flash or an order marker, a refusal plays the reject sound and
// flashes the reason. The bridge never changes match state itself.
//
// An army larger than one order may carry (the simulation's per-command
// unit limit) is sent as several orders of at most that many ids, with the
// same target and kind; the first refusal among them is the one reported.
// A game server takes only a few commands from a player in one tick, so at
// most `MAX_COMMANDS_PER_TICK` go out per snapshot tick and the rest of an
// order are carried, in order, to the next ticks (`send_carried_orders`).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "sim/commands.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class AppHub;
class MatchHost;
class MatchHud;

// What the bridge asks of the scene. Empty hooks answer their neutral value.
struct CommandBridgeHooks {
    std::function<glm::dvec2()> map_size_mu;
    // The unfiltered latest snapshot.
    std::function<const Json&()> latest_snapshot;
    std::function<bool()> mobile_performance_mode;
    // Picking and selection.
    std::function<bool()> local_player_can_issue_commands;
    std::function<std::vector<std::uint32_t>()> selected_unit_ids;
    std::function<void()> select_all_owned_units;
    std::function<void()> clear_local_selection;
    // The quick order: makes the selection the given army without telling
    // the HUD the ids (they follow with the next snapshot) and refreshes the rings.
    std::function<void(const std::vector<std::uint32_t>&)> set_selection_quietly;
    // The camera.
    std::function<void(const glm::dvec2&)> focus_mu;
    // "select", "confirm", "coin" or "reject".
    std::function<void(std::string_view)> play_sound;
    // The order marker's parent and the terrain position of a map point.
    std::function<engine::Node3D*()> world_root;
    std::function<glm::vec3(double, double)> world_pos;
};

// The HUD calls the bridge makes; `connect_hud` points them at a MatchHud.
struct CommandFeedback {
    std::function<void(std::string_view)> flash_reason;
    std::function<void(std::int64_t, std::int64_t)> flash_purchase;
    std::function<void(std::int64_t, std::int64_t)> flash_trade;
    std::function<void(std::int64_t)> update_selected_count;
    std::function<void(std::string_view)> set_army_control_mode_display;
    std::function<void(const Json&)> set_online_connection_state;
};

class CommandBridge {
public:
    static constexpr bool MOBILE_QUICK_ORDER_AUTO_SELECT_ENABLED = true;
    static constexpr std::size_t BARRICADE_SLOTS = 4;
    static constexpr std::size_t TOWER_SLOTS = 4;
    static constexpr double MARKER_SECONDS = 0.42;
    static constexpr std::string_view MOVE_MARKER_NAME = "MoveOrderMarker";
    static constexpr std::string_view ATTACK_MARKER_NAME = "AttackOrderMarker";
    // Commands a game server takes from one player in one tick.
    static constexpr std::int64_t MAX_COMMANDS_PER_TICK = 8;

    // The host and the hub may be null (no host: nothing is sent).
    CommandBridge(MatchHost* host, AppHub* hub, CommandBridgeHooks hooks);

    // Wires the HUD's requests to the handlers and the feedback to the HUD.
    // `save_quit` and `go_to_menu` are the match end's handlers.
    void connect_hud(MatchHud& hud, std::function<void()> save_quit, std::function<void()> go_to_menu);
    // Feedback without a HUD (tests).
    void set_feedback(CommandFeedback feedback) { _feedback = std::move(feedback); }

    // ---- HUD requests ----
    bool submit(const SimCommand& command, std::string_view accept_sound);
    void on_buy(const std::string& upgrade_id);
    void on_trade();
    void on_buy_peon();
    void on_select_all();
    void on_barricade();
    void on_tower();
    void on_super();
    void on_hero_upgrade();
    void on_pause_toggled(bool paused);
    void on_army_control_mode_requested(const std::string& mode);
    void on_minimap_target_requested(std::int64_t x_mu, std::int64_t y_mu);
    void on_remote_reconnect_requested();
    void on_remote_connection_state_changed(const Json& state);

    // ---- battlefield orders ----
    void issue_move_order(const glm::dvec2& target_mu);
    void issue_attack_unit_order(const Json& unit);
    void issue_attack_structure_order(const Json& structure);
    bool mobile_auto_select_for_quick_order();
    void show_world_command_marker(const glm::dvec2& target_mu, std::string_view kind);

    // ---- costs shown by the purchase flashes ----
    Json human_upgrade_cost(std::string_view upgrade_id) const;
    Json human_next_hero_upgrade_cost() const;

    // An order's coordinate, cut toward zero and kept on the map.
    static std::int64_t clamp_order_coordinate(double value, double map_extent);
    // The first of `slot_count` slots that no record of the kind holds for the player; -1 when all are taken.
    static std::int64_t first_free_slot(const Json& snapshot, std::int64_t player_id, std::string_view kind,
                                        std::size_t slot_count);
    // Sends one order in pieces of at most the per-command unit limit, as
    // many as this tick still takes; the others are carried. Answers the
    // first refusal among the pieces sent, or an accepting result, with
    // "any_accepted", "sent" and "carried" (pieces left for later ticks).
    // A new order drops the carried pieces of the one before: they would
    // send its units back to the old target. `make` builds one piece.
    Json submit_split_order(const std::vector<std::int64_t>& unit_ids,
                            const std::function<SimCommand(const std::vector<std::int64_t>&)>& make);
    // Once a frame, after the host's advance: sends carried pieces while the
    // tick takes them; an order none of whose pieces went out yet gives its
    // feedback with its first pieces, a later refusal flashes once.
    void send_carried_orders();
    std::size_t carried_order_count() const { return _carried.size(); }

    std::int64_t mobile_quick_order_auto_select_count() const { return _mobile_quick_order_auto_select_count; }
    // Emitted with every marker node placed (tests and the QA harness).
    Signal<engine::Node3D*> marker_shown;

private:
    bool _can_command() const;
    std::vector<std::int64_t> _selection() const;
    void _play(std::string_view sound) const;
    void _flash(std::string_view reason) const;
    std::int64_t _player() const;
    const Json& _snapshot() const;
    Json _snapshot_player() const;
    // Makes the selection the whole army when it is empty; false (after the
    // reject feedback) when there is still no army.
    bool _ensure_attack_selection();
    void _report_order(const Json& result, const glm::dvec2& marker_at, std::string_view kind,
                       std::string_view accept_sound);
    // Reports now when pieces went out, else when the first carried ones do.
    void _report_or_defer(const Json& result, const glm::dvec2& marker_at, std::string_view kind,
                          std::string_view accept_sound);
    // Counts one command against the current tick; false when it is full.
    bool _take_tick_slot();
    Json _send_carried_pieces();
    void _on_slot_button(std::string_view kind);
    glm::dvec2 _clamped_xy(const Json& record) const;

    MatchHost* _host;
    AppHub* _hub;
    CommandBridgeHooks _hooks;
    CommandFeedback _feedback;
    MatchHud* _hud = nullptr;
    std::int64_t _mobile_quick_order_auto_select_count = 0;

    struct OrderFeedback {
        glm::dvec2 marker_at{0.0};
        std::string kind;
        std::string accept_sound;
    };
    std::deque<SimCommand> _carried;
    std::optional<OrderFeedback> _deferred_feedback;
    bool _carried_refusal_shown = false;
    std::int64_t _slot_tick = -1;
    std::int64_t _slots_used = 0;
};

}  // namespace qv
