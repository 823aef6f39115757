// What the client refuses before a clan or clan-war request goes out.
#include <gtest/gtest.h>

#include "meta/competitive/clan_rules.hpp"

namespace qv {
namespace {

// Each row sends one raw text through one cleaner, and the rows sit on both sides of the limits.
// Names pass at 3 and 24 letters and fail at 2 and 25, with inner runs of spaces and tabs reduced
// to one space. Tags pass at 2 and 5 letters and fail at 1 and 6. Tags and invite codes come out
// in upper case, war refs and formats in lower case.
TEST(ClanRules, NamesTagsInvitesAndWarRefs) {
    struct Case {
        std::string (*clean)(std::string_view);
        const char* in;
        const char* out;  // "" = refused
    };
    const Case cases[] = {
        {ClanRules::clean_name, "  Iron    Wolves ", "Iron Wolves"},
        {ClanRules::clean_name, "Iron \t Wolves", "Iron Wolves"},
        {ClanRules::clean_name, "Ab", ""},
        {ClanRules::clean_name, "A  b", "A b"},
        {ClanRules::clean_name, "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {ClanRules::clean_name, "abcdefghijklmnopqrstuvwxy", ""},
        {ClanRules::clean_name, "Éclat d'Or", "Éclat d'Or"},
        {ClanRules::clean_tag, " iw ", "IW"},
        {ClanRules::clean_tag, "wolfs", "WOLFS"},
        {ClanRules::clean_tag, "wolves", ""},
        {ClanRules::clean_tag, "w", ""},
        {ClanRules::clean_invite_code, " qv-ab12cd34 ", "QV-AB12CD34"},
        {ClanRules::clean_invite_code, "QV-AB12CD3", ""},
        {ClanRules::clean_invite_code, "QV-AB12CD345", ""},
        {ClanRules::clean_invite_code, "XX-AB12CD34", ""},
        {ClanRules::clean_war_ref, " CLANWAR_0123456789ABCDEF ", "clanwar_0123456789abcdef"},
        {ClanRules::clean_war_ref, "clanwar_0123456789abcde", ""},
        {ClanRules::clean_war_ref, "clanwar_0123456789abcdef0", ""},
        {ClanRules::clean_war_ref, "warclan_0123456789abcdef", ""},
        {ClanRules::clean_format, " 3V3 ", "3v3"},
        {ClanRules::clean_format, "7v7", ""},
        {ClanRules::clean_format, "1v1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.clean(c.in), c.out);
    }
}

TEST(ClanRules, FormatsAndModes) {
    for (const auto& f : ClanRules::FORMATS) {
        // The leading digit of the id is the team size: for "3v3", '3' - '0' gives 3. A format
        // added with a two-digit size would break this check.
        EXPECT_EQ(ClanRules::team_size(f.id), f.id[0] - '0');
        EXPECT_TRUE(ClanRules::is_clan_war_mode(f.mode_id));
    }
    EXPECT_EQ(ClanRules::team_size("7v7"), 0);
    // The mode must match a listed one exactly: a size that is not offered and a missing version
    // suffix are both refused.
    for (const char* mode : {"ranked_duel_v1", "casual_ffa_v1", "clan_war_7v7_v1", "clan_war_2v2", ""}) {
        EXPECT_FALSE(ClanRules::is_clan_war_mode(mode)) << mode;
    }
}

TEST(ClanRules, RosterTable) {
    using Refs = std::vector<std::string>;
    // An empty error means the roster is accepted. Refs are trimmed before they are compared, so "
    // member_a" counts as a repeat of "member_a". The 7v7 row also has too few members for its
    // size, and the format is what gets reported.
    struct Case {
        const char* format;
        Refs refs;
        const char* error;
    };
    // Accepted as it stands, and refused with one more letter at 129, which makes 128 the longest
    // ref allowed.
    const std::string long_ref = "member_" + std::string(121, 'a');  // 128 characters
    const Case cases[] = {
        {"2v2", {"member_a", "member_b"}, ""},
        {" 2V2 ", {" member_a ", "member_b"}, ""},
        {"3v3", {"member_a", "member_b"}, "clan_war_roster_size_invalid"},
        {"3v3", {"member_a", "member_b", "member_c", "member_d"}, "clan_war_roster_size_invalid"},
        {"3v3", {"member_a", "member_b", "member_a"}, "clan_war_roster_invalid"},
        {"3v3", {"member_a", "member_b", " member_a"}, "clan_war_roster_invalid"},
        {"2v2", {"member_a", "bot_b"}, "clan_war_roster_invalid"},
        {"2v2", {"member_a", long_ref}, ""},
        {"2v2", {"member_a", long_ref + "a"}, "clan_war_roster_invalid"},
        {"7v7", {"member_a"}, "clan_war_format_not_available"},
        {"6v6", Refs{"member_1", "member_2", "member_3", "member_4", "member_5", "member_6"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.refs.size()));
        const ClanRules::Roster roster = ClanRules::validated_roster(c.format, c.refs);
        EXPECT_EQ(roster.error, c.error);
        // Format and members are compared only for accepted rosters. The size assertion comes
        // first because the line after it reads element 0.
        if (roster.error.empty()) {
            EXPECT_EQ(roster.format_id, ClanRules::clean_format(c.format));
            ASSERT_EQ(roster.member_refs.size(), c.refs.size());
            EXPECT_EQ(roster.member_refs[0].front(), 'm');  // trimmed
        }
    }
}

}  // namespace
}  // namespace qv
