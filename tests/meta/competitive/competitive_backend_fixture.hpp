#pragma once
// Shared set-up of the competitive service tests: a service on a manual clock,
// accounts made by id, duels recorded at given times, a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dict.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace qv::test {

constexpr std::int64_t T0 = 1'800'000'000;
constexpr std::int64_t DAY = 86400;

// A prefix and a number, as ids of generated accounts and matches.
inline std::string id_of(std::string prefix, long long number) {
    prefix += std::to_string(number);
    return prefix;
}

inline std::filesystem::path scratch_dir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_competitive_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A receipt of a won trial in the shape a played trial gives, claiming 8
// League Points; marked "honest" for the stand-in verifier below.
inline Json won_trial_receipt(const std::string& id, const Json& challenge_id, const std::string& account,
                              std::int64_t score = 9000, std::int64_t duration = 1200) {
    return {{"schema", 1},
            {"receipt_id", id},
            {"account_or_guest_id", account},
            {"challenge_id", challenge_id},
            {"faction_id", "dwarf"},
            {"duration_ticks", duration},
            {"result", "win"},
            {"score", {{"total", score}}},
            {"claimed_rewards", {{"command_xp", 0}, {"coins", 0}, {"pending_lp", 8}}},
            {"honest", true}};
}

// Stands in for the replay check of trial receipts: accepts a receipt marked
// "honest" against the packet of its own trial, refuses every other one.
inline Json stand_in_trial_verifier(const Json& receipt, const Json& packet) {
    const bool same_trial = Dict::get_string(receipt, "challenge_id") == Dict::get_string(packet, "challenge_id");
    if (Dict::get_bool(receipt, "honest", false) && same_trial) return {{"accepted", true}, {"reason", ""}};
    return {{"accepted", false}, {"reason", "final_state_hash_mismatch"}};
}

class CompetitiveFixture : public ::testing::Test {
protected:
    ManualClock clock{0, T0};
    CompetitiveBackendMock service{"", clock};

    std::string add(const std::string& id) {
        const Json answer = service.create_guest("device:" + id, id);
        EXPECT_TRUE(answer.value("applied", false)) << answer.dump();
        return id;
    }
    std::vector<std::string> add_all(int count, const std::string& prefix = "acct_") {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) ids.push_back(add(prefix + std::to_string(100 + i)));
        return ids;
    }
    Json duel(const std::string& match_id, const std::string& winner, const std::string& loser, std::int64_t at = T0) {
        return service.record_ranked_placement(match_id, "ranked_duel_v1", {winner, loser}, at);
    }
    Json duel_profile(const std::string& id) { return service.season_profile(id, "ranked_duel_v1"); }
    // Writes a profile straight into its pool, as the balance tooling does.
    void put_profile(const std::string& mode_id, const std::string& id, const Json& fields) {
        Json profile = service.season_profile(id, mode_id);
        for (auto it = fields.begin(); it != fields.end(); ++it) profile[it.key()] = it.value();
        const std::string pool = CompetitiveBackendMock::mode_definition(mode_id)["rating_pool"];
        service.season_profiles.set(service.active_season_id + ":" + pool + ":" + id, profile);
    }
    void put_duel_profile(const std::string& id, const Json& fields) { put_profile("ranked_duel_v1", id, fields); }
    // Replaces the service by the one loaded from `doc` (an edited document),
    // kept in memory afterwards.
    void reload_with(const Json& doc) {
        const auto dir = scratch_dir("reload_with");
        const std::string path = (dir / "doc.json").string();
        { std::ofstream(path) << doc.dump(); }
        service = CompetitiveBackendMock::load_or_create(path, clock);
        ASSERT_TRUE(service.accounts() == doc["accounts"]) << "document refused";
        service.storage_path.clear();
    }
    // A commander-trial result record as trial ingestion stores it.
    static Json trial_record(const std::string& account, const std::string& challenge, std::int64_t score,
                             std::int64_t duration, bool accepted, const std::string& season) {
        return {{"kind", "commander_trial_receipt"},
                {"account_id", account},
                {"challenge_id", challenge},
                {"season_id", season},
                {"score_total", score},
                {"duration_ticks", duration},
                {"faction_id", "human"},
                {"acknowledgement",
                 {{"ack_id", "server_ack:r_" + challenge},
                  {"receipt_id", "r_" + challenge},
                  {"accepted", accepted},
                  {"reason", accepted ? "accepted_trial_entry_lp" : "challenge_packet_missing"},
                  {"lp_credited", 0},
                  {"verified_at_unix", T0}}}};
    }
    // The owner's public ref for a rival, "" when it holds none.
    std::string ref_of(const std::string& owner, const std::string& rival) {
        const Json doc = service.document();
        return Dict::get_string(Dict::get_object(Dict::get_object(doc["rival_relationships"], owner), rival), "public_ref");
    }
};

}  // namespace qv::test
