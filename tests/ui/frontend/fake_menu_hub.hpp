/*
 * Simulates the application side of the menus in memory: public fields hold the state, getters
 * return it, and actions log themselves, check their preconditions and change those same fields,
 * so a later getter shows the result. Three switches steer most of the online paths:
 * services_online chooses between a simulated online answer and the base class, authority_ready
 * gates the casual calls, and online_answer overrides the ranked, leaderboard and rival calls.
 * Account deletion is the one flow with a fixed order, because confirming needs the ticket that
 * beginning it issued. Clan requests sent online go to their own list instead of the call log.
 */
#pragma once
// A scripted application hub for the menu tests: every answer is a field
// set by the test, and every call the menu makes is recorded in order.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/plain_text.hpp"
#include "meta/home/mobile_competitive_state.hpp"
#include "sim/content/content_catalog.hpp"
#include "ui/frontend/menu_hub.hpp"

namespace qv::test {

class FakeMenuHub final : public MenuHub {
public:
    explicit FakeMenuHub(std::string save_path = "/nonexistent/offline_save.json") : MenuHub(std::move(save_path)) {}

    bool large_text = false;
    bool reduced_motion = false;
    // Feeds both developer_ui_enabled and, while stored_ui_mode is empty, ui_mode. Setting
    // stored_ui_mode by hand changes only the second, so a test can make the two disagree.
    bool developer = false;
    // The stored interface mode as the hub reports it; empty follows `developer`.
    std::string stored_ui_mode;
    // Presets the graphics setter refuses.
    std::vector<std::string> refused_presets;
    // Whether the last settings save reached its file.
    bool settings_save_works = true;
    // The notice of refused documents, handed out once.
    std::string refused_notice;

    // Online state, scripted.
    bool services_online = false;
    // Replaced as a whole when a casual queue request succeeds; the other casual calls leave it
    // alone, so a test moves it on by assigning the next state.
    Json ranked_state = Json{{"state", "offline"}};
    Json profile_data = Json::object();
    Json service_status = Json::object();
    Json environment = Json::object();
    Json competitive = Json::object();
    // Scripted answers of the online calls; null answers as the online
    // authority would on a request that left (or the offline base refuses).
    Json oidc_answer;
    // A non-null value here is returned by export_account_data before the base class is asked,
    // whether or not services are online.
    Json export_answer;
    // The clock deletion tickets run on; null never expires them.
    const Clock* clock = nullptr;
    // The last six characters become part of the deletion phrase, and a confirmed deletion puts a
    // new id here. An empty id sends the start of a deletion to the base class, and no ticket is
    // issued.
    std::string profile_id = "guest_7f3a9c";
    // Holds the arguments of each casual queue request as the menu passed them, refused requests
    // included, whereas display_names gets only cleaned names that were accepted online.
    std::vector<Json> casual_requests;
    std::vector<std::string> display_names;
    // Counts confirmed deletions and also numbers the replacement guest ids, so changing it by
    // hand changes the next id.
    int deletions = 0;
    // Signals the next call emits the way the application object would.
    bool emit_identity_on_oidc = true;
    Json attention = Json::object();
    Json profile = Json::object();
    bool authority_ready = false;
    bool transport_ready = false;
    // Answers to the preference setters; null accepts like the offline hub.
    std::optional<bool> faction_answer;
    std::optional<bool> hero_answer;

    // Entries are the method name followed by its logged arguments, joined by colons, with
    // booleans spelled out, as in "set_rewarded_ad_consent:true:false". Tests compare these
    // strings, so a changed format or argument order breaks them. An entry shows that a call was
    // made, not that it succeeded, because logging comes before the checks.
    std::vector<std::string> calls;
    std::vector<Json> begun_matches;
    std::vector<Json> ensured_matches;

    bool large_text_enabled() const override { return large_text; }
    bool settings_saved() const override { return settings_save_works; }
    // The exchange returns the text and leaves the field empty in one step, so a second call gets
    // an empty string until the test sets a new notice.
    std::string take_refused_documents_notice() override { return std::exchange(refused_notice, std::string()); }
    bool reduced_motion_enabled() const override { return reduced_motion; }
    bool set_large_text_enabled(bool on) override {
        calls.push_back(std::string("set_large_text_enabled:") + (on ? "true" : "false"));
        // The field is written directly and the base class is not told, so large_text_enabled
        // reports the new value at once. The reduced motion setter works the same way.
        large_text = on;
        return true;
    }
    bool set_reduced_motion_enabled(bool on) override {
        calls.push_back(std::string("set_reduced_motion_enabled:") + (on ? "true" : "false"));
        reduced_motion = on;
        return true;
    }
    std::string ui_mode() const override {
        if (!stored_ui_mode.empty()) return stored_ui_mode;
        return std::string(developer ? UI_MODE_DEVELOPER : UI_MODE_PRODUCTION);
    }
    bool developer_ui_enabled() const override { return developer; }
    bool set_ui_mode(std::string_view mode) override {
        calls.push_back("set_ui_mode:" + std::string(mode));
        // The base class judges the mode first, and a refusal leaves both fields as they were.
        // Only after acceptance is the stored mode cleared; if it stayed set, ui_mode would go on
        // returning the old text and hide the new value of developer.
        if (!MenuHub::set_ui_mode(mode)) return false;
        stored_ui_mode.clear();
        developer = mode == UI_MODE_DEVELOPER;
        return true;
    }
    void set_master_volume(int value) override {
        calls.push_back("set_master_volume:" + std::to_string(value));
        MenuHub::set_master_volume(value);
    }
    bool set_graphics_quality(std::string_view id) override {
        calls.push_back("set_graphics_quality:" + std::string(id));
        // A refused preset returns before the base class is called, so the base never receives it,
        // while the attempt still shows in the log.
        if (std::find(refused_presets.begin(), refused_presets.end(), id) != refused_presets.end()) return false;
        return MenuHub::set_graphics_quality(id);
    }
    bool set_army_control_mode(std::string_view mode, std::string_view context) override {
        calls.push_back("set_army_control_mode:" + std::string(mode) + ":" + std::string(context));
        return MenuHub::set_army_control_mode(mode, context);
    }
    bool set_anonymous_analytics_enabled(bool on) override {
        calls.push_back(std::string("set_anonymous_analytics_enabled:") + (on ? "true" : "false"));
        return MenuHub::set_anonymous_analytics_enabled(on);
    }
    Json set_rewarded_ad_consent(bool on, bool underage) override {
        calls.push_back(std::string("set_rewarded_ad_consent:") + (on ? "true" : "false") + ":" +
                        (underage ? "true" : "false"));
        return MenuHub::set_rewarded_ad_consent(on, underage);
    }
    Json set_retention_analytics_consent(bool on) override {
        calls.push_back(std::string("set_retention_analytics_consent:") + (on ? "true" : "false"));
        // Online, the answer says only that a request was started, with a fixed request id. No
        // consent is stored in this class, so a test that needs the outcome has to script it.
        if (!services_online) return MenuHub::set_retention_analytics_consent(on);
        return Json{{"started", true}, {"request_id", "req_1"}};
    }

    bool public_services_online() const override { return services_online; }
    bool another_instance = false;
    bool take_another_instance_notice() override {
        // The flag is read before it is cleared, so the notice is reported once and then stays
        // false until the test raises it again.
        const bool first = another_instance;
        another_instance = false;
        return first;
    }
    Json remote_ranked_state() const override { return ranked_state; }
    Json remote_profile_data() const override { return profile_data; }
    Json remote_service_status() const override { return service_status; }
    void set_remote_service_status(std::string_view key, const Json& value) override {
        // Writes into the same object that remote_service_status returns, replacing any earlier
        // value under that key.
        service_status[std::string(key)] = value;
    }
    Json runtime_environment() const override { return environment; }
    Json competitive_snapshot() const override { return competitive; }

    // The casual calls refuse in the application object's order.
    Json request_remote_casual_queue(std::string_view faction, int latency, std::string_view hero,
                                     bool bots) override {
        calls.emplace_back("request_remote_casual_queue");
        // Recorded before either check, so refused requests are listed too, with the faction in
        // its original spelling. The latency, hero and bot choice are only recorded and do not
        // affect the answer.
        casual_requests.push_back(Json{{"faction_id", std::string(faction)},
                                       {"latency_ms", latency},
                                       {"hero_id", std::string(hero)},
                                       {"bot_fallback", bots}});
        if (!authority_ready) return refused("started", "casual_authority_unavailable");
        const std::vector<std::string> pool = ContentCatalog::ranked_race_ids();
        // The faction is trimmed and lowercased before the lookup, so surrounding spaces or
        // capitals do not cause a refusal. The cleaned id goes into the ranked state.
        const std::string id = PlainText::lower_ascii(PlainText::trimmed(faction));
        if (std::find(pool.begin(), pool.end(), id) == pool.end()) {
            return refused("started", "faction_not_casual_eligible");
        }
        // The state must be replaced before the signal goes out, because a listener may call
        // remote_ranked_state from its handler and would otherwise read the old one.
        ranked_state = Json{{"state", "joining_queue"}, {"mode_id", "casual_ffa_v1"}, {"faction_id", id}};
        remote_ranked_state_changed.emit(ranked_state);
        return Json{{"started", true}};
    }
    Json cancel_remote_casual_queue() override {
        calls.emplace_back("cancel_remote_casual_queue");
        // A cancel is only acknowledged: ranked_state keeps its "joining_queue" value and no
        // signal is emitted, so the test has to script the state that follows.
        if (!authority_ready) return refused("started", "casual_authority_unavailable");
        return Json{{"started", true}};
    }
    Json join_remote_casual_match(std::string_view id) override {
        calls.push_back("join_remote_casual_match:" + std::string(id));
        // Two causes share one code here: an authority that is not ready, and an id that is empty
        // or only whitespace. A test telling them apart must look at its own setup.
        if (!authority_ready || PlainText::trimmed(id).empty()) return refused("started", "casual_match_unavailable");
        return Json{{"started", true}};
    }
    Json refresh_remote_casual_state(std::string_view id) override {
        calls.push_back("refresh_remote_casual_state:" + std::string(id));
        if (!authority_ready) return refused("started", "casual_authority_unavailable");
        return Json{{"started", true}};
    }
    Json begin_native_oidc_login() override {
        calls.emplace_back("begin_native_oidc_login");
        // The scripted answer outranks the online switch and returns before the login state is
        // written or a signal sent, so it suits failures that should leave no trace.
        if (!oidc_answer.is_null()) return oidc_answer;
        if (!services_online) return MenuHub::begin_native_oidc_login();
        // The login state is set before the signal, so a listener sees "browser_open" both in the
        // payload and through remote_service_status. With emit_identity_on_oidc off, the state
        // still changes but nobody is told.
        service_status["oidc_login_state"] = "browser_open";
        if (emit_identity_on_oidc) remote_identity_state_changed.emit(service_status);
        return Json{{"started", true}};
    }
    Json set_remote_display_name(std::string_view name) override {
        calls.push_back("set_remote_display_name:" + std::string(name));
        if (!services_online) return MenuHub::set_remote_display_name(name);
        // The name is judged after cleaning, so one that cleans down to nothing is refused and not
        // listed. Success adds the cleaned text to display_names but leaves the profile fields
        // unchanged, as the request has only been started.
        const std::string clean = clean_display_name(name);
        if (clean.empty()) return refused("started", "display_name_invalid");
        display_names.push_back(clean);
        return Json{{"started", true}};
    }
    // The guest's own rename: the name lands in the competitive account.
    Json set_local_display_name(std::string_view name) override {
        calls.push_back("set_local_display_name:" + std::string(name));
        // Unlike the online rename, this one takes effect immediately and ignores services_online.
        // Its answers therefore use "applied" where the online call uses "started".
        const std::string clean = clean_display_name(name);
        if (clean.empty()) return refused("applied", "display_name_invalid");
        // A test may have put a null or another non-object value into competitive; it is replaced
        // by an empty object so that the nested write below can create the account entry. Other
        // fields of an existing object are kept.
        if (!competitive.is_object()) competitive = Json::object();
        competitive["account"]["display_name"] = clean;
        return Json{{"applied", true}, {"display_name", clean}};
    }
    Json export_account_data() override {
        calls.emplace_back("export_account_data");
        if (!export_answer.is_null()) return export_answer;
        return MenuHub::export_account_data();
    }
    // Tickets as the application object issues them: 300 seconds on `clock`.
    Json begin_local_account_deletion() override {
        calls.emplace_back("begin_local_account_deletion");
        if (profile_id.empty()) return MenuHub::begin_local_account_deletion();
        // Takes the last six characters, or the whole id if it is shorter, since the subtraction
        // would wrap around for a short string. For "guest_7f3a9c" the length is 12, so the cut
        // starts at 6 and gives "7f3a9c".
        std::string tail = profile_id.substr(profile_id.size() >= 6 ? profile_id.size() - 6 : 0);
        // Only the letters a to z are raised, by subtracting 32, and digits pass unchanged, so
        // "7f3a9c" becomes "7F3A9C" and the phrase to type is "DELETE 7F3A9C".
        for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        // Issuing a ticket overwrites any earlier one, so at most one is open and the 300 seconds
        // start again. The token text is the same for each ticket, which lets tests predict it.
        _ticket = Json{{"started", true},
                       {"token", "delete_ticket_" + std::string(32, 'a')},
                       {"confirmation_phrase", "DELETE " + tail},
                       {"expires_at_unix", now() + 300},
                       {"warning", "Deletion is permanent."}};
        _ticket_issued = now();
        return _ticket;
    }
    Json confirm_local_account_deletion(std::string_view token, std::string_view phrase) override {
        calls.emplace_back("confirm_local_account_deletion");
        // The checks run in a fixed order: open ticket, token, age, then phrase. A missing ticket
        // and a wrong token give the same code, and the null test must come first because the next
        // line reads a string out of the ticket.
        if (_ticket.is_null()) return refused("deleted", "deletion_ticket_unknown");
        if (token != _ticket["token"].get<std::string>()) return refused("deleted", "deletion_ticket_unknown");
        // The age is measured from the issue time, not from the "expires_at_unix" field. Exactly
        // 300 seconds still passes and 301 is expired. Expiry discards the ticket, so trying again
        // yields "deletion_ticket_unknown" until a new one is begun.
        if (now() - _ticket_issued > 300) {
            _ticket = Json();
            return refused("deleted", "deletion_ticket_expired");
        }
        // Surrounding whitespace is forgiven but letter case is not. A mismatch keeps the ticket,
        // so the player can correct the phrase while the time lasts.
        if (PlainText::trimmed(phrase) != _ticket["confirmation_phrase"].get<std::string>()) {
            return refused("deleted", "deletion_confirmation_mismatch");
        }
        // The ticket is dropped on success, so one ticket deletes once. The first deletion makes
        // the count 1 and the new id "guest_100001", whose next confirmation phrase would be
        // "DELETE 100001".
        _ticket = Json();
        ++deletions;
        profile_id = "guest_" + std::to_string(100000 + deletions);
        return Json{{"deleted", true}, {"new_guest_profile_id", profile_id}};
    }
    void apply_graphics_quality() override { calls.emplace_back("apply_graphics_quality"); }
    bool set_preferred_faction_id(std::string_view id) override {
        calls.push_back("set_preferred_faction_id:" + std::string(id));
        // Returns the scripted answer without passing the id to the base class, so a scripted true
        // reports success but stores nothing there.
        if (faction_answer.has_value()) return *faction_answer;
        return MenuHub::set_preferred_faction_id(id);
    }
    bool set_preferred_hero_id(std::string_view id) override {
        calls.push_back("set_preferred_hero_id:" + std::string(id));
        if (hero_answer.has_value()) return *hero_answer;
        return MenuHub::set_preferred_hero_id(id);
    }
    Json home_attention_snapshot() const override { return attention; }
    Json profile_snapshot() const override { return profile; }
    bool remote_ranked_authority_ready() const override { return authority_ready; }
    bool remote_ranked_play_transport_ready() const override { return transport_ready; }
    std::string begin_offline_match(const Json& record) override {
        calls.emplace_back("begin_offline_match");
        // Copied before the base class runs, so the list shows the menu's input and not the
        // result.
        begun_matches.push_back(record);
        return MenuHub::begin_offline_match(record);
    }
    Json ensure_offline_match(const Json& record) override {
        calls.emplace_back("ensure_offline_match");
        ensured_matches.push_back(record);
        return MenuHub::ensure_offline_match(record);
    }
    void set_pending_config(const MatchConfig& config) override {
        // Other methods here that set a config call the base version by its qualified name and so
        // skip this log line; an entry therefore means the call came through the hub's interface.
        calls.emplace_back("set_pending_config");
        MenuHub::set_pending_config(config);
    }
    void set_pending_host(std::shared_ptr<MatchHost> host) override {
        calls.emplace_back("set_pending_host");
        MenuHub::set_pending_host(std::move(host));
    }

    // ---- Velkane HQ, scripted: lists the test fills, and claims that change
    // them the way the profile would (or refuse with the profile's codes).
    Json supply = Json{{"day_index", 20000},
                       {"free_available", true},
                       {"choices", Json::array({Json{{"id", "coins"}, {"label", "80 Coins"}},
                                                Json{{"id", "diamonds"}, {"label", "5 Diamonds"}},
                                                Json{{"id", "cosmetic_trial"}, {"label", "Cosmetic Trial"}}})}};
    Json daily_orders = Json::array();
    Json weekly = Json::array();
    Json journey = Json::array();
    Json recaps = Json::array();
    Json road = Json::array();
    // The header view; "coins_text" follows the profile's coins when unset.
    Json header = Json::object();

    Json daily_supply_state() override { return supply; }
    Json daily_mission_entries() override { return daily_orders; }
    Json weekly_mission_entries() override { return weekly; }
    Json season_journey_entries() override { return journey; }
    Json season_recap_history() override { return recaps; }
    Json velkane_road_entries() override { return road; }
    Json mobile_competitive_state(float, float, int) override {
        // The view is built in layers. Values derived from competitive come first, header then
        // overrides equal keys, and the profile's balances fill the two text fields only if
        // neither layer supplied them. The size and scale arguments are unnamed and have no
        // effect.
        Json out = ranked_action_view(competitive);
        out.update(header);
        if (!out.contains("coins_text") && profile.contains("coins")) {
            // Coins are written as plain digits while diamonds go through compact_number, so the
            // two texts can differ in form for the same amount.
            out["coins_text"] = std::to_string(profile["coins"].get<std::int64_t>());
        }
        if (!out.contains("diamonds_text") && profile.contains("diamonds")) {
            out["diamonds_text"] = MobileCompetitiveState::compact_number(profile["diamonds"].get<std::int64_t>());
        }
        return out;
    }
    Json claim_daily_supply(std::string_view id) override {
        calls.push_back("claim_daily_supply:" + std::string(id));
        // One flag covers the whole supply, so after any claim the other choices are refused as
        // well. The id is only logged, not looked up in "choices", and no reward is added to the
        // profile.
        if (!supply.value("free_available", false)) return refused("applied", "daily_supply_already_claimed");
        supply["free_available"] = false;
        return Json{{"applied", true}};
    }
    Json claim_daily_mission(std::string_view id) override {
        calls.push_back("claim_daily_mission:" + std::string(id));
        // Passes the list by reference, so a successful claim is visible the next time the menu
        // reads the entries. Weekly claims take the same path with their own list and refusal
        // code.
        return claim_in(daily_orders, "id", Json(std::string(id)), "mission_incomplete");
    }
    Json claim_weekly_mission(std::string_view id) override {
        calls.push_back("claim_weekly_mission:" + std::string(id));
        return claim_in(weekly, "id", Json(std::string(id)), "weekly_mission_incomplete");
    }
    Json reroll_daily_mission(int slot, bool use_coins) override {
        calls.push_back("reroll_daily_mission:" + std::to_string(slot) + ":" + (use_coins ? "true" : "false"));
        const std::int64_t free = profile.value("daily_mission_rerolls_remaining", 0);
        // The free and paid paths do not fall back on each other: with no free rerolls left the
        // menu must ask again with use_coins set. The slot is only logged, and the mission list
        // stays as the test filled it.
        if (!use_coins) {
            if (free <= 0) return refused("applied", "no_free_mission_rerolls");
            profile["daily_mission_rerolls_remaining"] = free - 1;
            return Json{{"applied", true}};
        }
        const std::int64_t cost = profile.value("daily_mission_next_reroll_cost", 0);
        // A balance equal to the cost is enough. With 100 coins and a cost of 30 the profile keeps
        // 70, and a second reroll at the same cost leaves 40, as the cost is not raised here. A
        // missing cost counts as 0.
        if (profile.value("coins", 0) < cost) return refused("applied", "not_enough_coins");
        profile["coins"] = profile.value("coins", 0) - cost;
        return Json{{"applied", true}};
    }
    Json claim_season_reward(int level, std::string_view choice) override {
        calls.push_back("claim_season_reward:" + std::to_string(level) + ":" + std::string(choice));
        for (Json& e : journey) {
            if (e.value("level", 0) != level) continue;
            // A locked level is reported before a claimed one, and a missing choice comes last, so
            // an entry with several obstacles gives the first of these codes.
            if (!e.value("unlocked", false)) return refused("applied", "season_level_locked");
            if (e.value("claimed", false)) return refused("applied", "season_reward_already_claimed");
            // Only an empty choice is refused; any other text is accepted without a comparison
            // against the offered list.
            if (e["reward"].contains("choices") && choice.empty()) {
                return refused("applied", "season_reward_choice_required");
            }
            e["claimed"] = true;
            e["claimable"] = false;
            return Json{{"applied", true}};
        }
        return refused("applied", "unknown_season_level");
    }
    Json equip_season_badge(std::string_view id) override {
        calls.push_back("equip_season_badge:" + std::string(id));
        // Online, the answer is pending and comes before the ownership search, so the equipped
        // badge stays unchanged and even an unowned id gets this reply.
        if (services_online) return Json{{"applied", false}, {"started", true}, {"remote_pending", true}};
        for (const Json& r : recaps) {
            // Offline, a badge counts as owned if some season recap names it as earned; only then
            // is it written into the competitive account.
            if (r.value("earned_badge_id", "") == id) {
                competitive["account"]["equipped_season_badge_id"] = std::string(id);
                return Json{{"applied", true}, {"badge_id", std::string(id)}};
            }
        }
        return refused("applied", "season_badge_not_owned");
    }
    Json claim_velkane_road_reward(int level) override {
        calls.push_back("claim_velkane_road_reward:" + std::to_string(level));
        for (Json& e : road) {
            if (e.value("level", 0) != level) continue;
            if (!e.value("unlocked", false)) return refused("applied", "velkane_level_locked");
            // A repeated claim is marked as a duplicate instead of carrying an error code, and it
            // returns before the payout, so the coins are added once. For instance, 100 coins and
            // a reward of 50 give 150, and claiming again leaves 150.
            if (e.value("claimed", false)) return Json{{"applied", false}, {"duplicate", true}};
            e["claimed"] = true;
            profile["coins"] = profile.value("coins", 0) + e.value("coins", 0);
            return Json{{"applied", true}};
        }
        return refused("applied", "unknown_velkane_level");
    }

    // ---- COMPETE, scripted
    Json trial_ledger = Json::object();
    Json trial_packets = Json::array();
    // The ranked, leaderboard and rival calls answer this when set, else as offline.
    Json online_answer;
    // Expected to hold "rivals" and "blocked" lists of cards keyed by "rival_ref"; either may be
    // absent, and set_rival_state then skips it.
    Json social = Json::object();
    // A rematch or shared replay started on the device is ready at once.
    bool rival_offline_ready = true;

    Json commander_trial_snapshot() override { return trial_ledger; }
    Json commander_trial_packets() override { return trial_packets; }
    Json start_commander_trial(const Json& packet, std::string_view race) override {
        calls.push_back("start_commander_trial:" + std::string(race));
        const Json allowed = packet.value("allowed_player_factions", Json::array());
        // The race is compared exactly, without trimming or lowercasing. A packet with no list of
        // allowed factions refuses every race.
        if (std::find(allowed.begin(), allowed.end(), Json(std::string(race))) == allowed.end()) {
            return refused("started", "invalid_trial_packet_or_faction");
        }
        // The supply's day index serves as today's date here. At the default of 20000 a packet for
        // day 20000 starts and one for 20001 is refused, while earlier days are accepted. A packet
        // without a day counts as 0 and passes.
        if (packet.value("active_day_index", 0) > supply.value("day_index", 0)) {
            return refused("started", "challenge_not_active_yet");
        }
        // The qualified call bypasses this class's override, so the config is set without adding
        // "set_pending_config" to the log. An unqualified call would add an entry the menu did not
        // cause.
        MenuHub::set_pending_config(MatchConfig{});
        return Json{{"started", true}, {"challenge_id", packet.value("challenge_id", "")}};
    }
    Json request_remote_ranked_queue(std::string_view faction, int latency, std::string_view hero) override {
        calls.push_back("request_remote_ranked_queue:" + std::string(faction) + ":" + std::to_string(latency) + ":" +
                        std::string(hero));
        // The base call is an argument, so it runs even when a scripted answer is set; that answer
        // replaces only its return value. The other callers of online_or work the same way.
        return online_or(MenuHub::request_remote_ranked_queue(faction, latency, hero));
    }
    Json cancel_remote_ranked_queue() override {
        calls.emplace_back("cancel_remote_ranked_queue");
        return online_or(MenuHub::cancel_remote_ranked_queue());
    }
    Json join_remote_ranked_match(std::string_view id) override {
        calls.push_back("join_remote_ranked_match:" + std::string(id));
        return online_or(MenuHub::join_remote_ranked_match(id));
    }
    Json refresh_remote_ranked_state(std::string_view id) override {
        calls.push_back("refresh_remote_ranked_state:" + std::string(id));
        return online_or(MenuHub::refresh_remote_ranked_state(id));
    }
    Json request_remote_leaderboard_refresh() override {
        calls.emplace_back("request_remote_leaderboard_refresh");
        return online_or(MenuHub::request_remote_leaderboard_refresh());
    }
    Json rival_social_snapshot() override { return social; }
    // Offline the device applies a rival state at once; blocking moves the
    // rival under "blocked".
    Json set_rival_state(std::string_view ref, std::string_view field, bool on) override {
        calls.push_back("set_rival_state:" + std::string(ref) + ":" + std::string(field) + ":" + (on ? "true" : "false"));
        // A scripted answer returns before the lists are touched, so the rival's card stays as it
        // was until the test changes it.
        if (!online_answer.is_null()) return online_answer;
        for (const char* list : {"rivals", "blocked"}) {
            if (!social.contains(list)) continue;
            Json& rivals = social[list];
            for (std::size_t i = 0; i < rivals.size(); ++i) {
                if (rivals[i].value("rival_ref", "") != ref) continue;
                // Works on a copy because the blocking branch erases the original from its list,
                // after which a reference to it would no longer be valid.
                Json card = rivals[i];
                card[std::string(field)] = on;
                if (field == "blocked") {
                    // Erasing inside the loop is fine only because the method returns before the
                    // index is used again. Blocking moves the card to the end of "blocked" with
                    // "can_challenge" false; unblocking moves it to the end of "rivals" with it
                    // true. Other fields are updated in place and keep the card's position.
                    rivals.erase(rivals.begin() + static_cast<std::ptrdiff_t>(i));
                    card["can_challenge"] = !on;
                    social[on ? "blocked" : "rivals"].push_back(card);
                } else {
                    rivals[i] = card;
                }
                return Json{{"applied", true}, {"rival", card}};
            }
        }
        return refused("applied", "rival_not_found");
    }
    Json send_rival_reaction(std::string_view ref, std::string_view reaction) override {
        calls.push_back("send_rival_reaction:" + std::string(ref) + ":" + std::string(reaction));
        if (!online_answer.is_null()) return online_answer;
        return Json{{"applied", true}, {"reaction_id", std::string(reaction)}};
    }
    Json create_and_start_rival_challenge(std::string_view ref) override {
        calls.push_back("create_and_start_rival_challenge:" + std::string(ref));
        if (!online_answer.is_null()) return online_answer;
        MenuHub::set_pending_config(MatchConfig{});
        // With rival_offline_ready false the menu learns that the match has started but is not
        // ready. No ready signal follows by itself, so the test must emit remote_rival_match_ready
        // to continue.
        return Json{{"started", true}, {"match_ready", rival_offline_ready}};
    }
    Json start_rival_challenge(std::string_view id) override {
        calls.push_back("start_rival_challenge:" + std::string(id));
        if (!online_answer.is_null()) return online_answer;
        MenuHub::set_pending_config(MatchConfig{});
        return Json{{"started", true}, {"challenge_id", std::string(id)}, {"match_ready", rival_offline_ready}};
    }
    Json share_rival_replay(std::string_view id) override {
        calls.push_back("share_rival_replay:" + std::string(id));
        if (!online_answer.is_null()) return online_answer;
        return Json{{"applied", true}};
    }
    Json prepare_shared_rival_replay(std::string_view id) override {
        calls.push_back("prepare_shared_rival_replay:" + std::string(id));
        if (!online_answer.is_null()) return online_answer;
        // Only acknowledges the start; the test emits the ready or failed signal to finish the
        // preparation.
        return Json{{"started", true}};
    }

    // ---- CLAN and clan wars, scripted. Online, requests are cleaned and
    // tested as the application object does and then recorded as sent.
    Json clan_data = Json{{"clan", nullptr}, {"membership", nullptr}};
    Json war_data = Json{{"wars", Json::array()}};
    Json war_connection = Json{{"state", "idle"}};
    // Gets a request only if it was made online and passed its checks, so an unchanged size after
    // a call shows that nothing was sent.
    std::vector<Json> sent_clan_requests;

    Json remote_clan_data() const override { return clan_data; }
    Json remote_clan_war_data() const override { return war_data; }
    Json remote_clan_war_connection() const override { return war_connection; }
    Json request_remote_clan_create(std::string_view name, std::string_view tag) override {
        if (!services_online) return MenuHub::request_remote_clan_create(name, tag);
        return sent("clan_create", Json{{"name", std::string(name)}, {"tag", std::string(tag)}});
    }
    Json request_remote_clan_join(std::string_view code) override {
        if (!services_online) return MenuHub::request_remote_clan_join(code);
        // The cleaned code is both tested and recorded, so a test should expect that form and not
        // the text as typed.
        const std::string clean = clean_clan_invite_code(code);
        if (clean.empty()) return refused("started", "clan_invite_invalid");
        return sent("clan_join", Json{{"invite_code", clean}});
    }
    Json request_remote_clan_invite() override {
        if (!services_online) return MenuHub::request_remote_clan_invite();
        return sent("clan_invite", Json::object());
    }
    Json request_remote_clan_leave() override {
        if (!services_online) return MenuHub::request_remote_clan_leave();
        return sent("clan_leave", Json::object());
    }
    Json request_remote_clan_member_action(std::string_view ref, std::string_view action, std::string_view role) override {
        if (!services_online) return MenuHub::request_remote_clan_member_action(ref, action, role);
        return sent("clan_member_action", Json{{"member_ref", std::string(ref)}, {"action", std::string(action)},
                                               {"role", std::string(role)}});
    }
    Json request_remote_clan_war_leaderboard(std::string_view format) override {
        // This call and join_remote_clan_war are logged in calls and go to the base class even
        // when services_online is true, unlike the clan requests around them.
        calls.push_back("request_remote_clan_war_leaderboard:" + std::string(format));
        return MenuHub::request_remote_clan_war_leaderboard(format);
    }
    Json request_remote_clan_war_create(std::string_view format, const std::vector<std::string>& refs) override {
        if (!services_online) return MenuHub::request_remote_clan_war_create(format, refs);
        // The roster check returns its refusal code as text, with an empty string meaning the
        // roster is accepted, so the code can be passed on unchanged.
        if (const std::string e = clan_war_roster_error(format, refs); !e.empty()) return refused("started", e);
        return sent("clan_war_create", Json{{"format_id", std::string(format)}, {"member_refs", refs}});
    }
    Json request_remote_clan_war_accept(std::string_view ref, std::string_view format,
                                        const std::vector<std::string>& refs) override {
        if (!services_online) return MenuHub::request_remote_clan_war_accept(ref, format, refs);
        const std::string clean = clean_clan_war_ref(ref);
        // The war reference is tested before the roster, so a request with both wrong reports only
        // "clan_war_ref_invalid". The cleaned reference is what gets recorded.
        if (clean.empty()) return refused("started", "clan_war_ref_invalid");
        if (const std::string e = clan_war_roster_error(format, refs); !e.empty()) return refused("started", e);
        return sent("clan_war_accept", Json{{"war_ref", clean}, {"format_id", std::string(format)}, {"member_refs", refs}});
    }
    Json join_remote_clan_war(std::string_view ref) override {
        calls.push_back("join_remote_clan_war:" + std::string(ref));
        return MenuHub::join_remote_clan_war(ref);
    }

    // Every one of the ten signals once.
    void emit_all() {
        // The payload is an empty object, not the scripted state, so a listener that wants data
        // has to read it through the getters.
        const Json state = Json::object();
        remote_ranked_state_changed.emit(state);
        remote_social_state_changed.emit(state);
        remote_leaderboard_state_changed.emit(state);
        remote_profile_state_changed.emit(state);
        remote_identity_state_changed.emit(state);
        remote_clan_state_changed.emit(state);
        remote_clan_war_state_changed.emit(state);
        remote_rival_match_ready.emit();
        remote_rival_replay_ready.emit();
        remote_rival_replay_failed.emit("replay_missing");
    }

private:
    Json sent(const char* operation, Json body) {
        // The body is taken by value, so adding the operation name does not alter the caller's
        // object. Tests use this key to tell the requests in the shared list apart.
        body["operation"] = operation;
        sent_clan_requests.push_back(body);
        return Json{{"started", true}, {"operation", operation}};
    }
    // Only null means unscripted; an empty object counts as an answer and is returned as it is.
    Json online_or(const Json& offline) const { return online_answer.is_null() ? offline : online_answer; }
    static Json claim_in(Json& list, const char* key, const Json& id, const char* refusal) {
        for (Json& e : list) {
            if (e.value(key, Json()) != id) continue;
            // Claimed is tested before claimable, because a successful claim clears "claimable" as
            // well. In the reverse order a repeated claim would be reported as incomplete instead
            // of as a duplicate.
            if (e.value("claimed", false)) return Json{{"applied", false}, {"duplicate", true}};
            if (!e.value("claimable", false)) return refused("applied", refusal);
            e["claimed"] = true;
            e["claimable"] = false;
            return Json{{"applied", true}};
        }
        // An id that is not in the list gets the same code as an unfinished mission, so a test
        // cannot tell the two apart by the answer.
        return refused("applied", refusal);
    }
    // Without a clock the time stays at 0, so a ticket shows 300 as its expiry and its age is
    // always 0.
    std::int64_t now() const { return clock != nullptr ? clock->unix_seconds() : 0; }
    // Null means no deletion is open; the confirmation relies on this before it reads any field.
    Json _ticket;
    std::int64_t _ticket_issued = 0;
};

}  // namespace qv::test
