#pragma once
// The small expression language of the isometric smoke report's rows: field
// defaults, report values and verdict terms are all written in it, so each row
// stays one line of data.
//
//   a; b            both hold (as "a and b")       a or b, not a
//   a = b, a != b, a >= b, a <= b, a > b, a < b    numbers compare as numbers,
//                                                   anything else by equality
//   a + b, a - b, a * b, -a, max(a, b), min(a, b), if(c, a, b)
//   12, 0.8, "text", true, false, [], FACTIONS (the launch-faction count, 5)
//   name            a value of the report; an unknown name reads as null
//   hud("k", d), render("k", d), renderer("k", d), snapshot("k", d)
//                   a source's entry, or d when it is missing
//
// A malformed expression compiles to one that reads null; `valid` says so.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct SmokeSources {
    const Json* hud = nullptr;
    const Json* render = nullptr;
    const Json* renderer = nullptr;
    const Json* snapshot = nullptr;
};

using SmokeValues = std::unordered_map<std::string, Json>;

class SmokeExpression {
public:
    static constexpr std::int64_t LAUNCH_FACTION_COUNT = 5;

    explicit SmokeExpression(std::string_view text);
    ~SmokeExpression();
    SmokeExpression(SmokeExpression&&) noexcept;
    SmokeExpression& operator=(SmokeExpression&&) noexcept;

    bool valid() const { return _valid; }
    Json evaluate(const SmokeValues& values, const SmokeSources& sources) const;
    bool holds(const SmokeValues& values, const SmokeSources& sources) const { return truthy(evaluate(values, sources)); }

    static bool truthy(const Json& value);

    struct Node;

private:
    std::unique_ptr<Node> _root;
    bool _valid = false;
};

}  // namespace qv
