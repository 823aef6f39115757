// The release table of the gear visuals: which (slot, race, tier) loads and
// under which status, and the per-race summary the runtime reports.
#include <gtest/gtest.h>

#include "presentation/gear/production_equipment_approval.hpp"

namespace qv {
namespace {

using A = ProductionEquipmentApproval;

TEST(ProductionEquipmentApproval, LoadsAndStatusesFollowTheTable) {
    struct Case {
        const char* slot;
        const char* faction;
        int tier;
        bool loads;
        const char* status;
    };
    const Case cases[] = {
        {"helm", "human", 0, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"helm", "human", 10, true, A::APPROVED_FOR_RUNTIME},
        {"helmet", "human", 11, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"armor", "orc", 1, true, A::APPROVED_FOR_RUNTIME},
        {"armor", "devil", 2, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"armor", "devil", 1, true, A::APPROVED_FOR_LOCKED_QA},
        {"helmet", "devil", 10, true, A::APPROVED_FOR_LOCKED_QA},
        {"helmet", "devil", 0, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"shield", "", -5, true, A::APPROVED_FOR_RUNTIME},
        {"wings", "devil", 5, true, A::APPROVED_FOR_LOCKED_QA},
        {"weapon", "goblin", 99, true, A::APPROVED_FOR_RUNTIME},
        {"helmet", "goblin", 3, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"armor", "human", -1, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
        {"cape", "human", 1, false, A::REJECTED_PENDING_CONVERSION_REPLACEMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " " + c.faction + " " + std::to_string(c.tier));
        EXPECT_EQ(A::loads_in_gallery_and_match(c.slot, c.faction, c.tier), c.loads);
        EXPECT_EQ(A::status_for(c.faction, c.slot, c.tier), c.status);
    }
    EXPECT_EQ(A::normalized_slot("helm"), "helmet");
    EXPECT_EQ(A::normalized_slot("wings"), "wings");
}

TEST(ProductionEquipmentApproval, PlayerFacingExcludesTheDevil) {
    EXPECT_FALSE(A::player_facing_authorized("devil", "weapon", 3));
    EXPECT_TRUE(A::loads_in_gallery_and_match("weapon", "devil", 3));
    EXPECT_TRUE(A::player_facing_authorized("elf", "weapon", 3));
    EXPECT_FALSE(A::player_facing_authorized("elf", "helmet", 0));
}

TEST(ProductionEquipmentApproval, SummaryPerRace) {
    const Json orc = A::summary_for("orc");
    EXPECT_EQ(orc["rejected_slots"], Json::array());
    EXPECT_EQ(orc["approved_exact_replacements"], Json::object());
    EXPECT_EQ(orc["runtime_slots"], Json({"weapon", "shield", "helmet", "armor", "wings"}));
    EXPECT_FALSE(orc["devil_locked_qa_only"].get<bool>());

    EXPECT_EQ(A::summary_for("goblin")["rejected_slots"], Json({"helmet", "armor"}));

    const Json devil = A::summary_for("devil");
    EXPECT_TRUE(devil["devil_locked_qa_only"].get<bool>());
    EXPECT_EQ(devil["rejected_slots"], Json::array());
    EXPECT_EQ(devil["approved_exact_replacements"]["helmet"], Json({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(devil["approved_exact_replacements"]["armor"], Json({1}));
    EXPECT_EQ(devil["faction"], "devil");
}

}  // namespace
}  // namespace qv
