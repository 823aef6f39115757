#pragma once
// A number that names one resource object (mesh, material, texture) for the
// whole run, so that a renderer can cache GPU copies by it. A copy of a
// resource is another resource and gets a new number.
#include <cstdint>

namespace qv::engine {

class ResourceId {
public:
    ResourceId() : _value(next()) {}
    ResourceId(const ResourceId&) : _value(next()) {}
    ResourceId& operator=(const ResourceId&) { return *this; }
    std::uint64_t value() const { return _value; }

private:
    static std::uint64_t next();
    std::uint64_t _value;
};

}  // namespace qv::engine
