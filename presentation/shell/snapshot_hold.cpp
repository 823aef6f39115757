#include "presentation/shell/snapshot_hold.hpp"

#include <utility>

#include "core/json_assign.hpp"

namespace qv {

void SnapshotHold::share(std::shared_ptr<const Json> snapshot) {
    if (snapshot == nullptr || !snapshot->is_object()) {
        set(Json::object());
        return;
    }
    _shared = std::move(snapshot);
    // The own copy would only go stale while a shared document is held.
    if (!_own.empty()) _own = Json::object();
}

void SnapshotHold::assign(const Json& snapshot) {
    if (_shared != nullptr) {
        // The own copy is empty while a document is shared.
        _shared.reset();
        _own = snapshot.is_object() ? snapshot : Json::object();
        return;
    }
    if (snapshot.is_object()) {
        JsonAssign::assign_changed(_own, snapshot);
    } else {
        _own = Json::object();
    }
}

void SnapshotHold::set(Json snapshot) {
    _shared.reset();
    _own = snapshot.is_object() ? std::move(snapshot) : Json::object();
}

Json& SnapshotHold::edit() {
    if (_shared != nullptr) {
        _own = *_shared;
        _shared.reset();
    }
    return _own;
}

}  // namespace qv
