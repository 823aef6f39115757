#pragma once
// A profile in a fresh temporary folder, with a clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {

class ProfileFolder : public ::testing::Test {
protected:
    // Noon of a fixed day, so a few hours either way stay on it.
    static constexpr std::int64_t DAY = 20'000;
    static constexpr std::int64_t NOON = DAY * PlayerProgression::SECONDS_PER_DAY + 43'200;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("qv_profile_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "player_profile.json").string();
        clock.set_unix_seconds(NOON);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void set_day(std::int64_t day, std::int64_t second_of_day = 43'200) {
        clock.set_unix_seconds(day * PlayerProgression::SECONDS_PER_DAY + second_of_day);
    }
    PlayerProgression load() { return PlayerProgression::load_or_create(path, clock); }
    Json stored() const { return JsonText::parse(AtomicFile::read_text(path).value_or("")).value_or(Json()); }
    void store(const Json& doc) const { ASSERT_TRUE(AtomicFile::write_text(path, JsonText::canonical(doc))); }
    // Files of the folder whose names begin with the given text.
    std::vector<std::string> files_starting(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(e.path().string());
        }
        return names;
    }

    std::filesystem::path dir;
    std::string path;
    ManualClock clock;
};

}  // namespace qv
