#pragma once
// What the menu asks of the application object: the accessibility and
// interface settings, the preferred faction and hero, the home's snapshots,
// online readiness, the saved match, the offline match hand-off to the match
// scene, and the ten signals the menu follows. This base answers as an
// offline device with nothing online: preferences live in memory, the
// snapshots are empty (the menu's defaults apply), nothing is online, a save
// exists when the save file does, and the pending config or host waits here
// until the match scene takes it. The application object overrides it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "sim/match_config.hpp"

namespace qv {

class MatchHost;

class MenuHub {
public:
    static constexpr std::string_view SAVE_FILE_NAME = "offline_save.json";

    explicit MenuHub(std::string save_path = std::string(SAVE_FILE_NAME));
    virtual ~MenuHub() = default;
    MenuHub(const MenuHub&) = delete;
    MenuHub& operator=(const MenuHub&) = delete;

    // ---- settings
    virtual bool large_text_enabled() const { return false; }
    virtual bool reduced_motion_enabled() const { return false; }
    virtual bool developer_ui_enabled() const { return false; }
    virtual void apply_graphics_quality() {}
    virtual std::string preferred_faction_id() const { return _faction_id; }
    virtual std::string preferred_hero_id() const { return _hero_id; }
    // Trimmed and lower-cased; false for a faction that is not playable.
    virtual bool set_preferred_faction_id(std::string_view faction_id);
    // False for a hero that is not selectable.
    virtual bool set_preferred_hero_id(std::string_view hero_id);

    // ---- what the home reads
    virtual Json home_attention_snapshot() const { return Json::object(); }
    virtual Json profile_snapshot() const { return Json::object(); }
    virtual bool remote_ranked_authority_ready() const { return false; }
    virtual bool remote_ranked_play_transport_ready() const { return false; }

    // ---- offline matches
    virtual const std::string& save_path() const { return _save_path; }
    virtual bool has_save() const;
    // Opens the active match with the record; answers its match id.
    virtual std::string begin_offline_match(const Json& record);
    // Keeps an active match, or opens one with the record.
    virtual Json ensure_offline_match(const Json& record);
    virtual void set_pending_config(const MatchConfig& config) { _pending_config = config; }
    virtual void set_pending_host(std::shared_ptr<MatchHost> host) { _pending_host = std::move(host); }
    // The match scene's side: each hands its item over once.
    std::optional<MatchConfig> take_pending_config();
    std::shared_ptr<MatchHost> take_pending_host();
    bool has_pending_config() const { return _pending_config.has_value(); }
    bool has_pending_host() const { return _pending_host != nullptr; }

    // ---- signals
    Signal<const Json&> remote_ranked_state_changed;
    Signal<const Json&> remote_social_state_changed;
    Signal<const Json&> remote_leaderboard_state_changed;
    Signal<const Json&> remote_profile_state_changed;
    Signal<const Json&> remote_identity_state_changed;
    Signal<const Json&> remote_clan_state_changed;
    Signal<const Json&> remote_clan_war_state_changed;
    Signal<> remote_rival_match_ready;
    Signal<> remote_rival_replay_ready;
    Signal<const std::string&> remote_rival_replay_failed;

private:
    std::string _save_path;
    std::string _faction_id = "human";
    std::string _hero_id;
    std::optional<MatchConfig> _pending_config;
    std::shared_ptr<MatchHost> _pending_host;
    Json _active_match;
};

}  // namespace qv
