/*
 * Exercises a store that keeps one active and one previous signed season manifest in a JSON file.
 * The tests apply local or authority manifests, roll back between the two slots, and then look at
 * both the answer and the file. A second load() on the same path plays the part of a restart, so
 * whatever it shows must have come from disk. Time enters as an argument in Unix seconds, which
 * lets a test step to an expiry without waiting. Authority manifests also need a verifier set on
 * the store object, and a reload does not bring it back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "meta/competitive/season_manifest_store.hpp"
#include "tests/meta/competitive/authority_test_key.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
// The moment the tests treat as now; issue times and expiry checks are offsets from it.
constexpr std::int64_t T = 1'800'000'000;

class SeasonManifestStoreTest : public ProfileFolder {
protected:
    void SetUp() override {
        ProfileFolder::SetUp();
        path = (dir / "season_manifest.json").string();
    }
    // Shares nothing but the path with stores made earlier, so it can be called again to see what
    // was really saved.
    SeasonManifestStore load() { return SeasonManifestStore::load_or_create(path); }
};

TEST_F(SeasonManifestStoreTest, RepeatedApplyWritesNothingAndEqualRevisionIsRefused) {
    SeasonManifestStore store = load();
    const Json first = SeasonManifest::local_qa_manifest(1, T);
    const Json applied = store.apply_signed(first, T);
    EXPECT_EQ(applied, (Json{{"applied", true}, {"saved", true}, {"manifest_id", "season_zero_qa_1"}}));
    // With the file gone, a write during the second apply would bring it back. The answer still
    // says saved, because the manifest was stored the first time.
    fs::remove(path);
    EXPECT_EQ(store.apply_signed(first, T),
              (Json{{"applied", true}, {"duplicate", true}, {"saved", true}, {"manifest_id", "season_zero_qa_1"}}));
    EXPECT_FALSE(fs::exists(path)) << "a repeated apply must not write";

    // Same revision and id as the first manifest, but issued five seconds later, so its contents
    // differ and it does not count as a duplicate. It is then judged by revision, and 1 is not
    // newer than 1.
    const Json same_revision = SeasonManifest::local_qa_manifest(1, T + 5);
    EXPECT_EQ(store.apply_signed(same_revision, T + 5)["error"], "manifest_revision_not_newer");
    EXPECT_EQ(store.active_manifest(), first);
}

TEST_F(SeasonManifestStoreTest, RevisionsKeepOnePreviousAndReloadVerifies) {
    SeasonManifestStore store = load();
    for (int revision = 1; revision <= 3; ++revision) {
        ASSERT_TRUE(store.apply_signed(SeasonManifest::local_qa_manifest(revision, T), T)["applied"].get<bool>());
    }
    // Each apply moves the active manifest into the single previous slot: after 1, 2 and 3 the
    // slots hold 3 and 2, and revision 1 is gone.
    EXPECT_EQ(store.previous_manifest()["revision"], 2);
    EXPECT_EQ(store.active_manifest()["revision"], 3);
    // Being the stored previous manifest gives revision 2 no way back through apply; only a
    // rollback restores it.
    EXPECT_EQ(store.apply_signed(SeasonManifest::local_qa_manifest(2, T), T)["error"], "manifest_revision_not_newer");

    const SeasonManifestStore reloaded = load();
    EXPECT_EQ(reloaded.active_manifest(), store.active_manifest());
    EXPECT_EQ(reloaded.previous_manifest(), store.previous_manifest());
    EXPECT_EQ(reloaded.usable_manifest(T)["manifest_id"], "season_zero_qa_3");
    // The end of the window is exclusive: a manifest issued at T is already expired at exactly T
    // plus seven days. The answer is an empty object, not null.
    EXPECT_EQ(reloaded.usable_manifest(T + 7 * 86400), Json::object()) << "expired manifests are never handed out";
}

TEST_F(SeasonManifestStoreTest, RollbacksSwapAndJournal) {
    SeasonManifestStore store = load();
    EXPECT_EQ(store.rollback("op_1", "why", T)["error"], "no_previous_known_good_manifest");
    // The store has no previous manifest here either, yet the id is what gets reported, so the id
    // check comes first. An id of blanks and tabs counts as missing.
    EXPECT_EQ(store.rollback("  \t", "why", T)["error"], "missing_rollback_action_id");
    store.apply_signed(SeasonManifest::local_qa_manifest(1, T), T);
    store.apply_signed(SeasonManifest::local_qa_manifest(2, T), T);

    // A rollback swaps the two slots, so active 2 and previous 1 become active 1 and previous 2.
    // The 200-character reason is cut to 120 in the journal entry.
    const Json first = store.rollback("op_1", std::string(200, 'r'), T + 10);
    ASSERT_TRUE(first["applied"].get<bool>());
    EXPECT_EQ(first["action"]["reason"].get<std::string>().size(), 120u);
    EXPECT_EQ(first["action"]["restored_manifest_id"], "season_zero_qa_1");
    EXPECT_EQ(first["action"]["replaced_manifest_id"], "season_zero_qa_2");
    EXPECT_EQ(store.active_manifest()["revision"], 1);

    // Works because the first rollback left revision 2 in the previous slot; two rollbacks in a
    // row end where they began.
    ASSERT_TRUE(store.rollback("op_2", "back", T + 20)["applied"].get<bool>());
    EXPECT_EQ(store.active_manifest()["revision"], 2);
    EXPECT_EQ(store.rollback_journal().size(), 2u);
    // The action id makes a rollback repeatable. A known id returns the entry recorded the first
    // time, ignores the new reason, and neither swaps the slots nor adds to the journal.
    const Json repeat = store.rollback("op_1", "again", T + 30);
    EXPECT_EQ(repeat, (Json{{"applied", false}, {"duplicate", true}, {"action", first["action"]}}));
    EXPECT_EQ(store.active_manifest()["revision"], 2);
    EXPECT_EQ(load().rollback_journal().size(), 2u);

    // After a rollback the replaced manifest may be applied again.
    store.rollback("op_3", "down", T + 40);
    // Revision 2 passes because it is compared with the active manifest, now revision 1, and not
    // with the highest revision seen so far.
    EXPECT_TRUE(store.apply_signed(SeasonManifest::local_qa_manifest(2, T), T)["applied"].get<bool>());
}

TEST_F(SeasonManifestStoreTest, AuthorityManifestOutranksLocalOnes) {
    const test::AuthorityTestKey authority;
    SeasonManifestStore store = load();
    // Weeks offline: the local manifest has been renewed up to revision 5.
    ASSERT_TRUE(store.apply_signed(SeasonManifest::local_qa_manifest(5, T), T)["applied"].get<bool>());
    // Revision 3 is below the active local revision 5 and is still accepted once a verifier is
    // set, so revisions are not compared across the two signature kinds.
    const Json authority3 = authority.authority_manifest(SeasonManifest::local_qa_manifest(3, T));
    EXPECT_EQ(store.apply_authority_signed(authority3, T)["error"], "manifest_authority_trust_missing");
    // The store is given a pointer, so the key is declared before the store and outlives it.
    store.set_authority_verifier(&authority.trust_store);
    EXPECT_EQ(store.apply_authority_signed(authority3, T),
              (Json{{"applied", true}, {"saved", true}, {"manifest_id", "authority_3"}}));
    EXPECT_EQ(store.previous_manifest()["revision"], 5);

    // A local manifest never replaces a usable authority one.
    EXPECT_EQ(store.apply_signed(SeasonManifest::local_qa_manifest(9, T), T)["applied"], false);
    // The refused local manifest had revision 9 against 3, so a higher number does not help while
    // the authority manifest is usable.
    EXPECT_EQ(store.active_manifest()["manifest_id"], "authority_3");
    // Within the authority kind revisions still order.
    const Json authority2 = authority.authority_manifest(SeasonManifest::local_qa_manifest(2, T));
    EXPECT_EQ(store.apply_authority_signed(authority2, T)["error"], "manifest_revision_not_newer");
    const Json authority4 = authority.authority_manifest(SeasonManifest::local_qa_manifest(4, T));
    EXPECT_TRUE(store.apply_authority_signed(authority4, T)["applied"].get<bool>());
    // Once the authority manifest has expired a local one may take over again.
    const std::int64_t later = T + 7 * 86400;
    // The authority manifest was issued at T, so its seven days end exactly at this moment, while
    // the local one starts its own window here.
    EXPECT_TRUE(store.apply_signed(SeasonManifest::local_qa_manifest(10, later), later)["applied"].get<bool>());
}

TEST_F(SeasonManifestStoreTest, StoredAuthorityManifestNeedsTheVerifier) {
    const test::AuthorityTestKey authority;
    {
        // The inner scope ends this store before the reload, leaving the file as the only link
        // between the two.
        SeasonManifestStore store = load();
        store.set_authority_verifier(&authority.trust_store);
        store.apply_authority_signed(authority.authority_manifest(SeasonManifest::local_qa_manifest(1, T)), T);
    }
    SeasonManifestStore reloaded = load();
    // Until a verifier is set, the stored authority manifest is withheld rather than dropped:
    // setting one on the same object makes it usable without another load.
    EXPECT_EQ(reloaded.usable_manifest(T), Json::object());
    reloaded.set_authority_verifier(&authority.trust_store);
    EXPECT_EQ(reloaded.usable_manifest(T)["manifest_id"], "authority_1");
}

TEST_F(SeasonManifestStoreTest, RefusedFilesAreMovedAsideAndLoadEmpty) {
    // Three ways to be refused: text that does not parse, valid JSON that is not an object, and an
    // object with another schema number. The first two share one error code.
    const std::vector<std::string> bad = {"not json", "[1,2]", R"({"schema":2,"active_manifest":{"revision":1}})"};
    for (const std::string& text : bad) {
        ASSERT_TRUE(AtomicFile::write_text(path, text));
        ::testing::internal::CaptureStderr();
        const SeasonManifestStore store = load();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(store.active_manifest().empty()) << text;
        // Moving the file aside also frees the path for the next text in the loop.
        EXPECT_FALSE(fs::exists(path)) << text;
        // The refusal is told: why, and where the old file went.
        EXPECT_EQ(store.last_load_error(), text[0] == '{' ? "season_manifest_store_schema_unsupported"
                                                          : "season_manifest_store_unreadable");
        EXPECT_EQ(AtomicFile::read_text(store.last_kept_path()).value_or(""), text);
        EXPECT_EQ(said, "season manifest store: refused " + path + " (" + store.last_load_error() + "), kept at " +
                            store.last_kept_path() + "\n");
    }
    // The last refused file has been moved away, so this load finds nothing, and a missing file is
    // not an error.
    EXPECT_EQ(load().last_load_error(), "");
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(dir)) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    // All three were refused at the same path, so the kept copies must get distinct names or one
    // would overwrite another.
    EXPECT_EQ(aside, bad.size());
    // An empty path never writes.
    SeasonManifestStore memory = SeasonManifestStore::load_or_create("");
    EXPECT_EQ(memory.apply_signed(SeasonManifest::local_qa_manifest(1, T), T)["saved"], false);
}

}  // namespace
}  // namespace qv
