/*
 * Turns HUD buttons and battlefield clicks into commands for the match host and answers them with
 * sounds, HUD flashes and world markers. HUD feedback appears once connect_hud has run; until then
 * the empty callbacks are skipped. Button requests go straight through submit. Army orders are
 * split by submit_split_order into pieces of limited size, and pieces beyond the tick's room wait
 * in _carried until send_carried_orders is called. Both paths draw on one per-tick count kept by
 * _take_tick_slot, and a new army order discards whatever the former one still had waiting.
 */
#include "presentation/shell/command_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/dict.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/tween/tween.hpp"
#include "net/hosts/match_host.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "sim/balance.hpp"
#include "sim/match.hpp"
#include "sim/player_state.hpp"
#include "sim/upgrades.hpp"
#include "ui/hud/hud.hpp"

namespace qv {
namespace {

constexpr float MARKER_RADIUS = 0.72f;
constexpr float MARKER_HEIGHT = 0.035f;
constexpr int MARKER_SEGMENTS = 24;
constexpr float MARKER_LIFT = 0.12f;
// The marker grows in width while its height stays. The radius runs from 0.72 * 0.55 = 0.396 to
// 0.72 * 1.18 = 0.8496.
const glm::vec3 MARKER_START_SCALE{0.55f, 1.0f, 0.55f};
const glm::vec3 MARKER_END_SCALE{1.18f, 1.0f, 1.18f};
const glm::vec4 ATTACK_MARKER_COLOR{1.0f, 0.2f, 0.1f, 0.8f};
const glm::vec4 MOVE_MARKER_COLOR{0.2f, 0.82f, 1.0f, 0.72f};
constexpr float MARKER_EMISSION_SCALE = 1.35f;

// Also serves as the answer when no piece was sent, so "sent" must be read before taking it as the
// host's verdict.
Json accepted_result() { return Json{{"accepted", true}, {"reason", ""}}; }

}  // namespace

CommandBridge::CommandBridge(MatchHost* host, AppHub* hub, CommandBridgeHooks hooks)
    : _host(host), _hub(hub), _hooks(std::move(hooks)) {}

// The feedback callbacks hold a reference to the HUD, and the HUD's signals hold this bridge, so
// each must stay alive while the other can still call it. Calling this again would connect each
// signal once more.
void CommandBridge::connect_hud(MatchHud& hud, std::function<void()> save_quit, std::function<void()> go_to_menu) {
    _hud = &hud;
    _feedback.flash_reason = [&hud](std::string_view reason) { hud.flash_reason(reason); };
    _feedback.flash_purchase = [&hud](std::int64_t gold, std::int64_t lumber) { hud.flash_purchase(gold, lumber); };
    _feedback.flash_trade = [&hud](std::int64_t gold, std::int64_t lumber) { hud.flash_trade(gold, lumber); };
    _feedback.update_selected_count = [&hud](std::int64_t count) { hud.update_selected_count(count); };
    _feedback.set_army_control_mode_display = [&hud](std::string_view mode) { hud.set_army_control_mode_display(mode); };
    _feedback.set_online_connection_state = [&hud](const Json& state) { hud.set_online_connection_state(state); };

    hud.buy_requested.connect([this](const std::string& id) { on_buy(id); });
    hud.trade_requested.connect([this] { on_trade(); });
    hud.buy_peon_requested.connect([this] { on_buy_peon(); });
    hud.select_all_requested.connect([this] { on_select_all(); });
    hud.barricade_requested.connect([this] { on_barricade(); });
    hud.tower_requested.connect([this] { on_tower(); });
    hud.super_requested.connect([this] { on_super(); });
    hud.hero_upgrade_requested.connect([this] { on_hero_upgrade(); });
    hud.pause_toggled.connect([this](bool paused) { on_pause_toggled(paused); });
    hud.save_quit_requested.connect([save_quit = std::move(save_quit)] {
        if (save_quit) save_quit();
    });
    hud.menu_requested.connect([go_to_menu = std::move(go_to_menu)] {
        if (go_to_menu) go_to_menu();
    });
    hud.army_control_mode_requested.connect([this](const std::string& mode) { on_army_control_mode_requested(mode); });
    hud.minimap_jump_requested.connect([this](std::int64_t x, std::int64_t y) { on_minimap_target_requested(x, y); });
    hud.reconnect_requested.connect([this] { on_remote_reconnect_requested(); });
}

// ---- small reads --------------------------------------------------------------

bool CommandBridge::_can_command() const {
    return !_hooks.local_player_can_issue_commands || _hooks.local_player_can_issue_commands();
}

std::vector<std::int64_t> CommandBridge::_selection() const {
    // A copy widened to 64 bits, taken at call time. Code that changes the selection has to read
    // it again afterwards, as issue_move_order does.
    std::vector<std::int64_t> ids;
    if (!_hooks.selected_unit_ids) return ids;
    for (std::uint32_t id : _hooks.selected_unit_ids()) ids.push_back(static_cast<std::int64_t>(id));
    return ids;
}

void CommandBridge::_play(std::string_view sound) const {
    if (_hooks.play_sound) _hooks.play_sound(sound);
}

void CommandBridge::_flash(std::string_view reason) const {
    if (_feedback.flash_reason) _feedback.flash_reason(reason);
}

std::int64_t CommandBridge::_player() const { return _host != nullptr ? _host->human_player_id : 0; }

const Json& CommandBridge::_snapshot() const {
    static const Json empty = Json::object();
    return _hooks.latest_snapshot ? _hooks.latest_snapshot() : empty;
}

Json CommandBridge::_snapshot_player() const {
    const std::int64_t player = _player();
    for (const Json& record : Dict::get_array(_snapshot(), "players")) {
        // A missing "id" reads as -1, so its presence is tested first. The match is by id alone,
        // without a fallback to list position, and no match gives an empty object.
        if (Dict::find(record, "id") != nullptr && Dict::get_int(record, "id", -1) == player) return record;
    }
    return Json::object();
}

// The finite test comes first because clamp lets NaN through and turning NaN into an integer is
// undefined. A negative extent is raised to 0 so that the clamp bounds stay in order. With an
// extent of 1000, 1200.9 becomes 1000, 12.7 becomes 12 and -3.7 becomes 0.
std::int64_t CommandBridge::clamp_order_coordinate(double value, double map_extent) {
    if (!std::isfinite(value)) return 0;
    const double top = std::trunc(std::max(map_extent, 0.0));
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), 0.0, top));
}

glm::dvec2 CommandBridge::_clamped_xy(const Json& record) const {
    const glm::dvec2 size = _hooks.map_size_mu ? _hooks.map_size_mu() : glm::dvec2(Balance::MAP_SIZE_MU);
    return glm::dvec2(static_cast<double>(clamp_order_coordinate(Dict::get_real(record, "x", 0.0), size.x)),
                      static_cast<double>(clamp_order_coordinate(Dict::get_real(record, "y", 0.0), size.y)));
}

// ---- the HUD buttons ----------------------------------------------------------

bool CommandBridge::submit(const SimCommand& command, std::string_view accept_sound) {
    // The result is true only when the host accepted, and callers flash the spent amount on that
    // alone. A player who may not command gets a message without the reject sound; a missing host
    // is silent.
    if (!_can_command()) {
        _flash("ghost_spectator");
        return false;
    }
    if (_host == nullptr) return false;
    // A single request is never held back, but it uses up the tick's room.
    _take_tick_slot();
    const Json result = _host->submit_command(command);
    if (Dict::get_bool(result, "accepted", false)) {
        _play(accept_sound);
        return true;
    }
    _play("reject");
    _flash(Dict::get_string(result, "reason", ""));
    return false;
}

// Prices the upgrade at the level found in the latest snapshot. A missing host or an unknown
// upgrade gives a default cost, and a player without an upgrades record counts as level 0.
Json CommandBridge::human_upgrade_cost(std::string_view upgrade_id) const {
    if (_host == nullptr || !UpgradeCatalog::exists(upgrade_id)) return UpgradeCost{}.to_dict();
    const Json player = _snapshot_player();
    const Json* upgrades = Dict::find(player, "upgrades");
    const std::int64_t level = upgrades != nullptr ? Dict::get_int(*upgrades, upgrade_id, 0) : 0;
    return UpgradeCatalog::cost(upgrade_id, level);
}

Json CommandBridge::human_next_hero_upgrade_cost() const {
    if (_host == nullptr) return UpgradeCost{}.to_dict();
    const Json player = _snapshot_player();
    const std::string next = Dict::get_string(player, "hero_next_upgrade_id", "");
    if (next.empty() || !UpgradeCatalog::is_purchasable(next)) return UpgradeCost{}.to_dict();
    const Json* upgrades = Dict::find(player, "upgrades");
    const std::int64_t level = upgrades != nullptr ? Dict::get_int(*upgrades, next, 0) : 0;
    return UpgradeCatalog::cost(next, level);
}

void CommandBridge::on_buy(const std::string& upgrade_id) {
    // Read before submitting: once the purchase goes through the level may have risen, and the
    // flash would show the price at the new level.
    const Json cost = human_upgrade_cost(upgrade_id);
    if (!submit(SimCommand::buy_upgrade(_player(), upgrade_id), "coin")) return;
    if (_feedback.flash_purchase) _feedback.flash_purchase(Dict::get_int(cost, "gold", 0), Dict::get_int(cost, "lumber", 0));
}

void CommandBridge::on_trade() {
    if (!submit(SimCommand::trade_lumber(_player()), "coin")) return;
    if (_feedback.flash_trade) _feedback.flash_trade(Balance::TRADE_GOLD_YIELD, Balance::TRADE_LUMBER_COST);
}

void CommandBridge::on_buy_peon() {
    if (!submit(SimCommand::buy_peon(_player()), "coin")) return;
    if (_feedback.flash_purchase) _feedback.flash_purchase(Balance::BUY_PEON_COST_GOLD, Balance::BUY_PEON_COST_LUMBER);
}

void CommandBridge::on_super() { submit(SimCommand::activate_super(_player()), "select"); }

void CommandBridge::on_hero_upgrade() {
    const Json cost = human_next_hero_upgrade_cost();
    if (!submit(SimCommand::claim_hero_upgrade(_player()), "confirm")) return;
    if (_feedback.flash_purchase) _feedback.flash_purchase(Dict::get_int(cost, "gold", 0), Dict::get_int(cost, "lumber", 0));
}

// Works as a toggle: an existing selection is cleared, and with none everything owned is selected.
// A player who may not command loses the selection and gets a message.
void CommandBridge::on_select_all() {
    if (!_can_command()) {
        if (_hooks.clear_local_selection) _hooks.clear_local_selection();
        _flash("ghost_spectator");
        return;
    }
    if (!_selection().empty()) {
        if (_hooks.clear_local_selection) _hooks.clear_local_selection();
    } else if (_hooks.select_all_owned_units) {
        _hooks.select_all_owned_units();
    }
}

// Finds the lowest slot that no structure of this player and kind holds, judged by the snapshot.
// Records without a structure_kind count as barricades, and slots outside the range are ignored.
// With 4 slots and 0, 1 and 3 taken the answer is 2; with all taken, or a count of 0, it is -1.
std::int64_t CommandBridge::first_free_slot(const Json& snapshot, std::int64_t player_id, std::string_view kind,
                                            std::size_t slot_count) {
    std::vector<bool> taken(slot_count, false);
    for (const Json& record : Dict::get_array(snapshot, "barricades")) {
        if (!record.is_object() || Dict::get_int(record, "player_id", -1) != player_id) continue;
        if (Dict::get_string(record, "structure_kind", "barricade") != kind) continue;
        const std::int64_t slot = Dict::get_int(record, "slot", -1);
        if (slot >= 0 && static_cast<std::size_t>(slot) < slot_count) taken[static_cast<std::size_t>(slot)] = true;
    }
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        if (!taken[slot]) return static_cast<std::int64_t>(slot);
    }
    return -1;
}

void CommandBridge::_on_slot_button(std::string_view kind) {
    // Tested here as well as in submit, since a full set of slots would otherwise answer with
    // "slot_taken" before submit is reached.
    if (!_can_command()) {
        _flash("ghost_spectator");
        return;
    }
    const bool wall = kind == SimCommand::TARGET_KIND_BARRICADE;
    const std::int64_t slot = first_free_slot(_snapshot(), _player(), kind, wall ? BARRICADE_SLOTS : TOWER_SLOTS);
    if (slot < 0) {
        _play("reject");
        _flash("slot_taken");
        return;
    }
    const SimCommand command =
        wall ? SimCommand::build_barricade(_player(), slot) : SimCommand::rebuild_tower(_player(), slot);
    if (!submit(command, "confirm")) return;
    if (_feedback.flash_purchase) {
        if (wall) {
            _feedback.flash_purchase(Balance::BARRICADE_COST_GOLD, Balance::BARRICADE_COST_LUMBER);
        } else {
            _feedback.flash_purchase(Balance::TOWER_REBUILD_COST_GOLD, Balance::TOWER_REBUILD_COST_LUMBER);
        }
    }
}

void CommandBridge::on_barricade() { _on_slot_button(SimCommand::TARGET_KIND_BARRICADE); }

void CommandBridge::on_tower() { _on_slot_button(SimCommand::TARGET_KIND_TOWER); }

void CommandBridge::on_pause_toggled(bool paused) {
    // Written straight to the host, not sent as a command, so it takes no tick slot.
    if (_host != nullptr) _host->paused = paused;
}

void CommandBridge::on_army_control_mode_requested(const std::string& mode) {
    if (_host == nullptr || !PlayerState::valid_control_mode(mode)) return;
    if (_hub != nullptr) {
        const std::string context = _hub->active_control_context();
        // The hub has to accept the mode before the host hears of it. On a refusal the display is
        // set to the hub's own mode, and the same context is used to look up the reason.
        if (!_hub->set_army_control_mode(mode, context)) {
            _play("reject");
            if (_feedback.set_army_control_mode_display) _feedback.set_army_control_mode_display(_hub->army_control_mode());
            _flash(Dict::get_string(_hub->control_mode_access(mode, context), "error", ""));
            return;
        }
    }
    _take_tick_slot();
    const Json result = _host->submit_command(SimCommand::set_army_control_mode(_player(), mode));
    if (Dict::get_bool(result, "accepted", false)) {
        _play("confirm");
        if (_feedback.set_army_control_mode_display) _feedback.set_army_control_mode_display(mode);
        _flash("soldier_mode_" + mode);
        return;
    }
    _play("reject");
    const std::string reason = Dict::get_string(result, "reason", "");
    _flash(reason.empty() ? "unknown_control_mode" : reason);
}

void CommandBridge::on_minimap_target_requested(std::int64_t x_mu, std::int64_t y_mu) {
    const glm::dvec2 target(static_cast<double>(x_mu), static_cast<double>(y_mu));
    // With units selected, a minimap press is an order as well as a jump. With none selected it
    // just moves the view, so the automatic selection in issue_move_order is not triggered from
    // here.
    if (!_selection().empty() && _can_command()) {
        if (_hooks.select_all_owned_units) _hooks.select_all_owned_units();
        issue_move_order(target);
    }
    if (_hooks.focus_mu) _hooks.focus_mu(target);
}

void CommandBridge::on_remote_reconnect_requested() {
    auto* remote = dynamic_cast<RemoteMatchHost*>(_host);
    if (remote == nullptr) return;
    const Json result = remote->reconnect_to_service();
    if (Dict::get_bool(result, "joined", false)) return;
    if (_feedback.flash_reason) {
        const std::string error = Dict::get_string(result, "error", "");
        _flash(error.empty() ? "remote_reconnect_unavailable" : error);
    }
}

void CommandBridge::on_remote_connection_state_changed(const Json& state) {
    if (_feedback.set_online_connection_state) _feedback.set_online_connection_state(state);
}

// ---- battlefield orders -------------------------------------------------------

bool CommandBridge::_take_tick_slot() {
    // The count starts afresh whenever the snapshot's tick differs from the last one seen,
    // backwards included. While the tick stands still no new room appears.
    const std::int64_t tick = Dict::get_int(_snapshot(), "tick", -1);
    if (tick != _slot_tick) {
        _slot_tick = tick;
        _slots_used = 0;
    }
    if (_slots_used >= MAX_COMMANDS_PER_TICK) return false;
    ++_slots_used;
    return true;
}

// Callers must have checked the host, which is used here untested. Pieces go out in order and each
// is removed whether accepted or not, so a refused piece is not tried again. Suppose three wait
// with room for two, and the first is accepted and the second refused: the answer holds the
// refusal's reason, any_accepted true, sent 2 and carried 1.
Json CommandBridge::_send_carried_pieces() {
    Json first_refusal;
    bool any_accepted = false;
    std::int64_t sent = 0;
    // The queue is tested before the slot, so an empty queue uses no room.
    while (!_carried.empty() && _take_tick_slot()) {
        const Json result = _host->submit_command(_carried.front());
        _carried.pop_front();
        ++sent;
        if (Dict::get_bool(result, "accepted", false)) {
            any_accepted = true;
        } else if (first_refusal.is_null()) {
            first_refusal = result;
        }
    }
    Json answer = first_refusal.is_null() ? accepted_result() : first_refusal;
    answer["any_accepted"] = any_accepted;
    answer["sent"] = sent;
    answer["carried"] = static_cast<std::int64_t>(_carried.size());
    return answer;
}

// Pieces still waiting from an earlier order are dropped along with its pending feedback, so units
// do not receive an old target after a new one. `make` runs for each piece before anything is
// sent, so it may capture the caller's locals by reference.
Json CommandBridge::submit_split_order(const std::vector<std::int64_t>& unit_ids,
                                       const std::function<SimCommand(const std::vector<std::int64_t>&)>& make) {
    if (_host == nullptr) return Json{{"accepted", false}, {"reason", ""}};
    _carried.clear();
    _deferred_feedback.reset();
    _carried_refusal_shown = false;
    const std::size_t limit = SimMatch::MAX_ORDER_UNIT_IDS;
    std::size_t begin = 0;
    // A do loop, so that an empty id list still yields one command and the verdict is left to the
    // host. If the limit were 100, 250 ids would give pieces of 100, 100 and 50.
    do {
        const std::size_t end = std::min(unit_ids.size(), begin + limit);
        const std::vector<std::int64_t> piece(unit_ids.begin() + static_cast<std::ptrdiff_t>(begin),
                                              unit_ids.begin() + static_cast<std::ptrdiff_t>(end));
        _carried.push_back(make(piece));
        begin = end;
    } while (begin < unit_ids.size());
    return _send_carried_pieces();
}

// Each call sends as much as the current tick still allows, so it has to be called again on later
// ticks until the queue is empty.
void CommandBridge::send_carried_orders() {
    if (_carried.empty() || _host == nullptr) return;
    const Json result = _send_carried_pieces();
    if (Dict::get_int(result, "sent", 0) == 0) return;
    // The order was given when the tick had no room left, so this first send is where the player
    // gets the marker and sound.
    if (_deferred_feedback) {
        const OrderFeedback feedback = *_deferred_feedback;
        _deferred_feedback.reset();
        _report_order(result, feedback.marker_at, feedback.kind, feedback.accept_sound);
        _carried_refusal_shown = !Dict::get_bool(result, "accepted", false);
        return;
    }
    // After the first report later pieces stay quiet, except that one refusal per order is
    // announced.
    if (Dict::get_bool(result, "accepted", false) || _carried_refusal_shown) return;
    _carried_refusal_shown = true;
    _play("reject");
    _flash(Dict::get_string(result, "reason", ""));
}

void CommandBridge::_report_or_defer(const Json& result, const glm::dvec2& marker_at, std::string_view kind,
                                     std::string_view accept_sound) {
    // With nothing sent, the result reads as accepted although the host has not answered, so the
    // feedback waits. The texts are copied because the views need not outlive this call. Without a
    // host nothing can be sent later, so the order is reported at once.
    if (_host != nullptr && Dict::get_int(result, "sent", 1) == 0) {
        _deferred_feedback = OrderFeedback{marker_at, std::string(kind), std::string(accept_sound)};
        return;
    }
    _report_order(result, marker_at, kind, accept_sound);
    _carried_refusal_shown = !Dict::get_bool(result, "accepted", false);
}

void CommandBridge::_report_order(const Json& result, const glm::dvec2& marker_at, std::string_view kind,
                                  std::string_view accept_sound) {
    // Pieces that were accepted move their units, so the marker shows even
    // when a later piece was refused.
    if (Dict::get_bool(result, "any_accepted", Dict::get_bool(result, "accepted", false))) {
        show_world_command_marker(marker_at, kind);
    }
    if (Dict::get_bool(result, "accepted", false)) {
        _play(accept_sound);
        return;
    }
    _play("reject");
    _flash(Dict::get_string(result, "reason", ""));
}

// Selects the player's living units, other than supers, so that a quick order works with nothing
// selected. Returns true when at least one was found; the caller then has to read the selection
// again.
bool CommandBridge::mobile_auto_select_for_quick_order() {
    if (!MOBILE_QUICK_ORDER_AUTO_SELECT_ENABLED || !_can_command() || _host == nullptr) return false;
    if (!_hooks.mobile_performance_mode || !_hooks.mobile_performance_mode()) return false;
    std::vector<std::uint32_t> army;
    for (const Json& unit : Dict::get_array(_snapshot(), "units")) {
        if (!unit.is_object() || Dict::get_int(unit, "owner_id", -1) != _player()) continue;
        if (Dict::get_bool(unit, "is_super", false) || Dict::get_real(unit, "hp", 1.0) <= 0.0) continue;
        army.push_back(static_cast<std::uint32_t>(Dict::get_int(unit, "id", 0)));
    }
    if (army.empty()) return false;
    if (_hooks.set_selection_quietly) _hooks.set_selection_quietly(army);
    ++_mobile_quick_order_auto_select_count;
    if (_feedback.update_selected_count) _feedback.update_selected_count(static_cast<std::int64_t>(army.size()));
    return true;
}

// An existing selection is widened to everything owned before the order, if the hook is there.
// Where commands are not allowed, the press clears the selection and moves the view instead.
void CommandBridge::issue_move_order(const glm::dvec2& target) {
    if (!_can_command()) {
        if (_hooks.clear_local_selection) _hooks.clear_local_selection();
        if (_hooks.focus_mu) _hooks.focus_mu(target);
        return;
    }
    if (_selection().empty()) {
        if (!mobile_auto_select_for_quick_order()) {
            _flash("no_peons_selected");
            _play("reject");
            return;
        }
    } else if (_hooks.select_all_owned_units) {
        _hooks.select_all_owned_units();
    }
    const glm::dvec2 size = _hooks.map_size_mu ? _hooks.map_size_mu() : glm::dvec2(Balance::MAP_SIZE_MU);
    const std::int64_t x = clamp_order_coordinate(target.x, size.x);
    const std::int64_t y = clamp_order_coordinate(target.y, size.y);
    const std::int64_t player = _player();
    // The selection is read again here since the steps above may have changed it.
    const Json result = submit_split_order(_selection(), [player, x, y](const std::vector<std::int64_t>& ids) {
        return SimCommand::order_units(player, ids, x, y);
    });
    // The marker goes to the point as pressed, while the command carries the clamped one.
    _report_or_defer(result, target, SimCommand::ORDER_KIND_MOVE, "select");
}

// Keeps an existing selection as it is, unlike a move order, and fills it when empty. It is tested
// again afterwards because there may be nothing to select.
bool CommandBridge::_ensure_attack_selection() {
    if (_selection().empty() && _hooks.select_all_owned_units) _hooks.select_all_owned_units();
    if (!_selection().empty()) return true;
    _flash("no_peons_selected");
    _play("reject");
    return false;
}

void CommandBridge::issue_attack_unit_order(const Json& unit) {
    if (!_can_command() || !_ensure_attack_selection()) return;
    // The order's coordinates are whole and held inside the map; the marker below uses the
    // record's own position.
    const glm::dvec2 at = _clamped_xy(unit);
    const std::int64_t player = _player();
    const std::int64_t target = Dict::get_int(unit, "id", -1);
    const Json result = submit_split_order(_selection(), [&](const std::vector<std::int64_t>& ids) {
        return SimCommand::attack_unit(player, ids, target, static_cast<std::int64_t>(at.x),
                                       static_cast<std::int64_t>(at.y));
    });
    const glm::dvec2 unit_at(Dict::get_real(unit, "x", 0.0), Dict::get_real(unit, "y", 0.0));
    _report_or_defer(result, unit_at, SimCommand::ORDER_KIND_ATTACK, "confirm");
}

void CommandBridge::issue_attack_structure_order(const Json& structure) {
    if (!_can_command() || !_ensure_attack_selection()) return;
    // The kind comes from picked_kind, then structure_kind, then the base kind, so a record that
    // names neither is attacked as a base.
    std::string kind = Dict::get_string(structure, "picked_kind", "");
    if (kind.empty()) kind = Dict::get_string(structure, "structure_kind", "");
    if (kind.empty()) kind = std::string(SimCommand::TARGET_KIND_BASE);
    const std::int64_t target = Dict::get_int(structure, "id", -1);
    const std::int64_t target_player = Dict::get_int(structure, "player_id", -1);
    const glm::dvec2 at = _clamped_xy(structure);
    const std::int64_t player = _player();
    const Json result = submit_split_order(_selection(), [&](const std::vector<std::int64_t>& ids) {
        return SimCommand::attack_structure(player, ids, kind, target, target_player, static_cast<std::int64_t>(at.x),
                                            static_cast<std::int64_t>(at.y));
    });
    const glm::dvec2 structure_at(Dict::get_real(structure, "x", 0.0), Dict::get_real(structure, "y", 0.0));
    _report_or_defer(result, structure_at, SimCommand::ORDER_KIND_ATTACK, "confirm");
}

// ---- the order marker ---------------------------------------------------------

void CommandBridge::show_world_command_marker(const glm::dvec2& target, std::string_view kind) {
    engine::Node3D* root = _hooks.world_root ? _hooks.world_root() : nullptr;
    // The marker is feedback alone: without a root that is in a tree there is nowhere to put it,
    // and the order itself is not affected.
    if (root == nullptr || root->tree() == nullptr) return;
    engine::SceneTree* tree = root->tree();
    const bool attack = kind == SimCommand::ORDER_KIND_ATTACK;
    const glm::vec4 color = attack ? ATTACK_MARKER_COLOR : MOVE_MARKER_COLOR;

    // Each marker needs its own material, since the fade below changes its alpha and a shared one
    // would fade other markers too.
    auto material = std::make_shared<engine::StandardMaterial>();
    material->shading_mode = engine::ShadingMode::unshaded;
    material->transparency = engine::Transparency::alpha;
    material->albedo_color = color;
    material->emission_enabled = true;
    material->emission = glm::vec3(color) * MARKER_EMISSION_SCALE;

    auto* marker = tree->create<engine::MeshInstance3D>(std::string(attack ? ATTACK_MARKER_NAME : MOVE_MARKER_NAME));
    marker->set_mesh(engine::PrimitiveMesh::cylinder(MARKER_RADIUS, MARKER_RADIUS, MARKER_HEIGHT, MARKER_SEGMENTS));
    marker->set_material_override(material);
    glm::vec3 at = _hooks.world_pos ? _hooks.world_pos(target.x, target.y) : glm::vec3(0.0f);
    at.y += MARKER_LIFT;
    marker->set_position(at);
    marker->set_scale(MARKER_START_SCALE);
    root->add_child(marker);
    marker_shown.emit(marker);

    // The node may be gone before the timer or tween ends, so the removal looks it up by handle in
    // place of keeping the pointer.
    const engine::NodeHandle handle = marker->handle();
    auto remove = [tree, handle] {
        if (engine::Node3D* node = tree->get(handle)) node->queue_free();
    };
    // Reduced motion keeps the marker at its starting size and colour for the same time, then
    // removes it.
    if (_hub != nullptr && _hub->reduced_motion_enabled()) {
        tree->create_timer(MARKER_SECONDS, remove);
        return;
    }
    std::shared_ptr<engine::Tween> tween = tree->create_tween();
    tween->bind_node(handle);
    tween->tween_property(handle, engine::TweenProperty::scale, MARKER_END_SCALE, MARKER_SECONDS)
        .set_trans(engine::Transition::quad)
        .set_ease(engine::Ease::out);
    // Runs beside the scaling. The lambda shares ownership of the material and fades from the
    // starting alpha: an attack marker that begins at 0.8 is at 0.4 when t is 0.5.
    tween->parallel().tween_method(
        [material, color](double t) { material->albedo_color.a = static_cast<float>(color.a * (1.0 - t)); }, 0.0, 1.0,
        MARKER_SECONDS);
    tween->tween_callback(remove);
}

}  // namespace qv
