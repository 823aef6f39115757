/*
 * Replaces the hub's answers with public fields that a test may change at any moment, since the
 * getters read them afresh on each call. The action overrides first append an entry to one shared
 * log, and match records also go into their own lists. Apart from the graphics call, which stops
 * at the log, they then hand over to the base class, so its handling still runs unless a scripted
 * preference answer cuts in.
 */
#pragma once
// A scripted application hub for the menu tests: every answer is a field
// set by the test, and every call the menu makes is recorded in order.
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "ui/menu_hub.hpp"

namespace qv::test {

class FakeMenuHub final : public MenuHub {
public:
    explicit FakeMenuHub(std::string save_path = "/nonexistent/offline_save.json") : MenuHub(std::move(save_path)) {}

    bool large_text = false;
    bool reduced_motion = false;
    bool developer = false;
    Json attention = Json::object();
    Json profile = Json::object();
    bool authority_ready = false;
    bool transport_ready = false;
    // Answers to the preference setters; null accepts like the offline hub.
    std::optional<bool> faction_answer;
    std::optional<bool> hero_answer;

    std::vector<std::string> calls;
    std::vector<Json> begun_matches;
    std::vector<Json> ensured_matches;

    bool large_text_enabled() const override { return large_text; }
    bool reduced_motion_enabled() const override { return reduced_motion; }
    bool developer_ui_enabled() const override { return developer; }
    void apply_graphics_quality() override { calls.emplace_back("apply_graphics_quality"); }
    bool set_preferred_faction_id(std::string_view id) override {
        calls.push_back("set_preferred_faction_id:" + std::string(id));
        // A scripted answer returns before the base class sees the id, so even a scripted true
        // stores no preference there. The attempt is already in the log by then, whether it is
        // accepted or refused.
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
        // The record is copied before the base class runs, so a test can compare exactly what the
        // menu passed whatever the base answers.
        begun_matches.push_back(record);
        return MenuHub::begin_offline_match(record);
    }
    Json ensure_offline_match(const Json& record) override {
        calls.emplace_back("ensure_offline_match");
        ensured_matches.push_back(record);
        return MenuHub::ensure_offline_match(record);
    }
    void set_pending_config(const MatchConfig& config) override {
        calls.emplace_back("set_pending_config");
        MenuHub::set_pending_config(config);
    }
    void set_pending_host(std::shared_ptr<MatchHost> host) override {
        calls.emplace_back("set_pending_host");
        MenuHub::set_pending_host(std::move(host));
    }

    // Every one of the ten signals once.
    void emit_all() {
        // One empty object is the payload of the seven state signals, so listeners learn that
        // something changed but get no data with it. The two ready signals carry nothing, and the
        // failure carries a reason code.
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
};

}  // namespace qv::test
