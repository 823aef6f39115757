#pragma once
// The names of node metadata, each stored once for the whole program and
// known to nodes by a small number: a node's lookup compares numbers, never
// the text, and a node keeps no copy of its keys. A name is numbered the
// first time any node stores it and keeps its number for the life of the
// program (the names scenes use are a fixed vocabulary, so the table stays
// small). Looking a name up needs no lock and may run on any thread while
// another numbers a new name.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::engine {

class MetaKeyTable {
public:
    static constexpr std::uint32_t NONE = 0xffffffffu;

    // The name's number, or NONE when no node ever stored it.
    static std::uint32_t find(std::string_view name);
    // The name's number, numbering it when new.
    static std::uint32_t intern(std::string_view name);
    // The name of a number `intern` answered ("" for any other).
    static std::string name(std::uint32_t key);
    static std::size_t size();
};

}  // namespace qv::engine
