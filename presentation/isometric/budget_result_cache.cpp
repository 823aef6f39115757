/*
 * Decides whether a budget pass can answer from earlier work, by comparing signatures that mix the
 * view, the budgets and either a content hash or the alive units. A signature of 0 means "none"
 * throughout and is not matched. For id reuse, store_reuse_ids keeps the ids and signature of a
 * full selection, and try_reuse_ids recomputes the signature over the current units before looking
 * those ids up again. The caller asks can_try_id_reuse first, as try_reuse_ids does not check the
 * remaining passes itself.
 */
#include "presentation/isometric/budget_result_cache.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "core/string_hash.hpp"
#include "presentation/qa/snapshot_content_hash.hpp"

namespace qv {
namespace {

std::int64_t mix(std::int64_t h, std::int64_t value) { return SnapshotContentHash::hash_mix(h, value); }

}  // namespace

// The selected ids are mixed in the order the view gives them, after their count.
std::int64_t BudgetResultCache::mix_view(std::int64_t h, const IsometricBudgetView& view,
                                         std::int64_t unit_draw_budget, std::int64_t presence_budget) {
    h = mix(h, unit_draw_budget);
    h = mix(h, presence_budget);
    h = mix(h, view.pressure_tier);
    h = mix(h, view.human_player_id);
    h = mix(h, SnapshotContentHash::hash_coord(static_cast<double>(view.camera_focus_mu.x)));
    h = mix(h, SnapshotContentHash::hash_coord(static_cast<double>(view.camera_focus_mu.y)));
    const std::vector<std::uint32_t>& selected = view.selection();
    h = mix(h, static_cast<std::int64_t>(selected.size()));
    for (const std::uint32_t id : selected) h = mix(h, static_cast<std::int64_t>(id));
    return h;
}

std::int64_t BudgetResultCache::result_cache_signature(const Json& snapshot, const IsometricBudgetView& view,
                                                       std::int64_t unit_draw_budget, std::int64_t presence_budget) {
    if (view.modes.unit_lod_stress) return 0;
    const std::int64_t content = Dict::get_int(snapshot, "_mobile_visual_content_hash", 0);
    if (content == 0) return 0;
    // A result of 0 also means "no signature".
    return mix_view(content, view, unit_draw_budget, presence_budget);
}

std::int64_t BudgetResultCache::id_reuse_signature_seed(const IsometricBudgetView& view,
                                                        std::int64_t unit_draw_budget, std::int64_t presence_budget) {
    if (view.modes.unit_lod_stress) return 0;
    return mix_view(ID_REUSE_SEED_START, view, unit_draw_budget, presence_budget);
}

std::int64_t BudgetResultCache::id_reuse_signature_mix_unit(std::int64_t h, const Json& unit,
                                                            const std::string& race_id) {
    return id_reuse_signature_mix_unit(h, BudgetUnitReading::read(unit), race_id);
}

// The stored signature must be built from the same fields in the same order as here, or reuse
// would not match. Cooldown enters as a yes or no, so a fall from 5 to 4 mixes the same 1, while
// reaching 0 mixes 0. Position and hp are left out.
std::int64_t BudgetResultCache::id_reuse_signature_mix_unit(std::int64_t h, const BudgetUnitReading& unit,
                                                            const std::string& race_id) {
    if (h == 0) return 0;
    h = mix(h, unit.id);
    h = mix(h, unit.owner_id);
    h = mix(h, unit.team_id);
    h = mix(h, static_cast<std::int64_t>(StringHash::hash(race_id)));
    h = mix(h, unit.is_super ? 1 : 0);
    h = mix(h, unit.has_move_order ? 1 : 0);
    h = mix(h, unit.target_unit_id);
    h = mix(h, unit.attack_cooldown > 0 ? 1 : 0);
    h = mix(h, unit.stunned ? 1 : 0);
    return mix(h, unit.poisoned ? 1 : 0);
}

std::int64_t BudgetResultCache::id_reuse_signature_finish(std::int64_t h, std::int64_t alive_count) {
    if (h == 0) return 0;
    h = mix(h, alive_count);
    // A mix that happens to land on 0 becomes 1, so that it is not taken for "no signature".
    return h == 0 ? 1 : h;
}

// A signature of 0 leaves the counters and the stored signature untouched. On a miss the new
// signature is stored before its result exists, so have_result must be false until that result is
// ready.
bool BudgetResultCache::check_result_cache(std::int64_t signature, bool have_result) {
    if (signature == 0) return false;
    if (signature == _result_signature && have_result) {
        ++_result_hit_count;
        return true;
    }
    ++_result_miss_count;
    _result_signature = signature;
    return false;
}

// Dropping the remaining passes to 0 keeps can_try_id_reuse false until the next full selection
// stores ids again.
bool BudgetResultCache::_refuse(std::int64_t& counter) {
    ++counter;
    _id_reuse_frames_remaining = 0;
    return false;
}

// One scan rebuilds the signature, the id map and the race sets; the stored ids are then resolved
// to current records. A refusal can come halfway and leave the scratch partly filled, so its
// contents count only when the answer is true.
bool BudgetResultCache::try_reuse_ids(const Json& units, const IsometricBudgetView& view,
                                      std::int64_t unit_draw_budget, std::int64_t presence_budget,
                                      BudgetScratch& scratch) {
    std::int64_t signature = id_reuse_signature_seed(view, unit_draw_budget, presence_budget);
    if (signature == 0) return _refuse(_id_reuse_miss_count);
    scratch.clear_taken();
    scratch.clear_race_sets();
    _unit_by_id.clear();
    scratch.scan_count = 0;
    scratch.alive_count = 0;
    std::string race;
    for (const Json& unit : units) {
        ++scratch.scan_count;
        const BudgetUnitReading reading = BudgetUnitReading::read(unit);
        if (!reading.alive()) continue;
        ++scratch.alive_count;
        race = view.unit_race_id(reading);
        signature = id_reuse_signature_mix_unit(signature, reading, race);
        // With a repeated id the first record is kept. The pointers refer into `units`, which must
        // outlive their use in the scratch.
        if (reading.id >= 0) _unit_by_id.emplace(reading.id, &unit);
        scratch.note_alive_race(race, reading.is_super, reading.owner_id == view.human_player_id);
    }
    if (id_reuse_signature_finish(signature, scratch.alive_count) != _id_reuse_signature) {
        return _refuse(_id_reuse_miss_count);
    }
    // Fewer alive units than the budget means all of them are expected: budget 40 with 25 alive
    // needs 25 stored ids.
    const std::int64_t expected = std::min(unit_draw_budget, scratch.alive_count);
    if (static_cast<std::int64_t>(_reuse_selected_ids.size()) != expected) return _refuse(_id_reuse_invalid_count);
    for (const std::int64_t id : _reuse_selected_ids) {
        const auto found = _unit_by_id.find(id);
        if (found == _unit_by_id.end() || !scratch.append(scratch.taken, *found->second, unit_draw_budget)) {
            return _refuse(_id_reuse_invalid_count);
        }
        scratch.covered.add(view.unit_race_id(*found->second));
    }
    // Presence units come from those left over: 60 alive, 40 taken and a presence budget of 12
    // give min(12, 20) = 12. The outer max turns a negative budget into 0.
    const std::int64_t presence_room =
        std::max<std::int64_t>(0, std::min(presence_budget, scratch.alive_count - static_cast<std::int64_t>(scratch.taken.size())));
    if (static_cast<std::int64_t>(_reuse_presence_ids.size()) != presence_room) {
        return _refuse(_id_reuse_invalid_count);
    }
    for (const std::int64_t id : _reuse_presence_ids) {
        const auto found = _unit_by_id.find(id);
        // Taken ids were marked by append, so this refuses a unit in both lists as well as one
        // listed twice.
        if (found == _unit_by_id.end() || scratch.seen(id)) return _refuse(_id_reuse_invalid_count);
        scratch.mark_seen(id);
        scratch.presence.push_back(found->second);
    }
    ++_id_reuse_hit_count;
    --_id_reuse_frames_remaining;
    _id_reuse_selected_count += static_cast<std::int64_t>(scratch.taken.size());
    _id_reuse_presence_count += static_cast<std::int64_t>(scratch.presence.size());
    return true;
}

// Ids are kept instead of pointers because the next pass resolves them against its own records. A
// missing id is stored as -1, which the id map does not hold, so the next reuse attempt is
// refused.
void BudgetResultCache::store_reuse_ids(const std::vector<const Json*>& taken, const std::vector<const Json*>& presence,
                                        std::int64_t finished_signature) {
    _reuse_selected_ids.clear();
    _reuse_presence_ids.clear();
    if (finished_signature == 0) {
        _id_reuse_signature = 0;
        _id_reuse_frames_remaining = 0;
        return;
    }
    for (const Json* unit : taken) _reuse_selected_ids.push_back(Dict::get_int(*unit, "id", -1));
    for (const Json* unit : presence) _reuse_presence_ids.push_back(Dict::get_int(*unit, "id", -1));
    _id_reuse_signature = finished_signature;
    _id_reuse_frames_remaining = MOBILE_ISOMETRIC_BUDGET_ID_REUSE_MAX_FRAMES;
}

}  // namespace qv
