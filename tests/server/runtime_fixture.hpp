/*
 * Builds the JSON that server tests feed to an AuthoritativeMatchRuntime: match assignments,
 * admission claims and command envelopes. The functions for the single modes all go through one
 * general builder, which fills the slots from 0 upwards. A test configures a runtime with an
 * assignment, admits its humans if it has any, and then advances it or sends it commands. Values
 * are fixed or derived from the arguments, so equal calls give equal JSON.
 */
#pragma once
// Match assignments of every mode, and a runtime with every human admitted.
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "server/authoritative_match_runtime.hpp"

namespace qv::test {

// Faction and hero follow from the slot: slot 5 is a dwarf trailblazer with account "acct-5"
// unless another is given. A bot's account is empty even when one is passed.
inline Json player(std::int64_t slot, bool bot, const std::string& account = "") {
    static const char* FACTIONS[] = {"human", "dwarf", "elf", "orc"};
    return {{"player_slot", slot},
            {"account_id", bot ? std::string() : (account.empty() ? "acct-" + std::to_string(slot) : account)},
            {"faction_id", FACTIONS[slot % 4]},
            {"hero_id", slot % 2 == 0 ? "aegis_marshal" : "trailblazer"},
            {"is_bot", bot}};
}

// `humans` lists the slots played by people; every other slot is a bot.
inline Json assignment(const std::string& mode, const std::string& variant, std::int64_t player_count,
                       const std::vector<std::int64_t>& humans, const std::string& match_id = "match-test-1") {
    Json players = Json::array();
    for (std::int64_t s = 0; s < player_count; ++s) {
        // A listed slot at or beyond player_count is never reached, so it adds no player.
        const bool human = std::find(humans.begin(), humans.end(), s) != humans.end();
        players.push_back(player(s, !human));
    }
    return {{"match_id", match_id},
            {"mode_id", mode},
            {"region_id", "finland-1"},
            {"map_variant_id", variant},
            {"players", players}};
}

inline Json ranked_duel(const std::string& match_id = "match-test-1") {
    return assignment("ranked_duel_v1", "kvx_arena_12:duel_nw_se", 2, {0, 1}, match_id);
}

// Slot 0 is the human and slot 1 the bot.
inline Json casual_duel_vs_bot() { return assignment("casual_duel_v1", "kvx_arena_12:duel_ne_sw", 2, {0}); }

inline Json casual_ffa(const std::vector<std::int64_t>& humans) {
    return assignment("casual_ffa_v1", "kvx_arena_12:ffa_12", 12, humans);
}

// The first half of the slots is team 0 and the second half team 1, all human. A team size of 3
// gives "clan_war_3v3_v1", six players and teams 0, 0, 0, 1, 1, 1.
inline Json clan_war(std::int64_t team_size) {
    std::vector<std::int64_t> humans;
    for (std::int64_t s = 0; s < 2 * team_size; ++s) humans.push_back(s);
    Json a = assignment("clan_war_" + std::to_string(team_size) + "v" + std::to_string(team_size) + "_v1",
                        "kvx_arena_12:clan_war", 2 * team_size, humans);
    Json teams = Json::array();
    for (std::int64_t s = 0; s < 2 * team_size; ++s) teams.push_back(s < team_size ? 0 : 1);
    a["team_assignments"] = teams;
    return a;
}

// No slot is human, so a runtime can play it without any admission. The override caps the match
// length in ticks.
inline Json bot_league(std::int64_t max_ticks, const std::string& match_id = "league-lane-1") {
    Json a = assignment("bot_league_ffa_v1", "kvx_arena_12:ffa_12", 12, {}, match_id);
    a["max_ticks_override"] = max_ticks;
    return a;
}

// Claims the authority would sign for an account of the runtime's match.
inline Json claims_for(const AuthoritativeMatchRuntime& runtime, const std::string& account, std::int64_t slot,
                       std::int64_t now, const std::string& nonce) {
    // The claims are valid for 300 seconds around now, from 10 before it to 290 after. The region
    // must stay the one that the assignments use.
    return {{"type", "match_admission_v1"}, {"match_id", runtime.match_id}, {"region_id", "finland-1"},
            {"client_revision", "2026.07.29"}, {"iat", now - 10}, {"exp", now + 290},
            {"nonce", nonce}, {"account_id", account}, {"player_slot", slot}};
}

// Admits every human of a configured runtime.
inline void admit_all(AuthoritativeMatchRuntime& runtime, const Clock& clock) {
    // Numbers the nonces so that no two humans in one call share one.
    int n = 0;
    for (const auto& [account, record] : runtime.connections) {
        runtime.admit_verified_ticket(
            claims_for(runtime, account, record.player_slot, clock.unix_seconds(), "nonce-" + std::to_string(n++)),
            true);
    }
}

// A command envelope as the game server hands it over.
inline Json envelope(std::int64_t sequence, std::int64_t client_tick, const Json& command) {
    // The command is copied and its client_command_id set to the envelope's sequence, replacing
    // any it had, so the two agree.
    Json c = command;
    c["client_command_id"] = sequence;
    return {{"sequence", sequence}, {"client_tick", client_tick}, {"command", c}};
}

}  // namespace qv::test
