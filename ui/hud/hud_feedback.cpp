// MatchHud: the reason toast, flying texts, kill bounty, battle alerts,
// status banners and the standings rows.
#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/kit/team_colors.hpp"
#include "sim/balance.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {


// Text colour for the name and kill count of an eliminated player's standings row.
const glm::vec4 OUT_GREY{0.55f, 0.53f, 0.48f, 1.0f};

// A right-aligned label `width` px wide ending 4 px from its row's right edge.
std::unique_ptr<Label> right_label(std::string text, int size, const glm::vec4& color, float width, float top) {
    // Both horizontal anchors sit on the parent's right edge, so the offsets count leftwards from
    // it. A width of 24 gives a box that runs from 24 px to 4 px left of that edge, whatever the
    // row's own width.
    auto label = UiKit::make_body_label(std::move(text), size, color);
    label->anchor_left = label->anchor_right = 1.0f;
    label->offset_left = -width;
    label->offset_right = -4.0f;
    label->offset_top = label->offset_bottom = top;
    label->horizontal_alignment = HAlign::right;
    label->grow_horizontal = GrowDirection::begin;
    return label;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the views it hands out
// stay valid. Codes that start with "soldier_mode" are also picked out by prefix in
// reason_is_information, so renaming one changes the style of its toast as well as its wording.
const std::vector<std::pair<std::string_view, std::string_view>>& MatchHud::REASON_TEXT() {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"insufficient_gold", "Not enough gold"},
        {"insufficient_lumber", "Not enough wood"},
        {"food_cap", "Roster full: buy Quarters"},
        {"no_free_slot", "All defense slots active"},
        {"slot_taken", "Defense slot already active"},
        {"barricade_slot_contested", "Enemy is standing in that gate"},
        {"max_tier", "Already at max tier"},
        {"super_alive", "Super is already out"},
        {"super_not_ready", "Super not ready yet"},
        {"hero_dead", "Hero is down"},
        {"hero_no_upgrade", "No hero upgrade ready"},
        {"hero_all_upgrades_max", "Hero upgrades are maxed"},
        {"trader_not_nearby", "Move a unit to the Trader"},
        {"ghost_spectator", "Spectating as a ghost"},
        {"no_peons_selected", "Tap a unit first, then tap ground"},
        {"base_destroyed", "Your Base is destroyed"},
        {"garage_destroyed", "Your Base is destroyed"},
        {"match_over", "The match is over"},
        {"soldier_mode_full_auto", "Soldier style: Full Auto"},
        {"soldier_mode_semi_auto", "Soldier style: Semi Auto"},
        {"soldier_mode_manual", "Soldier style: Manual"},
        {"full_auto_unavailable_in_ranked", "Full Auto is disabled in Ranked"},
    };
    return table;
}

// Searches the table in order and takes the first exact match. A code without an entry is not an
// error: its own words are turned into title text, so the toast still has something to show.
std::string MatchHud::reason_text(std::string_view reason) {
    for (const auto& [code, text] : REASON_TEXT()) {
        if (code == reason) return std::string(text);
    }
    return TextFormat::title_words(reason);
}

// The prefix is exactly 12 characters long. A shorter reason, even an empty one, is compared as it
// is, because substr from 0 cannot go out of range. "full_auto_unavailable_in_ranked" has another
// prefix and therefore counts as a refusal.
bool MatchHud::reason_is_information(std::string_view reason) {
    return reason.substr(0, 12) == "soldier_mode";
}

// ---------------------------------------------------------------- toast

void MatchHud::flash_reason(std::string_view reason) {
    if (_reason_toast == nullptr) return;
    // The number marks this toast as the current one. Earlier hold timers are not cancelled; they
    // find a newer number and do nothing. With calls at 0 ms and 1500 ms, the timer due at 2200 ms
    // returns early and the second toast holds until 3700 ms.
    const std::int64_t seq = ++_reason_seq;
    // A fade still running from the previous toast would go on lowering the alpha of the new one,
    // so it is stopped first. An id of 0 means that no fade is running.
    if (_reason_fade != 0) _timers.cancel(_reason_fade);
    _reason_fade = 0;
    _reason_label->text = reason_text(reason);
    const bool information = reason_is_information(reason);
    _reason_toast->add_style_override("panel", information ? _info_toast_style : _refusal_toast_style);
    _reason_toast->meta["toast_style"] = information ? "information" : "refusal";
    _reason_toast->visible = true;
    // An earlier fade may have left the alpha anywhere down to 0, so it has to be restored along
    // with the visibility.
    _reason_toast->modulate.a = 1.0f;
    _timers.after(REASON_TOAST_MSEC, [this, seq] {
        if (seq != _reason_seq) return;
        // Captures only `this`, so the fade's completion callback can keep its own copy after this
        // timer callback has returned.
        auto hide = [this] {
            _reason_toast->visible = false;
            _reason_label->text.clear();
        };
        // With reduced motion the toast disappears at the end of its hold time, without a fade.
        if (_reduced_motion()) {
            hide();
            return;
        }
        _reason_fade = _timers.tween(
            REASON_FADE_MSEC, [this](double t) { _reason_toast->modulate.a = static_cast<float>(1.0 - t); },
            [this, seq, hide] {
                if (seq != _reason_seq) return;
                // The fade has finished, so its id is dropped and the next flash_reason has
                // nothing to cancel.
                _reason_fade = 0;
                hide();
            });
    });
}

// ---------------------------------------------------------------- flying texts

void MatchHud::flash_purchase(std::int64_t gold_cost, std::int64_t lumber_cost) {
    std::string text = TextFormat::printf("-%lldg", TextFormat::lld(gold_cost));
    if (lumber_cost > 0) text += TextFormat::printf("  -%lldw", TextFormat::lld(lumber_cost));
    _flash_resource_text(text, UiKit::GOLD);
}

void MatchHud::flash_trade(std::int64_t gold_gain, std::int64_t lumber_cost) {
    _flash_resource_text(TextFormat::printf("+%lldg  -%lldw", TextFormat::lld(gold_gain), TextFormat::lld(lumber_cost)), UiKit::GOLD);
}

std::vector<Label*> MatchHud::flying_texts() const {
    std::vector<Label*> out;
    // The downcast holds because _flash_resource_text puts nothing but labels into the list. Code
    // that adds another kind of control there would break it.
    for (Control* c : _flying_texts) out.push_back(static_cast<Label*>(c));
    return out;
}

void MatchHud::_flash_resource_text(const std::string& text, const glm::vec4& color) {
    if (_gold_label == nullptr) return;
    // The popup is placed from the gold label's rectangle, which is current only after a layout.
    layout_now();
    auto owner = UiKit::make_label(text, 16, color);
    owner->name = "FlyingText";
    const engine::OverlayRect hud = rect();
    const engine::OverlayRect g = _gold_label->rect();
    // rect() and the child's offsets have different origins, so the HUD's own corner is
    // subtracted. With the HUD at x 24 and the gold label at x 300, the popup starts at 300 - 24 -
    // 56 = 220.
    const float x = g.x - hud.x - 56.0f;
    const float y = g.y - hud.y + 26.0f;
    owner->offset_left = owner->offset_right = x;
    owner->offset_top = owner->offset_bottom = y;
    // The HUD owns the label from here on; the list and the callbacks below hold plain pointers
    // that are good only until `remove` runs.
    Label* label = add_child(std::move(owner));
    _flying_texts.push_back(label);
    // The pointer leaves the list before the child leaves the HUD, so flying_texts never returns a
    // label that is already gone.
    auto remove = [this, label] {
        std::erase(_flying_texts, static_cast<Control*>(label));
        remove_child(label);
    };
    // With reduced motion the text stays where it is at full strength and is removed after the
    // same time as the animated one.
    if (_reduced_motion()) {
        _timers.after(FLYING_TEXT_MSEC, remove);
        return;
    }
    _timers.tween(
        FLYING_TEXT_MSEC,
        [label, y](double t) {
            // The text falls 30 px at an even speed from its starting y, so it is 15 px down at
            // half time. It is computed from the fixed y and not added up per frame, so the frame
            // rate does not matter.
            label->offset_top = label->offset_bottom = y + static_cast<float>(30.0 * t);
            label->modulate.a = static_cast<float>(1.0 - UiTimers::ease_in(t));
        },
        remove);
}

// Turns the growth of the kill counter into bounty popups. Gains collect in the pending sums and
// are shown together at most once per BOUNTY_FLASH_INTERVAL_MSEC, so a burst of kills gives one
// text with the total.
void MatchHud::_flash_kill_bounty(const Json& me) {
    const std::int64_t kills = Dict::get_int(me, "kills", 0);
    // A last count of -1 means that no record has been seen yet. The first call only sets the
    // baseline, so a HUD that starts on a player with 7 kills shows no bounty for them. Going from
    // 3 to 5 later adds two bounties.
    if (_last_kills_seen >= 0 && kills > _last_kills_seen) {
        const std::int64_t n = kills - _last_kills_seen;
        _pending_bounty_gold += n * Balance::KILL_BOUNTY_GOLD;
        _pending_bounty_lumber += n * Balance::KILL_BOUNTY_LUMBER;
    }
    _last_kills_seen = kills;
    if (_pending_bounty_gold <= 0) return;
    const std::int64_t now = _clock.monotonic_ms();
    // The sums are kept when it is too early, and a later call shows them even if it brings no new
    // kill.
    if (now - _last_bounty_flash_msec < BOUNTY_FLASH_INTERVAL_MSEC) return;
    _flash_resource_text(TextFormat::printf("+%lldg +%lldw", TextFormat::lld(_pending_bounty_gold), TextFormat::lld(_pending_bounty_lumber)),
                         UiKit::SUCCESS);
    _pending_bounty_gold = 0;
    _pending_bounty_lumber = 0;
    _last_bounty_flash_msec = now;
}

// ---------------------------------------------------------------- alerts

std::int64_t MatchHud::_live_owned_barricade_count(const Json& snapshot, std::int64_t human_player_id) {
    std::array<bool, static_cast<std::size_t>(Balance::BARRICADE_SLOTS)> taken{};
    for (const Json& b : Dict::get_array(snapshot, "barricades")) {
        const std::int64_t owner = Dict::get_int(b, "player_id", Dict::get_int(b, "owner_id", -1));
        if (owner != human_player_id) continue;
        if (Dict::get_string(b, "structure_kind", "barricade") != "barricade") continue;
        if (Dict::get_int(b, "hp", 0) <= 0) continue;
        const std::int64_t slot = Dict::get_int(b, "slot", -1);
        if (slot >= 0 && slot < Balance::BARRICADE_SLOTS) taken[static_cast<std::size_t>(slot)] = true;
    }
    return std::count(taken.begin(), taken.end(), true);
}

// Compares the new snapshot with the previous one and with the stage and wall count remembered
// from the last call, and raises alerts only for changes to the worse.
void MatchHud::_update_battle_alerts(const Json& previous, const Json& snapshot, std::int64_t human_player_id) {
    const bool has_previous = previous.is_object() && !previous.empty();
    const Json& players = Dict::get_array(snapshot, "players");
    const Json& old_players = Dict::get_array(previous, "players");
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (Dict::get_bool(players[i], "alive", true)) continue;
        // An elimination is announced only on the step from alive to dead. A player who has no
        // earlier record, as on the first snapshot, or who was already out raises nothing.
        if (i >= old_players.size() || !Dict::get_bool(old_players[i], "alive", true)) continue;
        const bool me = static_cast<std::int64_t>(i) == human_player_id;
        _push_battle_alert(me ? "YOU WERE ELIMINATED" : TextFormat::printf("PLAYER %lld ELIMINATED", TextFormat::lld(i + 1)),
                           UiKit::DANGER);
    }
    const Json& bases = Dict::get_array(snapshot, "bases");
    if (human_player_id >= 0 && static_cast<std::size_t>(human_player_id) < bases.size()) {
        const Json& base = bases[static_cast<std::size_t>(human_player_id)];
        // Health is held at 0 or more and the maximum at 1 or more, so the ratio is never negative
        // and never divides by zero.
        const double hp = static_cast<double>(std::max<std::int64_t>(0, Dict::get_int(base, "hp", 0)));
        const double max_hp =
            static_cast<double>(std::max<std::int64_t>(1, Dict::get_int(base, "max_hp", Balance::BASE_HP)));
        const double ratio = hp / max_hp;
        // Stage 2 starts at 30 percent and stage 1 at 60 percent, both limits included: 450 of
        // 1000 hp is stage 1, 300 of 1000 is stage 2. A fall from 70 to 25 percent within one
        // snapshot goes straight to stage 2 and raises only the critical alert.
        const int stage = ratio <= 0.3 ? 2 : ratio <= 0.6 ? 1 : 0;
        if (has_previous && stage > _garage_alert_stage) {
            const long long pct = TextFormat::lld(round_percent(ratio));
            if (stage == 2) {
                _push_battle_alert(TextFormat::printf("BASE CRITICAL \u2022 %lld%%", pct), UiKit::DANGER);
            } else {
                _push_battle_alert(TextFormat::printf("BASE UNDER ATTACK \u2022 %lld%%", pct), UiKit::GOLD);
            }
        }
        // Stored on the way up too, so a base that recovers above a limit and drops below it again
        // alerts again. It is also stored without a previous snapshot, which makes a base that is
        // already damaged the silent starting point.
        _garage_alert_stage = stage;
    }
    const std::int64_t walls = _live_owned_barricade_count(snapshot, human_player_id);
    // A remembered count of -1 means no snapshot has been counted yet, so walls missing at the
    // start are not reported. A drop from 4 to 2 reads "2 GATES BREACHED" with 2 walls remaining.
    if (_previous_own_barricade_count >= 0 && walls < _previous_own_barricade_count) {
        const std::int64_t n = _previous_own_barricade_count - walls;
        const std::string head = n == 1 ? std::string("GATE BREACHED") : TextFormat::printf("%lld GATES BREACHED", TextFormat::lld(n));
        _push_battle_alert(TextFormat::printf("%s \u2022 %lld/%lld WALLS REMAIN", head.c_str(), TextFormat::lld(walls),
                                              TextFormat::lld(Balance::BARRICADE_SLOTS)),
                           UiKit::DANGER);
    }
    _previous_own_barricade_count = walls;
}

void MatchHud::_push_battle_alert(const std::string& message, const glm::vec4& color) {
    const std::int64_t id = ++_alert_seq;
    // Newest first, so the resize below cuts off the oldest entry.
    _alert_entries.insert(_alert_entries.begin(), AlertEntry{id, message, color});
    if (_alert_entries.size() > MAX_ALERTS) _alert_entries.resize(MAX_ALERTS);
    _refresh_battle_alerts();
    // The timer looks its entry up by id because positions shift with each new alert. If the entry
    // was already pushed out by newer ones, nothing is erased and the list is not rebuilt.
    _timers.after(ALERT_LIFETIME_MSEC, [this, id] {
        const auto before = _alert_entries.size();
        std::erase_if(_alert_entries, [id](const AlertEntry& e) { return e.id == id; });
        if (_alert_entries.size() != before) _refresh_battle_alerts();
    });
}

void MatchHud::_refresh_battle_alerts() {
    if (_alerts_panel == nullptr) return;
    while (_alerts_box->child_count() > 0) _alerts_box->remove_child(_alerts_box->child(0));
    // The labels are rebuilt from the entries on each change, so no pointer to one of them may be
    // kept between refreshes.
    for (const AlertEntry& e : _alert_entries) {
        auto label = UiKit::make_body_label("\u2022 " + e.message, 12, e.color);
        label->horizontal_alignment = HAlign::right;
        label->wrap_width = 278.0f;
        label->add_constant_override("outline_size", 4);
        label->add_color_override("font_outline_color", glm::vec4(0.0f, 0.0f, 0.0f, 0.85f));
        _alerts_box->add_child(std::move(label));
    }
    _alerts_panel->visible = !_alert_entries.empty();
}

// ---------------------------------------------------------------- banners

void MatchHud::_update_spectator_banner(bool visible) {
    _ghost_spectator_state = visible;
    _refresh_status_banners();
}

void MatchHud::_refresh_status_banners() {
    if (_spectator_pill != nullptr) {
        _spectator_pill->visible = _ghost_spectator_state;
        _spectator_label->text = "GHOST SPECTATOR";
    }
    // The spectator banner takes precedence: while both states hold, the pause pill stays hidden
    // and comes back once the ghost state ends.
    if (_pause_pill != nullptr) _pause_pill->visible = _paused_state && !_ghost_spectator_state;
}

// ---------------------------------------------------------------- standings

void MatchHud::_update_player_rail(const Json& players, const Json& bases, std::int64_t human_player_id) {
    _player_count = static_cast<std::int64_t>(players.size());
    _layout_player_stats();
    // Rows are added when more players appear and are not removed here, so the loop further down
    // can index _rail_rows by player id. A row's position is its player id, and its dot colour is
    // fixed from that when it is made.
    while (_rail_rows.size() < players.size()) {
        const auto index = static_cast<int>(_rail_rows.size());
        auto row = std::make_unique<StyleRect>("StandingsRow" + std::to_string(index + 1),
                                               UiKit::pill(glm::vec4(0.02f, 0.025f, 0.03f, 0.66f)));
        row->custom_minimum_size = {86.0f, STANDINGS_ROW_HEIGHT_PX};
        // The team dot is baked at twice its size so that its colour, not its
        // dark rim, is what shows.
        auto dot = std::make_unique<TextureRect>(
            UiKit::circle_tex(TeamColors::color_rgba(index), glm::vec4(0.0f, 0.0f, 0.0f, 0.6f), 20));
        dot->custom_minimum_size = {9.0f, 9.0f};
        dot->mouse_filter = MouseFilter::ignore;
        dot->offset_left = dot->offset_right = 6.0f;
        dot->offset_top = dot->offset_bottom = 5.0f;
        row->add_child(std::move(dot));
        auto name = UiKit::make_body_label("", 10, UiKit::TEXT_DIM);
        name->offset_left = name->offset_right = 16.0f;
        name->offset_top = name->offset_bottom = 2.0f;
        Label* name_label = row->add_child(std::move(name));
        auto skull = std::make_unique<TextureRect>(UiKit::glyph_tex("skull"));
        skull->custom_minimum_size = {10.0f, 10.0f};
        skull->mouse_filter = MouseFilter::ignore;
        skull->anchor_left = skull->anchor_right = 1.0f;
        // The 10 px skull starts 30 px from the right edge and the kill count's box starts at 19
        // px, which leaves a 1 px gap between them.
        skull->offset_left = skull->offset_right = -30.0f;
        skull->offset_top = skull->offset_bottom = 4.0f;
        row->add_child(std::move(skull));
        Label* kills_label = row->add_child(right_label("0", 10, UiKit::GOLD, 19.0f, 2.0f));
        StyleRect* fill = nullptr;
        // The bar ends short of the percentage at the row's right end.
        auto trough = _make_bar({46.0f, 6.0f}, {2.0f, 1.0f}, {42.0f, 4.0f}, &fill);
        // The 46 px trough spans x 6 to 52. In a row of the minimum 86 px the percentage's box
        // starts at 86 - 24 = 62, so the two stay 10 px apart.
        trough->offset_left = trough->offset_right = 6.0f;
        trough->offset_top = trough->offset_bottom = 21.0f;
        row->add_child(std::move(trough));
        Label* pct_label = row->add_child(right_label("", 9, UiKit::TEXT_DIM, 24.0f, 18.0f));
        Control* row_ptr = _rail_box->add_child(std::move(row));
        // The values must follow the field order of RailRow. Percentage and kill count are both
        // Label pointers, so swapping them would still compile. The row's widgets belong to
        // _rail_box; this record only points at them.
        _rail_rows.push_back({row_ptr, name_label, fill, pct_label, kills_label});
    }
    for (std::size_t pid = 0; pid < players.size(); ++pid) {
        const Json& p = players[pid];
        RailRow& r = _rail_rows[pid];
        const bool me = static_cast<std::int64_t>(pid) == human_player_id;
        r.name->text = me ? std::string("YOU") : TextFormat::printf("P%lld", TextFormat::lld(pid + 1));
        r.kills->text = std::to_string(Dict::get_int(p, "kills", 0));
        // An eliminated player's row shows "OUT" in place of the percentage and skips the base
        // record altogether.
        if (!Dict::get_bool(p, "alive", true)) {
            r.hp_label->text = "OUT";
            r.name->add_color_override("font_color", OUT_GREY);
            r.kills->add_color_override("font_color", OUT_GREY);
            r.hp_fill->visible = false;
            continue;
        }
        // A player without a base record is shown at full health, 100%.
        std::int64_t hp = Balance::BASE_HP, max_hp = Balance::BASE_HP;
        if (pid < bases.size()) {
            hp = Dict::get_int(bases[pid], "hp", Balance::BASE_HP);
            max_hp = std::max<std::int64_t>(1, Dict::get_int(bases[pid], "max_hp", Balance::BASE_HP));
        }
        const double ratio = bar_ratio(static_cast<double>(hp), static_cast<double>(max_hp));
        // 42 is the fill length given to _make_bar above; the two must change together or a full
        // bar will not match its trough.
        _set_bar_fill(r.hp_fill, 42.0f, ratio);
        r.hp_label->text = TextFormat::printf("%lld%%", TextFormat::lld(round_percent(ratio)));
        // Both colours are set again on each update, because a row that was greyed out would
        // otherwise keep the grey.
        r.name->add_color_override("font_color", me ? UiKit::TEXT : UiKit::TEXT_DIM);
        r.kills->add_color_override("font_color", UiKit::GOLD);
    }
}

}  // namespace qv
