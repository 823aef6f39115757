// MatchHud: the per-snapshot update, command states, the context panel and the shop sheet.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "sim/balance.hpp"
#include "sim/player_state.hpp"
#include "sim/upgrades.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {


// Returns a reference to one shared empty record, so lookups that fail can still hand back a const
// reference that stays valid for the whole run. Callers then read their defaults from it instead
// of testing for null.
const Json& empty_object() {
    static const Json e = Json::object();
    return e;
}

// The record at `index` of the list under `key`, or an empty record.
const Json& record_at(const Json& snapshot, std::string_view key, std::int64_t index) {
    // The index is a position in the list, not a match on an id field: player 2 reads the third
    // entry. A negative or too large index, or an entry that is not an object, gives the empty
    // record. The result points into the snapshot, so the snapshot must outlive it.
    const Json& list = Dict::get_array(snapshot, key);
    if (!list.is_array() || index < 0 || static_cast<std::size_t>(index) >= list.size()) return empty_object();
    const Json& r = list[static_cast<std::size_t>(index)];
    return r.is_object() ? r : empty_object();
}

// A null label is skipped, which lets callers colour optional widgets without a check of their
// own.
void set_color(Label* label, const glm::vec4& color) {
    if (label != nullptr) label->add_color_override("font_color", color);
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

std::string MatchHud::clock_text(std::int64_t tick) {
    // Negative ticks read as 00:00. Minutes are not wrapped into hours, so 125 seconds' worth of
    // ticks gives 02:05 and 3600 seconds' worth gives 60:00.
    const std::int64_t t = std::max<std::int64_t>(0, tick);
    return TextFormat::printf("%02lld:%02lld", TextFormat::lld(t / (Balance::TICK_RATE * 60)), TextFormat::lld((t / Balance::TICK_RATE) % 60));
}

// Rounds up, so a countdown shows 1 until its last tick has passed. With a rate of R ticks a
// second, 0 gives 0, both 1 and R give 1, and R + 1 gives 2. Meant for counts of zero or more.
std::int64_t MatchHud::ticks_to_seconds_up(std::int64_t ticks) {
    return (ticks + Balance::TICK_RATE - 1) / Balance::TICK_RATE;
}

// Halves round away from zero: 0.125 becomes 12.5 and then 13. The finite check comes before the
// cast because converting NaN or infinity to an integer is undefined.
std::int64_t MatchHud::round_percent(double ratio) {
    const double v = ratio * 100.0;
    return std::isfinite(v) ? static_cast<std::int64_t>(std::round(v)) : 0;
}

// Gives a fill share from 0 to 1 whatever comes in. A total that is zero, negative or not finite
// is replaced by 1, so 0 of 0 is an empty bar and 50 of 0 is clamped to a full one.
double MatchHud::bar_ratio(double shown, double total) {
    const double t = std::isfinite(total) && total > 0.0 ? total : 1.0;
    const double r = std::isfinite(shown) ? shown / t : 0.0;
    return std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0;
}

// Both limits are exclusive: exactly 0.5 is already gold and exactly 0.25 is already the danger
// colour. NaN fails both comparisons and also ends up as danger.
glm::vec4 MatchHud::band_color(double ratio) {
    if (ratio > 0.5) return UiKit::SUCCESS;
    if (ratio > 0.25) return UiKit::GOLD;
    return UiKit::DANGER;
}

// ---------------------------------------------------------------- income

std::int64_t MatchHud::spawn_cycle_ticks(const Json& me) {
    // The race modifier is added to the base interval, so a negative delta shortens the cycle. The
    // lower bound stops a large negative delta from producing a tiny, zero or negative cycle,
    // which the income rate divides by.
    const Json& modifiers = Dict::get_object(me, "race_modifiers");
    const std::int64_t delta = Dict::get_int(modifiers, "spawn_interval_delta", 0);
    return std::max(Balance::SPAWN_INTERVAL_BASE_TICKS + delta, Balance::SPAWN_INTERVAL_MIN_TICKS);
}

// Works in whole tenths so that no floating-point formatting is involved. A cycle of zero or less
// falls back to the base interval, which keeps the division below valid.
std::string MatchHud::income_rate_text(std::int64_t per_cycle, std::int64_t cycle_ticks) {
    if (cycle_ticks <= 0) cycle_ticks = Balance::SPAWN_INTERVAL_BASE_TICKS;
    // Tenths of a unit a second, rounded half away from zero.
    const std::int64_t scaled = per_cycle * Balance::TICK_RATE * 10;
    // Adding half the divisor before dividing rounds to nearest, and doubling both sides keeps
    // that half exact for odd cycles. With scaled 25 and a cycle of 10 this is (50 + 10) / 20 = 3,
    // shown as +0.3/s. The sign is taken off first, so -25 gives -0.3/s by the same path.
    const std::int64_t magnitude = (std::llabs(scaled) * 2 + cycle_ticks) / (cycle_ticks * 2);
    const std::int64_t tenths = scaled < 0 ? -magnitude : magnitude;
    // The sign is printed separately because integer division would lose it for values between -1
    // and 0: -3 tenths has a whole part of 0. Zero income reads +0.0/s.
    return TextFormat::printf("%s%lld.%lld/s", tenths < 0 ? "-" : "+", TextFormat::lld(std::llabs(tenths) / 10),
                              TextFormat::lld(std::llabs(tenths) % 10));
}

// ---------------------------------------------------------------- update

void MatchHud::update_snapshot(const Json& snapshot, std::int64_t human_player_id) {
    // Copies the whole snapshot into shared ownership. The overload taking a shared pointer avoids
    // that copy.
    _apply_snapshot(std::make_shared<const Json>(snapshot), human_player_id);
}

void MatchHud::update_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id) {
    // A null pointer becomes an empty object, so the code that dereferences the stored snapshot
    // needs no null check and the labels fall back to their defaults.
    _apply_snapshot(snapshot ? std::move(snapshot) : std::make_shared<const Json>(Json::object()), human_player_id);
}

// The one path both overloads lead to. It stores the new snapshot first, then refreshes the
// widgets from it, since several of the helpers called here read the stored members rather than
// their arguments.
void MatchHud::_apply_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id) {
    // The widgets are built on first use. The labels below are dereferenced without a null check,
    // so this has to come first.
    if (!_built) build();
    _timers.process();
    // Holding the old snapshot here keeps it alive after the member is replaced, because the
    // battle alerts compare old with new. On the first update there is nothing to compare with and
    // they receive an empty record.
    const std::shared_ptr<const Json> previous = _has_snapshot ? _last_snapshot : nullptr;
    _last_snapshot = std::move(snapshot);
    _last_human_player_id = human_player_id;
    _has_snapshot = true;
    const Json& snap = *_last_snapshot;
    const Json& me = record_at(snap, "players", human_player_id);

    // A record without a mode counts as full auto, and the text is normalized before it is stored,
    // as in set_army_control_mode_display.
    _army_control_mode = PlayerState::normalized_control_mode(
        Dict::get_string(me, "army_control_mode", PlayerState::CONTROL_MODE_FULL_AUTO));
    _refresh_army_control_button();

    const bool ghost = Dict::get_bool(me, "ghost_spectator", false);
    _update_spectator_banner(ghost);
    // A spectator cannot keep the shop open. Closing it here, ahead of the shop refresh further
    // down, also means that refresh is skipped for this snapshot.
    if (ghost && shop_open()) _set_shop_open(false);

    _gold_label->text = std::to_string(Dict::get_int(me, "gold", 0));
    _wood_label->text = std::to_string(Dict::get_int(me, "lumber", 0));
    // Income arrives once per spawn cycle: the chips show its true rate.
    const std::int64_t cycle = spawn_cycle_ticks(me);
    _gold_income_label->text = income_rate_text(Dict::get_int(me, "income_gold", 0), cycle);
    _wood_income_label->text = income_rate_text(Dict::get_int(me, "income_lumber", 0), cycle);
    const std::int64_t food_used = Dict::get_int(me, "food_used", 0);
    const std::int64_t food_cap = Dict::get_int(me, "food_cap", 0);
    _food_label->text = TextFormat::printf("%lld/%lld", TextFormat::lld(food_used), TextFormat::lld(food_cap));
    // Turns red as soon as the cap is reached, not just when it is exceeded. This is the same
    // comparison that disables recruiting in _update_actions, so 20/20 is red and the recruit tile
    // is dimmed.
    set_color(_food_label, food_used >= food_cap ? UiKit::DANGER : UiKit::TEXT);

    _flash_kill_bounty(me);
    _update_actions(me);
    _update_clock_and_vitals(snap, me);
    _update_player_rail(Dict::get_array(snap, "players"), Dict::get_array(snap, "bases"), human_player_id);
    _update_battle_alerts(previous ? *previous : empty_object(), snap, human_player_id);
    // The minimap shares the stored snapshot through the pointer instead of taking a copy.
    if (_minimap != nullptr) _minimap->update_snapshot(_last_snapshot, human_player_id);
    if (shop_open()) _shop->update_player(me);
    // The selection summary depends on unit HP and upgrade tiers, so it is recomputed for each
    // snapshot even when the selection itself has not changed.
    _refresh_selected_summary();
    if (_result_shown) _refresh_result_tabs();
}

// Reads the base at the human player's position in the list. Without such a record, HP is 0 and
// the maximum is the balance default, so the bar is empty and the clock turns red.
void MatchHud::_update_clock_and_vitals(const Json& snapshot, const Json& me) {
    (void)me;
    const Json& base = record_at(snapshot, "bases", _last_human_player_id);
    const std::int64_t hp = Dict::get_int(base, "hp", 0);
    // At least 1, because the next line divides by it.
    const std::int64_t max_hp = std::max<std::int64_t>(1, Dict::get_int(base, "max_hp", Balance::BASE_HP));
    // Integer division drops the fraction: 349 of 1000 is 34, which is below the warning limit of
    // 35, while 350 is not.
    const std::int64_t percent = hp * 100 / max_hp;
    _player_base_hp_percent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
    const bool is_protected = Dict::get_bool(base, "protected", false);
    _timer_label->text = clock_text(Dict::get_int(snapshot, "tick", 0));
    // The clock doubles as a low-health warning. A protected base suppresses it, however low its
    // HP is.
    set_color(_timer_label, percent < 35 && !is_protected ? UiKit::DANGER : UiKit::TEXT);
    const double ratio = bar_ratio(static_cast<double>(hp), static_cast<double>(max_hp));
    _set_bar_fill(_garage_hp_fill, 78.0f, ratio);
    // The bar colour follows the truncated percentage, so 509 of 1000 counts as 50 and is gold. A
    // panel without a style of its own is left uncoloured.
    if (StyleBoxPtr s = _garage_hp_fill->theme_style("panel")) {
        s->bg_color = percent > 50 ? UiKit::SUCCESS : percent > 25 ? UiKit::GOLD : UiKit::DANGER;
    }
    _garage_hp_label->text = TextFormat::printf("HP %lld/%lld", TextFormat::lld(hp), TextFormat::lld(max_hp));
    _timer_pill->tooltip = TextFormat::printf(
        "Base %lld / %lld HP. Barricades %lld/%lld. Towers %lld/%lld.", TextFormat::lld(hp), TextFormat::lld(max_hp),
        TextFormat::lld(Dict::get_int(me, "barricades_built", 0)), TextFormat::lld(Balance::BARRICADE_SLOTS),
        TextFormat::lld(Dict::get_int(me, "towers_built", 0)), TextFormat::lld(Balance::TOWER_SLOTS));
    _timer_pill->accessibility_name = _timer_pill->tooltip;
}

// Sets the disabled state, captions, reasons and pulses of the command tiles from the player's
// record. It first handles a player who is out of play and returns, then works out each tile for
// an active one. The button pointers are used without a null check, so the HUD must have been
// built.
void MatchHud::_update_actions(const Json& me) {
    Button* all[] = {_base_context_button, _select_all_button, _super_button,     _trade_action_button,
                     _buy_peon_button,     _barricade_button,  _tower_button,     _shop_toggle_button,
                     _gear_quick_button,   _skills_quick_button, _base_quick_button, _hero_button};
    const bool ghost = Dict::get_bool(me, "ghost_spectator", false);
    const bool alive = Dict::get_bool(me, "alive", true);
    // Being a spectator takes precedence over a destroyed base when the reason is written. A
    // record without these flags counts as an active player.
    if (ghost || !alive) {
        for (Button* b : all) {
            b->disabled = true;
            b->meta["disabled_reason"] = ghost ? "ghost_spectator" : "base_destroyed";
            _set_button_pulse(b, false);
        }
        // Out of play: costs and counts read "-", the pure navigation tiles show no sub line.
        for (Button* b : {_super_button, _trade_action_button, _buy_peon_button, _barricade_button, _tower_button,
                          _hero_button}) {
            // The title comes from the button's own metadata, so its name stays the same while the
            // line beneath it changes.
            _set_command_text(*b, b->get_meta("title_label", "").get<std::string>(), "-");
        }
        for (Button* b : {_base_context_button, _select_all_button, _shop_toggle_button, _gear_quick_button,
                          _skills_quick_button, _base_quick_button}) {
            _set_command_text(*b, b->get_meta("title_label", "").get<std::string>(), "");
        }
        return;
    }
    const std::int64_t gold = Dict::get_int(me, "gold", 0);
    const std::int64_t lumber = Dict::get_int(me, "lumber", 0);
    const std::int64_t food_used = Dict::get_int(me, "food_used", 0);
    const std::int64_t food_cap = Dict::get_int(me, "food_cap", 0);
    const std::int64_t walls = Dict::get_int(me, "barricades_built", 0);
    const std::int64_t towers = Dict::get_int(me, "towers_built", 0);
    // These seven tiles have no cost or cooldown and are simply enabled again, which undoes the
    // out-of-play branch. The other five get their state from the conditions that follow, so a new
    // tile has to be placed in one of the two groups.
    for (Button* b : {_base_context_button, _select_all_button, _shop_toggle_button, _trade_action_button,
                      _gear_quick_button, _skills_quick_button, _base_quick_button}) {
        b->disabled = false;
        _set_button_pulse(b, false);
    }
    // Each purchase needs room as well as both resources, and having exactly the price is enough.
    // Keep these three conditions in step with purchase_reason below, which explains the same
    // tests to the player.
    _buy_peon_button->disabled = !(food_used < food_cap && gold >= Balance::BUY_PEON_COST_GOLD &&
                                   lumber >= Balance::BUY_PEON_COST_LUMBER);
    _barricade_button->disabled = !(walls < Balance::BARRICADE_SLOTS && gold >= Balance::BARRICADE_COST_GOLD &&
                                    lumber >= Balance::BARRICADE_COST_LUMBER);
    _tower_button->disabled = !(towers < Balance::TOWER_SLOTS && gold >= Balance::TOWER_REBUILD_COST_GOLD &&
                                lumber >= Balance::TOWER_REBUILD_COST_LUMBER);
    const bool super_alive = Dict::get_bool(me, "super_alive", false);
    const std::int64_t ready_in = Dict::get_int(me, "super_ready_in", 0);
    // The super can be called when none is alive and its countdown has run out. A missing
    // countdown reads as 0, meaning ready.
    _super_button->disabled = !(!super_alive && ready_in <= 0);
    const bool hero_alive = Dict::get_bool(me, "hero_alive", false);
    const std::int64_t points = Dict::get_int(me, "hero_upgrade_points", 0);
    _hero_button->disabled = !(hero_alive && points > 0);
    // Why a dimmed tile cannot be used, told when it is tapped anyway.
    const auto purchase_reason = [&](bool room, std::string_view full, std::int64_t cost_gold, std::int64_t cost_lumber) {
        if (!room) return std::string(full);
        return std::string(gold < cost_gold ? "insufficient_gold" : lumber < cost_lumber ? "insufficient_lumber" : "");
    };
    _buy_peon_button->meta["disabled_reason"] =
        purchase_reason(food_used < food_cap, "food_cap", Balance::BUY_PEON_COST_GOLD, Balance::BUY_PEON_COST_LUMBER);
    _barricade_button->meta["disabled_reason"] = purchase_reason(
        walls < Balance::BARRICADE_SLOTS, "no_free_slot", Balance::BARRICADE_COST_GOLD, Balance::BARRICADE_COST_LUMBER);
    _tower_button->meta["disabled_reason"] = purchase_reason(
        towers < Balance::TOWER_SLOTS, "no_free_slot", Balance::TOWER_REBUILD_COST_GOLD, Balance::TOWER_REBUILD_COST_LUMBER);
    // These two reasons are written even while the tile is enabled, so they carry meaning only
    // together with the disabled flag.
    _super_button->meta["disabled_reason"] = super_alive ? "super_alive" : "super_not_ready";
    _hero_button->meta["disabled_reason"] = hero_alive ? "hero_no_upgrade" : "hero_dead";
    for (Button* b : {_buy_peon_button, _barricade_button, _tower_button}) _set_button_pulse(b, false);

    _set_command_text(*_buy_peon_button, "RECRUIT", TextFormat::printf("%lldg", TextFormat::lld(Balance::BUY_PEON_COST_GOLD)));
    _set_command_text(*_barricade_button, "WALL",
                      TextFormat::printf("%lld/%lld", TextFormat::lld(walls), TextFormat::lld(Balance::BARRICADE_SLOTS)));
    _set_command_text(*_tower_button, "TOWER", TextFormat::printf("%lld/%lld", TextFormat::lld(towers), TextFormat::lld(Balance::TOWER_SLOTS)));

    // The line under the tile shows one of three states: time left for a living super, time until
    // the next one, or ready.
    std::string super_sub = "ready";
    if (super_alive) {
        const std::int64_t expires = Dict::get_int(me, "super_expires_in", 0);
        // An expiry of 0 is shown as plain alive instead of a countdown of 0s.
        super_sub = expires == 0 ? "alive" : TextFormat::printf("%llds", TextFormat::lld(ticks_to_seconds_up(expires)));
    } else if (ready_in > 0) {
        // Rounded up to whole seconds before splitting, so 75 seconds reads 1:15 and the text does
        // not reach 0:00 while ticks remain.
        const std::int64_t s = ticks_to_seconds_up(ready_in);
        super_sub = TextFormat::printf("%lld:%02lld", TextFormat::lld(s / 60), TextFormat::lld(s % 60));
    }
    _set_command_text(*_super_button, "SUPER", super_sub);

    std::string hero_sub;
    if (!hero_alive) {
        hero_sub = "down";
    } else if (points > 0) {
        const std::string next = Dict::get_string(me, "hero_next_upgrade_id", "");
        UpgradeCost cost;
        // The cost is looked up only for an id the catalog knows. It is asked for with the tier
        // the player already owns, taken as 0 when the upgrade is not listed.
        if (UpgradeCatalog::exists(next)) {
            cost = UpgradeCatalog::cost_of(next, Dict::get_int(Dict::get_object(me, "upgrades"), next, 0));
        }
        hero_sub = TextFormat::printf("BUY %lldg/%lldw", TextFormat::lld(cost.gold), TextFormat::lld(cost.lumber));
    } else {
        // Shows progress towards the next free upgrade. The remainder starts again at 0 whenever
        // the total XP reaches a multiple of the threshold.
        hero_sub = TextFormat::printf("%lld/%lld", TextFormat::lld(Dict::get_int(me, "hero_xp", 0) % Balance::HERO_XP_PER_FREE_UPGRADE),
                                      TextFormat::lld(Balance::HERO_XP_PER_FREE_UPGRADE));
    }
    _set_command_text(*_hero_button, "HERO", hero_sub);
    _set_command_text(*_select_all_button, "ARMY", std::to_string(food_used));
    _set_command_text(*_shop_toggle_button, "UPGRADE", "BASE");
    const bool trader = Dict::get_bool(me, "trader_nearby", false);
    _set_command_text(*_trade_action_button, "TRADE", trader ? "NEAR" : "FIND");
    _trade_action_button->tooltip = trader ? "Trade is available now" : "Move any soldier near the Trader";
    _set_command_text(*_base_context_button, "BUILD", "");
    _set_command_text(*_gear_quick_button, "GEAR", "");
    _set_command_text(*_skills_quick_button, "SKILLS", "");
    _set_command_text(*_base_quick_button, "BASE", "");
    // Pulses mark what can be used right now: a living hero with points to spend, and a super that
    // is ready. They are set last because they rely on the states computed above.
    _set_button_pulse(_hero_button, hero_alive && points > 0);
    _set_button_pulse(_super_button, !_super_button->disabled);
}

// Changes the shown mode without waiting for a snapshot. The next snapshot overwrites it with the
// mode in the player's record.
void MatchHud::set_army_control_mode_display(std::string_view mode) {
    _army_control_mode = PlayerState::normalized_control_mode(mode);
    _refresh_army_control_button();
}

void MatchHud::update_camera_view(const glm::dvec2& center_mu, const glm::dvec2& size_mu) {
    if (_minimap != nullptr) _minimap->update_camera_view(center_mu, size_mu);
}

// Keeps the ids as well as the count, because the army summary matches them against the units of
// each snapshot.
void MatchHud::update_selected_units(const std::vector<std::uint32_t>& unit_ids) {
    _selected_unit_ids = unit_ids;
    update_selected_count(static_cast<std::int64_t>(_selected_unit_ids.size()));
}

// Selecting units releases a pinned base panel and shows the army. An empty selection returns to
// the army panel too, unless the base is pinned, in which case the mode is left alone.
void MatchHud::update_selected_count(std::int64_t count) {
    if (count > 0) {
        _context_pinned_base = false;
        _context_mode = "army";
    } else if (!_context_pinned_base) {
        _context_mode = "army";
    }
    _refresh_context_mode();
}

void MatchHud::_refresh_context_mode() {
    if (_base_actions != nullptr) _base_actions->visible = _context_mode == "base";
    if (_army_actions != nullptr) _army_actions->visible = _context_mode == "army";
    _refresh_selected_summary();
}

// Fills the selection chip from the stored snapshot and the current context mode. It runs after a
// snapshot and after a mode or selection change, so it takes no arguments and reads members
// instead.
void MatchHud::_refresh_selected_summary() {
    if (_selection_chip == nullptr || _context_title_label == nullptr) return;
    const Json& snap = *_last_snapshot;
    const Json& me = record_at(snap, "players", _last_human_player_id);
    const Json& upgrades = Dict::get_object(me, "upgrades");
    const bool base_ctx = _context_mode == "base";

    std::vector<std::string_view> badge_ids;
    std::string stats;
    double shown = 0.0, total = 1.0;
    std::int64_t hp_sum = 0, max_sum = 0, counted = 0;
    std::int64_t walls = 0, towers = 0;
    if (base_ctx) {
        // Clamped to the slot counts, so the text and the bar cannot show more than the full
        // number of slots or a negative one.
        walls = std::clamp<std::int64_t>(Dict::get_int(me, "barricades_built", 0), 0, Balance::BARRICADE_SLOTS);
        towers = std::clamp<std::int64_t>(Dict::get_int(me, "towers_built", 0), 0, Balance::TOWER_SLOTS);
        _context_title_label->text = "BUILD";
        _context_icon->texture = UiKit::hud_icon_tex("base");
        stats = TextFormat::printf("W %lld/%lld \u2022 T %lld/%lld", TextFormat::lld(walls), TextFormat::lld(Balance::BARRICADE_SLOTS), TextFormat::lld(towers),
                                   TextFormat::lld(Balance::TOWER_SLOTS));
        // In the base context the bar shows filled slots, not HP: 2 walls and 1 tower count as 3
        // out of the walls and towers together.
        shown = static_cast<double>(walls + towers);
        total = static_cast<double>(Balance::BARRICADE_SLOTS + Balance::TOWER_SLOTS);
        badge_ids = {"spawn_rate", "food_cap", "wall_fortify", "tower_guard"};
    } else {
        const Json& units = Dict::get_array(snap, "units");
        for (const Json& u : units) {
            bool take = false;
            // An explicit selection is matched by id alone. With nothing selected, the summary
            // covers the player's living soldiers and leaves out the hero and the super.
            if (!_selected_unit_ids.empty()) {
                const std::int64_t id = Dict::get_int(u, "id", -1);
                // A missing id reads as -1, which the cast would turn into 4294967295. The id >= 0
                // test at the end keeps such a record from matching.
                take = std::find(_selected_unit_ids.begin(), _selected_unit_ids.end(), static_cast<std::uint32_t>(id)) !=
                           _selected_unit_ids.end() &&
                       id >= 0;
            } else {
                take = Dict::get_int(u, "owner_id", -1) == _last_human_player_id && Dict::get_int(u, "hp", 0) > 0 &&
                       !Dict::get_bool(u, "is_hero", false) && !Dict::get_bool(u, "is_super", false);
            }
            if (!take) continue;
            const std::int64_t hp = Dict::get_int(u, "hp", 0);
            ++counted;
            hp_sum += std::max<std::int64_t>(0, hp);
            // A unit without max_hp is treated as being at full health: 40 HP adds 40 to both
            // sums. A unit contributes at least 1 to the maximum.
            max_sum += std::max<std::int64_t>(1, Dict::get_int(u, "max_hp", hp > 0 ? hp : 1));
        }
        _context_title_label->text = TextFormat::printf("ARMY \u2022 %lld", TextFormat::lld(counted));
        _context_icon->texture = UiKit::command_icon_tex("recruit");
        // With no units both sums are 0. The text shows dashes, and bar_ratio turns 0 of 0 into an
        // empty bar.
        stats = counted > 0 ? TextFormat::printf("HP %lld/%lld", TextFormat::lld(hp_sum), TextFormat::lld(max_sum)) : "HP --/--";
        shown = static_cast<double>(hp_sum);
        total = static_cast<double>(max_sum);
        badge_ids = {"weapon", "helm", "armor", "shield", "wings"};
    }
    _context_hp_label->text = stats;
    _set_bar_fill(_selected_hp_fill, 148.0f, bar_ratio(shown, total));

    std::vector<std::string> summary_parts;
    // The badge widgets are reused by both contexts, which need four and five of them. Those
    // beyond the list are hidden, and the icon and label at the same index belong to the same
    // badge.
    for (std::size_t i = 0; i < _context_badges.size(); ++i) {
        const bool used = i < badge_ids.size();
        _context_badges[i]->visible = used;
        if (!used) continue;
        const std::int64_t tier = Dict::get_int(upgrades, badge_ids[i], 0);
        _context_badge_icons[i]->texture = UiKit::upgrade_icon_tex(badge_ids[i]);
        _context_badge_labels[i]->text = std::to_string(tier);
        set_color(_context_badge_labels[i], tier > 0 ? UiKit::GOLD : UiKit::TEXT_DIM);
        summary_parts.push_back(UpgradeCatalog::display_name(badge_ids[i]) + " " + std::to_string(tier));
    }
    std::string summary;
    for (std::size_t i = 0; i < summary_parts.size(); ++i) summary += (i ? ", " : "") + summary_parts[i];

    // Hero status: the hero unit when it is in the list, else the player's flag.
    const Json* hero = nullptr;
    // Stops at the player's first hero. The pointer refers into the snapshot and is used only
    // within this call.
    for (const Json& u : Dict::get_array(snap, "units")) {
        if (Dict::get_int(u, "owner_id", -1) == _last_human_player_id && Dict::get_bool(u, "is_hero", false)) {
            hero = &u;
            break;
        }
    }
    std::string hero_text;
    double hero_ratio = 0.0;
    if (hero != nullptr) {
        // A hero still listed with no HP left is shown as 0 of its maximum, not as down. That text
        // is for a player whose hero is neither listed nor flagged alive.
        const std::int64_t hp = Dict::get_int(*hero, "hp", 0);
        const std::int64_t max_hp = std::max<std::int64_t>(1, Dict::get_int(*hero, "max_hp", hp > 0 ? hp : 1));
        hero_text = TextFormat::printf("HERO %lld/%lld \u2022 UP %lld", TextFormat::lld(std::max<std::int64_t>(0, hp)), TextFormat::lld(max_hp),
                                       TextFormat::lld(Dict::get_int(me, "hero_upgrade_claims", 0)));
        hero_ratio = bar_ratio(static_cast<double>(hp), static_cast<double>(max_hp));
    } else if (Dict::get_bool(me, "hero_alive", false)) {
        hero_text = TextFormat::printf("HERO ACTIVE \u2022 XP %lld", TextFormat::lld(Dict::get_int(me, "hero_xp", 0)));
        // Without a unit record the hero's HP is unknown, so the bar is drawn full.
        hero_ratio = 1.0;
    } else {
        hero_text = _has_snapshot ? "HERO DOWN" : "HERO --";
    }
    _hero_status_label->text = hero_text;
    // The colour depends on the exact wording chosen above, so the two strings must be changed
    // together.
    set_color(_hero_status_label, hero_text == "HERO DOWN" ? UiKit::DANGER : UiKit::TEXT);
    _set_bar_fill(_hero_status_fill, 108.0f, hero_ratio);

    if (base_ctx) {
        _selection_chip->tooltip = TextFormat::printf(
            "%s: walls %lld/%lld, towers %lld/%lld. %s. %s. Base HP remains in the top status bar.", "Build defenses",
            TextFormat::lld(walls), TextFormat::lld(Balance::BARRICADE_SLOTS), TextFormat::lld(towers), TextFormat::lld(Balance::TOWER_SLOTS), summary.c_str(),
            hero_text.c_str());
    } else {
        _selection_chip->tooltip = TextFormat::printf(
            "%s HP %lld/%lld. %s. %s. Contextual commands are shown on the right.%s", "Army", TextFormat::lld(hp_sum), TextFormat::lld(max_sum),
            summary.c_str(), hero_text.c_str(), " Every upgrade applies to every soldier instantly.");
    }
    _selection_chip->accessibility_name = _selection_chip->tooltip;
}

// ---------------------------------------------------------------- shop sheet

bool MatchHud::shop_open() const { return _shop_frame != nullptr && _shop_frame->visible; }

void MatchHud::_open_shop_group(std::string_view group) {
    _click();
    // Opened before the group is chosen, so the sheet has already received the player's latest
    // record when it switches.
    _set_shop_open(true);
    if (_shop != nullptr) _shop->show_group(group);
}

// Shows or hides the sheet and, on opening, refreshes its contents and fades the selection chip
// in. It does nothing before the frame exists.
void MatchHud::_set_shop_open(bool open) {
    if (_shop_frame == nullptr) return;
    _shop_frame->visible = open;
    _set_command_panel_shop_geometry();
    _minimap_frame->visible = true;
    _command_frame->visible = true;
    _selection_chip->visible = true;
    // Closing ends here. A fade still running is left to finish, and it touches nothing but the
    // chip's opacity.
    if (!open) return;
    const Json& me = record_at(*_last_snapshot, "players", _last_human_player_id);
    // Skipped before the first snapshot or when the player has no record, so the sheet is not
    // filled from an empty one.
    if (_has_snapshot && !me.empty()) _shop->update_player(me);
    // Two fades running at once would both write the chip's opacity, so the earlier one is
    // cancelled first.
    if (_shop_tween != 0) _timers.cancel(_shop_tween);
    _shop_tween = 0;
    if (_reduced_motion()) {
        // The cancelled fade may have stopped partway, so full opacity is restored explicitly.
        _selection_chip->modulate.a = 1.0f;
        return;
    }
    _shop_tween = _timers.tween(
        160,
        [this](double t) {
            // The back_out easing overshoots its target, hence the cap. An eased value of 1.1
            // would give 0.82 + 0.18 * 1.1 = 1.018, which is limited to 1.
            _selection_chip->modulate.a =
                static_cast<float>(std::min(1.0, UiTimers::lerp(0.82, 1.0, UiTimers::back_out(t))));
        },
        [this] {
            _selection_chip->modulate.a = 1.0f;
            // Clearing the handle tells the next opening that there is no fade left to cancel.
            _shop_tween = 0;
        });
}

}  // namespace qv
