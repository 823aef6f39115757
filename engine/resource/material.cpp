/*
 * Looks parameters up directly by string_view, thanks to the map's transparent comparison, and
 * builds a std::string only for a new name.
 */
#include "engine/resource/material.hpp"

namespace qv::engine {

void ShaderMaterial::set_param(std::string_view name, ShaderParam value) {
    auto it = _params.find(name);
    if (it != _params.end()) {
        it->second = std::move(value);
    } else {
        _params.emplace(std::string(name), std::move(value));
    }
}

const ShaderParam* ShaderMaterial::param(std::string_view name) const {
    auto it = _params.find(name);
    // Points at the stored value itself, so removing the name leaves it dangling.
    return it != _params.end() ? &it->second : nullptr;
}

void ShaderMaterial::remove_param(std::string_view name) {
    auto it = _params.find(name);
    if (it != _params.end()) _params.erase(it);
}

}  // namespace qv::engine
