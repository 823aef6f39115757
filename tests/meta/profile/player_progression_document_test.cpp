/*
 * Tests how the profile document is read, repaired, refused and saved, using the shared folder
 * fixture with its settable clock. Loading considers the main file and a .tmp candidate beside it;
 * a good document is brought up to the current schema, while a refused one is moved aside and a
 * fresh profile written in its place. Changes are applied in memory and then saved by replacing
 * the file whole, so several tests compare the live object with what is on disk. Season data can
 * be reset without touching coins or command XP.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <regex>

#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

using ProfileDocument = ProfileFolder;

// The folder starts without a profile, so loading reports an error, yet it gives a usable profile
// and writes it at once.
TEST_F(ProfileDocument, NewProfileIsWrittenCompactSortedAndReloadsEqual) {
    PlayerProgression fresh = load();
    EXPECT_EQ(fresh.last_load_error(), "missing_or_corrupt_profile");
    const std::string text = AtomicFile::read_text(path).value_or("");
    const Json doc = stored();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.size(), 27U);
    EXPECT_EQ(doc["schema"], 6);
    // Compact, keys sorted at every level: the canonical text of what it holds.
    EXPECT_EQ(text, JsonText::canonical(doc));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(std::regex_match(doc["profile_id"].get<std::string>(), std::regex("guest_[0-9a-f]{32}")));
    EXPECT_EQ(doc["season_weekly_missions"].size(), 12U);
    EXPECT_EQ(doc["daily_missions"].size(), 3U);
    EXPECT_EQ(doc["rested_orders"], 1);
    EXPECT_EQ(doc["last_first_battle_day_index"], -1);
    EXPECT_EQ(doc["daily_content_day_index"], DAY);

    // A second load has to accept the file as it stands: the same data, the same bytes on disk and
    // nothing set aside.
    PlayerProgression again = load();
    EXPECT_EQ(again.last_load_error(), "");
    EXPECT_EQ(again.export_data(), fresh.export_data());
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), text);
    EXPECT_TRUE(files_starting("player_profile.json.corrupt").empty());
}

TEST_F(ProfileDocument, UnreadableMainFileGivesWayToTheTmpCandidate) {
    PlayerProgression original = load();
    // The 77 coins set this profile apart from a fresh one, which would have 0.
    original.grant_reward("gift", 0, 77, "test");
    const std::string good = AtomicFile::read_text(path).value_or("");
    ASSERT_TRUE(AtomicFile::write_text(path + ".tmp.src", good));
    // Puts the good copy under the name a save uses before its final rename, as if a save had
    // stopped just there.
    std::filesystem::rename(path + ".tmp.src", path + ".tmp");
    { std::ofstream(path, std::ios::trunc) << "{\"schema\":6,\"profile"; }

    // The stream above has a block of its own, so its text is flushed and the file closed before
    // this load.
    PlayerProgression loaded = load();
    EXPECT_EQ(loaded.last_load_error(), "");
    EXPECT_EQ(loaded.profile_id(), original.profile_id());
    EXPECT_EQ(loaded.coins(), 77);
    // What was recovered from the candidate is now the main file, and the candidate is gone.
    EXPECT_EQ(stored()["profile_id"], original.profile_id());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The torn main file is kept aside, not overwritten.
    const auto aside = files_starting("player_profile.json.corrupt-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(AtomicFile::read_text(aside[0]).value_or(""), "{\"schema\":6,\"profile");
}

// A refused document is moved aside byte for byte before the fresh profile
// takes its place: progress is never silently lost.
TEST_F(ProfileDocument, RefusedDocumentsLieAsideUnchanged) {
    // Where a text has coins it holds 500, so a value let through from a refused document would
    // show up in the coins check. A schema that is 0, negative, too new, a string or absent fails
    // with the same error. A blank or numeric profile id counts as missing.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"schema":0,"profile_id":"guest_a","coins":500})", "unsupported_schema"},
        {R"({"schema":-1,"profile_id":"guest_a","coins":500})", "unsupported_schema"},
        {R"({"schema":7,"profile_id":"guest_a","coins":500})", "unsupported_schema"},
        {R"({"schema":"6","profile_id":"guest_a","coins":500})", "unsupported_schema"},
        {R"({"profile_id":"guest_a","coins":500})", "unsupported_schema"},
        {R"({"schema":6,"profile_id":"   ","coins":500})", "missing_profile_id"},
        {R"({"schema":6,"profile_id":12,"coins":500})", "missing_profile_id"},
        {R"([1,2,3])", "missing_or_corrupt_profile"},
        {"not json at all", "missing_or_corrupt_profile"},
    };
    for (const auto& c : cases) {
        // Each case gets an empty folder, so a file set aside by an earlier case can't satisfy the
        // check.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        { std::ofstream(path) << c.text; }
        // The name of a file set aside ends in the Unix time in seconds, so one second more gives
        // each case its own name.
        clock.advance_ms(1000);
        PlayerProgression profile = load();
        EXPECT_EQ(profile.last_load_error(), c.error) << c.text;
        EXPECT_NE(profile.profile_id(), "guest_a") << c.text;
        EXPECT_EQ(profile.coins(), 0) << c.text;
        const std::string aside = path + ".corrupt-" + std::to_string(clock.unix_seconds());
        EXPECT_EQ(AtomicFile::read_text(aside).value_or("<missing>"), c.text);
        EXPECT_EQ(stored()["profile_id"], profile.profile_id()) << c.text;
    }

    // Both candidates refused: each is kept aside, and the error is the general one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    { std::ofstream(path) << cases[2].text; }
    { std::ofstream(path + ".tmp") << cases[5].text; }
    // Index 2 is the unsupported schema 7 and index 5 the blank id; on their own they give two
    // different errors.
    PlayerProgression profile = load();
    EXPECT_EQ(profile.last_load_error(), "missing_or_corrupt_profile");
    EXPECT_EQ(files_starting("player_profile.json.corrupt-").size(), 1U);
    EXPECT_EQ(files_starting("player_profile.json.tmp.corrupt-").size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ProfileDocument, OlderSchemaLoadsWithDefaultsAndIsSavedAsCurrent) {
    // One document with many odd fields. Loading repairs them one by one instead of refusing the
    // whole, and fields that are absent get defaults, so the saved result has the same 27 entries
    // as a new profile.
    store({{"schema", 3},
           {"profile_id", "  guest_old  "},
           {"coins", 12.0},  // a whole number that came back as a real
           {"command_xp", -40},
           {"matches_completed", 4},
           {"wins", 9},
           {"season_id", " SEASON_ZERO_FOUNDRY_UPRISING "},
           {"season_xp", 300},
           {"season_claimed_levels", {{"1", true}}},
           {"entitlements", "not a map"},
           {"cloud_acknowledged_reward_ids", {" a ", "", 7, "a", nullptr}},
           {"reward_journal",
            {{{"reward_id", " first "}, {"coin_delta", 5}},
             {{"reward_id", "first"}, {"coin_delta", 9}},
             {{"reward_id", ""}},
             "junk"}}});
    PlayerProgression profile = load();
    EXPECT_EQ(profile.last_load_error(), "");
    EXPECT_EQ(profile.profile_id(), "guest_old");
    EXPECT_EQ(profile.coins(), 12);
    // A negative amount is raised to 0.
    EXPECT_EQ(profile.command_xp(), 0);
    EXPECT_EQ(profile.season_id(), PlayerProgression::SEASON_ID);
    const Json doc = stored();
    EXPECT_EQ(doc.size(), 27U);
    EXPECT_EQ(doc["schema"], 6);
    // Wins can't exceed matches, so 9 is lowered to the 4 completed ones.
    EXPECT_EQ(doc["wins"], 4);
    EXPECT_EQ(doc["season_xp"], 300);
    EXPECT_EQ(doc["season_claimed_levels"], Json({{"1", true}}));
    EXPECT_EQ(doc["entitlements"], Json::object());
    EXPECT_EQ(doc["rested_orders"], 1);
    EXPECT_EQ(doc["daily_mission_rerolls_remaining"], 1);
    EXPECT_EQ(doc["season_weekly_missions"].size(), 12U);
    EXPECT_EQ(doc["daily_missions"].size(), 3U);
    // Ids are trimmed and the number 7 becomes text; the empty, null and repeated entries are
    // dropped.
    EXPECT_EQ(doc["cloud_acknowledged_reward_ids"], Json({"a", "7"}));
    // The first entry of a repeated id stays, exactly as stored.
    ASSERT_EQ(doc["reward_journal"].size(), 1U);
    EXPECT_EQ(doc["reward_journal"][0], Json({{"reward_id", " first "}, {"coin_delta", 5}}));
    EXPECT_TRUE(profile.has_reward("first"));
    // A reward already in the journal isn't worked out anew: the call asks for 1 coin but answers
    // with the 5 stored.
    EXPECT_EQ(profile._apply_reward("first", 1, 1, "x", Json::object())["coins_gained"], 5);
}

TEST_F(ProfileDocument, SeasonIdThatBreaksTheRuleResetsOnlyTheSeason) {
    // The hyphen makes this season id invalid. Season XP, claimed levels and start day belong to
    // that id, so they are reset together; the start day moves from DAY - 20 to today.
    store({{"schema", 6},
           {"profile_id", "guest_b"},
           {"coins", 40},
           {"command_xp", 130},
           {"season_id", "season_spring-clash"},
           {"season_xp", 600},
           {"season_start_day_index", DAY - 20},
           {"season_claimed_levels", {{"2", true}}}});
    PlayerProgression profile = load();
    EXPECT_EQ(profile.season_id(), PlayerProgression::SEASON_ID);
    const Json doc = profile.export_data();
    EXPECT_EQ(doc["season_xp"], 0);
    EXPECT_EQ(doc["season_start_day_index"], DAY);
    EXPECT_EQ(doc["season_claimed_levels"], Json::object());
    EXPECT_EQ(doc["coins"], 40);
    EXPECT_EQ(doc["command_xp"], 130);
}

// Sets or clears the immutable flag; false where the file system or the
// process's rights do not allow it.
bool set_immutable(const std::string& path, bool on) {
    // Opened for reading only, because an immutable file can't be opened for writing and the flag
    // could then not be cleared again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The flags are read, changed in one bit and written back, so the file's other attributes stay
    // as they were.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The new text reaches "<path>.tmp" and is flushed; only the final rename
// fails (the old document cannot be replaced). The old document must stay
// whole and the credit must wait in memory for the next save.
TEST_F(ProfileDocument, SaveFailingAfterItsFlushKeepsTheOldDocument) {
    PlayerProgression profile = load();
    profile.grant_reward("first", 0, 10, "test");
    const std::string before = AtomicFile::read_text(path).value_or("");
    if (!set_immutable(path, true)) GTEST_SKIP() << "immutable files are not available here";
    const Json result = profile.grant_reward("second", 0, 5, "test");
    // Cleared before the checks, so that a test ending early can't leave behind a file the
    // clean-up is unable to delete.
    set_immutable(path, false);
    // The two answers are separate: the credit counts in memory even when writing it fails, and a
    // caller must look at "saved" to know whether it reached the disk.
    EXPECT_EQ(result["applied"], true);
    EXPECT_EQ(result["saved"], false);
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), before);
    EXPECT_EQ(profile.coins(), 15);
    // The retry writes the whole state, so both credits, 10 + 5, reach the file.
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(stored()["coins"], 15);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ProfileDocument, EmptyPathIsNeverWritten) {
    // Without a path there is still a profile object to work with, but each save must report
    // failure and the folder must stay empty.
    PlayerProgression profile = PlayerProgression::load_or_create("", clock);
    EXPECT_EQ(profile.last_load_error(), "missing_storage_path");
    EXPECT_FALSE(profile.save());
    EXPECT_EQ(profile.grant_reward("a", 1, 1, "test")["saved"], false);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(ProfileDocument, SeasonIdRule) {
    // The 7 characters of "season_" must be followed by 1 to 40 more, which makes 47 the longest
    // id. Lower-case letters, digits and underscores pass. Nothing is trimmed here, so a leading
    // space fails.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"season_", false},
        {"season_a", true},
        {"season_" + std::string(40, 'x'), true},  // 47 characters
        {"season_" + std::string(41, 'x'), false},
        {"season_spring-clash", false},
        {" season_a", false},
        {"Season_a", false},
        {"season_spring_clash2", true},
        {"spring_clash", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerProgression::valid_season_id(c.id), c.valid) << c.id;
}

TEST_F(ProfileDocument, AdoptingASeasonResetsItsTrackAndKeepsTheRest) {
    PlayerProgression profile = load();
    profile.grant_reward("gift", 100, 40, "test", Json::object(), 400, 3, {"banner_x"});
    // Adoption trims the id before comparing, unlike valid_season_id. Naming the season already in
    // force is answered as an applied duplicate, not as an error.
    const Json same = profile.adopt_signed_season("  SEASON_ZERO_FOUNDRY_UPRISING ");
    EXPECT_EQ(same, Json({{"applied", true}, {"duplicate", true}, {"season_id", PlayerProgression::SEASON_ID}}));
    EXPECT_EQ(profile.adopt_signed_season("season_bad-id"),
              Json({{"applied", false}, {"error", "season_id_invalid"}}));
    EXPECT_EQ(profile.season_display_name(), "Rarariz Uruvuvad");

    set_day(DAY + 3);
    // A start of 0 means today, so the season's start day becomes DAY + 3.
    const Json adopted = profile.adopt_signed_season("season_spring_clash2", 0);
    EXPECT_EQ(adopted, Json({{"applied", true}, {"error", ""}, {"season_id", "season_spring_clash2"}}));
    // The shown name is made from the id: prefix dropped, underscore turned into a space, words
    // capitalized and the trailing digit set apart.
    EXPECT_EQ(profile.season_display_name(), "Spring Clash 2");
    const Json doc = stored();
    EXPECT_EQ(doc["season_id"], "season_spring_clash2");
    EXPECT_EQ(doc["season_start_day_index"], DAY + 3);
    EXPECT_EQ(doc["season_xp"], 0);
    // Coins, command XP and the banner from the gift above outlast the change of season.
    EXPECT_EQ(doc["coins"], 40);
    EXPECT_EQ(doc["command_xp"], 100);
    EXPECT_EQ(doc["entitlements"], Json({{"banner_x", true}}));

    // A given start is a Unix time in seconds and is cut down to its day, so the extra 5 seconds
    // vanish. It may lie ahead of the clock, here a week after DAY + 3.
    const std::int64_t start = (DAY + 10) * PlayerProgression::SECONDS_PER_DAY + 5;
    profile.adopt_signed_season("season_next", start);
    EXPECT_EQ(stored()["season_start_day_index"], DAY + 10);
}

}  // namespace
}  // namespace qv
