#pragma once
// Brings a kept document to the value of another by writing only what
// differs: objects are merged key by key in their sorted order, lists element
// by element, and a scalar is written only when its type or its bits differ.
// A scene that keeps the last snapshot (or a filtered copy of it) from one
// snapshot to the next then pays for what the match changed, not for a new
// copy of every record and the release of the old one.
#include <initializer_list>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class JsonAssign {
public:
    // Afterwards `target` equals `source` exactly: the same keys, element
    // counts, value types and real bits (so -0.0 stays -0.0).
    static void assign_changed(Json& target, const Json& source);
    // The same for an object, except that the top-level keys named in
    // `left_alone` are neither copied from `source` nor removed from
    // `target`: the caller writes those itself. A source or target that is
    // not an object is copied whole. `source` must not lie inside `target`.
    static void assign_changed_except(Json& target, const Json& source,
                                      std::initializer_list<std::string_view> left_alone);
    // Whether two values are the same in type and bits at every level (unlike
    // `==`, which holds 1 equal to 1.0 and NaN unequal to itself).
    static bool identical(const Json& a, const Json& b);
};

}  // namespace qv
