// quorv_economy_simulator: one season of the offline economy for a synthetic
// population, printed as one JSON line {"event": "economy_report", "report"}.
//
//   quorv_economy_simulator [--players=N] [--days=N] [--seed=N]
//
// Exit 0 on success, 2 for bad arguments.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "meta/profile/economy_simulator.hpp"

namespace {

using qv::EconomySimulator;
using qv::Json;

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 2;
// Bounds that keep one run to minutes at most.
constexpr std::int64_t MAX_PLAYERS = 1'000'000;
constexpr std::int64_t MAX_DAYS = 3650;

// The newline ends the record and the flush pushes it out at once, for reports and errors alike,
// since both go to stdout.
void emit(const Json& line) {
    std::fputs((qv::JsonText::plain(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int usage_error(const std::string& error, const std::string& detail) {
    emit({{"event", "economy_error"}, {"error", error}, {"detail", detail}});
    return EXIT_USAGE;
}

// Accepts text only if the number fills all of it: "12x" stops before the end, a value past 64
// bits sets ec, and from_chars takes a leading minus but no plus sign or spaces.
std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t players = EconomySimulator::DEFAULT_PLAYER_COUNT;
    std::int64_t days = EconomySimulator::DEFAULT_SEASON_DAYS;
    std::int64_t seed = EconomySimulator::DEFAULT_SEED;
    // Options apply from left to right, so a repeated one keeps its last value, and the first bad
    // argument ends the run before any simulation.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(
                "usage: quorv_economy_simulator [--players=N] [--days=N] [--seed=N]\n"
                "  --players=N  synthetic players (default 10000; below 1 runs one)\n"
                "  --days=N     season length in days (default 28; below 1 runs one)\n"
                "  --seed=N     roll seed (default 771704)\n"
                "Prints {\"event\": \"economy_report\", \"report\": ...} as one JSON line.\n",
                stdout);
            return EXIT_OK;
        }
        std::string_view name = arg;
        std::string_view value;
        const std::size_t eq = arg.find('=');
        if (eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            // Without an equals sign the next argument is taken as the value whatever it looks
            // like: "--players --days=3" fails as an invalid value for --players. A last option
            // with nothing after it keeps an empty value, which whole_number rejects.
            value = argv[++i];
        }
        std::int64_t* target = name == "--players" ? &players : name == "--days" ? &days : name == "--seed" ? &seed : nullptr;
        if (target == nullptr) return usage_error("unknown_option", std::string(arg));
        const auto number = whole_number(value);
        if (!number) return usage_error("option_value_invalid", std::string(name));
        *target = *number;
    }
    // Checked after the loop, so just the final values count. Only the upper ends are limited
    // here; zero and negative numbers pass on to simulate.
    if (players > MAX_PLAYERS) return usage_error("option_value_invalid", "--players");
    if (days > MAX_DAYS) return usage_error("option_value_invalid", "--days");
    emit({{"event", "economy_report"}, {"report", EconomySimulator::simulate(players, days, seed)}});
    return EXIT_OK;
}
