/*
 * Serves typed metadata reads of unit roots from one kept entry per root, filled key by key on
 * first use. `of` finds or creates the entry under the root's instance id and stamps it with the
 * current pass. The getters then go through `_read`, which renews the entry against the node's
 * meta revision and looks a name up when it is not yet known. `end_pass` uses the stamps to drop
 * entries of roots that were not visited.
 */
#include "presentation/units/root_meta_reads.hpp"

#include "engine/scene/node3d.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {

const std::array<std::string_view, RootMetaReads::KEY_COUNT>& RootMetaReads::names() {
    // Indexed by `Key`, so a new name must stand at the same position as its enumerator. The six
    // `CombatFeedback` names fill the places from `CRIT_PROC_FLASH_ACTIVE` to
    // `REFLECT_PROC_FLASH_ACTIVE`.
    static const std::array<std::string_view, KEY_COUNT> table = {
        "motion_velocity_world_per_sec",
        "target_position",
        "motion_snapshot_received_at",
        "motion_clip",
        "motion_real_clip_key",
        "motion_real_clip_available",
        "attack_until",
        "combat_stance_active",
        "attack_target_position",
        "attack_flash_spawned",
        "attack_flash_at",
        "attack_flash_active",
        "gear_upgrade_pulse_active",
        "shield_block_flash_active",
        "poison_status_marker_active",
        "stun_status_marker_active",
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[0],
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[1],
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[2],
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[3],
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[4],
        CombatFeedback::PASSIVE_PROC_FLAG_METAS[5],
        "race_id",
        "body_node",
        "mobile_unit_lod_node",
        "mobile_unapproved_body_state_clean",
    };
    return table;
}

void RootMetaReads::Root::_read(Key key) {
    if (_entry.revision != _root.meta_revision()) {
        _entry.revision = _root.meta_revision();
        // Clearing the known bits is enough: the old pointers, kinds and numbers stay behind but
        // are rewritten before a getter uses them.
        _entry.known.reset();
    }
    if (_entry.known.test(key)) return;
    // Set for an absent name too, so a missing value is also looked up once per revision.
    _entry.known.set(key);
    const engine::MetaValue* value = _root.meta(names()[key]);
    _entry.values[key] = value;
    _entry.flags.reset(key);
    Kind kind = Kind::MISSING;
    if (value != nullptr) {
        kind = Kind::OTHER;
        if (const bool* b = std::get_if<bool>(value)) {
            kind = Kind::FLAG;
            _entry.flags.set(key, *b);
        } else if (const auto* i = std::get_if<std::int64_t>(value)) {
            kind = Kind::INTEGER;
            _entry.reals[key] = static_cast<double>(*i);
        } else if (const auto* d = std::get_if<double>(value)) {
            kind = Kind::REAL;
            _entry.reals[key] = *d;
        } else if (const auto* v = std::get_if<glm::vec3>(value)) {
            kind = Kind::VECTOR;
            _entry.vectors[key] = *v;
        }
    }
    _entry.kinds[key] = kind;
}

const engine::MetaValue* RootMetaReads::Root::find(Key key) {
    _read(key);
    return _entry.values[key];
}

// No conversion takes place: an integer 1 under the key gives the fallback, not true.
bool RootMetaReads::Root::flag(Key key, bool fallback) {
    _read(key);
    return _entry.kinds[key] == Kind::FLAG ? _entry.flags.test(key) : fallback;
}

double RootMetaReads::Root::real(Key key, double fallback) {
    _read(key);
    const Kind kind = _entry.kinds[key];
    // Integers count as numbers here; they were widened to double when read.
    return kind == Kind::REAL || kind == Kind::INTEGER ? _entry.reals[key] : fallback;
}

glm::vec3 RootMetaReads::Root::vec3(Key key, const glm::vec3& fallback) {
    _read(key);
    return _entry.kinds[key] == Kind::VECTOR ? _entry.vectors[key] : fallback;
}

std::string_view RootMetaReads::Root::text(Key key, std::string_view fallback) {
    const engine::MetaValue* v = find(key);
    const auto* s = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    return s != nullptr ? std::string_view(*s) : fallback;
}

engine::Node3D* RootMetaReads::Root::node(const engine::SceneTree& tree, Key key) {
    return UnitNodeQueries::cached_node(tree, &_root, find(key));
}

RootMetaReads::Root RootMetaReads::of(const engine::Node3D& root) {
    // The map keeps its entries in place in its own array, so adding another root may move them.
    // Use the returned `Root` before calling `of` for a new root.
    Entry& entry = _entries[root.instance_id()];
    entry.pass = _pass;
    return Root(entry, root);
}

void RootMetaReads::end_pass(std::size_t visited) {
    // With 10 roots visited, up to 84 entries stay; the 85th starts a sweep.
    if (_entries.size() <= 2 * visited + 64) return;
    const std::uint64_t pass = _pass;
    boost::unordered::erase_if(_entries, [pass](const auto& item) { return item.second.pass != pass; });
}

}  // namespace qv
