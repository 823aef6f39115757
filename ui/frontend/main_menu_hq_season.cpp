// SEASON (objectives, reward track, history, each a page at a time) and the
// Velkane ROAD of the HQ. Claims go to the claim handlers, which rebuild the
// HQ; page steps and sub-tabs rebuild it at the end of the frame.
#include <algorithm>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/frontend/menu_progress_bar.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Page sizes for the objective and reward lists. The builders turn them into a page count, clamp
// the stored page to it and then cut out a half-open index range, so changing a size here needs no
// change in the loops.
constexpr int OBJECTIVES_PER_PAGE = 2;
constexpr int REWARDS_PER_PAGE = 5;
// Season XP of one season level.
constexpr std::int64_t SEASON_XP_PER_LEVEL = 125;

// Rounds up, so a partly filled last page still counts: 5 entries at 2 per page give (5 + 1) / 2 =
// 3 pages. An empty list gives 0 by the division and is raised to 1, which keeps the clamp range 0
// to pages - 1 valid in the callers.
int page_count(std::size_t entries, int per_page) {
    return std::max(1, static_cast<int>((entries + static_cast<std::size_t>(per_page) - 1) /
                                        static_cast<std::size_t>(per_page)));
}

// Changes the ASCII letters a to z and leaves other bytes alone, so multi-byte UTF-8 text passes
// through undamaged and the result does not depend on the locale.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// std::int64_t is plain long on some platforms while %lld expects long long, so 64-bit values go
// through here before they reach a printf-style call.
long long lld(std::int64_t v) { return TextFormat::lld(v); }

}  // namespace

// Only the lower bound is applied here, because the number of pages is not known until the list is
// read again. The page builders apply the upper bound. The rebuild is deferred since the step
// comes from a button on the very screen that is rebuilt, and its handler should return first.
void MainMenu::_step_velkane_page(int& page, int delta) {
    page = std::max(0, page + delta);
    call_deferred([this] { _rebuild_progression_screen(); });
}

// Builds the tab row and then just the one selected sub-page. The tab handler changes the selected
// id, and the next build picks the matching builder from it.
std::unique_ptr<Control> MainMenu::_build_velkane_season_page() {
    auto page = hq::column("VelkanePageSeason", 4);
    _velkane_subtabs(*page,
                     {{"objectives", "OBJECTIVES", "Objectives"},
                      {"rewards", "REWARDS", "Rewards"},
                      {"history", "HISTORY", "History"}},
                     _velkane_season_subpage, [this](const std::string& id) { _on_velkane_season_subpage_selected(id); },
                     "VelkaneSeasonTab");
    std::unique_ptr<Control> sub;
    if (_velkane_season_subpage == "rewards") {
        sub = _build_velkane_season_rewards();
    } else if (_velkane_season_subpage == "history") {
        sub = _build_velkane_season_history();
    } else {
        // Objectives is also the fallback, so an unknown or empty id still yields a page and sub
        // is never null when it is used below.
        sub = _build_velkane_season_objectives();
    }
    sub->v_size = SizeFlag::expand_fill;
    page->add_child(std::move(sub));
    return page;
}

// These ids have to match the ones given to the tabs and the ones compared in
// _build_velkane_season_page. A new sub-page needs an entry in each of the three places.
void MainMenu::_on_velkane_season_subpage_selected(const std::string& subpage) {
    _select_velkane_id(_velkane_season_subpage, subpage, {"objectives", "rewards", "history"});
}

// Each list keeps its own page number, so paging through one does not move the others.
void MainMenu::_on_velkane_season_objective_page(int delta) { _step_velkane_page(_velkane_season_objective_page, delta); }
void MainMenu::_on_velkane_season_reward_page(int delta) { _step_velkane_page(_velkane_season_reward_page, delta); }
void MainMenu::_on_velkane_season_history_page(int delta) { _step_velkane_page(_velkane_season_history_page, delta); }

// Shows the season level with its progress bar, then the weekly missions that are not yet claimed,
// two at a time. The stored page is corrected here, as claiming a mission shortens the list
// between builds.
std::unique_ptr<Control> MainMenu::_build_velkane_season_objectives() {
    auto card = hq::card("SeasonJourneyCard");
    auto body = hq::column("SeasonJourneyColumn", 4);
    body->add_child(hq::line("SEASON ZERO  •  OBJECTIVES", "SeasonHeading", 15, UiKit::GOLD));
    // One snapshot feeds both the text line and the bar, so the two cannot disagree within a
    // build. Missing fields take the defaults, and an empty profile reads LEVEL 0/30 with 0 XP and
    // 0 ready.
    const Json profile = hub().profile_snapshot();
    body->add_child(hq::line(TextFormat::printf("LEVEL %lld/%lld  •  %lld XP  •  %lld READY",
                                                lld(Dict::get_int(profile, "season_level", 0)),
                                                lld(Dict::get_int(profile, "season_level_count", 30)),
                                                lld(Dict::get_int(profile, "season_xp", 0)),
                                                lld(Dict::get_int(profile, "weekly_missions_claimable", 0))),
                             "SeasonLevelLine", 13, UiKit::TEXT));
    auto bar = std::make_unique<MenuProgressBar>("SeasonProgress");
    bar->custom_minimum_size = {0.0f, 10.0f};
    // The bar measures XP within the current level, not the season total: 50 XP into a level is 50
    // of 125, or 40 percent.
    bar->max_value = static_cast<double>(SEASON_XP_PER_LEVEL);
    bar->value = static_cast<double>(Dict::get_int(profile, "season_level_xp", 0));
    body->add_child(std::move(bar));

    // Claimed missions are dropped before the pages are counted. Otherwise they would use up slots
    // and leave gaps or blank pages.
    std::vector<Json> open;
    for (const Json& e : hub().weekly_mission_entries()) {
        if (!Dict::get_bool(e, "claimed", false)) open.push_back(e);
    }
    const int pages = page_count(open.size(), OBJECTIVES_PER_PAGE);
    // The clamped value is written back so that the next step starts from the page on display.
    // With 3 open missions and page 1 shown, claiming one leaves 2 missions and a single page, and
    // the stored page falls back to 0.
    _velkane_season_objective_page = std::clamp(_velkane_season_objective_page, 0, pages - 1);
    const std::size_t from = static_cast<std::size_t>(_velkane_season_objective_page * OBJECTIVES_PER_PAGE);
    // The last page may be short. For 3 missions, page 1 covers the indexes from 2 up to but not
    // including 3. With no missions both ends are 0 and the loop does not run.
    const std::size_t to = std::min(from + OBJECTIVES_PER_PAGE, open.size());
    for (std::size_t i = from; i < to; ++i) {
        const Json& e = open[i];
        const std::string id = Dict::get_string(e, "id");
        std::string description = Dict::get_string(e, "description");
        if (description.empty()) description = "Weekly objective";
        auto r = hq::row("WeeklyMissionRow_" + id, 8);
        // The description is passed as an argument and not as the format, so a percent sign in it
        // is printed as it stands.
        r->add_child(hq::dim_line(TextFormat::printf("%s  %lld/%lld", description.c_str(),
                                                     lld(Dict::get_int(e, "progress", 0)),
                                                     lld(Dict::get_int(e, "target", 1))),
                                  "WeeklyMissionText_" + id, 13));
        // Whether a mission can be claimed is read from the entry and not worked out from progress
        // and target, so the button follows the hub's own decision.
        const bool claimable = Dict::get_bool(e, "claimable", false);
        auto claim = hq::button("CLAIM", claimable ? "green" : "grey", "WeeklyMissionClaim_" + id);
        claim->custom_minimum_size.x = 104.0f;
        claim->disabled = !claimable;
        // The id is captured by value. The entry it came from lives in a local vector that is gone
        // by the time the button is pressed.
        claim->pressed.connect([this, id] { _on_claim_weekly_mission(id); });
        r->add_child(std::move(claim));
        body->add_child(std::move(r));
    }
    if (pages > 1) {
        body->add_child(hq::step_row("SeasonObjectives",
                                 TextFormat::printf("OBJECTIVES %d/%d", _velkane_season_objective_page + 1, pages),
                                 _velkane_season_objective_page == 0, _velkane_season_objective_page == pages - 1,
                                 [this](int d) { _on_velkane_season_objective_page(d); }));
    }
    card->add_child(std::move(body));
    return card;
}

// Shows the reward track five levels at a time in a grid of two columns. Unlike the objectives,
// claimed levels stay in the list and are marked with a tick, so a level keeps its place on the
// track.
std::unique_ptr<Control> MainMenu::_build_velkane_season_rewards() {
    auto card = hq::card("SeasonJourneyCard");
    auto body = hq::column("SeasonJourneyColumn", 4);
    body->add_child(hq::line("SEASON ZERO  •  REWARD TRACK", "SeasonHeading", 15, UiKit::GOLD));
    const Json entries = hub().season_journey_entries();
    // Anything but an array counts as empty, so the loop below never indexes into a value of
    // another type.
    const std::size_t n = entries.is_array() ? entries.size() : 0;
    const int pages = page_count(n, REWARDS_PER_PAGE);
    _velkane_season_reward_page = std::clamp(_velkane_season_reward_page, 0, pages - 1);
    const std::size_t from = static_cast<std::size_t>(_velkane_season_reward_page * REWARDS_PER_PAGE);
    const std::size_t to = std::min(from + REWARDS_PER_PAGE, n);
    auto grid = std::make_unique<GridContainer>(2, "SeasonRewardGrid");
    grid->add_constant_override("h_separation", 8);
    grid->add_constant_override("v_separation", 4);
    for (std::size_t i = from; i < to; ++i) {
        const Json& e = entries[i];
        // If an entry has no level, its position in the whole track is used and not its position
        // on the page: index 5, the first on page 1, becomes level 6.
        const auto level = static_cast<int>(Dict::get_int(e, "level", static_cast<std::int64_t>(i) + 1));
        std::string label = Dict::get_string(e, "reward_label");
        // Taken before the fallback text is filled in, so a reward without a label shows "Reward"
        // in the row but gets no made-up tooltip.
        const std::string tooltip = label;
        if (label.empty()) label = "Reward";
        auto r = hq::row(TextFormat::printf("SeasonRewardRow_%d", level), 6);
        r->h_size = SizeFlag::expand_fill;
        r->add_child(_velkane_art_icon(_velkane_reward_art_slot(e), {30.0f, 30.0f},
                                       TextFormat::printf("SeasonRewardArt_%d", level)));
        r->add_child(hq::line(TextFormat::printf("LV %d  •  %s", level, label.c_str()),
                              TextFormat::printf("SeasonRewardText_%d", level), 12, UiKit::TEXT));
        const bool claimable = Dict::get_bool(e, "claimable", false);
        auto b = hq::button(Dict::get_bool(e, "claimed", false) ? "✓" : "CLAIM", claimable ? "green" : "dark",
                            TextFormat::printf("SeasonLevel_%d", level), 13);
        b->custom_minimum_size.x = 84.0f;
        b->disabled = !claimable;
        b->tooltip = tooltip;
        // A separate copy for the handler to capture, because entries is destroyed when this
        // function returns while the button lives on.
        const Json reward = Dict::get_object(e, "reward");
        b->pressed.connect([this, level, reward] { _on_claim_season_reward(level, reward); });
        r->add_child(std::move(b));
        grid->add_child(std::move(r));
    }
    body->add_child(std::move(grid));
    // The shown range counts from 1. With 12 rewards, page index 2 has from = 10 and to = 12 and
    // reads 11–12 / 12. An empty track reads 0–0 / 0 and not 1–0.
    const std::size_t first_shown = n == 0 ? 0 : from + 1;
    // This row is added even for a single page, since it also carries the total. In that case the
    // first-page and last-page flags are both true.
    body->add_child(hq::step_row("SeasonRewards",
                             TextFormat::printf("REWARDS %zu–%zu / %zu", first_shown, to, n),
                             _velkane_season_reward_page == 0, _velkane_season_reward_page == pages - 1,
                             [this](int d) { _on_velkane_season_reward_page(d); }));
    if (n == 0) {
        body->add_child(_velkane_art_icon("locked_medal", {42.0f, 42.0f}, "SeasonRewardEmptyArt"));
        body->add_child(hq::dim_line("SEASON REWARDS ARE LOCKED UNTIL THE AUTHORITY MANIFEST ARRIVES",
                                     "SeasonRewardEmptyText", 12));
    }
    card->add_child(std::move(body));
    return card;
}

// Shows one finished season per page, so the page number is also the index into the recaps.
std::unique_ptr<Control> MainMenu::_build_velkane_season_history() {
    auto card = hq::card("SeasonRecapCard");
    // At a visible width of 760 or less the card asks for a width of 610 and is centred instead of
    // keeping its default sizing.
    if (_visible_menu_size().x <= 760.0f) {
        card->custom_minimum_size.x = 610.0f;
        card->h_size = SizeFlag::shrink_center;
    }
    auto body = hq::column("SeasonRecapColumn", 4);
    body->add_child(hq::line("SEASON HISTORY", "SeasonHeading", 15, UiKit::GOLD));
    const Json recaps = hub().season_recap_history();
    const int count = recaps.is_array() ? static_cast<int>(recaps.size()) : 0;
    // The early return also protects the clamp below: with count at 0 its upper bound would be -1,
    // which is under the lower bound and undefined for std::clamp.
    if (count == 0) {
        body->add_child(_velkane_art_icon("locked_medal", {46.0f, 46.0f}, "SeasonHistoryEmptyArt"));
        body->add_child(hq::dim_line("YOUR FIRST COMPLETED SEASON WILL APPEAR HERE.", "SeasonHistoryEmptyText", 12));
        card->add_child(std::move(body));
        return card;
    }
    const int index = std::clamp(_velkane_season_history_page, 0, count - 1);
    const Json& recap = recaps[static_cast<std::size_t>(index)];
    std::string name = Dict::get_string(recap, "season_id", "season");
    // The 12 is the length of "season_zero_" and must change with that text. An id of
    // season_zero_first_light becomes FIRST LIGHT, while season_one has no such part and becomes
    // SEASON ONE.
    if (const auto at = name.find("season_zero_"); at != std::string::npos) name.erase(at, 12);
    std::replace(name.begin(), name.end(), '_', ' ');
    name = upper(name);
    body->add_child(hq::line(TextFormat::printf("%s COMPLETE  •  %d/%d", name.c_str(), index + 1, count),
                             "SeasonRecapTitle", 14, UiKit::GOLD));
    std::string division = Dict::get_string(recap, "peak_division");
    if (division.empty()) division = "recruit";
    // The temporary string from upper() lives until the end of the whole expression, so its
    // c_str() pointer stays valid while printf reads it.
    body->add_child(hq::line(TextFormat::printf("PEAK %s (%lld LP)  •  %lld WINS / %lld MATCHES",
                                                upper(division).c_str(),
                                                lld(Dict::get_int(recap, "peak_league_points", 0)),
                                                lld(Dict::get_int(recap, "wins", 0)),
                                                lld(Dict::get_int(recap, "matches", 0))),
                             "SeasonRecapPeak", 13, UiKit::TEXT));
    std::string faction = Dict::get_string(recap, "favorite_faction_id");
    if (faction.empty()) faction = "human";
    body->add_child(hq::dim_line(TextFormat::printf("FAVORITE %s  •  BEST TRIAL %lld", upper(faction).c_str(),
                                                    lld(Dict::get_int(recap, "best_trial_score", 0))),
                                 "SeasonRecapFavorite", 12));
    // The equipped badge comes from the current account and not from the recap, so an old season's
    // page shows what is worn now.
    const std::string equipped =
        Dict::get_string(Dict::get_object(hub().competitive_snapshot(), "account"), "equipped_season_badge_id");
    const std::string badge = Dict::get_string(recap, "earned_badge_id");
    // The test for an empty badge matters: a season without a badge would otherwise equal an
    // account with none equipped and be shown as EQUIPPED.
    const bool is_equipped = !badge.empty() && badge == equipped;
    auto equip = hq::button(is_equipped ? "EQUIPPED" : "EQUIP EARNED BADGE", is_equipped ? "grey" : "green",
                            TextFormat::printf("SeasonRecapEquip_%d", index));
    equip->disabled = badge.empty() || is_equipped;
    equip->pressed.connect([this, badge] { _on_equip_season_badge(badge); });
    body->add_child(std::move(equip));
    if (count > 1) {
        body->add_child(hq::step_row("SeasonHistory", TextFormat::printf("HISTORY %d/%d", index + 1, count),
                                 index == 0, index == count - 1,
                                 [this](int d) { _on_velkane_season_history_page(d); }));
    }
    card->add_child(std::move(body));
    return card;
}

// Lists the road milestones on a single page. Each row's button is also recorded by level in
// _velkane_reward_controls.
std::unique_ptr<Control> MainMenu::_build_velkane_road_page() {
    auto page = hq::column("VelkanePageRoad", 4);
    page->add_child(hq::line("VELKANE ROAD", "VelkaneRoadTitle", 16, UiKit::GOLD));
    page->add_child(hq::dim_line("FIVE COMMAND MILESTONES  •  CLAIM COINS AS YOU ADVANCE", "VelkaneRoadLine", 12));
    auto list = hq::column("VelkaneRoadRewards", 4);
    list->v_size = SizeFlag::expand_fill;
    // The map holds plain pointers to buttons of the page built before, so it is emptied before
    // the new rows register theirs.
    _velkane_reward_controls.clear();
    const Json entries = hub().velkane_road_entries();
    for (const Json& e : entries) {
        const auto level = static_cast<int>(Dict::get_int(e, "level", 0));
        const bool unlocked = Dict::get_bool(e, "unlocked", false);
        const bool claimed = Dict::get_bool(e, "claimed", false);
        // Worked out here from two flags, unlike the season lists, whose entries carry a claimable
        // flag of their own.
        const bool claimable = unlocked && !claimed;
        auto r = hq::row(TextFormat::printf("VelkaneRoad_%d", level), 8);
        r->add_child(_velkane_art_icon(_velkane_road_art_slot(e), {34.0f, 34.0f},
                                       TextFormat::printf("VelkaneRoadArt_%d", level)));
        auto badge = UiKit::make_label(TextFormat::printf("LV %d", level), 14, UiKit::GOLD);
        badge->name = TextFormat::printf("VelkaneRoadLevel_%d", level);
        badge->custom_minimum_size = {56.0f, 0.0f};
        badge->vertical_alignment = VAlign::center;
        r->add_child(std::move(badge));
        r->add_child(hq::line(TextFormat::printf("%s  •  %lld Coins", Dict::get_string(e, "title").c_str(),
                                                 lld(Dict::get_int(e, "coins", 0))),
                              TextFormat::printf("VelkaneRoadText_%d", level), 13, UiKit::TEXT));
        // Claimed is tested first, so a milestone already paid out reads CLAIMED whatever its
        // unlocked flag says. A locked one shows the level it needs.
        const std::string caption = claimed ? "CLAIMED" : unlocked ? "CLAIM" : TextFormat::printf("LV %d", level);
        auto claim = hq::button(caption, claimable ? "green" : "dark", TextFormat::printf("VelkaneRoadClaim_%d", level));
        claim->custom_minimum_size.x = 110.0f;
        claim->disabled = !claimable;
        claim->pressed.connect([this, level] { _on_claim_velkane_reward(level); });
        // The row takes ownership and the map keeps the returned pointer without owning it. Moving
        // the row into the list afterwards does not move the button, so the pointer stays good. If
        // two entries share a level, the map keeps the later one.
        _velkane_reward_controls[level] = r->add_child(std::move(claim));
        list->add_child(std::move(r));
    }
    if (!entries.is_array() || entries.empty()) {
        list->add_child(_velkane_art_icon("locked_medal", {46.0f, 46.0f}, "VelkaneRoadEmptyArt"));
        list->add_child(hq::dim_line("VELKANE ROAD REWARDS ARE LOCKED UNTIL THE AUTHORITY MANIFEST ARRIVES",
                                     "VelkaneRoadEmptyText", 12));
    }
    page->add_child(std::move(list));
    return page;
}

}  // namespace qv
