#include "sim/unit_group_runs.hpp"

namespace qv {

void UnitGroupRuns::clear() {
    _ready = false;
    _entries.clear();
}

void UnitGroupRuns::_link_runs() {
    // From the back, the end of the run each entry belongs to; it moves to
    // k + 1 wherever entry k does not join the one after it.
    const auto count = static_cast<std::uint32_t>(_entries.size());
    if (count == 0) {
        return;
    }
    Entry* entries = _entries.data();
    std::uint32_t run_end = count;
    entries[count - 1].run_end = run_end;
    for (std::uint32_t k = count - 1; k-- > 0;) {
        const Entry& next = entries[k + 1];
        Entry& entry = entries[k];
        const bool joins_next = next.grouped == entry.grouped && (!entry.grouped || next.group == entry.group);
        run_end = joins_next ? run_end : k + 1;
        entry.run_end = run_end;
    }
}

}  // namespace qv
