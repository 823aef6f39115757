#pragma once
// A synchronous signal: any number of subscribers, called in the order they
// connected, on the thread that emits. A subscriber may disconnect itself or
// others while the signal is being emitted; those not yet called are skipped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qv {

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;
    using ConnectionId = std::uint64_t;

    ConnectionId connect(Slot slot) {
        const ConnectionId id = ++_last_id;
        _slots.push_back({id, std::move(slot)});
        return id;
    }

    bool disconnect(ConnectionId id) {
        for (auto& entry : _slots) {
            if (entry.id == id && entry.slot) {
                entry.slot = nullptr;
                _compact();
                return true;
            }
        }
        return false;
    }

    void disconnect_all() {
        for (auto& entry : _slots) entry.slot = nullptr;
        _compact();
    }

    std::size_t connection_count() const {
        std::size_t count = 0;
        for (const auto& entry : _slots) count += entry.slot ? 1 : 0;
        return count;
    }

    void emit(Args... args) {
        ++_emitting;
        // Slots connected during this emit are not called by it.
        const std::size_t count = _slots.size();
        for (std::size_t i = 0; i < count && i < _slots.size(); ++i) {
            if (!_slots[i].slot) continue;
            Slot slot = _slots[i].slot;  // survives a disconnect inside the call
            slot(args...);
        }
        --_emitting;
        _compact();
    }

private:
    struct Entry {
        ConnectionId id;
        Slot slot;
    };

    void _compact() {
        if (_emitting > 0) return;
        std::erase_if(_slots, [](const Entry& entry) { return !entry.slot; });
    }

    std::vector<Entry> _slots;
    ConnectionId _last_id = 0;
    int _emitting = 0;
};

}  // namespace qv
