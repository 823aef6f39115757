#pragma once
// The scene's latest snapshot: either the document the host published and
// shares (never changed once published, so it is kept rather than copied) or
// the scene's own copy. Every write goes to the own copy; a shared document
// is copied first, so nobody else's document changes behind its back.
#include <memory>

#include "core/json_text.hpp"

namespace qv {

class SnapshotHold {
public:
    const Json& get() const { return _shared != nullptr ? *_shared : _own; }
    // Whether the held document is one shared with its publisher.
    bool shared() const { return _shared != nullptr; }
    // Keeps the published document; anything but an object is held as {}.
    void share(std::shared_ptr<const Json> snapshot);
    // Written over the own copy, so that only what changed is copied;
    // anything but an object is held as {}.
    void assign(const Json& snapshot);
    void set(Json snapshot);
    // The own copy to write in, copied from a shared document first.
    Json& edit();

private:
    std::shared_ptr<const Json> _shared;
    Json _own = Json::object();
};

}  // namespace qv
