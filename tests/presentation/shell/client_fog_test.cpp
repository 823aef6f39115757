/*
 * Checks the filter that cuts a match snapshot down to what one viewer may see. A test builds a
 * JSON snapshot, filters it for a viewer id and reads the result: the records left, their visible
 * flags, the vision circles, the hidden counts and a content hash. The keep flag chooses between a
 * render copy, which drops hidden garages, and a HUD copy, which keeps them as placeholders. The
 * last test runs the variant that writes both copies over their previous contents and holds it to
 * the result of fresh filtering.
 */
#include "presentation/shell/client_fog.hpp"

#include <gtest/gtest.h>

#include "core/chunk_runner.hpp"
#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "core/worker_pool.hpp"

namespace qv {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json parse(const char* text) { return *JsonText::parse(text); }

// Two players; viewer 0 has one living unit at (10000, 10000).
Json duel(const char* extra_units = "", const char* bases = "[]", const char* barricades = "[]",
          const char* spruckeries = "[]") {
    // The units array is left open here so that extra_units can follow, which is why a non-empty
    // extra_units must begin with a comma. The other arguments are whole arrays. The trader stands
    // far outside the viewer's sight.
    std::string text = R"({"tick": 40, "players": [{"id": 0, "team_id": 0, "alive": true}, {"id": 1, "team_id": 1, "alive": true}],
        "units": [{"id": 1, "owner_id": 0, "x": 10000, "y": 10000, "hp": 50})";
    text += extra_units;
    text += std::string("], \"bases\": ") + bases + ", \"barricades\": " + barricades +
            ", \"spruckeries\": " + spruckeries + R"(, "traders": [{"id": 5, "x": 60000, "y": 60000}]})";
    return parse(text.c_str());
}

std::vector<std::int64_t> ids(const Json& list, const char* key = "id") {
    std::vector<std::int64_t> out;
    // A record without the key yields -99, so it shows up in a comparison instead of vanishing.
    for (const Json& r : list) out.push_back(Dict::get_int(r, key, -99));
    return out;
}

TEST(ClientFog, HashVectorsAreFixed) {
    // Golden values: the HUD throttle and device reports compare these hashes
    // across builds, so a change here must be deliberate.
    EXPECT_EQ(ClientFog::hash_mix(193, 0), 1109249432);
    // The same number returns below as the content hash of a snapshot whose one visible record is
    // this unit, so the content hash starts from 193 and mixes in nothing else there.
    EXPECT_EQ(ClientFog::hash_record(193, 7, 12000, 12000, 50), 1550990472);
    const Json only = parse(R"({"players": [{"id": 0, "alive": true}],
        "units": [{"id": 7, "owner_id": 0, "x": 12000, "y": 12000, "hp": 50}]})");
    const Json out = ClientFog::filtered_snapshot(only, 0, false);
    EXPECT_EQ(out["_fog_content_hash"], 1550990472);
    EXPECT_EQ(out["_fog_method"], "local_player_fog_filtered_snapshot_v3");
    EXPECT_EQ(out["_fog_enabled"], true);
    // Never negative, whatever the inputs.
    EXPECT_GE(ClientFog::hash_mix(-5, -7), 0);
    // Results stay between 0 and 2147483647, even where the inputs are negative or at the 32-bit
    // limit.
    EXPECT_LE(ClientFog::hash_mix(2147483647, 2147483647), 2147483647);
}

TEST(ClientFog, VisibleAtTheSightRadiusHiddenOneUnitBeyond) {
    // The sight radius is 11500 and its edge counts as seen: 10000 + 11500 = 21500 is visible,
    // 21501 is not.
    const Json at_edge = duel(R"(, {"id": 2, "owner_id": 1, "x": 21500, "y": 10000, "hp": 50})");
    const Json out = ClientFog::filtered_snapshot(at_edge, 0, false);
    EXPECT_EQ(ids(out["units"]), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(out["units"][1]["visible"], true);
    EXPECT_EQ(out["_fog_hidden_unit_count"], 0);

    const Json beyond = duel(R"(, {"id": 2, "owner_id": 1, "x": 21501, "y": 10000, "hp": 50})");
    const Json hidden = ClientFog::filtered_snapshot(beyond, 0, false);
    EXPECT_EQ(ids(hidden["units"]), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(hidden["_fog_hidden_unit_count"], 1);
    // The vision circle of the own unit is carried for the minimap.
    ASSERT_EQ(hidden["_fog_vision"].size(), 1u);
    EXPECT_EQ(hidden["_fog_vision"][0]["radius"], 11500);
    // Traders are never hidden and the input is not touched.
    EXPECT_EQ(hidden["traders"], beyond["traders"]);
    // The filter sets visible on its own copy of a record; the caller's snapshot must not gain the
    // key.
    EXPECT_FALSE(Dict::has(beyond["units"][0], "visible"));
}

TEST(ClientFog, StructuresOfAPlayerOrALastHitRevealItsGarage) {
    const char* far_garage = R"([{"player_id": 0, "x": 9000, "y": 9000, "hp": 4200},
                                 {"player_id": 1, "x": 90000, "y": 90000, "hp": 3000}])";
    // Player 1's garage is far out of sight, and each case gives one single reason to reveal it.
    // The tower has hp 0, so a fallen structure in sight still counts, and the spruckery has no
    // id.
    const std::vector<std::pair<std::string, Json>> cases = {
        {"wall in sight", duel("", far_garage, R"([{"id": 30, "player_id": 1, "x": 12000, "y": 10000, "hp": 100}])")},
        {"tower in sight", duel("", far_garage,
                                R"([{"id": 31, "player_id": 1, "x": 12000, "y": 10000, "hp": 0, "structure_kind": "tower"}])")},
        {"spruckery in sight", duel("", far_garage, "[]", R"([{"player_id": 1, "x": 12000, "y": 10000, "hp": 10}])")},
        {"hit by the viewer", duel("", R"([{"player_id": 0, "x": 9000, "y": 9000, "hp": 4200},
                                   {"player_id": 1, "x": 90000, "y": 90000, "hp": 3000, "last_hit_by_pid": 0}])")},
    };
    for (const auto& [name, snapshot] : cases) {
        // A revealed garage must be the same in both copies: flagged visible, with its real 3000
        // hp and not a placeholder's, and not counted as hidden.
        for (bool keep : {false, true}) {
            const Json out = ClientFog::filtered_snapshot(snapshot, 0, keep);
            ASSERT_EQ(out["bases"].size(), 2u) << name;
            EXPECT_EQ(out["bases"][1]["visible"], true) << name;
            EXPECT_EQ(out["bases"][1]["hp"], 3000) << name;
            EXPECT_EQ(out["_fog_hidden_base_count"], 0) << name;
        }
    }
    // A seen unit of the player does not reveal its garage.
    const Json unit_only = duel(R"(, {"id": 2, "owner_id": 1, "x": 12000, "y": 10000, "hp": 50})", far_garage);
    // Just the viewer's own garage is left.
    EXPECT_EQ(ClientFog::filtered_snapshot(unit_only, 0, false)["bases"].size(), 1u);
}

TEST(ClientFog, HiddenGarageIsAFullHealthPlaceholderOnlyInTheHudCopy) {
    // Player 2 has a garage but no entry in the players list; its garage is hidden like any other
    // enemy's.
    const Json snapshot = duel("", R"([{"player_id": 0, "x": 9000, "y": 9000, "hp": 4200},
        {"player_id": 1, "x": 90000, "y": 90000, "hp": 900, "max_hp": 4200, "protected": true, "last_hit_by_pid": 1},
        {"player_id": 2, "x": 95000, "y": 95000, "hp": 100, "destroyed": false}])");
    const Json render = ClientFog::filtered_snapshot(snapshot, 0, false);
    const Json hud = ClientFog::filtered_snapshot(snapshot, 0, true);
    EXPECT_EQ(ids(render["bases"], "player_id"), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(ids(hud["bases"], "player_id"), (std::vector<std::int64_t>{0, 1, 2}));
    // The placeholder keeps what gives nothing new away, such as the position, but its hp is
    // raised from 900 to max_hp and protected is reset, so the HUD cannot show the hidden garage's
    // state.
    const Json& placeholder = hud["bases"][1];
    EXPECT_EQ(placeholder["hp"], 4200);
    EXPECT_EQ(placeholder["fog_hidden"], true);
    EXPECT_EQ(placeholder["visible"], false);
    EXPECT_EQ(placeholder["protected"], false);
    EXPECT_EQ(placeholder["x"], 90000);
    EXPECT_EQ(placeholder["last_hit_by_pid"], 1);
    EXPECT_EQ(hud["bases"][2]["hp"], 4200);  // no max_hp: the rules' garage health
    // A placeholder still counts as hidden, so both copies report the same number.
    EXPECT_EQ(render["_fog_hidden_base_count"], 2);
    EXPECT_EQ(hud["_fog_hidden_base_count"], 2);
    // One mix per placeholder: the two copies hash differently, and the
    // placeholder's hash does not follow the hidden garage's damage.
    EXPECT_NE(render["_fog_content_hash"], hud["_fog_content_hash"]);
    Json healed = snapshot;
    healed["bases"][1]["hp"] = 4000;
    EXPECT_EQ(ClientFog::filtered_snapshot(healed, 0, true)["_fog_content_hash"], hud["_fog_content_hash"]);
}

TEST(ClientFog, AlliesAreSeenAndOnlyTheirLivingThingsGiveVision) {
    // Viewer 0 and player 1 share team 0. Each of player 2's units stands near one possible source
    // of sight: unit 2 near the ally's dead unit, unit 3 near the ally's destroyed garage, unit 4
    // near the viewer's own wall with hp 0.
    const Json snapshot = parse(R"({"players": [{"id": 0, "team_id": 0, "alive": true}, {"id": 1, "team_id": 0, "alive": true},
        {"id": 2, "team_id": 2, "alive": true}],
        "units": [{"id": 1, "owner_id": 1, "x": 50000, "y": 50000, "hp": 0},
                  {"id": 2, "owner_id": 2, "x": 52000, "y": 50000, "hp": 50},
                  {"id": 3, "owner_id": 2, "x": 70000, "y": 70000, "hp": 50},
                  {"id": 4, "owner_id": 2, "x": 30000, "y": 30000, "hp": 50}],
        "bases": [{"player_id": 1, "x": 70000, "y": 71000, "hp": 0, "destroyed": true}],
        "barricades": [{"id": 9, "player_id": 0, "x": 30000, "y": 31000, "hp": 0}]})");
    const Json out = ClientFog::filtered_snapshot(snapshot, 0, false);
    // The ally's dead unit stays visible but sees nothing; the destroyed
    // allied garage sees nothing; the own broken wall still sees.
    EXPECT_EQ(ids(out["units"]), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(out["bases"].size(), 1u);
    // The wall is the one source left; the allied garage is listed but gives no circle.
    EXPECT_EQ(out["_fog_vision"].size(), 1u);
    EXPECT_EQ(ClientFog::snapshot_team_id(snapshot, 1), 0);
    EXPECT_TRUE(ClientFog::player_on_viewer_team(snapshot, 0, 1));
    // The id -1 stands for no owner and belongs to no team.
    EXPECT_FALSE(ClientFog::player_on_viewer_team(snapshot, 0, -1));
    // Team lookups: by record id, else by position, else the id itself.
    const Json by_position = parse(R"({"players": [{"team_id": 3}, {"alive": true}]})");
    // Neither record has an id, so the position decides: entry 0 carries team 3, entry 1 has no
    // team and falls back to 1, and 7 lies past the end and is returned as it is.
    EXPECT_EQ(ClientFog::snapshot_team_id(by_position, 0), 3);
    EXPECT_EQ(ClientFog::snapshot_team_id(by_position, 1), 1);
    EXPECT_EQ(ClientFog::snapshot_team_id(by_position, 7), 7);
}

TEST(ClientFog, HashFollowsQuarterTilesAndHealthBuckets) {
    const Json base = duel(R"(, {"id": 2, "owner_id": 1, "x": 12000, "y": 10000, "hp": 50})");
    const std::int64_t hash = ClientFog::filtered_snapshot(base, 0, false)["_fog_content_hash"];
    struct Case {
        const char* key;
        int value;
        bool changes;
    };
    // Positions are hashed in steps of 250 and health in steps of 25. From 12000, x = 12249 stays
    // in the same step and 12250 enters the next; hp 50 to 74 share a step, while 49 and 75 fall
    // outside it.
    for (const Case& c : {Case{"x", 12249, false}, Case{"x", 12250, true}, Case{"hp", 49, true},
                          Case{"hp", 74, false}, Case{"hp", 75, true}, Case{"y", 10100, false}}) {
        // Each case starts again from the base snapshot, so changes do not add up. The moved unit
        // stays well within sight, so a new hash comes from its steps and not from it being
        // hidden.
        Json moved = base;
        moved["units"][1][c.key] = c.value;
        const std::int64_t now = ClientFog::filtered_snapshot(moved, 0, false)["_fog_content_hash"];
        EXPECT_EQ(now != hash, c.changes) << c.key << "=" << c.value;
    }
}

TEST(ClientFog, FinishedFallenAndSpectatingViewersSeeTheWholeSnapshot) {
    Json over = duel(R"(, {"id": 2, "owner_id": 1, "x": 90000, "y": 90000, "hp": 50})");
    over["over"] = true;
    Json fallen = duel(R"(, {"id": 2, "owner_id": 1, "x": 90000, "y": 90000, "hp": 50})");
    fallen["players"][0]["alive"] = false;
    Json ghost = duel();
    ghost["players"][0]["ghost_spectator"] = true;
    const Json empty = Json::object();
    // An empty snapshot has no players to filter for and also comes back as it is, without raising
    // the fog keys.
    for (const Json* snapshot : std::initializer_list<const Json*>{&over, &fallen, &ghost, &empty}) {
        for (bool keep : {false, true}) {
            const Json out = ClientFog::filtered_snapshot(*snapshot, 0, keep, false);
            EXPECT_EQ(out, *snapshot);
            EXPECT_FALSE(Dict::has(out, "_fog_enabled"));
        }
    }
}

TEST(ClientFog, AViewerWhoIsNoPlayerSeesOnlyWhatNoPlayerOwns) {
    // Twelve players (ids 0 to 11); viewer 12 is none of them.
    Json snapshot = parse(R"({"players": [], "units": [{"id": 1, "owner_id": 0, "x": 0, "y": 0, "hp": 50},
        {"id": 2, "owner_id": -1, "x": 5, "y": 5, "hp": 50}],
        "bases": [{"player_id": 11, "x": 1, "y": 1, "hp": 700, "max_hp": 4200}],
        "barricades": [{"id": 4, "player_id": 3, "x": 1, "y": 1, "hp": 70, "last_hit_by_pid": 12}],
        "traders": [{"id": 8}]})");
    // Player 3 is given team 12 on purpose, the same number as the viewer's id, to catch a lookup
    // that falls back to the id and mistakes the two for team mates.
    for (int p = 0; p < 12; ++p) snapshot["players"].push_back(Json{{"id", p}, {"team_id", p == 3 ? 12 : p}, {"alive", true}});

    ClientFog::Outcome outcome;
    const Json render = ClientFog::filtered_snapshot(snapshot, 12, false, false, &outcome);
    EXPECT_TRUE(outcome.viewer_unknown);
    // Unit 2 has owner -1, so it belongs to nobody and is shown; player 0's unit is not.
    EXPECT_EQ(ids(render["units"]), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(render["bases"].empty());
    // Not even a player whose team id happens to equal the viewer id, or a last hit by that id, shows.
    EXPECT_TRUE(render["barricades"].empty());
    EXPECT_EQ(render["traders"], snapshot["traders"]);
    EXPECT_EQ(render[std::string(ClientFog::VIEWER_UNKNOWN_KEY)], true);
    EXPECT_TRUE(render["_fog_vision"].empty());
    const Json hud = ClientFog::filtered_snapshot(snapshot, 12, true);
    // The HUD copy still lists the garage, as a placeholder with 4200 hp in place of the real 700.
    ASSERT_EQ(hud["bases"].size(), 1u);
    EXPECT_EQ(hud["bases"][0]["fog_hidden"], true);
    EXPECT_EQ(hud["bases"][0]["hp"], 4200);
    // Being a stranger does not depend on the id's size: a negative id and one far above the
    // players' give the same single unit. For viewer -1 this also means that the matching owner -1
    // opens nothing more.
    for (std::int64_t viewer : {-1, 40}) {
        EXPECT_EQ(ClientFog::filtered_snapshot(snapshot, viewer, false)["units"].size(), 1u) << viewer;
    }

    // A replay watched from outside the match shows everything.
    ClientFog::Outcome replay_outcome;
    // The fourth argument marks a replay. It lifts the filter for a stranger, who is then not
    // reported as unknown either.
    EXPECT_EQ(ClientFog::filtered_snapshot(snapshot, 12, false, true, &replay_outcome), snapshot);
    EXPECT_FALSE(replay_outcome.viewer_unknown);
    // A finished match shows everything to anyone.
    snapshot["over"] = true;
    EXPECT_EQ(ClientFog::filtered_snapshot(snapshot, 12, false), snapshot);
}

TEST(ClientFog, PointTestSkipsBadCirclesAndDefaultsTheRadius) {
    // The number 3 is no circle and is skipped, the second entry has no radius and gets 11500, and
    // the third reaches from 99990 to 100010 on the x axis. The edge is inside: 11500.0 is seen,
    // 11500.5 is not.
    const Json circles = parse(R"([3, {"x": 0, "y": 0}, {"x": 100000, "y": 0, "radius": 10}])");
    EXPECT_TRUE(ClientFog::point_visible(11500.0, 0.0, circles));
    EXPECT_FALSE(ClientFog::point_visible(11500.5, 0.0, circles));
    EXPECT_TRUE(ClientFog::point_visible(100010.0, 0.0, circles));
    // Anything but a list of circles gives no sight at all.
    EXPECT_FALSE(ClientFog::point_visible(0.0, 0.0, Json::object()));
}

// The scene keeps its two copies from one snapshot to the next and writes
// each new one over them: through a run of snapshots in which units come
// and go, garages fall into and out of sight, the viewer falls, returns, is
// replaced by a stranger and the match ends, both copies stay exactly what a
// fresh filter gives.
TEST(ClientFog, CopiesWrittenOverThePreviousEqualFreshCopies) {
    // This unit arrives with a visible key already set to false, so the key the filter sets exists
    // in the input beforehand.
    const char* enemy_near = R"(, {"id": 2, "owner_id": 1, "x": 10500, "y": 10000, "hp": 50, "visible": false})";
    const char* enemy_far = R"(, {"id": 3, "owner_id": 1, "x": 90000, "y": 90000, "hp": 40})";
    const char* bases = R"([{"player_id": 0, "x": 10000, "y": 12000, "hp": 900, "max_hp": 4200},
        {"player_id": 1, "x": 90000, "y": 90000, "hp": 300, "max_hp": 4200, "protected": true}])";
    // Here player 1's garage is in sight and the viewer's own is absent, so the garage list
    // changes both its length and its first record from one snapshot to the next.
    const char* seen_bases = R"([{"player_id": 1, "x": 10100, "y": 10000, "hp": 300, "max_hp": 4200}])";
    const char* walls = R"([{"id": 7, "player_id": 1, "x": 10200, "y": 10000, "hp": 70, "last_hit_by_pid": 0}])";
    std::vector<Json> run;
    run.push_back(duel());
    run.push_back(duel(enemy_near, bases));
    run.push_back(duel((std::string(enemy_near) + enemy_far).c_str(), bases, walls));
    // The garage list is passed as spruckeries too, which fills a list that was empty in the
    // snapshots before.
    run.push_back(duel(enemy_far, seen_bases, walls, bases));
    Json moved = duel(enemy_near, bases, walls);
    // These values change the kind of number a reused field holds, from whole to floating.
    // Negative zero also equals 0 in a plain comparison, so an update that skips equal values
    // could leave the old one behind.
    moved["units"][0]["x"] = -0.0;
    moved["units"][1]["hp"] = 12.5;
    // A key the filter does not know must appear in both copies and be gone again after the next
    // snapshot.
    moved["new_key"] = Json{{"nested", Json::array({1, 2})}};
    run.push_back(moved);
    Json fallen = duel(enemy_far, bases);
    fallen["players"][0]["alive"] = false;
    // The fallen viewer gets the whole snapshot without fog keys, so those left by the previous
    // round must be removed, and the following snapshot has to bring them back.
    run.push_back(fallen);
    run.push_back(duel(enemy_near, bases));
    Json stranger = duel(enemy_near, bases);
    // The one player left is 5, so viewer 0 is now a stranger.
    stranger["players"] = Json::array({Json{{"id", 5}, {"team_id", 5}}});
    run.push_back(stranger);
    run.push_back(duel(enemy_near));
    Json over = duel(enemy_near, bases);
    over["over"] = true;
    run.push_back(over);
    // The far enemy now comes before the near one, the reverse of the third snapshot, so records
    // change places within the list.
    run.push_back(duel((std::string(enemy_far) + enemy_near).c_str(), bases, walls));
    // An empty snapshot must clear everything out of both copies; the one after it fills them
    // again from nothing.
    run.push_back(Json::object());
    run.push_back(duel(enemy_near, bases));

    // Written one after the other, and side by side on a helper thread.
    WorkerPool pool(2);
    // The runner holds a pointer to the pool, so the pool is declared first and destroyed last.
    ChunkRunner side_by_side(&pool);
    // A null runner makes filter_into write the copies one after the other; both ways must give
    // the same result.
    for (ChunkRunner* runner : {static_cast<ChunkRunner*>(nullptr), &side_by_side})
    for (bool replay : {false, true}) {
        // The copies live outside the snapshot loop so that each call writes over the previous
        // result. Moving them inside would leave nothing old to overwrite and the test would prove
        // nothing.
        Json render = Json::object();
        Json hud = Json::object();
        for (std::size_t i = 0; i < run.size(); ++i) {
            ClientFog::Outcome outcome;
            ClientFog::filter_into(render, hud, run[i], 0, replay, &outcome, runner);
            ClientFog::Outcome fresh_outcome;
            const Json fresh_render = ClientFog::filtered_snapshot(run[i], 0, false, replay, &fresh_outcome);
            // The comparison runs after every snapshot, so a leftover is reported at the step that
            // caused it, with its index and the copy's contents.
            EXPECT_TRUE(JsonAssign::identical(render, fresh_render)) << "snapshot " << i << ": " << render.dump();
            EXPECT_TRUE(JsonAssign::identical(hud, ClientFog::filtered_snapshot(run[i], 0, true, replay)))
                << "snapshot " << i << ": " << hud.dump();
            // The outcome must match as well, since a caller learns from it that the viewer is no
            // player.
            EXPECT_EQ(outcome.viewer_unknown, fresh_outcome.viewer_unknown) << "snapshot " << i;
        }
    }
}

}  // namespace
}  // namespace qv
