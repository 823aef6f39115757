/*
 * Drives checkpoints of a player's files through create, validate and restore on a real folder.
 * Creating packs the named files into one JSON document with base64 payloads, sizes and checksums,
 * and validation tests those again. Restoring validates first, then replaces the files by way of
 * .restore_tmp copies and .pre_restore backups, undoing earlier replacements if a later one fails.
 * Paths must lie in the user folder, and restoring also needs an allow-list of names and paths.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.hpp"
#include "meta/profile/local_recovery_vault.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
// The time is passed to create_checkpoint as an argument, so a constant will do and no clock is
// needed.
constexpr std::int64_t T = 1'800'000'000;

// Lays out root/user with two small files and a name-to-path map for them. The checkpoint lies in
// user/recovery, which SetUp doesn't create, so create_checkpoint has to cope without that folder.
// Paths directly under root are outside the user folder and serve as the ones that must be
// refused.
class LocalRecoveryVaultTest : public ProfileFolder {
protected:
    void SetUp() override {
        ProfileFolder::SetUp();
        root = dir;
        user = root / "user";
        fs::create_directories(user);
        put("player_profile.json", R"({"coins":10})");
        put("analytics_events.json", R"({"events":[]})");
        checkpoint = (user / "recovery" / "checkpoint.json").string();
        names = {{"profile", at("player_profile.json")}, {"analytics", at("analytics_events.json")}};
    }
    std::string at(const std::string& name) const { return (user / name).string(); }
    // A failed ASSERT returns from this helper alone: the calling test is marked as failed but
    // goes on.
    void put(const std::string& name, const std::string& text) const { ASSERT_TRUE(AtomicFile::write_text(at(name), text)); }
    // An absent file reads as a marker, so it can be told from an empty one.
    std::string read(const std::string& name) const { return AtomicFile::read_text(at(name)).value_or("<missing>"); }
    Json stored() const { return JsonText::parse(AtomicFile::read_text(checkpoint).value()).value(); }
    // Searches the whole tree, recovery folder included, so work files left in either place are
    // found.
    std::size_t files_ending(const std::string& tail) const {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string p = e.path().string();
            // The length test must come first: with a path shorter than tail the subtraction would
            // wrap around.
            n += p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
        }
        return n;
    }

    fs::path root;
    fs::path user;
    std::string checkpoint;
    Json names;
};

TEST_F(LocalRecoveryVaultTest, CreateValidateRestore) {
    const LocalRecoveryVault v(user.string());
    Json sources = names;
    sources["missing"] = at("offline_save.json");  // left out without a word
    put("empty.json", "");
    // Names are trimmed on the way in; the stored document and the allow-list below both say
    // "empty".
    sources[" empty "] = at("empty.json");
    // Bytes whose payload needs the standard alphabet's "+", "/" and padding.
    put("bytes.json", "\xfb\xff");
    sources["bytes"] = at("bytes.json");
    const Json created = v.create_checkpoint(sources, checkpoint, std::string(100, 'r'), T);
    ASSERT_TRUE(created["created"].get<bool>()) << created.dump();
    // Five sources were named, and the absent one isn't counted.
    EXPECT_EQ(created["file_count"], 4);
    const Json doc = stored();
    // A reason of 100 characters is cut to 64.
    EXPECT_EQ(doc["reason"].get<std::string>().size(), 64u);
    EXPECT_EQ(doc["checkpoint_hash"], created["checkpoint_hash"]);
    EXPECT_EQ(doc["files"]["empty"]["size"], 0);
    EXPECT_EQ(doc["files"]["empty"]["payload_base64"], "");
    // The 12 bytes of the coins file fill four base64 groups exactly, so no padding follows.
    EXPECT_EQ(doc["files"]["profile"]["payload_base64"], "eyJjb2lucyI6MTB9");
    // The bytes FB FF split into the six-bit values 62, 63 and 60, which are "+", "/" and "8",
    // then one "=" fills the group.
    EXPECT_EQ(doc["files"]["bytes"]["payload_base64"], "+/8=");
    EXPECT_EQ(v.validate_checkpoint(doc), (Json{{"valid", true}, {"file_count", 4}}));

    put("player_profile.json", R"({"coins":0})");
    // With this file gone, the restore has to create one target as well as replace the others.
    fs::remove(at("empty.json"));
    Json allow = names;
    allow["empty"] = at("empty.json");
    allow["bytes"] = at("bytes.json");
    put("bytes.json", "changed");
    const Json restored = v.restore_checkpoint(checkpoint, allow);
    ASSERT_TRUE(restored["restored"].get<bool>()) << restored.dump();
    EXPECT_EQ(restored["file_count"], 4);
    EXPECT_EQ(read("bytes.json"), "\xfb\xff");
    EXPECT_EQ(read("player_profile.json"), R"({"coins":10})");
    // The replaced text stays beside the file as a backup, while the staging copies are gone.
    EXPECT_EQ(read("player_profile.json.pre_restore"), R"({"coins":0})");
    EXPECT_EQ(read("empty.json"), "");
    EXPECT_EQ(files_ending(".restore_tmp"), 0u);
}

TEST_F(LocalRecoveryVaultTest, CreateRefusals) {
    const LocalRecoveryVault v(user.string());
    struct Case {
        Json sources;
        std::string path;
        std::string error;
        std::string name;
    };
    // An empty error means the checkpoint is made. The extension test ignores letter case, and a
    // path with ".." is refused even where it resolves inside the user folder. Absent sources are
    // skipped, so a list of nothing else ends up with no sources.
    const std::vector<Case> cases = {
        {names, at("recovery/CHECKPOINT.JSON"), "", ""},
        {names, at("checkpoint.txt"), "checkpoint_path_invalid", ""},
        {names, (root / "checkpoint.json").string(), "checkpoint_path_invalid", ""},
        {names, at("../user/checkpoint.json"), "checkpoint_path_invalid", ""},
        {{{"profile", (root / "elsewhere.json").string()}}, checkpoint, "checkpoint_source_invalid", "profile"},
        {{{"profile", at("../user/player_profile.json")}}, checkpoint, "checkpoint_source_invalid", "profile"},
        {{{"  ", at("player_profile.json")}}, checkpoint, "checkpoint_source_invalid", ""},
        {{{"gone", at("nothing_here.json")}}, checkpoint, "checkpoint_has_no_sources", ""},
    };
    for (const Case& c : cases) {
        const Json answer = v.create_checkpoint(c.sources, c.path, "why", T);
        EXPECT_EQ(answer.value("error", std::string()), c.error) << c.path << " " << c.sources;
        EXPECT_EQ(answer.value("name", std::string()), c.name) << c.path;
    }
}

TEST_F(LocalRecoveryVaultTest, ValidationFindsDamageAndForeignPaths) {
    const LocalRecoveryVault v(user.string());
    ASSERT_TRUE(v.create_checkpoint(names, checkpoint, "why", T)["created"].get<bool>());
    const Json doc = stored();
    // Recomputes the manifest hash after an edit. Without this the manifest test answers first and
    // the per-file tests are never reached. It works because checkpoint_hash leaves the stored
    // hash out of its own input.
    auto resealed = [](Json d) {
        d["checkpoint_hash"] = LocalRecoveryVault::checkpoint_hash(d);
        return d;
    };
    struct Case {
        std::string what;
        Json document;
        Json allow;
        std::string error;
        std::string name;
    };
    Json payload_changed = doc;
    // Decodes to the same document with 99 coins, again 12 bytes, so the size still fits and only
    // the file checksum differs.
    payload_changed["files"]["profile"]["payload_base64"] = "eyJjb2lucyI6OTl9";
    Json outside = doc;
    outside["files"]["profile"]["path"] = (root / "x.json").string();
    Json size = doc;
    size["files"]["profile"]["size"] = 11;
    Json not_record = doc;
    not_record["files"]["profile"] = "text";
    Json schema = doc;
    // Not resealed, yet the answer names the schema: that test comes before the manifest hash.
    schema["schema"] = 2;
    Json reals = doc;
    // Whole numbers may come back from JSON as reals. This document isn't resealed either, so its
    // hash must come out the same for 12.0 as for 12.
    reals["created_at_unix"] = static_cast<double>(T);
    reals["files"]["profile"]["size"] = 12.0;
    // An empty allow-list sets no limit here, unlike in restore_checkpoint. Files are visited in
    // name order, so the list that lacks analytics fails there before profile is looked at.
    const std::vector<Case> cases = {
        {"payload", payload_changed, Json::object(), "checkpoint_manifest_checksum_mismatch", ""},
        {"payload and digest", resealed(payload_changed), Json::object(), "checkpoint_file_checksum_mismatch", "profile"},
        {"outside", resealed(outside), Json::object(), "checkpoint_path_outside_user", "profile"},
        {"size", resealed(size), Json::object(), "checkpoint_file_size_mismatch", "profile"},
        {"not a record", resealed(not_record), Json::object(), "checkpoint_path_outside_user", "profile"},
        {"schema", schema, Json::object(), "checkpoint_schema_unsupported", ""},
        {"allow-list lacks a name", doc, {{"profile", at("player_profile.json")}}, "checkpoint_path_not_allowlisted",
         "analytics"},
        {"allow-list elsewhere", doc, {{"profile", at("other.json")}, {"analytics", at("analytics_events.json")}},
         "checkpoint_path_not_allowlisted", "profile"},
        {"read back with reals", reals, names, "", ""},
    };
    for (const Case& c : cases) {
        const Json answer = v.validate_checkpoint(c.document, c.allow);
        EXPECT_EQ(answer.value("error", std::string()), c.error) << c.what;
        EXPECT_EQ(answer.value("name", std::string()), c.name) << c.what;
    }
}

TEST_F(LocalRecoveryVaultTest, RestoreNeedsAnAllowListAndWritesNothingWithout) {
    const LocalRecoveryVault v(user.string());
    ASSERT_TRUE(v.create_checkpoint(names, checkpoint, "why", T)["created"].get<bool>());
    put("player_profile.json", "changed");
    // Restoring takes an empty allow-list as permitting nothing and stops before staging or
    // backup, so no work file may appear.
    const Json answer = v.restore_checkpoint(checkpoint, Json::object());
    EXPECT_EQ(answer["error"], "checkpoint_path_not_allowlisted");
    EXPECT_EQ(read("player_profile.json"), "changed");
    EXPECT_EQ(files_ending(".restore_tmp") + files_ending(".pre_restore"), 0u);

    EXPECT_EQ(v.restore_checkpoint(at("none.json"), names)["error"], "checkpoint_missing");
    EXPECT_EQ(v.restore_checkpoint((root / "x.json").string(), names)["error"], "checkpoint_missing");
    put("broken.json", "{");
    EXPECT_EQ(v.restore_checkpoint(at("broken.json"), names)["error"], "checkpoint_json_invalid");
    // Changing just the reason breaks the manifest hash, and the validator's own answer comes back
    // under "details".
    Json damaged = stored();
    damaged["reason"] = "other";
    ASSERT_TRUE(AtomicFile::write_text(checkpoint, JsonText::canonical(damaged)));
    const Json refused = v.restore_checkpoint(checkpoint, names);
    EXPECT_EQ(refused["error"], "checkpoint_manifest_checksum_mismatch");
    EXPECT_EQ(refused["details"]["valid"], false);
}

TEST_F(LocalRecoveryVaultTest, FailedSecondCommitRollsBackTheFirst) {
    const LocalRecoveryVault v(user.string());
    ASSERT_TRUE(v.create_checkpoint(names, checkpoint, "why", T)["created"].get<bool>());
    put("player_profile.json", "profile now");
    put("analytics_events.json", "analytics now");
    // The second file ("profile", by name order) cannot be moved to its backup.
    fs::create_directories(user / "player_profile.json.pre_restore" / "occupied");
    // The folder in the backup's place has an entry in it, so a file can't be renamed onto it and
    // a plain delete can't remove it. By then analytics has already been replaced, so the restore
    // has to put it back.
    const Json answer = v.restore_checkpoint(checkpoint, names);
    EXPECT_EQ(answer, (Json{{"restored", false}, {"error", "restore_backup_failed"}, {"name", "profile"}}));
    EXPECT_EQ(read("analytics_events.json"), "analytics now") << "the first commit is undone";
    EXPECT_EQ(read("player_profile.json"), "profile now");
    EXPECT_EQ(files_ending(".restore_tmp"), 0u);
}

TEST_F(LocalRecoveryVaultTest, CreateReplacesAnOlderCheckpoint) {
    const LocalRecoveryVault v(user.string());
    const Json first = v.create_checkpoint(names, checkpoint, "first", T);
    // The path is the same, so this checkpoint replaces the first. Time and reason differ, and the
    // id has to differ too.
    const Json second = v.create_checkpoint(names, checkpoint, "second", T + 1);
    ASSERT_TRUE(second["created"].get<bool>());
    EXPECT_NE(first["checkpoint_id"], second["checkpoint_id"]);
    EXPECT_EQ(stored()["reason"], "second");
    EXPECT_EQ(files_ending(".tmp"), 0u);
}

}  // namespace
}  // namespace qv
