#pragma once
// Orders indices by a key with their arrival order breaking ties, without
// comparing item with item: the few distinct keys (a frame's draws share a
// handful of mesh, surface and material keys) are found through a hash
// table, sorted, and the indices counted into place behind them in the order
// they were added. The result is exactly that of a sort by (key, arrival).
// Internal to engine/render; the scratch is kept between frames.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::engine::render_gl {

template <class Key>
class KeyPlacement {
public:
    // Starts over for at most `count` indices.
    void start(std::size_t count) {
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        _slots.assign(slots, 0);
        _keys.clear();
        _counts.clear();
        _index_keys.clear();
        _indices.clear();
        _last = NONE;
    }
    // Adds the next index with its key; `hash` mixes the key's fields.
    void add(std::uint32_t index, const Key& key, std::uint64_t hash) {
        if (_last == NONE || !(_keys[_last] == key)) _last = _find_or_add(key, hash);
        _index_keys.push_back(_last);
        _indices.push_back(index);
        ++_counts[_last];
    }
    // The indices added, in (key, arrival) order; `less` orders distinct keys.
    template <class Less>
    const std::vector<std::uint32_t>& place(Less less) {
        _order.resize(_keys.size());
        for (std::size_t k = 0; k < _order.size(); ++k) _order[k] = static_cast<std::uint32_t>(k);
        std::sort(_order.begin(), _order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return less(_keys[a], _keys[b]); });
        // Each key's first place, then every index at its key's next place.
        std::uint32_t at = 0;
        for (const std::uint32_t k : _order) {
            const std::uint32_t n = _counts[k];
            _counts[k] = at;
            at += n;
        }
        _placed.resize(_indices.size());
        for (std::size_t i = 0; i < _indices.size(); ++i) _placed[_counts[_index_keys[i]]++] = _indices[i];
        return _placed;
    }

private:
    static constexpr std::uint32_t NONE = UINT32_MAX;

    std::uint32_t _find_or_add(const Key& key, std::uint64_t hash) {
        const std::size_t mask = _slots.size() - 1;
        hash ^= hash >> 29;
        for (std::size_t slot = static_cast<std::size_t>((hash * 0xBF58476D1CE4E5B9ull) >> 32) & mask;;
             slot = (slot + 1) & mask) {
            const std::uint32_t held = _slots[slot];
            if (held == 0) {
                _keys.push_back(key);
                _counts.push_back(0);
                _slots[slot] = static_cast<std::uint32_t>(_keys.size());
                return static_cast<std::uint32_t>(_keys.size() - 1);
            }
            if (_keys[held - 1] == key) return held - 1;
        }
    }

    std::vector<std::uint32_t> _slots;  // key number + 1, 0 for free
    std::vector<Key> _keys;
    std::vector<std::uint32_t> _counts;
    std::vector<std::uint32_t> _index_keys;
    std::vector<std::uint32_t> _indices;
    std::vector<std::uint32_t> _order;
    std::vector<std::uint32_t> _placed;
    std::uint32_t _last = NONE;
};

}  // namespace qv::engine::render_gl
