#pragma once
// Named values that scenes hang on nodes for their own bookkeeping and for
// outside inspection: flags, numbers, texts, vectors, colours, node
// references (as handles, so a freed node is detected) and JSON documents for
// lists and dictionaries.
#include <cstdint>
#include <string>
#include <variant>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"

namespace qv::engine {

using MetaValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, glm::vec3, glm::vec4,
                               NodeHandle, Json>;

}  // namespace qv::engine
