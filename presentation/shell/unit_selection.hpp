#pragma once
// The local player's selection and whether the local player may command.
// The selection follows one rule: it is either empty or it holds every own
// living unit except the super, in snapshot order, so the army always moves
// as a whole. After each snapshot it is pruned back to the rule (units that
// spawned join a non-empty selection, fallen ones leave it).
#include <cstdint>
#include <functional>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class MatchHost;
class UnitSync;

struct SelectionContext {
    // The scene's host (may answer null) and its unfiltered latest snapshot.
    std::function<MatchHost*()> host;
    std::function<const Json&()> latest_snapshot;
    // Tells the HUD the selection (`update_selected_units`); may be empty.
    std::function<void(const std::vector<std::uint32_t>&)> tell_hud;
    // Shows the ring of exactly the selected unit visuals; may be empty.
    std::function<void(const std::vector<std::uint32_t>&)> update_rings;
};

class UnitSelection {
public:
    explicit UnitSelection(SelectionContext context) : _ctx(std::move(context)) {}

    const std::vector<std::uint32_t>& selected_unit_ids() const { return _selected_unit_ids; }
    bool empty() const { return _selected_unit_ids.empty(); }

    // The local player's record of the latest snapshot, or an empty record.
    Json local_player_record() const;
    bool local_player_is_ghost_spectator() const;
    // False in a replay and for a ghost spectator.
    bool local_player_can_issue_commands() const;

    void clear_local_selection();
    void select_all_owned_units();
    // Re-applies the rule after a snapshot.
    void prune_selection();
    void update_selection_rings() const;

    // ---- the rules on plain values
    // The element of "players" at the player's position, or an empty record.
    static Json player_record(const Json& snapshot, std::int64_t player_id);
    // A fallen player is a ghost spectator only while the match runs.
    static bool is_ghost_spectator(const Json& record, const Json& snapshot);
    // Every own unit with hp above 0 (missing counts as alive) except the super, in list order.
    static std::vector<std::uint32_t> owned_army_ids(const Json& snapshot, std::int64_t player_id);
    // Shows the rings of the selected unit visuals of `units` and discards the others'.
    static void update_selection_rings(UnitSync& units, const std::vector<std::uint32_t>& selected);

private:
    void _set(std::vector<std::uint32_t> ids, bool tell_hud_always);

    SelectionContext _ctx;
    std::vector<std::uint32_t> _selected_unit_ids;
};

}  // namespace qv
