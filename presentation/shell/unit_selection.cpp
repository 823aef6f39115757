/*
 * Keeps the list of selected unit ids and decides whether the local player may command. The static
 * functions work on plain snapshot values; the members feed them from the context callbacks and
 * pass the result to the HUD and the rings. prune_selection is the entry point after a snapshot:
 * it clears the list when commanding is not allowed and otherwise rebuilds it from the units.
 */
#include "presentation/shell/unit_selection.hpp"

#include "core/dict.hpp"
#include "engine/scene/node3d.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/hosts/match_host.hpp"
#include "presentation/units/unit_finishing.hpp"
#include "presentation/units/unit_sync.hpp"

namespace qv {

Json UnitSelection::player_record(const Json& snapshot, std::int64_t player_id) {
    const Json& players = Dict::get_array(snapshot, "players");
    // The player id is used as an array index, so it is checked against both ends before the cast
    // to an unsigned type.
    if (!players.is_array() || player_id < 0 || player_id >= static_cast<std::int64_t>(players.size())) {
        return Json::object();
    }
    const Json& record = players[static_cast<std::size_t>(player_id)];
    return record.is_object() ? record : Json::object();
}

bool UnitSelection::is_ghost_spectator(const Json& record, const Json& snapshot) {
    // An unknown player is not a ghost; without this test the result would depend on the snapshot
    // alone.
    if (!record.is_object() || record.empty()) return false;
    if (Dict::get_bool(record, "ghost_spectator", false)) return true;
    return !Dict::get_bool(record, "alive", true) && !Dict::get_bool(snapshot, "over", false);
}

std::vector<std::uint32_t> UnitSelection::owned_army_ids(const Json& snapshot, std::int64_t player_id) {
    std::vector<std::uint32_t> ids;
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        if (!unit.is_object() || Dict::get_int(unit, "owner_id", -1) != player_id) continue;
        if (Dict::get_bool(unit, "is_super", false) || Dict::get_int(unit, "hp", 1) <= 0) continue;
        ids.push_back(static_cast<std::uint32_t>(Dict::get_int(unit, "id", 0)));
    }
    return ids;
}

Json UnitSelection::local_player_record() const {
    const MatchHost* host = _ctx.host ? _ctx.host() : nullptr;
    if (host == nullptr || !_ctx.latest_snapshot) return Json::object();
    return player_record(_ctx.latest_snapshot(), host->human_player_id);
}

bool UnitSelection::local_player_is_ghost_spectator() const {
    const Json record = local_player_record();
    // Without a snapshot the record is empty too, so it can fill the second argument:
    // is_ghost_spectator returns before reading it.
    return is_ghost_spectator(record, _ctx.latest_snapshot ? _ctx.latest_snapshot() : record);
}

bool UnitSelection::local_player_can_issue_commands() const {
    MatchHost* host = _ctx.host ? _ctx.host() : nullptr;
    // The cast yields null for a null host or another host type, and both go on to the ghost
    // check.
    if (const auto* local = dynamic_cast<const LocalMatchHost*>(host); local != nullptr && local->replay_mode) {
        return false;
    }
    return !local_player_is_ghost_spectator();
}

void UnitSelection::clear_local_selection() {
    // Stops here when nothing is selected, so repeated calls do not notify the HUD or the rings
    // again.
    if (_selected_unit_ids.empty()) return;
    _selected_unit_ids.clear();
    if (_ctx.tell_hud) _ctx.tell_hud(_selected_unit_ids);
    update_selection_rings();
}

void UnitSelection::select_all_owned_units() {
    const MatchHost* host = _ctx.host ? _ctx.host() : nullptr;
    if (host == nullptr || !_ctx.latest_snapshot) {
        _selected_unit_ids.clear();
        return;
    }
    std::vector<std::uint32_t> ids = owned_army_ids(_ctx.latest_snapshot(), host->human_player_id);
    // Compared before the move overwrites the old list. The HUD is told on each refresh, the rings
    // only when ids or their order differ.
    const bool changed = ids != _selected_unit_ids;
    _selected_unit_ids = std::move(ids);
    if (_ctx.tell_hud) _ctx.tell_hud(_selected_unit_ids);
    if (changed) update_selection_rings();
}

void UnitSelection::prune_selection() {
    // Keeps an empty selection empty; select_all_owned_units below would otherwise select the
    // whole army after each snapshot.
    if (_selected_unit_ids.empty()) return;
    if (!local_player_can_issue_commands()) {
        clear_local_selection();
        return;
    }
    select_all_owned_units();
}

void UnitSelection::update_selection_rings() const {
    if (_ctx.update_rings) _ctx.update_rings(_selected_unit_ids);
}

void UnitSelection::update_selection_rings(UnitSync& units, const std::vector<std::uint32_t>& selected) {
    UnitFinishing& finishing = units.finishing();
    for (const auto& [id, handle] : units.unit_nodes()) {
        engine::Node3D* root = units.unit_node(id);
        if (root == nullptr) continue;
        bool is_selected = false;
        for (std::uint32_t chosen : selected) {
            // The selected id is widened rather than the node id narrowed, so a node id beyond 32
            // bits cannot match by truncation.
            if (static_cast<std::int64_t>(chosen) == id) {
                is_selected = true;
                break;
            }
        }
        // Runs before the ring is looked up, so a ring present after this call is the one made
        // visible. Units that are not selected get no helpers here, and a ring they still have is
        // hidden and then discarded.
        if (is_selected) finishing.ensure_unit_helper_visuals(root, true);
        if (engine::Node3D* ring = UnitFinishing::unit_selection_ring(root)) {
            ring->set_visible(is_selected);
            if (!is_selected) finishing.discard_mobile_unit_selection_ring(root);
        }
    }
}

}  // namespace qv
