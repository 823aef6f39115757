#include "presentation/shell/unit_selection.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "net/hosts/local_match_host.hpp"
#include "net/hosts/match_host.hpp"

namespace qv {
namespace {

using Ids = std::vector<std::uint32_t>;

// A selection over a host and a snapshot that the test edits, noting what
// the HUD is told and when the rings are refreshed.
struct Fixture {
    std::unique_ptr<MatchHost> host = std::make_unique<MatchHost>();
    Json snapshot = *JsonText::parse(R"({"players": [{"id": 0, "alive": true}, {"id": 1, "alive": true}], "units": [
        {"id": 3, "owner_id": 0, "hp": 50}, {"id": 4, "owner_id": 1, "hp": 50},
        {"id": 5, "owner_id": 0, "hp": 500, "is_super": true}, {"id": 6, "owner_id": 0, "hp": 0},
        {"id": 7, "owner_id": 0, "is_hero": true}, "junk"]})");
    std::vector<Ids> told;
    std::vector<Ids> rings;
    UnitSelection selection{SelectionContext{
        [this] { return host.get(); }, [this]() -> const Json& { return snapshot; },
        [this](const Ids& ids) { told.push_back(ids); }, [this](const Ids& ids) { rings.push_back(ids); }}};

    void spawn(int id, int owner) { snapshot["units"].push_back(Json{{"id", id}, {"owner_id", owner}, {"hp", 50}}); }
};

TEST(UnitSelection, SelectAllTakesTheLivingArmyButTheSuper) {
    Fixture f;
    f.selection.select_all_owned_units();
    EXPECT_EQ(f.selection.selected_unit_ids(), (Ids{3, 7}));
    EXPECT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.rings.size(), 1u);
    // Told again every time; the rings only when the list changed.
    f.selection.select_all_owned_units();
    EXPECT_EQ(f.told.size(), 2u);
    EXPECT_EQ(f.rings.size(), 1u);

    f.selection.clear_local_selection();
    EXPECT_TRUE(f.selection.empty());
    EXPECT_EQ(f.told.back(), Ids{});
    EXPECT_EQ(f.rings.back(), Ids{});
    f.selection.clear_local_selection();  // already empty: nothing
    EXPECT_EQ(f.told.size(), 3u);

    // Without a host the selection only empties.
    f.selection.select_all_owned_units();
    f.host.reset();
    f.selection.select_all_owned_units();
    EXPECT_TRUE(f.selection.empty());
    EXPECT_EQ(f.told.size(), 4u);
    EXPECT_EQ(f.selection.local_player_record(), Json::object());
}

TEST(UnitSelection, PruneKeepsTheRuleAfterEachSnapshot) {
    Fixture f;
    // An empty selection stays empty when units spawn.
    f.spawn(8, 0);
    f.selection.prune_selection();
    EXPECT_TRUE(f.selection.empty());
    EXPECT_TRUE(f.told.empty());

    // A non-empty one takes in the newcomers and lets the fallen go.
    f.selection.select_all_owned_units();
    f.spawn(9, 0);
    f.snapshot["units"][0]["hp"] = 0;
    f.selection.prune_selection();
    EXPECT_EQ(f.selection.selected_unit_ids(), (Ids{7, 8, 9}));

    // A fallen player in a running match cannot command: the selection clears.
    f.snapshot["players"][0]["alive"] = false;
    f.selection.prune_selection();
    EXPECT_TRUE(f.selection.empty());
}

TEST(UnitSelection, GhostSpectatorsAndReplaysCannotCommand) {
    Fixture f;
    EXPECT_TRUE(f.selection.local_player_can_issue_commands());
    struct Case {
        const char* player;
        bool over;
        bool ghost;
    };
    for (const Case& c : {Case{R"({"alive": true})", false, false}, Case{R"({})", false, false},
                          Case{R"({"alive": false})", false, true}, Case{R"({"alive": false})", true, false},
                          Case{R"({"ghost_spectator": true})", true, true}, Case{R"(7)", false, false}}) {
        f.snapshot["players"][0] = *JsonText::parse(c.player);
        f.snapshot["over"] = c.over;
        EXPECT_EQ(f.selection.local_player_is_ghost_spectator(), c.ghost) << c.player << " over=" << c.over;
        EXPECT_EQ(f.selection.local_player_can_issue_commands(), !c.ghost) << c.player;
    }
    // The record is taken by position; one outside the list is empty.
    f.host->human_player_id = 5;
    EXPECT_EQ(f.selection.local_player_record(), Json::object());
    EXPECT_FALSE(f.selection.local_player_is_ghost_spectator());

    auto replay = std::make_unique<LocalMatchHost>();
    replay->replay_mode = true;
    replay->human_player_id = 1;
    f.host = std::move(replay);
    EXPECT_FALSE(f.selection.local_player_can_issue_commands());
    f.selection.select_all_owned_units();
    f.selection.prune_selection();
    EXPECT_TRUE(f.selection.empty());
}

}  // namespace
}  // namespace qv
