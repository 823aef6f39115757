/*
 * Keeps one slot per location, each pointing by offset into a shared byte buffer, so that growing
 * the buffer leaves the slots valid.
 */
#include "engine/render/uniform_values.hpp"

#include <cstring>

namespace qv::engine::render_gl {

bool UniformValues::differs(std::int32_t location, const void* data, std::size_t bytes) {
    if (location < 0 || location >= MAX_LOCATIONS || bytes == 0) return true;
    const auto at = static_cast<std::size_t>(location);
    if (_slots.size() <= at) _slots.resize(at + 1);
    Slot& slot = _slots[at];
    if (slot.bytes == bytes && std::memcmp(_held.data() + slot.offset, data, bytes) == 0) return false;
    // A smaller value reuses the slot's room; a larger one moves to the buffer's end, and its
    // former bytes stay unused until clear().
    if (slot.room < bytes) {
        slot.offset = static_cast<std::uint32_t>(_held.size());
        slot.room = static_cast<std::uint32_t>(bytes);
        _held.resize(_held.size() + bytes);
    }
    slot.bytes = static_cast<std::uint32_t>(bytes);
    std::memcpy(_held.data() + slot.offset, data, bytes);
    return true;
}

void UniformValues::clear() {
    _slots.clear();
    _held.clear();
}

}  // namespace qv::engine::render_gl
