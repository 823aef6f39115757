#include "sim/unit_group_runs.hpp"

namespace qv {

void UnitGroupRuns::clear() {
    _ready = false;
    _entries.clear();
}

void UnitGroupRuns::_link_runs() {
    const auto count = static_cast<std::uint32_t>(_entries.size());
    for (std::uint32_t k = count; k-- > 0;) {
        Entry& entry = _entries[k];
        const bool joins_next = k + 1 < count && _entries[k + 1].grouped == entry.grouped &&
                                (!entry.grouped || _entries[k + 1].group == entry.group);
        entry.run_end = joins_next ? _entries[k + 1].run_end : k + 1;
    }
}

}  // namespace qv
