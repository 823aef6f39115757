#pragma once
// The metadata the per-frame unit pass reads from each unit root, looked up
// by name once and then answered from the kept value pointers for as long as
// the root's metadata is not written. A pointer `Node3D::meta` answers stays
// valid until the node's next metadata write or removal, and each of those
// moves the node's `meta_revision`: an entry whose revision no longer
// matches is dropped before it answers. Between snapshots a unit root's
// metadata is not written at all, so most frames read no name.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>
#include <glm/glm.hpp>

#include "engine/scene/meta_value.hpp"

namespace qv {
namespace engine {
class Node3D;
class SceneTree;
}  // namespace engine

class RootMetaReads {
public:
    enum Key : std::uint8_t {
        VELOCITY,
        TARGET_POSITION,
        RECEIVED_AT,
        MOTION_CLIP,
        MOTION_REAL_CLIP_KEY,
        MOTION_REAL_CLIP_AVAILABLE,
        ATTACK_UNTIL,
        COMBAT_STANCE,
        ATTACK_TARGET_POSITION,
        ATTACK_FLASH_SPAWNED,
        ATTACK_FLASH_AT,
        ATTACK_FLASH_ACTIVE,
        GEAR_UPGRADE_PULSE_ACTIVE,
        SHIELD_BLOCK_FLASH_ACTIVE,
        POISON_MARKER_ACTIVE,
        STUN_MARKER_ACTIVE,
        CRIT_PROC_FLASH_ACTIVE,
        EVASION_PROC_FLASH_ACTIVE,
        STUN_PROC_FLASH_ACTIVE,
        POISON_PROC_FLASH_ACTIVE,
        PULVERIZE_PROC_FLASH_ACTIVE,
        REFLECT_PROC_FLASH_ACTIVE,
        RACE_ID,
        BODY_NODE,
        MOBILE_UNIT_LOD_NODE,
        UNAPPROVED_BODY_STATE_CLEAN,
        KEY_COUNT
    };
    // The meta name of each key, in the order of `Key`.
    static const std::array<std::string_view, KEY_COUNT>& names();

    // A value as read: its pointer (for texts and handles) and, for flags,
    // numbers and vectors, the value itself, so a kept read touches no node.
    enum class Kind : std::uint8_t { MISSING, FLAG, INTEGER, REAL, VECTOR, OTHER };
    // What each key read gave, kept apart by use: what every read looks at
    // (the revision, which keys are read, their kinds and the flags) in the
    // entry's first cache line, so the many flag reads of a frame touch that
    // line alone; the pointers, numbers and vectors after it.
    struct Entry {
        std::uint64_t revision = 0;
        std::uint64_t pass = 0;
        std::bitset<KEY_COUNT> known;
        std::bitset<KEY_COUNT> flags;
        std::array<Kind, KEY_COUNT> kinds{};
        std::array<const engine::MetaValue*, KEY_COUNT> values{};
        std::array<double, KEY_COUNT> reals{};
        std::array<glm::vec3, KEY_COUNT> vectors{};
    };
    // One root's reads during one pass; the typed answers are those of the
    // node's own typed getters.
    class Root {
    public:
        Root(Entry& entry, const engine::Node3D& root) : _entry(entry), _root(root) {}
        const engine::MetaValue* find(Key key);
        bool has(Key key) { return find(key) != nullptr; }
        bool flag(Key key, bool fallback = false);
        double real(Key key, double fallback);
        glm::vec3 vec3(Key key, const glm::vec3& fallback = glm::vec3(0.0f));
        // Valid until the root's metadata is next written.
        std::string_view text(Key key, std::string_view fallback = {});
        // As UnitNodeQueries::cached_node over the handle the key holds.
        engine::Node3D* node(const engine::SceneTree& tree, Key key);

    private:
        // Reads the key from the root when the entry does not hold it yet.
        void _read(Key key);
        Entry& _entry;
        const engine::Node3D& _root;
    };

    // The reads of one root; `begin_pass` stamps the roots visited since.
    Root of(const engine::Node3D& root);
    void begin_pass() { ++_pass; }
    // Forgets roots not visited in the pass just ended, once they are many.
    void end_pass(std::size_t visited);
    void clear() { _entries.clear(); }
    std::size_t size() const { return _entries.size(); }

private:
    boost::unordered_flat_map<std::uint64_t, Entry> _entries;
    std::uint64_t _pass = 0;
};

}  // namespace qv
