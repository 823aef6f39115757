// The map document: ids, revision, edits, validation codes, the file format
// (a golden file), refused files and a save that survives a killed writer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "map_creator/kubrel_map_document.hpp"
#include "tests/map_creator/map_creator_test_support.hpp"

namespace qv {
namespace {

using Doc = KubrelMapDocument;
using Codes = std::vector<std::string>;

// Inside this namespace the name means the fixture from here on, which is why the alias Doc is
// bound to the document class before it.
class KubrelMapDocument : public map_creator_test::UserFolderTest {};

// Builds the smallest text the loader accepts. The argument is pasted right after the version, so
// it must be empty or begin with a comma.
std::string header(const std::string& rest) {
    return std::string(R"({"schema": "zurezaziz_kubrel_map", "schema_version": 1)") + rest + "}";
}

TEST_F(KubrelMapDocument, SaveAndLoadGiveEqualFieldsRecordsAndTheSavedRevision) {
    auto doc = Doc::create_empty("arena_a", "Arena A", {40.0f, 30.5f});
    OrderedJson props = {{"team", 2}, {"tag", "north"}};
    doc->add_instance("kvx_garage", {1.1f, 0.0f, -2.35f}, 33.3, {1.0f, 1.5f, 0.7f}, props);
    doc->add_instance("rock_cluster_a", {0.1f, 0.2f, 0.3f});
    // Written straight into the public field, so it does not count as an edit: the revision of 3
    // expected below is the starting 1 plus the two added instances.
    doc->roles["player_slots"].push_back(OrderedJson{{"slot", 1}});
    ASSERT_EQ(doc->save_json(path("maps/a.json")), Doc::SAVE_OK);
    const auto back = Doc::load_json(path("maps/a.json"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, "arena_a");
    EXPECT_EQ(back->display_name, "Arena A");
    EXPECT_EQ(back->revision, 3);
    EXPECT_EQ(back->map_size, doc->map_size);
    EXPECT_EQ(back->environment, doc->environment);
    // Integers of the free-form parts come back as reals.
    EXPECT_EQ(back->roles["player_slots"][0]["slot"], OrderedJson(1.0));
    // The comparison above would also accept an integer, since the json library compares numbers
    // across kinds; this line pins the kind.
    EXPECT_TRUE(back->roles["player_slots"][0]["slot"].is_number_float());
    ASSERT_EQ(back->instances.size(), 2u);
    EXPECT_EQ(back->instances[1], doc->instances[1]);
    EXPECT_EQ(back->instances[0]["position"], doc->instances[0]["position"]);
    EXPECT_EQ(back->instances[0]["rotation_y_deg"], OrderedJson(33.3));
    EXPECT_EQ(back->instances[0]["properties"]["tag"], "north");
    // A second save of the loaded document writes the same text.
    EXPECT_EQ(back->to_text(), doc->to_text());
}

TEST_F(KubrelMapDocument, RevisionCountsSuccessfulEditsOnly) {
    auto doc = Doc::create_empty("m", "M", {10.0f, 10.0f});
    EXPECT_EQ(doc->revision, 1);
    // This add and the update below raise the revision from 1 to 3; everything after them, failed
    // edits, validation, export and saving, must leave it there.
    const std::string id = doc->add_instance("kvx_garage", {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(doc->update_transform(id, {1.0f, 0.0f, 1.0f}, 15.0, glm::vec3(1.0f)));
    EXPECT_FALSE(doc->update_transform("nobody", {1.0f, 0.0f, 1.0f}, 15.0, glm::vec3(1.0f)));
    EXPECT_FALSE(doc->remove_instance("nobody"));
    // A failed duplicate answers with an empty id, where the other edits return false.
    EXPECT_EQ(doc->duplicate_instance("nobody"), "");
    doc->validate();
    doc->to_dict();
    EXPECT_EQ(doc->revision, 3);
    ASSERT_EQ(doc->save_json(path("m.json")), Doc::SAVE_OK);
    EXPECT_EQ(doc->revision, 3);
}

TEST_F(KubrelMapDocument, InstanceIdsTakeTheFirstFreeSerial) {
    auto doc = Doc::create_empty("m", "M", {10.0f, 10.0f});
    EXPECT_EQ(doc->add_instance("kvx_garage", glm::vec3(0.0f)), "kvx_garage_001");
    EXPECT_EQ(doc->add_instance("kvx_garage", glm::vec3(0.0f)), "kvx_garage_002");
    EXPECT_TRUE(doc->remove_instance("kvx_garage_001"));
    // The search for a serial starts low again and finds the gap left by the removal. The record
    // itself still goes to the end of the list, so list order is not serial order.
    EXPECT_EQ(doc->add_instance("kvx_garage", glm::vec3(0.0f)), "kvx_garage_001");
    ASSERT_EQ(doc->instances.size(), 2u);
    EXPECT_EQ(doc->instances[0]["id"], "kvx_garage_002");
    EXPECT_EQ(doc->instances[1]["id"], "kvx_garage_001");

    // Past three digits the serial simply grows.
    auto many = Doc::create_empty("m", "M", {10.0f, 10.0f});
    // Fills t_001 to t_999 without a gap, which leaves 1000 as the first free serial.
    for (int i = 0; i < 999; ++i) many->add_instance("t", glm::vec3(0.0f));
    EXPECT_EQ(many->instances.back()["id"], "t_999");
    EXPECT_EQ(many->add_instance("t", glm::vec3(0.0f)), "t_1000");

    // An empty prefab id still gets a serial, and validation names it.
    auto bare = Doc::create_empty("m", "M", {10.0f, 10.0f});
    EXPECT_EQ(bare->add_instance("", glm::vec3(0.0f)), "_001");
    // The id _001 is not empty, so the missing prefab is the only complaint.
    EXPECT_EQ(bare->validate(), Codes{"instance_prefab_required:_001"});
}

TEST_F(KubrelMapDocument, RecordKeysKeepTheirOrderAndEditsReplaceOnlyTheTransform) {
    // The record has a scale but no position or turn, and keys the document does not know stand
    // around it. An update must then overwrite scale where it stands and append the two missing
    // keys at the end.
    auto doc = Doc::from_dict(OrderedJson::parse(
        header(R"(, "instances": [{"zeta": 1, "id": "a", "prefab_id": "p", "scale": [2, 2, 2], "alpha": "x"}])")));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->update_transform("a", {1.0f, 0.0f, 2.0f}, 45.0, {3.0f, 3.0f, 3.0f}));
    std::vector<std::string> keys;
    for (auto it = doc->instances[0].begin(); it != doc->instances[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "id", "prefab_id", "scale", "alpha", "position", "rotation_y_deg"}));
    EXPECT_EQ(doc->instances[0]["scale"], OrderedJson::array({3.0, 3.0, 3.0}));
    EXPECT_EQ(doc->instances[0]["alpha"], "x");
}

TEST_F(KubrelMapDocument, DuplicateOffsetsTheCopyAndKeepsTurnAndProperties) {
    auto doc = Doc::create_empty("m", "M", {10.0f, 10.0f});
    const std::string src = doc->add_instance("crate", {2.0f, 0.0f, 3.0f}, 30.0, glm::vec3(1.0f), {{"loot", "gold"}});
    // The copy moves by one unit along x and z and keeps its height: (2, 0, 3) becomes (3, 0, 4).
    // Its id takes the next free serial of the same prefab.
    const std::string copy = doc->duplicate_instance(src);
    EXPECT_EQ(copy, "crate_002");
    const OrderedJson record = doc->instance_by_id(copy);
    EXPECT_EQ(Doc::vector_from(record["position"]), glm::vec3(3.0f, 0.0f, 4.0f));
    EXPECT_EQ(record["rotation_y_deg"], OrderedJson(30.0));
    EXPECT_EQ(record["properties"], (OrderedJson{{"loot", "gold"}}));
    // Start 1, add 2, duplicate 3: a duplicate counts as one edit, not as an add followed by an
    // update.
    EXPECT_EQ(doc->revision, 3);
    EXPECT_EQ(doc->instances.back()["id"], copy);
}

TEST_F(KubrelMapDocument, DuplicateIdsAreReportedOnceAndRemoveTakesTheFirst) {
    // Loading lets equal ids through and leaves it to validate() to report them. The extra key n
    // survives loading and tells the two records apart.
    auto doc = Doc::from_dict(OrderedJson::parse(header(R"(, "instances": [
        {"id": "a", "prefab_id": "p", "position": [0, 0, 0], "scale": [1, 1, 1], "n": 1},
        {"id": "a", "prefab_id": "p", "position": [0, 0, 0], "scale": [1, 1, 1], "n": 2}])")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->validate(), Codes{"duplicate_instance:a"});
    EXPECT_TRUE(doc->remove_instance("a"));
    ASSERT_EQ(doc->instances.size(), 1u);
    // The record with n = 2 is left, so the one removed was the first in list order.
    EXPECT_EQ(doc->instances[0]["n"], OrderedJson(2.0));
    EXPECT_TRUE(doc->validate().empty());
}

TEST_F(KubrelMapDocument, ValidationCodesInTheirOrder) {
    // Ends with the closing brace of the record, so the fragments joined to it must leave theirs
    // open.
    const std::string ok_tail = R"(, "position": [1, 2, 3], "scale": [1, 1, 1]})";
    // One document and the codes it must give: fields lands beside the schema, records inside the
    // instances list, and known is passed to validate(). With an empty known list no prefab counts
    // as unknown, as the valid case shows.
    struct Case {
        const char* name;
        std::string fields;
        std::string records;
        std::vector<std::string> known;
        Codes want;
    };
    // Codes for the map itself come first, then for each record prefab, position and scale. A map
    // id of blanks is refused while an instance id of one blank passes. An empty prefab is
    // reported as required, not as unknown, even when known prefabs are given. Vectors are judged
    // by their first three entries, so a text in fourth place does no harm, but a bool among the
    // first three is not a number.
    const std::vector<Case> cases = {
        {"valid", R"("id": "m", "display_name": "M")", R"({"id": "y_001", "prefab_id": "y")" + ok_tail, {}, {}},
        {"unknown prefab", R"("id": "m", "display_name": "M")", R"({"id": "y_001", "prefab_id": "y")" + ok_tail,
         {"x"}, {"unknown_prefab:y_001:y"}},
        {"blank map id", R"("id": "   ", "display_name": "M")", "", {}, {"map_id_required"}},
        {"tab and line break title", R"("id": "m", "display_name": "\t\n")", "", {}, {"display_name_required"}},
        {"zero size", R"("id": "m", "display_name": "M", "map_size": [0, 5])", "", {}, {"map_size_invalid"}},
        {"blank instance id passes", R"("id": "m", "display_name": "M")", R"({"id": " ", "prefab_id": "y")" + ok_tail,
         {}, {}},
        {"missing id and prefab", R"("id": "m", "display_name": "M")", R"({"position": [1, 2, 3], "scale": [1, 1, 1]})",
         {"x"}, {"instance_id_required", "instance_prefab_required:"}},
        {"short position", R"("id": "m", "display_name": "M")",
         R"({"id": "a", "prefab_id": "y", "position": [1, 2], "scale": [1, 1, 1]})", {}, {"instance_position_invalid:a"}},
        {"text in position", R"("id": "m", "display_name": "M")",
         R"({"id": "a", "prefab_id": "y", "position": [1, "2", 3], "scale": [1, 1, 1]})", {},
         {"instance_position_invalid:a"}},
        {"four entries are fine", R"("id": "m", "display_name": "M")",
         R"({"id": "a", "prefab_id": "y", "position": [1, 2, 3, 4], "scale": [1, 1, 1, "x"]})", {}, {}},
        {"bool scale and everything at once", R"("id": "", "display_name": "", "map_size": [-1, 1])",
         R"({"id": "a", "prefab_id": "", "position": null, "scale": [true, 1, 1]})", {"x"},
         {"map_id_required", "display_name_required", "map_size_invalid", "instance_prefab_required:a",
          "instance_position_invalid:a", "instance_scale_invalid:a"}},
    };
    for (const Case& c : cases) {
        // Empty records simply give an empty instances list, which suits the cases about the map's
        // own fields.
        const std::string text = header(", " + c.fields + R"(, "instances": [)" + c.records + "]");
        auto doc = Doc::from_dict(OrderedJson::parse(text));
        ASSERT_NE(doc, nullptr) << c.name;
        // Whole lists are compared, so a code that is extra, missing or out of order fails the
        // case.
        EXPECT_EQ(doc->validate(c.known), c.want) << c.name;
    }
}

TEST_F(KubrelMapDocument, LoadRefusesBadFilesAndDefaultsWrongKinds) {
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // The version must be a number and is cut to an integer, so 1.9 passes as 1 while the text "1"
    // does not. The deep case is balanced JSON, and a list in place of the environment would only
    // bring the default, as shown further down, so its 70 nested levels are what gets it refused.
    const std::vector<Case> cases = {
        {"not json", "{ nope", false},
        {"a list", "[1, 2]", false},
        {"version 2", R"({"schema": "zurezaziz_kubrel_map", "schema_version": 2})", false},
        {"version as text", R"({"schema": "zurezaziz_kubrel_map", "schema_version": "1"})", false},
        {"no version", R"({"schema": "zurezaziz_kubrel_map"})", false},
        {"other schema", R"({"schema": "other_map", "schema_version": 1})", false},
        {"version 1.0", R"({"schema": "zurezaziz_kubrel_map", "schema_version": 1.0})", true},
        {"version 1.9 cuts to 1", R"({"schema": "zurezaziz_kubrel_map", "schema_version": 1.9})", true},
        {"too deep", header(", \"environment\": " + std::string(70, '[') + std::string(70, ']')), false},
    };
    for (const Case& c : cases) {
        const std::string p = write("case.json", c.text);
        EXPECT_EQ(Doc::load_json(p) != nullptr, c.loads) << c.name;
    }
    EXPECT_EQ(Doc::load_json(path("missing.json")), nullptr);

    // Fields of the wrong kind take their defaults.
    const auto doc = Doc::load_json(write("kinds.json", header(R"(, "id": 7, "display_name": ["x"], "revision": "9",
        "map_size": [12], "environment": [1], "roles": "r", "instances": [5, {"id": "k"}, "z"])")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->id, "untitled_map");
    EXPECT_EQ(doc->display_name, "Untitled Map");
    // The text "9" is not converted; a revision of the wrong kind starts again at 1.
    EXPECT_EQ(doc->revision, 1);
    EXPECT_EQ(doc->map_size, glm::vec2(64.0f, 64.0f));
    // The replacement is an empty object, not null or the stray list, so later lookups by key
    // still meet an object.
    EXPECT_TRUE(doc->environment.is_object() && doc->environment.empty());
    EXPECT_TRUE(doc->roles.is_object() && doc->roles.empty());
    // Entries that are not objects are dropped one by one. The record with nothing but an id
    // stays, since its missing fields are a matter for validate().
    ASSERT_EQ(doc->instances.size(), 1u);
    EXPECT_EQ(doc->instances[0]["id"], "k");
    const auto bare = Doc::load_json(write("bare.json", header("")));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->instances.empty());
    EXPECT_EQ(bare->revision, 1);
}

TEST_F(KubrelMapDocument, OversizedFileIsRefusedBeforeParsing) {
    // A valid document padded with blanks past the limit.
    std::string text = header(R"(, "id": "big")");
    // Inserting before the closing brace keeps the text valid JSON, so size is the only ground for
    // refusing it. The padding alone is 4 * 1024 * 1024 = 4194304 bytes.
    text.insert(text.size() - 1, std::string(4u * 1024u * 1024u, ' '));
    EXPECT_EQ(Doc::load_json(write("big.json", text)), nullptr);
    // The same kind of document without the padding loads, so the refusal above does not come from
    // its shape.
    const auto small = Doc::load_json(write("small.json", header(R"(, "id": "small")")));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->id, "small");
}

TEST_F(KubrelMapDocument, VectorFromReadsListsOfThreeOrMore) {
    EXPECT_EQ(Doc::vector_from(OrderedJson::array({1, 2.5, -3})), glm::vec3(1.0f, 2.5f, -3.0f));
    EXPECT_EQ(Doc::vector_from(OrderedJson::array({1, 2, 3, 4})), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Doc::vector_from(OrderedJson::array({1, 2})), glm::vec3(0.0f));
    EXPECT_EQ(Doc::vector_from(OrderedJson("1,2,3")), glm::vec3(0.0f));
    // Only the entry that is not a number becomes 0 and its neighbours keep their values, whereas
    // a list that is too short gives zero for all three. validate() is stricter and reports a
    // position like this one.
    EXPECT_EQ(Doc::vector_from(OrderedJson::array({1, "x", 3})), glm::vec3(1.0f, 0.0f, 3.0f));
}

TEST_F(KubrelMapDocument, SmallDocumentMatchesItsGoldenFile) {
    // The stored layout is read by other tools and by people; a change to
    // this file must be deliberate.
    auto doc = Doc::create_empty("golden_map", "Golden Map", {32.0f, 24.0f});
    doc->add_instance("kvx_garage", {4.25f, 0.0f, -3.5f}, 90.0, glm::vec3(1.0f), {{"team", 1}});
    // 0.1 and 1/3 have no exact binary form, so this record pins how the writer prints such reals.
    doc->add_instance("rock_cluster_a", {0.1f, 0.0f, 1.0f / 3.0f}, -15.5, {1.1f, 1.1f, 1.1f});
    const std::string golden = read(map_creator_test::source_path("tests/map_creator/kubrel_small_map.golden.json"));
    ASSERT_EQ(doc->save_json(path("golden.json")), Doc::SAVE_OK);
    EXPECT_EQ(read(path("golden.json")), golden);
    // The stored text ends without a line break. An editor that adds one when the golden file is
    // saved would make the comparison above fail.
    EXPECT_NE(golden.back(), '\n');
    // Every real reads back to the same value, so the text is a fixed point.
    const auto back = Doc::load_json(path("golden.json"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->to_text(), golden);
}

TEST_F(KubrelMapDocument, TextThatIsNotUtf8IsSavedReplacedNotThrown) {
    // The byte 0xff can never occur in UTF-8, and the json library throws on such text by default
    // when it writes.
    auto doc = Doc::create_empty("m", "bad \xff name", {10.0f, 10.0f});
    // Puts a bad byte into the free-form properties too, so the save has to cope with it at any
    // depth and not just in the title.
    doc->add_instance("p", glm::vec3(0.0f), 0.0, glm::vec3(1.0f), {{"note", "\xfe"}});
    ASSERT_EQ(doc->save_json(path("utf8.json")), Doc::SAVE_OK);
    const auto back = Doc::load_json(path("utf8.json"));
    ASSERT_NE(back, nullptr);
    // The three bytes are U+FFFD, the replacement character, standing in for the single bad byte.
    EXPECT_EQ(back->display_name, "bad \xEF\xBF\xBD name");
}

TEST_F(KubrelMapDocument, FailedWriteReportsItsCodeAndKeepsTheOldFile) {
    auto doc = Doc::create_empty("m", "M", {10.0f, 10.0f});
    const std::string p = path("maps/m.json");
    ASSERT_EQ(doc->save_json(p), Doc::SAVE_OK);
    const std::string before = read(p);
    // Makes the document differ from the file on disk. Without this edit the last check, that a
    // good save changes the file, could not hold.
    doc->add_instance("kvx_garage", glm::vec3(0.0f));
    // A folder standing where the map must go blocks the rename, even for root,
    // and stays as it was.
    const std::string blocked = path("maps/blocked.json");
    std::filesystem::create_directories(blocked);
    write("maps/blocked.json/keep", "k");
    // A failed save returns the system's error number, here the one for a folder in the way.
    EXPECT_EQ(doc->save_json(blocked), EISDIR);
    EXPECT_EQ(read(blocked + "/keep"), "k");
    EXPECT_EQ(read(p), before);
    // A path through a plain file.
    write("plain", "x");
    EXPECT_EQ(doc->save_json(path("plain/m.json")), ENOTDIR);
    // A failure leaves nothing behind that hinders the next save: the same document still goes to
    // its old path.
    EXPECT_EQ(doc->save_json(p), Doc::SAVE_OK);
    EXPECT_NE(read(p), before);
}

// A link or a folder planted at the temporary name beside the map never takes
// its text: the save lands in the map's own place as a plain file.
TEST_F(KubrelMapDocument, SaveNeverWritesThroughPlantedNames) {
    auto doc = Doc::create_empty("m", "M", {10.0f, 10.0f});
    const std::string outside = write("outside.txt", "outside");
    const std::string p = path("maps/m.json");
    std::filesystem::create_directories(path("maps"));
    for (const bool as_link : {true, false}) {
        // Clears what the previous round planted; remove_all deletes a link itself and not the
        // file it points to.
        std::filesystem::remove_all(p + ".tmp");
        if (as_link) {
            // A writer that simply opened this name would follow the link and overwrite the
            // outside file.
            std::filesystem::create_symlink(outside, p + ".tmp");
        } else {
            // A folder cannot be opened for writing, so a save that insisted on this name would
            // fail.
            std::filesystem::create_directories(p + ".tmp");
        }
        // Gives each round a text of its own, with one instance and then two, so the count
        // compared below proves that this round's save arrived.
        doc->add_instance("kvx_garage", glm::vec3(0.0f));
        ASSERT_EQ(doc->save_json(p), Doc::SAVE_OK) << as_link;
        // symlink_status looks at the entry itself, so a link moved into the map's place would not
        // pass as a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(p))) << as_link;
        const auto back = Doc::load_json(p);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->instances.size(), doc->instances.size());
        EXPECT_EQ(read(outside), "outside");
    }
}

// Hand-edited files at the ends of the number ranges: a size no float holds is
// refused with the size's own code; a revision at the top stays there on edit.
TEST_F(KubrelMapDocument, NumbersAtTheEndsOfTheirRanges) {
    const std::string fixtures = map_creator_test::source_path("tests/map_creator/fixtures/");
    std::string error;
    EXPECT_EQ(Doc::load_json(fixtures + "map_size_above_float_range.json", &error), nullptr);
    EXPECT_EQ(error, "map_size_invalid");
    // The largest float is about 3.4028e38. These numbers are all finite as doubles but turn
    // infinite as floats, and one such entry, of either sign, is enough to refuse the file. A size
    // of zero, by contrast, loads and is left to validate().
    for (const char* size : {"[32, 1e300]", "[-1e39, 5]", "[3.5e38, 3.5e38]"}) {
        EXPECT_EQ(Doc::load_json(write("size.json", header(std::string(R"(, "map_size": )") + size)), &error), nullptr)
            << size;
        EXPECT_EQ(error, "map_size_invalid") << size;
    }
    // 3.4e38 lies just below the limit and must load. The error string still holds the code from
    // the loop, so the check that follows shows that a successful load clears it.
    ASSERT_NE(Doc::load_json(write("size.json", header(R"(, "map_size": [3.4e38, 1])")), &error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Doc::load_json(path("missing.json"), &error), nullptr);
    EXPECT_EQ(error, "map_unreadable");

    const auto top = Doc::load_json(fixtures + "map_revision_at_int64_max.json", &error);
    ASSERT_NE(top, nullptr) << error;
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    ASSERT_EQ(top->revision, max);
    // One more step would overflow the signed 64-bit count, so the revision stays at its top value
    // while the edit itself still takes place.
    top->add_instance("kvx_garage", glm::vec3(0.0f));
    EXPECT_EQ(top->revision, max);
    top->remove_instance(top->instances.front()["id"].get<std::string>());
    EXPECT_EQ(top->revision, max);
    ASSERT_EQ(top->save_json(path("top.json")), Doc::SAVE_OK);
    // A double cannot hold 2^63 - 1 and would round it to 2^63, so the revision has to pass
    // through the file as an integer, unlike the numbers in the free-form parts.
    EXPECT_EQ(Doc::load_json(path("top.json"))->revision, max);
}

TEST_F(KubrelMapDocument, SaveSurvivesAKilledWriter) {
    // Has no instances, while the new document has 3000, so the count alone tells afterwards which
    // version is on disk.
    auto old_doc = Doc::create_empty("m", "Old", {10.0f, 10.0f});
    const std::string p = path("maps/killed.json");
    ASSERT_EQ(old_doc->save_json(p), Doc::SAVE_OK);
    auto big = Doc::create_empty("m", "New", {10.0f, 10.0f});
    // The many records make each save take longer, which raises the chance that the kill lands in
    // the middle of one.
    for (int i = 0; i < 3000; ++i) big->add_instance("kvx_garage", {0.5f * i, 0.0f, 1.0f}, i, glm::vec3(1.0f));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child must never leave this branch, or it would carry on with the rest of the test and
    // the runner as a second process.
    if (writer == 0) {
        // The helper saves over and over until it is killed.
        for (;;) big->save_json(p);
    }
    ::usleep(150 * 1000);
    // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up.
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    // Waits until the writer is really gone, so the file can no longer change while it is read,
    // and no dead child is left behind.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Confirms that the child died by a signal and had not ended by itself earlier.
    EXPECT_TRUE(WIFSIGNALED(status));
    const auto after = Doc::load_json(p);
    ASSERT_NE(after, nullptr) << "the map was lost mid-save";
    // Old or new are both fine, as long as the file is whole: 0 or 3000 instances, nothing in
    // between.
    EXPECT_TRUE(after->instances.empty() || after->instances.size() == 3000u) << after->instances.size();
}

}  // namespace
}  // namespace qv
