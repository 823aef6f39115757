// quorv_sim: the headless program of the rules. It plays one all-bot match and
// prints JSON lines: the configuration, notable events, progress every N
// ticks and the result with the state hash. `--validate-content` instead
// checks every built-in catalog and prints the outcome as one line.
// `--events-file FILE` sends the JSON lines to FILE instead and says in plain
// sentences on standard output what is played and who won.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/inventory/inventory_catalog.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/upgrades.hpp"

namespace {

using qv::Json;

// Where the JSON lines go: standard output, or the file of --events-file.
std::FILE* g_lines = stdout;

void print_line(const Json& line) { std::fprintf(g_lines, "%s\n", qv::JsonText::plain(line).c_str()); }

// Hero models are generated art that the game packages beside the program;
// a build without them still plays, so their absence is reported apart from
// faults in the tables themselves.
constexpr std::string_view MISSING_MODEL_PREFIX = "hero_approved_model_missing:";

int validate_content() {
    const std::vector<std::pair<const char*, std::vector<std::string>>> catalogs = {
        {"content", qv::ContentCatalog::validate_all()},
        {"upgrades", qv::UpgradeCatalog::validate()},
        {"heroes", qv::HeroCatalog::validate_selectable_roster()},
        {"inventory", qv::InventoryCatalog::validate_all()},
    };
    Json errors = Json::array();
    Json missing_assets = Json::array();
    Json per_catalog = Json::object();
    for (const auto& [name, found] : catalogs) {
        Json own = Json::array();
        for (const auto& e : found) {
            if (e.rfind(MISSING_MODEL_PREFIX, 0) == 0) {
                missing_assets.push_back(e);
            } else {
                errors.push_back(e);
                own.push_back(e);
            }
        }
        per_catalog[name] = {{"valid", own.empty()}, {"errors", own}};
    }
    print_line({{"event", "content_validation"},
                {"valid", errors.empty()},
                {"errors", errors},
                {"missing_assets", missing_assets},
                {"catalogs", per_catalog}});
    return errors.empty() ? 0 : 1;
}

struct Options {
    std::int64_t players = 4;
    bool players_given = false;
    std::int64_t seed = 1;
    std::int64_t difficulty = qv::MatchConfig::DIFFICULTY_NORMAL;
    std::string map_id;  // empty: the map for the player count
    std::string ruleset_id = std::string(qv::ContentCatalog::DEFAULT_RULESET_ID);
    bool ruleset_given = false;
    std::int64_t max_ticks = -1;  // -1: the ruleset's time limit
    std::int64_t progress_every = 600;
    bool all_events = false;
    std::string events_file;  // empty: JSON lines on standard output
    bool validate = false;
    bool help = false;
};

// Events printed as they happen unless --all-events asks for every one.
// The prefixes start with different letters, so the first letter picks the
// one prefix to compare (every event of a match is asked).

bool notable(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case 'g': return text.starts_with("garage_destroyed");
        case 'm': return text.starts_with("match_over");
        case 's': return text.starts_with("super_summoned");
        case 'h': return text.starts_with("hero_died");
        case 't': return text.starts_with("tower_destroyed");
        case 'b': return text.starts_with("barricade_destroyed");
        case 'a': return text.starts_with("attack_wave_released");
        default: return false;
    }
}

bool parse_int(const char* text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

constexpr const char* USAGE =
    "quorv_sim [--players 2..12] [--seed N] [--difficulty 0..2] [--map ID] [--ruleset ID] "
    "[--max-ticks N] [--progress-every N] [--all-events] [--events-file FILE] [--validate-content] [--help]";

int usage_error(const std::string& message) {
    print_line({{"event", "usage_error"}, {"error", message}, {"usage", USAGE}});
    return 2;
}

// Refuses an id the content catalog does not know, naming the ones it does.
int unknown_id_error(std::string_view option, const std::string& id, const std::vector<std::string>& known) {
    print_line({{"event", "usage_error"},
                {"error", "unknown " + std::string(option) + " id " + id},
                {"option", std::string(option)},
                {"known_ids", known},
                {"usage", USAGE}});
    return 2;
}

int parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const auto int_option = [&](std::int64_t lo, std::int64_t hi, std::int64_t& out) {
            const char* v = value();
            return v != nullptr && parse_int(v, lo, hi, out);
        };
        bool ok = true;
        if (arg == "--players") {
            ok = int_option(qv::MatchConfig::MIN_PLAYERS, qv::MatchConfig::MAX_PLAYERS, o.players);
            o.players_given = true;
        } else if (arg == "--seed") ok = int_option(0, 9007199254740991, o.seed);
        else if (arg == "--difficulty") ok = int_option(0, 2, o.difficulty);
        else if (arg == "--max-ticks") ok = int_option(1, 100000000, o.max_ticks);
        else if (arg == "--progress-every") ok = int_option(0, 100000000, o.progress_every);
        else if (arg == "--map" || arg == "--ruleset") {
            const char* v = value();
            ok = v != nullptr;
            if (ok) (arg == "--map" ? o.map_id : o.ruleset_id) = v;
            if (arg == "--ruleset") o.ruleset_given = true;
        } else if (arg == "--events-file") {
            const char* v = value();
            ok = v != nullptr && *v != '\0';
            if (ok) o.events_file = v;
        } else if (arg == "--all-events") o.all_events = true;
        else if (arg == "--validate-content") o.validate = true;
        else if (arg == "--help" || arg == "-h") o.help = true;
        else return usage_error("unknown option " + std::string(arg));
        if (!ok) return usage_error("bad value for " + std::string(arg));
    }
    if (o.help) return 0;
    if (!o.map_id.empty() && qv::ContentCatalog::get_map(o.map_id) == nullptr) {
        return unknown_id_error("--map", o.map_id, qv::ContentCatalog::map_ids());
    }
    if (qv::ContentCatalog::get_ruleset(o.ruleset_id) == nullptr) {
        return unknown_id_error("--ruleset", o.ruleset_id, qv::ContentCatalog::ruleset_ids());
    }
    return 0;
}

void print_override(std::string_view option, std::int64_t given, std::int64_t used, std::string_view reason) {
    print_line({{"event", "option_overridden"},
                {"option", std::string(option)},
                {"given", given},
                {"used", used},
                {"reason", std::string(reason)}});
}

qv::MatchConfig build_config(const Options& o) {
    qv::MatchConfig config = o.map_id.empty()
                                 ? qv::MatchConfig::create(o.players, o.seed, o.difficulty)
                                 : qv::MatchConfig::create_for_map(o.map_id, o.seed, o.difficulty, o.ruleset_id);
    if (o.map_id.empty() && o.ruleset_given) {
        // A named ruleset plays the same with or without a chosen map: its
        // own time limit comes with it.
        config.ruleset_id = o.ruleset_id;
        if (const qv::RulesetConfig* ruleset = config.ruleset_config()) config.max_ticks = ruleset->max_ticks;
    }
    if (o.players_given && config.player_count != o.players) {
        print_override("--players", o.players, config.player_count, "the map seats a fixed number of players");
    }
    if (o.max_ticks > 0) config.max_ticks = o.max_ticks;
    // Every seat is a bot.
    config.bot_slots.clear();
    for (std::int64_t pid = 0; pid < config.player_count; ++pid) {
        config.bot_slots.push_back(static_cast<std::int32_t>(pid));
    }
    return config;
}

// "t%d %s" -> tick and text. Written as text, the keys in the order of the
// dictionary's sorted form, with no dictionary built: --all-events prints
// thousands of these.
void print_event(const std::string& entry) {
    const std::size_t space = entry.find(' ');
    std::int64_t tick = -1;
    std::string_view text = entry;
    if (entry.size() > 1 && entry[0] == 't' && space != std::string::npos) {
        const std::string number = entry.substr(1, space - 1);
        if (!parse_int(number.c_str(), 0, INT64_MAX, tick)) tick = -1;
        text = text.substr(space + 1);
    }
    std::string line = R"({"event":"match_event","text":)";
    qv::JsonText::append_string(line, text);
    line += R"(,"tick":)";
    line += std::to_string(tick);
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), g_lines);
}

Json progress_line(const qv::MatchState& state) {
    Json players = Json::array();
    for (const qv::PlayerState& p : state.players) {
        std::int64_t units = 0;
        for (const qv::UnitState& u : state.units) {
            if (u.owner_id == p.id && u.hp > 0) ++units;
        }
        const qv::BaseState* base = state.get_base(p.id);
        players.push_back({{"id", p.id},
                           {"alive", p.alive},
                           {"gold", p.gold},
                           {"lumber", p.lumber},
                           {"units", units},
                           {"garage_hp", base != nullptr ? base->hp : 0}});
    }
    return {{"event", "progress"}, {"tick", state.tick}, {"players", players}};
}

// The result in words: who won, how, and after how much match time.
std::string result_sentence(const qv::MatchState& state, const std::string& reason) {
    const std::int64_t seconds = state.tick / qv::Balance::TICK_RATE;
    char when[96];
    std::snprintf(when, sizeof when, "after %lld:%02lld of match time (tick %lld)",
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(state.tick));
    char line[256];
    if (!state.over) {
        std::snprintf(line, sizeof line, "The match was stopped unfinished %s.", when);
    } else if (state.winner < 0) {
        std::snprintf(line, sizeof line, "The match ended without a winner (%s) %s.", reason.c_str(), when);
    } else {
        const char* how = reason == "elimination" ? "by eliminating every other team" : "on the time-limit verdict";
        std::snprintf(line, sizeof line, "Player %lld (team %lld) won %s %s.", static_cast<long long>(state.winner),
                      static_cast<long long>(state.winner_team), how, when);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int rc = parse_options(argc, argv, options); rc != 0) return rc;
    if (options.help) {
        print_line({{"event", "usage"}, {"usage", USAGE}});
        return 0;
    }
    if (options.validate) return validate_content();

    const qv::MatchConfig config = build_config(options);
    if (const std::vector<std::string> errors = config.validate_content(); !errors.empty()) {
        print_line({{"event", "config_error"}, {"errors", errors}});
        return 2;
    }
    if (!options.events_file.empty()) {
        g_lines = std::fopen(options.events_file.c_str(), "w");
        if (g_lines == nullptr) {
            g_lines = stdout;
            std::printf("The event file %s could not be written (%s).\n", options.events_file.c_str(),
                        std::strerror(errno));
            return 1;
        }
        std::printf("Playing one all-bot match of %lld players on map %s (seed %lld); its event lines go to %s.\n",
                    static_cast<long long>(config.player_count), config.map_id.c_str(),
                    static_cast<long long>(config.rng_seed), options.events_file.c_str());
        std::fflush(stdout);
    }
    // The match is left to the process's end, never taken apart: the kernel
    // takes its memory back at once, whereas handing back its records and
    // its thousands of log entries one by one is work nobody reads. Held from
    // a static, so that leak checkers still see it.
    static qv::MatchRunner* const kept_runner = new qv::MatchRunner(qv::MatchRunner::create(config));
    qv::MatchRunner& runner = *kept_runner;
    const qv::MatchState& state = runner.match().state;
    print_line({{"event", "match_start"}, {"config", config.to_dict()}, {"state_hash", state.state_hash()}});

    std::size_t printed_events = state.events.size();
    const auto flush_events = [&]() {
        for (; printed_events < state.events.size(); ++printed_events) {
            const std::string& entry = state.events[printed_events];
            const std::size_t space = entry.find(' ');
            const std::string_view text =
                space == std::string::npos ? std::string_view(entry) : std::string_view(entry).substr(space + 1);
            if (options.all_events || notable(text)) print_event(entry);
        }
    };
    while (runner.step()) {
        // Most ticks log nothing.
        if (printed_events < state.events.size()) flush_events();
        if (options.progress_every > 0 && state.tick % options.progress_every == 0 && !state.over) {
            print_line(progress_line(state));
        }
    }
    flush_events();  // the time-limit verdict is logged after the last tick

    std::string reason = "unfinished";
    if (state.over) {
        reason = "elimination";
        for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
            if (it->find("match_over") != std::string::npos) {
                if (it->find("reason=hard_resolution") != std::string::npos) reason = "hard_resolution";
                if (it->find("reason=counter_limit") != std::string::npos) reason = "counter_limit";
                break;
            }
        }
    }
    print_line({{"event", "match_result"},
                {"over", state.over},
                {"winner", state.winner},
                {"winner_team", state.winner_team},
                {"tick", state.tick},
                {"reason", reason},
                {"state_hash", state.state_hash()}});
    if (g_lines != stdout) {
        const bool written = std::fclose(g_lines) == 0;
        g_lines = stdout;
        std::printf("%s\n", result_sentence(state, reason).c_str());
        if (!written) {
            std::printf("The event file %s could not be written completely.\n", options.events_file.c_str());
            return 1;
        }
    }
    return 0;
}
