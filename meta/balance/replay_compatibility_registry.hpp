#pragma once
// Guards old replays against silent changes of the simulation: the ruleset
// versions whose trial replays must stay replayable, and for each a golden
// fixture (a sealed trial packet, a command stream, a tick count) with the
// final state hash, result and score total its reference replay produced.
// A release check for operators; nothing in the game calls it.
#include <array>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class ReplayCompatibilityRegistry {
public:
    static constexpr std::array<std::string_view, 1> RETAINED_RULESET_VERSIONS = {"2026.07.1"};
    static constexpr std::string_view IDLE_FIXTURE_ID = "commander_trial_2026_07_1_idle_240";

    // Fixture id -> fixture, the built-in table.
    static Json golden_fixtures();
    static Json verify_all();
    // The same over a table given by an operator (re-recorded fixtures).
    static Json verify_table(const Json& fixtures);
    static Json verify_fixture(const Json& fixture);
};

}  // namespace qv
