#pragma once
// What the client checks of a clan or clan-war request before it goes to the
// authority: clan names and tags, invite codes, war refs, the five war
// formats with their team sizes and match modes, and war rosters. Each
// cleaner answers the form to send, or empty when the input is refused.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ClanRules {
public:
    struct Format {
        std::string_view id;
        int team_size;
        std::string_view mode_id;
    };
    static constexpr std::array<Format, 5> FORMATS = {{
        {"2v2", 2, "clan_war_2v2_v1"},
        {"3v3", 3, "clan_war_3v3_v1"},
        {"4v4", 4, "clan_war_4v4_v1"},
        {"5v5", 5, "clan_war_5v5_v1"},
        {"6v6", 6, "clan_war_6v6_v1"},
    }};
    static constexpr std::string_view WAR_REF_PREFIX = "clanwar_";
    static constexpr std::size_t WAR_REF_LENGTH = 24;
    static constexpr std::string_view INVITE_PREFIX = "QV-";
    static constexpr std::size_t INVITE_LENGTH = 11;
    static constexpr std::string_view MEMBER_REF_PREFIX = "member_";
    static constexpr std::size_t MEMBER_REF_MAX_LENGTH = 128;

    // Trimmed, runs of blanks collapsed to one space; 3 to 24 characters.
    static std::string clean_name(std::string_view name);
    // Trimmed and upper-cased; 2 to 5 characters.
    static std::string clean_tag(std::string_view tag);
    // Trimmed and upper-cased; "QV-" and eight more characters.
    static std::string clean_invite_code(std::string_view code);
    // Trimmed and lower-cased; "clanwar_" and sixteen more characters.
    static std::string clean_war_ref(std::string_view ref);
    // Trimmed and lower-cased; one of the five format ids.
    static std::string clean_format(std::string_view format_id);
    // Players per clan of a format (cleaned first); 0 for another id.
    static int team_size(std::string_view format_id);
    static bool is_clan_war_mode(std::string_view mode_id);

    struct Roster {
        std::string error;  // empty when the roster fits
        std::string format_id;
        std::vector<std::string> member_refs;  // trimmed
    };
    // The format, then the roster's size, then each ref (trimmed, "member_",
    // at most 128 characters, no repeat).
    static Roster validated_roster(std::string_view format_id, const std::vector<std::string>& member_refs);
};

}  // namespace qv
