/*
 * Brings clan input into one form to send and refuses what does not fit, with an empty string or,
 * for rosters, an error code. The cleaners trim and normalise first and test last, so limits apply
 * to the form that is returned. validated_roster builds on clean_format and team_size, which both
 * read FORMATS.
 */
#include "meta/competitive/clan_rules.hpp"

#include <algorithm>

#include "core/plain_text.hpp"

namespace qv {
namespace {

// Changes only a to z, so the bytes of multi-byte characters pass through untouched.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string ClanRules::clean_name(std::string_view name) {
    std::string out;
    for (const char c : PlainText::trimmed(name)) {
        if (!is_blank(c)) {
            out.push_back(c);
        } else if (out.back() != ' ') {
            out.push_back(' ');  // the trimmed text never starts with a blank
        }
    }
    // Counted after the collapse: "Iron", three blanks and "Wolves" count as 11 characters, not
    // 13.
    const std::size_t n = PlainText::char_count(out);
    return n >= 3 && n <= 24 ? out : std::string();
}

std::string ClanRules::clean_tag(std::string_view tag) {
    std::string out = upper_ascii(PlainText::trimmed(tag));
    const std::size_t n = PlainText::char_count(out);
    return n >= 2 && n <= 5 ? out : std::string();
}

// Upper-casing comes before the prefix test, so qv-ab12cd34 is accepted and returned as
// QV-AB12CD34, 11 bytes long.
std::string ClanRules::clean_invite_code(std::string_view code) {
    std::string out = upper_ascii(PlainText::trimmed(code));
    return out.size() == INVITE_LENGTH && starts_with(out, INVITE_PREFIX) ? out : std::string();
}

std::string ClanRules::clean_war_ref(std::string_view ref) {
    std::string out = PlainText::lower_ascii(PlainText::trimmed(ref));
    return out.size() == WAR_REF_LENGTH && starts_with(out, WAR_REF_PREFIX) ? out : std::string();
}

std::string ClanRules::clean_format(std::string_view format_id) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(format_id));
    for (const Format& f : FORMATS) {
        if (f.id == id) return id;
    }
    return {};
}

int ClanRules::team_size(std::string_view format_id) {
    const std::string id = clean_format(format_id);
    for (const Format& f : FORMATS) {
        if (f.id == id) return f.team_size;
    }
    return 0;
}

// Compared as given: unlike a format id, the mode id is neither trimmed nor lower-cased.
bool ClanRules::is_clan_war_mode(std::string_view mode_id) {
    return std::any_of(FORMATS.begin(), FORMATS.end(), [&](const Format& f) { return f.mode_id == mode_id; });
}

ClanRules::Roster ClanRules::validated_roster(std::string_view format_id, const std::vector<std::string>& member_refs) {
    Roster roster;
    roster.format_id = clean_format(format_id);
    // Has to come before the size test: team_size gives 0 for an unknown format, so an empty list
    // would otherwise pass.
    if (roster.format_id.empty()) {
        roster.error = "clan_war_format_not_available";
        return roster;
    }
    if (member_refs.size() != static_cast<std::size_t>(team_size(roster.format_id))) {
        roster.error = "clan_war_roster_size_invalid";
        return roster;
    }
    for (const std::string& raw : member_refs) {
        std::string ref = PlainText::trimmed(raw);
        // Compares trimmed refs, so a ref repeated with extra blanks around it is still found.
        const bool repeated = std::find(roster.member_refs.begin(), roster.member_refs.end(), ref) !=
                              roster.member_refs.end();
        if (!starts_with(ref, MEMBER_REF_PREFIX) || PlainText::char_count(ref) > MEMBER_REF_MAX_LENGTH || repeated) {
            roster.error = "clan_war_roster_invalid";
            // Drops the refs taken so far, so a refused roster carries no partial list.
            roster.member_refs.clear();
            return roster;
        }
        roster.member_refs.push_back(std::move(ref));
    }
    return roster;
}

}  // namespace qv
