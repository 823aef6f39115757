// Kept apart from the other registry tests: it needs a process in which
// nothing has touched the registry yet.
#include <gtest/gtest.h>

#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

TEST(ContentCatalogFill, OnlyTableReadersFill) {
    ASSERT_FALSE(ContentCatalog::is_loaded());
    EXPECT_EQ(ContentCatalog::selectable_map_ids().size(), 1u);
    EXPECT_EQ(ContentCatalog::map_id_for_player_count(4), "kvx_arena_12");
    EXPECT_EQ(ContentCatalog::default_team_assignments(3).size(), 3u);
    EXPECT_EQ(ContentCatalog::default_bot_slots(3, 0).size(), 2u);
    EXPECT_FALSE(ContentCatalog::is_loaded());

    // Each table fills on its first reader, completely; a run that never
    // reads a table never pays for it.
    EXPECT_EQ(ContentCatalog::ranked_race_ids().size(), 4u);
    EXPECT_EQ(ContentCatalog::registered_race_ids().size(), 9u);
    EXPECT_NE(ContentCatalog::get_ruleset("fast_mobile"), nullptr);
    EXPECT_EQ(ContentCatalog::ruleset_ids().size(), 3u);
    EXPECT_NE(ContentCatalog::get_map("kvx_arena_12"), nullptr);
    EXPECT_EQ(ContentCatalog::map_ids().size(), 8u);
    EXPECT_EQ(ContentCatalog::mobile_ui_ids().size(), 1u);
    EXPECT_EQ(ContentCatalog::effect_ids().size(), 23u);
    EXPECT_FALSE(ContentCatalog::is_loaded());  // abilities still unread
    EXPECT_EQ(ContentCatalog::ability_ids().size(), 17u);
    EXPECT_TRUE(ContentCatalog::is_loaded());
}

}  // namespace
}  // namespace qv
