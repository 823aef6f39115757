/*
 * Drives IsometricSmokeReport::build with hand-made inputs and checks the key order, the defaults,
 * the derived figures and the verdicts. Many cases start from the passing fixture, change a copy
 * and look at which verdicts drop. The term sweep works from two ends: failing_verdicts reads
 * finished reports, named_verdicts collects what the failing table rows claim, and the two bit
 * sets must agree. Because "ok" carries a different verdict in each mode, general_of and stress_of
 * switch the modes before it is read or the rows are asked.
 */
#include "presentation/isometric/isometric_smoke_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/isometric/isometric_smoke_fields.hpp"
#include "presentation/isometric/smoke_expression.hpp"
#include "tests/presentation/isometric/isometric_smoke_fixture.hpp"

namespace qv {
namespace {

using R = IsometricSmokeReport;
using test::passing_smoke_inputs;

// Reads one key per line and skips blank lines. An unopened file gives an empty list, which the
// size asserts in the calling tests then catch.
std::vector<std::string> golden_keys() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/presentation/isometric/data/isometric_smoke_keys.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) keys.push_back(line);
    }
    return keys;
}

// Each verdict is read where it stands as "ok": the playable one under the
// Android budget, the stress one in the stress scene, the general one with
// both off.
IsometricSmokeInputs general_of(IsometricSmokeInputs in) {
    // The inputs are taken by value, so the caller's own set keeps its modes.
    in.modes.android_runtime_budget = false;
    return in;
}
// The Android budget flag is left as it was: the stress flag takes precedence, and the report then
// shows the runtime budget as inactive.
IsometricSmokeInputs stress_of(IsometricSmokeInputs in) {
    in.modes.unit_lod_stress = true;
    return in;
}

// The verdicts that fail, as bits.
std::uint8_t failing_verdicts(const IsometricSmokeInputs& in, const Json& overrides) {
    // The model and playable verdicts have keys of their own and come from one report. The stress
    // and general verdicts can only be read through "ok", so each needs another build in its own
    // mode.
    const OrderedJson r = R::build(in, overrides);
    std::uint8_t bits = 0;
    if (!r["mobile_isometric_model_ok"].get<bool>()) bits |= R::MODEL;
    if (!r["mobile_android_playable_budget_ok"].get<bool>()) bits |= R::PLAYABLE;
    if (!R::build(stress_of(in), overrides)["ok"].get<bool>()) bits |= R::STRESS;
    if (!R::build(general_of(in), overrides)["ok"].get<bool>()) bits |= R::GENERAL;
    return bits;
}

// The verdicts that the failing rows name, each row tested where its verdict stands.
std::uint8_t named_verdicts(const IsometricSmokeInputs& in, const Json& overrides, std::uint8_t bit,
                            bool& row_failed, std::string_view table, std::size_t row) {
    std::uint8_t bits = 0;
    for (const R::TermRef& ref : R::failing_terms(in, overrides)) {
        const std::uint8_t named = R::terms()[ref.table].terms[ref.row].verdicts;
        // A row marked for the model also counts against the verdict being asked about, since that
        // verdict includes the model. Asked with PLAYABLE, a failing row marked only MODEL gives
        // PLAYABLE and MODEL, while one marked only STRESS gives nothing.
        if ((named & (bit | R::MODEL)) != 0) bits |= bit;
        if ((named & R::MODEL) != 0) bits |= R::MODEL;
        // The flag is only ever raised, never cleared, so a caller can carry one flag through
        // several calls. The table name is compared too, because row indexes start again in each
        // table.
        row_failed = row_failed || (R::terms()[ref.table].name == table && ref.row == row);
    }
    return bits;
}

TEST(IsometricSmokeReport, KeysAreTheGoldenOrderEachOnce) {
    const std::vector<std::string> golden = golden_keys();
    ASSERT_EQ(golden.size(), IsometricSmokeFields::KEY_COUNT);
    // A set drops repeats, so equal sizes prove that no key is listed twice.
    EXPECT_EQ(std::set<std::string>(golden.begin(), golden.end()).size(), golden.size());
    // Empty and complete inputs must give the same key list, so a key may not come or go with the
    // renderer.
    for (const IsometricSmokeInputs& in : {IsometricSmokeInputs{}, passing_smoke_inputs()}) {
        // OrderedJson keeps insertion order, which is what the golden comparison needs; a plain
        // Json object would hand the keys back sorted.
        const OrderedJson r = R::build(in);
        std::vector<std::string> keys;
        for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, golden);
    }
}

TEST(IsometricSmokeReport, FieldGroupsHoldTheirCounts) {
    std::map<int, int> per_group;
    // The map starts a missing group at 0, so a group that vanished shows up as a wrong count
    // below.
    for (const SmokeEchoField& row : IsometricSmokeFields::echo_fields()) ++per_group[row.group];
    EXPECT_EQ(per_group[12], 47);
    EXPECT_EQ(per_group[13], 79);
    EXPECT_EQ(per_group[14], 86);
    EXPECT_EQ(per_group[15], 94);
    // The sprite fields stand in one run right after the body check.
    const std::vector<std::string> golden = golden_keys();
    std::size_t at = 0;
    while (at < golden.size() && golden[at] != "mobile_isometric_no_old_or_placeholder_bodies") ++at;
    // If the body check key is absent, the scan ends at the list's size and this assert fails;
    // otherwise it also keeps both indexed reads below in range.
    ASSERT_LT(at + 94, golden.size());
    EXPECT_EQ(golden[at + 1], "mobile_isometric_prebuilt_sprite_atlas_required_enabled");
    EXPECT_EQ(golden[at + 94], "mobile_isometric_unit_death_sprite_draw_count");
    // Each echo field is named after its key, or stands in the list apart.
    const auto& apart = IsometricSmokeFields::NAMES_OUTSIDE_PATTERN;
    for (const SmokeEchoField& row : IsometricSmokeFields::echo_fields()) {
        std::string key(row.report_key);
        // The prefix is dropped before the names are compared: a key "mobile_isometric_zoom" calls
        // for the name "canvas_zoom", and a key without the prefix, such as "unit_count", calls
        // for "canvas_unit_count".
        const std::string prefix = "mobile_isometric_";
        if (key.rfind(prefix, 0) == 0) key = key.substr(prefix.size());
        const bool pattern = row.name == "canvas_" + key;
        const bool listed = std::find(apart.begin(), apart.end(), row.name) != apart.end();
        EXPECT_TRUE(pattern || listed) << row.report_key << " as " << row.name;
    }
    // Every row's expression compiles.
    int overridden = 0;
    for (const SmokeEchoField& row : IsometricSmokeFields::echo_fields()) {
        EXPECT_TRUE(SmokeExpression(row.default_expr).valid()) << row.report_key;
        // An empty override means that the default expression serves in every mode; rows that do
        // have one must belong to group 8.
        if (row.android_override.empty()) continue;
        ++overridden;
        EXPECT_EQ(row.group, 8) << row.report_key;
        EXPECT_TRUE(SmokeExpression(row.android_override).valid()) << row.report_key;
    }
    // The budgeted and hidden unit counts and the seven clamp figures.
    EXPECT_EQ(overridden, 9);
    for (const SmokeReportKey& row : IsometricSmokeFields::report_keys()) {
        EXPECT_TRUE(SmokeExpression(row.expr).valid()) << row.key;
    }
    for (const R::TermTable& table : R::terms()) {
        for (const R::Term& term : table.terms) EXPECT_TRUE(SmokeExpression(term.expr).valid()) << term.expr;
    }
    EXPECT_EQ(R::debug_flags().size(), 79u);
    for (const R::DebugFlag& flag : R::debug_flags()) EXPECT_TRUE(SmokeExpression(flag.test).valid()) << flag.flag;
}

TEST(IsometricSmokeReport, WithoutARendererEveryVerdictFailsAndDefaultsStand) {
    IsometricSmokeInputs in;
    in.isometric_mode = true;
    in.modes.mobile_performance_mode = true;
    in.modes.android_runtime_budget = true;
    // Three empty base records are enough to show that the base counts come from the snapshot and
    // stand without a renderer.
    in.latest_snapshot = {{"bases", Json::array({Json::object(), Json::object(), Json::object()})}};
    const OrderedJson r = R::build(in);
    EXPECT_FALSE(r["ok"].get<bool>());
    EXPECT_FALSE(r["mobile_android_playable_budget_ok"].get<bool>());
    EXPECT_FALSE(r["mobile_isometric_model_ok"].get<bool>());
    EXPECT_FALSE(r["mobile_isometric_renderer_enabled"].get<bool>());
    EXPECT_TRUE(r["mobile_isometric_renderer_removed"].get<bool>());
    EXPECT_EQ(r["unit_count"], 0);
    EXPECT_EQ(r["drawable_unit_count"], 0);
    // The next check reads element 0 of a const array, which is undefined when the array is empty,
    // so the test must stop here.
    ASSERT_FALSE(r["mobile_android_playable_budget_debug_flags"].empty());
    EXPECT_EQ(r["mobile_android_playable_budget_debug_flags"][0], "runtime_gate");
    // Missing figures do not all read as 0: some become 99 and others -1, so an absent renderer
    // cannot pass for one that reported none.
    EXPECT_EQ(r["mobile_isometric_snapshot_payload_key_count"], 99);
    EXPECT_EQ(r["mobile_isometric_ground_guide_batch_draw_count"], 99);
    EXPECT_EQ(r["mobile_isometric_base_sprite_missing_count"], 99);
    EXPECT_EQ(r["mobile_isometric_normal_peon_vector_fallback_draw_count"], 99);
    for (const char* family : {"mobile_isometric_unit_shadow_reduced_detail_count",
                               "mobile_isometric_critical_unit_head_detail_elision_count",
                               "mobile_isometric_command_marker_array_payload_count"}) {
        EXPECT_EQ(r[family], -1) << family;
    }
    EXPECT_DOUBLE_EQ(r["mobile_isometric_zoom"].get<double>(), 0.8);
    EXPECT_DOUBLE_EQ(r["mobile_isometric_zoom_scale"].get<double>(), 1.0);
    EXPECT_EQ(r["base_count"], 3);
    EXPECT_EQ(r["base_alternate_visual_count"], 3);
    EXPECT_EQ(r["mobile_base_upgrade_stress_count"], 0);
    // The Android budget makes the clamp's own verdict true even without a renderer.
    EXPECT_TRUE(r["mobile_isometric_renderer_unit_draw_clamp_ok"].get<bool>());
    in.modes.android_runtime_budget = false;
    EXPECT_FALSE(R::build(in)["mobile_isometric_renderer_unit_draw_clamp_ok"].get<bool>());
}

TEST(IsometricSmokeReport, WrongTypesAndAbsentKeysTakeTheirDefaults) {
    IsometricSmokeInputs in;
    in.renderer_present = true;
    // Each entry is present but has the wrong type, and must end up at its default instead of
    // being converted: the 1 does not count as true, and the true does not become a zoom of 1.0.
    in.renderer_report = {{"unit_count", "forty"},
                          {"mobile_isometric_draw_buffer_enabled", 1},
                          {"mobile_isometric_draw_buffer_method", 7},
                          {"mobile_isometric_draw_buffer_frame_growth_count", "x"},
                          {"mobile_isometric_snapshot_payload_key_count", Json::array()},
                          {"mobile_isometric_zoom", true}};
    const OrderedJson r = R::build(in);
    EXPECT_EQ(r["unit_count"], 0);
    EXPECT_EQ(r["mobile_isometric_draw_buffer_enabled"], false);
    EXPECT_EQ(r["mobile_isometric_draw_buffer_method"], "");
    EXPECT_EQ(r["mobile_isometric_draw_buffer_frame_growth_count"], -1);
    EXPECT_EQ(r["mobile_isometric_snapshot_payload_key_count"], 99);
    EXPECT_DOUBLE_EQ(r["mobile_isometric_zoom"].get<double>(), 0.8);
    // A renderer report of only "unit_count" carries it through the defaults.
    in.renderer_report = {{"unit_count", 40}};
    // The assignment replaced the whole renderer report, so the wrongly typed entries are gone.
    // With the budget falling back to 40 as well, no unit is counted as hidden.
    const OrderedJson only = R::build(in);
    for (const char* key : {"drawable_unit_count", "mobile_isometric_full_snapshot_unit_count",
                            "mobile_isometric_unit_draw_budget", "mobile_isometric_budgeted_unit_count",
                            "mobile_isometric_renderer_unit_draw_clamp_queued_count", "normal_peon_visible_units",
                            "mobile_current_max_visible_units"}) {
        EXPECT_EQ(only[key], 40) << key;
    }
    EXPECT_EQ(only["mobile_isometric_budget_hidden_unit_count"], 0);
    // The faction count stands in for the missing ones.
    in.renderer_report = {{"faction_count", 5}};
    const OrderedJson factions = R::build(in);
    EXPECT_EQ(factions["base_faction_count"], 5);
    EXPECT_EQ(factions["mobile_isometric_full_unit_faction_count"], 5);
    EXPECT_EQ(factions["mobile_isometric_full_normal_peon_faction_count"], 5);
    // The fallback does not reach every faction figure; this one stays at 0.
    EXPECT_EQ(factions["mobile_isometric_full_super_faction_count"], 0);
}

TEST(IsometricSmokeReport, AssemblyChecks) {
    const IsometricSmokeInputs pass = passing_smoke_inputs();
    // Changes only the margin on a fresh copy. The two calls pin the bound as inclusive: 6.0
    // passes and 5.9 fails.
    auto hud_ok = [&](double margin) {
        IsometricSmokeInputs in = pass;
        in.hud["mobile_hud_safe_chrome_block_margin_px"] = margin;
        return R::build(in)["mobile_hud_ok"].get<bool>();
    };
    EXPECT_TRUE(hud_ok(6.0));
    EXPECT_FALSE(hud_ok(5.9));

    // One list of the snapshot, the largest record size its check accepts, and the report key of
    // that check. Players, bases and barricades share a check but have different limits.
    struct Payload {
        const char* list;
        std::size_t passing_keys;
        const char* check;
    };
    for (const Payload& p : {Payload{"units", 21, "mobile_compact_unit_snapshot_payload_ok"},
                             Payload{"players", 34, "mobile_compact_visual_snapshot_payload_ok"},
                             Payload{"bases", 9, "mobile_compact_visual_snapshot_payload_ok"},
                             Payload{"barricades", 15, "mobile_compact_visual_snapshot_payload_ok"}}) {
        // Each list is tried at its limit and one key beyond it, which pins the exact bound.
        for (const std::size_t keys : {p.passing_keys, p.passing_keys + 1}) {
            IsometricSmokeInputs in = pass;
            Json record = {{"id", 1}};
            if (std::string(p.list) == "bases") record["base_style_tier"] = 0;
            // Filling starts from the keys already there, so the total is exact. For bases at 9,
            // "id" and "base_style_tier" make 2, and k runs from 2 to 8 to add 7 more.
            for (std::size_t k = record.size(); k < keys; ++k) {
                std::string name(1, 'k');
                name.append(std::to_string(k));
                record[name] = 0;
            }
            in.latest_snapshot[p.list].push_back(record);
            const Json report = Json::parse(R::build(in).dump());
            EXPECT_EQ(report[p.check].get<bool>(), keys == p.passing_keys) << p.list << " " << keys;
        }
    }

    for (const std::int64_t fps : {0, 30, 120}) {
        IsometricSmokeInputs in = pass;
        in.engine_max_fps = fps;
        const OrderedJson r = R::build(in);
        // Values on both sides of the accepted one fail, and so does 0.
        EXPECT_FALSE(r["mobile_fps_ok"].get<bool>()) << fps;
        // The round trip through text turns the ordered value into a plain Json, the type it is
        // compared with. The list must hold "fps" alone, so one wrong cap may not raise other
        // flags.
        const Json flags = Json::parse(r["mobile_android_playable_budget_debug_flags"].dump());
        EXPECT_EQ(flags, Json::array({"fps"})) << fps;
    }

    IsometricSmokeInputs remote = pass;
    // An unset host reports -1 ticks and fails the tick budget and the compact payload check.
    remote.local_host.reset();
    const OrderedJson r = R::build(remote);
    EXPECT_EQ(r["host_max_ticks_per_advance"], -1);
    EXPECT_FALSE(r["mobile_sim_tick_budget_ok"].get<bool>());
    EXPECT_FALSE(r["mobile_compact_unit_snapshot_payload_ok"].get<bool>());
    // With mobile performance mode off, the tick budget holds even though there is no host to ask.
    remote.modes.mobile_performance_mode = false;
    EXPECT_TRUE(R::build(remote)["mobile_sim_tick_budget_ok"].get<bool>());
}

TEST(IsometricSmokeReport, RepeatsExactly) {
    const IsometricSmokeInputs in = passing_smoke_inputs();
    // Comparing the dumps covers key order and number formatting as well as values.
    EXPECT_EQ(R::build(in).dump(), R::build(in).dump());
}

TEST(IsometricSmokeVerdict, PassingFixtureMeetsEveryTerm) {
    const IsometricSmokeInputs in = passing_smoke_inputs();
    // Listing each failing row by its expression first means a broken fixture shows which term it
    // misses, not just a false verdict.
    for (const R::TermRef& ref : R::failing_terms(in)) {
        ADD_FAILURE() << R::terms()[ref.table].name << ": " << R::terms()[ref.table].terms[ref.row].expr;
    }
    const OrderedJson r = R::build(in);
    EXPECT_TRUE(r["ok"].get<bool>());
    EXPECT_TRUE(r["mobile_android_playable_budget_ok"].get<bool>());
    EXPECT_TRUE(r["mobile_isometric_model_ok"].get<bool>());
    EXPECT_TRUE(r["mobile_android_playable_budget_debug_flags"].empty());
    EXPECT_EQ(failing_verdicts(in, Json::object()), 0);
}

// Each row broken alone (its first field set past its bound) fails exactly
// the verdicts that the rows it breaks name; the model verdict counts for the
// other three.
Json break_of(std::string_view expr) {
    std::string text(expr);
    // Only the text before the first semicolon is searched for fields.
    const std::size_t semi = text.find(';');
    if (semi != std::string::npos) text = text.substr(0, semi);
    Json out = Json::object();
    std::istringstream words(text);
    std::vector<std::string> tokens;
    // Tokens are split on white space alone, so a field is recognised only when its operator is
    // set apart by spaces.
    for (std::string w; words >> w;) tokens.push_back(w);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // Numbers and quoted strings fall out on their first character; the logic words, FACTIONS
        // and anything with an opening bracket are ruled out by hand.
        const bool name = (std::isalpha(static_cast<unsigned char>(t.front())) != 0 || t.front() == '_') &&
                          t != "and" && t != "or" && t != "not" && t != "FACTIONS" && t.find('(') == std::string::npos;
        if (!name) {
            continue;
        }
        // A negated flag is broken by making it true. This path does not jump to the next "or", so
        // later fields on the same side are set too: "not a and b >= 2" gives a = true and b =
        // -1000000.
        if (i > 0 && tokens[i - 1] == "not") {
            out[t] = true;
            continue;
        }
        const std::string op = i + 1 < tokens.size() ? tokens[i + 1] : "";
        // A field compared with quoted text gets a different string, so the comparison fails on
        // the value and not on its type.
        if (op == "=" && i + 2 < tokens.size() && tokens[i + 2].front() == '"') {
            out[t] = "other_method_v1";
        } else if (op == "=" || op == "<=" ) {
            // One large number breaks both an equality and an upper bound; lower bounds below get
            // its negative.
            out[t] = 1000000;
        } else if (op == ">=" || op == ">") {
            out[t] = -1000000;
        } else if (op.empty() || op == "or") {
            // A name with nothing after it, or followed by "or", is read as a flag and switched
            // off.
            out[t] = false;
        } else {
            // Any other follower, such as "and" or a plus sign, leaves the name unset and the scan
            // goes on: "a + b <= 9" sets only b, to 1000000.
            continue;
        }
        // Only the first field of each side of an "or".
        const std::size_t next_or = [&] {
            for (std::size_t j = i + 1; j < tokens.size(); ++j) {
                if (tokens[j] == "or") return j;
            }
            return tokens.size();
        }();
        // The loop's own increment then steps past the "or". Both sides have to be broken for an
        // "or" to fail: "a >= 1 or b <= 2" gives a = -1000000 and b = 1000000, while "a >= 1 and b
        // <= 2" sets only a.
        i = next_or;
    }
    return out;
}

TEST(IsometricSmokeVerdict, BreakingEachTermFailsTheVerdictsItsRowsName) {
    const IsometricSmokeInputs in = passing_smoke_inputs();
    for (const R::TermTable& table : R::terms()) {
        for (std::size_t row = 0; row < table.terms.size(); ++row) {
            const R::Term& term = table.terms[row];
            // The verdicts themselves are terms; their own rows break them.
            if (term.expr.find(' ') == std::string_view::npos && term.expr.rfind("mobile_", 0) == 0) continue;
            const Json broken = break_of(term.expr);
            bool failed = false;
            std::uint8_t expected = 0;
            // The rows are asked once in each mode, since a verdict's rows count only where that
            // verdict stands. The results add up to one expected set, and failed records whether
            // the row under test broke in at least one mode.
            expected |= named_verdicts(in, broken, R::PLAYABLE, failed, table.name, row);
            expected |= named_verdicts(stress_of(in), broken, R::STRESS, failed, table.name, row);
            expected |= named_verdicts(general_of(in), broken, R::GENERAL, failed, table.name, row);
            // Without this check a break that had no effect would slip through, because both bit
            // sets would be empty and equal.
            EXPECT_TRUE(failed) << table.name << ": " << term.expr << " not broken by " << broken.dump();
            const std::uint8_t got = failing_verdicts(in, broken);
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(expected)) << table.name << ": " << term.expr;
            // The row must bring down at least one verdict it names. For a row marked for the
            // model the mask widens to the low four bits, so any failing verdict will do.
            EXPECT_NE(got & (term.verdicts | ((term.verdicts & R::MODEL) != 0 ? 0xF : 0)), 0)
                << table.name << ": " << term.expr;
        }
    }
}

TEST(IsometricSmokeVerdict, Examples) {
    const IsometricSmokeInputs pass = passing_smoke_inputs();
    auto with = [&](const Json& renderer) {
        IsometricSmokeInputs in = pass;
        // Entries are merged key by key; assigning the whole object would drop the fixture's other
        // passing figures.
        for (auto it = renderer.begin(); it != renderer.end(); ++it) in.renderer_report[it.key()] = it.value();
        return in;
    };
    auto model_ok = [&](const Json& renderer) { return R::build(with(renderer))["mobile_isometric_model_ok"].get<bool>(); };
    // 20 base sprites expected and loaded; 19 are too few.
    EXPECT_TRUE(model_ok({{"mobile_isometric_base_sprite_expected_count", 20},
                          {"mobile_isometric_base_sprite_loaded_count", 20}}));
    // The loaded, metric and atlas counts are lowered along with the expected count, so the
    // figures still agree with each other and it is the minimum that fails.
    EXPECT_FALSE(model_ok({{"mobile_isometric_base_sprite_expected_count", 19},
                           {"mobile_isometric_base_sprite_loaded_count", 19},
                           {"mobile_isometric_base_sprite_metric_index_cache_count", 19},
                           {"mobile_isometric_base_sprite_atlas_region_count", 19}}));
    EXPECT_FALSE(model_ok({{"mobile_isometric_prebaked_peon_sprite_action_count", 7}}));
    EXPECT_TRUE(model_ok({{"mobile_isometric_prebaked_peon_sprite_action_count", 8}}));
    // 12 prebaked draws with 3 deaths are 9 live draws: a ready gate of 9 is enough, 8 is not.
    EXPECT_TRUE(model_ok({{"mobile_isometric_prebaked_peon_sprite_ready_draw_gate_hit_count", 9}}));
    EXPECT_FALSE(model_ok({{"mobile_isometric_prebaked_peon_sprite_ready_draw_gate_hit_count", 8}}));

    // Four distinct faction looks among five factions.
    EXPECT_FALSE(model_ok({{"mobile_isometric_faction_presentation_unique_signature_count", 4}}));
    EXPECT_FALSE(model_ok({{"mobile_isometric_model_style", "mobile_isometric_faction_silhouette_v3"}}));
    // A missing marker count reads -1 and fails its "at least 0".
    IsometricSmokeInputs no_marker_count = pass;
    no_marker_count.renderer_report.erase("mobile_isometric_command_marker_ring_reduced_detail_count");
    EXPECT_FALSE(R::build(no_marker_count)["mobile_isometric_model_ok"].get<bool>());

    // A renderer that sees 3 bases where the snapshot has 5 fails all three.
    const IsometricSmokeInputs three = with({{"base_count", 3}});
    // The comparison is exact, so it also shows that the model verdict still holds.
    EXPECT_EQ(failing_verdicts(three, Json::object()), R::GENERAL | R::STRESS | R::PLAYABLE);
    EXPECT_EQ(R::build(three)["base_count"], 3);
    // Fewer visible bases fail only the playable verdict.
    EXPECT_EQ(failing_verdicts(with({{"visible_base_count", 4}}), Json::object()), R::PLAYABLE);

    // 16 barricades from the snapshot meet the stress scene; 15 do not.
    for (const std::size_t barricades : {15u, 16u}) {
        IsometricSmokeInputs in = pass;
        // The list is emptied first, so the number of barricades is exactly the one under test.
        in.latest_snapshot["barricades"] = Json::array();
        for (std::size_t i = 0; i < barricades; ++i) in.latest_snapshot["barricades"].push_back({{"id", i}});
        // failing_verdicts switches to the stress scene by itself. With 15 barricades only the
        // stress bit is set, so the other verdicts do not depend on that minimum.
        EXPECT_EQ(failing_verdicts(in, Json::object()), barricades == 16 ? 0 : R::STRESS) << barricades;
    }
    // The stress scene needs 96 units reported.
    for (const std::int64_t units : {95, 96}) {
        // The hidden count follows the total less 16 drawn units, 79 for 95 and 80 for 96, so the
        // figures stay consistent and only the minimum decides.
        IsometricSmokeInputs in = with({{"unit_count", units},
                                        {"mobile_isometric_full_snapshot_unit_count", units},
                                        {"mobile_isometric_budget_hidden_unit_count", units - 16}});
        in.modes.unit_lod_stress = true;
        const OrderedJson r = R::build(in);
        EXPECT_EQ(r["ok"].get<bool>(), units == 96) << units;
        // The Android flag is still set in these inputs, yet the stress scene makes the budget
        // inactive, which is why "runtime_gate" leads the flags.
        EXPECT_FALSE(r["mobile_android_runtime_budget_active"].get<bool>());
        EXPECT_FALSE(r["mobile_android_playable_budget_ok"].get<bool>());
        EXPECT_EQ(r["mobile_android_playable_budget_debug_flags"][0], "runtime_gate");
        EXPECT_EQ(r["mobile_unit_lod_stress_unit_count"], units);
    }
    // The 3D world is never given up, so in play the playable verdict cannot hold.
    IsometricSmokeInputs world = pass;
    world.world_root_exists = true;
    world.world_visible = true;
    const OrderedJson r = R::build(world);
    EXPECT_FALSE(r["mobile_isometric_world3d_disabled_ok"].get<bool>());
    EXPECT_FALSE(r["ok"].get<bool>());
    const Json flags = Json::parse(r["mobile_android_playable_budget_debug_flags"].dump());
    EXPECT_NE(std::find(flags.begin(), flags.end(), "world3d_disabled"), flags.end());
    // The absence of "runtime_gate" shows that the verdict fails because of the world and not
    // because the budget is inactive.
    EXPECT_EQ(std::find(flags.begin(), flags.end(), "runtime_gate"), flags.end());
}

TEST(IsometricSmokeOverride, AndroidBudgetRecomputesTheClamp) {
    IsometricSmokeInputs in = passing_smoke_inputs();
    in.renderer_report["unit_count"] = 30;
    in.renderer_report["drawable_unit_count"] = 20;
    in.renderer_report["mobile_isometric_unit_draw_budget"] = 16;
    // The reported clamp figures disagree with the counts above, so a value copied straight from
    // the renderer would show up in the checks.
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_considered_count"] = 18;
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_queued_count"] = 19;
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_hidden_count"] = 7;
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_ok"] = false;
    const OrderedJson r = R::build(in);
    EXPECT_EQ(r["mobile_isometric_budgeted_unit_count"], 16);
    // The two hidden counts start from different totals: 30 units less 16 budgeted leave 14 here,
    // while the clamp takes 20 drawable less 16 and hides 4.
    EXPECT_EQ(r["mobile_isometric_budget_hidden_unit_count"], 14);
    EXPECT_EQ(r["mobile_hidden_unit_root_saved_count"], 14);
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_budget"], 16);
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_considered_count"], 20);
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_selected_count"], 16);
    // The reported 19 is cut to the 16 that were selected.
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_queued_count"], 16);
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_hidden_count"], 4);
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_projection_skip_count"], 4);
    // The clamp verdict is worked out again from the new figures, so the renderer's own false does
    // not survive.
    EXPECT_TRUE(r["mobile_isometric_renderer_unit_draw_clamp_ok"].get<bool>());

    // A negative queued count is lifted to 0.
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_queued_count"] = -3;
    EXPECT_EQ(R::build(in)["mobile_isometric_renderer_unit_draw_clamp_queued_count"], 0);

    // Under the stress scene the renderer's own figures stand.
    in.renderer_report["mobile_isometric_renderer_unit_draw_clamp_queued_count"] = 19;
    // The Android flag stays on, so this also shows that the stress scene alone switches the
    // recomputing off.
    in.modes.unit_lod_stress = true;
    const OrderedJson s = R::build(in);
    EXPECT_EQ(s["mobile_isometric_budgeted_unit_count"], 16);
    EXPECT_EQ(s["mobile_isometric_renderer_unit_draw_clamp_considered_count"], 18);
    EXPECT_EQ(s["mobile_isometric_renderer_unit_draw_clamp_queued_count"], 19);
    EXPECT_EQ(s["mobile_isometric_renderer_unit_draw_clamp_hidden_count"], 7);
    EXPECT_FALSE(s["mobile_isometric_renderer_unit_draw_clamp_ok"].get<bool>());
}

TEST(IsometricSmokeOverride, LowPressureBudgetFailsThePlayableVerdict) {
    IsometricSmokeInputs in = passing_smoke_inputs();
    in.renderer_report["mobile_isometric_unit_draw_budget"] = 10;
    const OrderedJson r = R::build(in);
    // The clamp takes over the lower budget as reported; it is the playable verdict that rejects
    // it, and "ok" follows because the Android budget is active.
    EXPECT_EQ(r["mobile_isometric_renderer_unit_draw_clamp_budget"], 10);
    EXPECT_FALSE(r["mobile_android_playable_budget_ok"].get<bool>());
    EXPECT_FALSE(r["ok"].get<bool>());
}

TEST(IsometricSmokeOverride, DrawItemBoundUnderTheAndroidBudget) {
    IsometricSmokeInputs in = passing_smoke_inputs();
    // Computed bound: 16 budgeted units, 5 bases, 10 barricades.
    in.renderer_report["mobile_isometric_snapshot_base_count"] = 5;
    in.renderer_report["mobile_isometric_snapshot_barricade_count"] = 10;
    in.renderer_report["mobile_isometric_draw_item_bound_count"] = 40;
    in.renderer_report["mobile_isometric_draw_item_frame_bound_count"] = 28;
    in.renderer_report["mobile_isometric_draw_item_bound_ok"] = true;
    // The computed bound is 16 + 5 + 10 = 31 and replaces both the reported 40 and the reported
    // 28. The 35 items fit under 40 but not under 31, so the reported true turns false.
    in.renderer_report["mobile_isometric_draw_item_count"] = 35;
    const OrderedJson r = R::build(in);
    EXPECT_EQ(r["mobile_isometric_draw_item_bound_count"], 31);
    EXPECT_EQ(r["mobile_isometric_draw_item_frame_bound_count"], 31);
    EXPECT_FALSE(r["mobile_isometric_draw_item_bound_ok"].get<bool>());
    in.modes.android_runtime_budget = false;
    // With the Android budget off, the renderer's own bound is passed through unchanged.
    EXPECT_EQ(R::build(in)["mobile_isometric_draw_item_bound_count"], 40);
}

}  // namespace
}  // namespace qv
