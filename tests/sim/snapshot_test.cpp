/*
 * Checks the snapshot that MatchSnapshot makes of a MatchState, in its full and its compact form.
 * Helpers build a small state by hand or from a briefly ticked match; a test alters a copy, calls
 * from_state and reads the resulting dictionary. The content hash inside it is held against fixed
 * numbers and against a second computation from the snapshot's own records. The directly written
 * text form is held against the text of the dictionary, and matches played by bots supply states
 * that no helper sets up. Many checks address units and structures by index, so the order in which
 * the helpers append records matters.
 */
#include "sim/snapshot.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "core/string_hash.hpp"
#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"
#include "sim/visual_loadout.hpp"
#include "tests/sim/unit_records.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {
namespace {

// Part of the input to the golden content hash below, through the match configuration made from
// it.
constexpr std::int64_t SEED = 4242;

// Wide enough to evaluate the hash step without any reduction.
__extension__ typedef __int128 Wide;

using test::add_unit;

// Appends one structure with a fresh id and hands it back for further changes. Callers finish
// writing through the reference before they add another structure, because a growing list may move
// its elements. Slot 2 of a tower lies at base.x + 2700, base.y + 900; a barricade lies on the
// other side of the base.
BarricadeState& add_structure(MatchState& state, std::int64_t owner, std::int64_t slot, bool tower) {
    BarricadeState structure;
    structure.id = state.next_barricade_id++;
    structure.player_id = owner;
    structure.slot = slot;
    structure.structure_kind = tower ? "tower" : "barricade";
    structure.hp = tower ? Balance::TOWER_HP : Balance::BARRICADE_HP;
    // The owner is used as an index, so the state must already hold that player's base.
    const BaseState& base = state.bases[static_cast<std::size_t>(owner)];
    structure.x = base.x + 900 * (slot + 1);
    structure.y = base.y + (tower ? 900 : -900);
    state.barricades.push_back(structure);
    return state.barricades.back();
}

// A seeded 4-player match (races human, dwarf, elf, orc; fair heroes) ticked a
// little, with only the records each test adds.
MatchState seeded_match_state() {
    auto match = SimMatch::create(MatchConfig::create(4, SEED));
    for (int i = 0; i < 20; ++i) match->tick();
    MatchState state = match->state;
    // Emptying these lists lets a test rely on its first added record having index 0. Players,
    // bases and spruckeries stay, and next_barricade_id keeps counting from where the match left
    // it.
    state.units.clear();
    state.barricades.clear();
    state.traders.clear();
    return state;
}

// The seeded match with some of everything: soldiers, a hero, a super, a
// poisoned and a stunned unit, barricades, towers and a trader.
MatchState busy_match_state() {
    // Unit k of player pid ends up at index 5 * pid + k, followed by the hero at 20 and the super
    // at 21. The structures alternate, barricade then tower, so barricades[1] is the tower of
    // player 0. Other tests use these positions.
    MatchState state = seeded_match_state();
    for (std::int64_t pid = 0; pid < 4; ++pid) {
        const BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        for (std::int64_t k = 0; k < 5; ++k) {
            UnitState& unit = add_unit(state, pid, base.x + 300 * k, base.y + 200 * k);
            // Gives the cooldowns 0, 1, 2, 0, 1, so both ready and cooling units occur. The hash
            // test below counts on units[1] starting at 1.
            unit.attack_cooldown = k % 3;
            unit.attack_anim_seq = k;
            unit.target_unit_id = k == 2 ? 1 : -1;
        }
        add_structure(state, pid, 0, false);
        add_structure(state, pid, 1, true).attack_cooldown = 7;
    }
    UnitState& hero = add_unit(state, 0, 5000, 5000);
    hero.is_hero = true;
    hero.hero_id = "aegis_marshal";
    hero.archetype_id = "hero";
    hero.combat_branch = "hero";
    UnitState& super_unit = add_unit(state, 1, 7000, 7000);
    super_unit.is_super = true;
    super_unit.archetype_id = "super";
    super_unit.combat_branch = "super";
    super_unit.super_expire_tick = state.tick + 50;
    state.units[3].poison_ticks = 4;
    state.units[3].poison_source_pid = (state.units[3].owner_id + 1) % 4;  // a poison always has its source
    state.units[4].stun_ticks = 2;
    TraderState trader;
    trader.x = 20000;
    trader.y = 20000;
    state.traders.push_back(trader);
    return state;
}

std::int64_t content_hash(const Json& snapshot) { return snapshot.at("_mobile_visual_content_hash").get<std::int64_t>(); }

// The reference points into the snapshot passed in, so it must not outlive it: a caller with a
// temporary snapshot either reads the record within the same statement or copies it. An id that is
// not there yields an empty value that lives for the whole run.
const Json& unit_with_id(const Json& snapshot, std::int64_t id) {
    for (const Json& unit : snapshot.at("units")) {
        if (unit.at("id").get<std::int64_t>() == id) return unit;
    }
    static const Json none;
    return none;
}

TEST(MatchSnapshotTest, VisualContentMixMatchesWorkedValuesForEveryInput) {
    // Worked by hand: 17 * 16777619 = 285219523, plus 0, plus 1013904223 is 1299123746, which is
    // below the modulus 2147483647 and so stays as it is. An input one higher or lower moves the
    // result by one.
    EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix(17, 0), 1299123746);
    EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix(17, 1), 1299123747);
    EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix(17, -1), 1299123745);
    EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix_flag(17, true), 1299123747);
    // The exact remainder even where h * 16777619 + v would leave 64 bits.
    const Wide m = MatchSnapshot::VISUAL_CONTENT_HASH_MODULUS;
    for (const std::int64_t h : {std::int64_t{0}, std::int64_t{2147483646}, std::int64_t{123456789}}) {
        for (const std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                     std::int64_t{-2147483647}, std::int64_t{4294967295}}) {
            Wide expected = (static_cast<Wide>(h) * 16777619 + v + 1013904223) % m;
            // The % operator keeps the sign of the dividend, while the hash is never negative. For
            // h = 17 and v = -1299123747 the sum is -1, and adding the modulus gives 2147483646.
            if (expected < 0) expected += m;
            EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix(h, v), static_cast<std::int64_t>(expected)) << h << " " << v;
        }
    }
    // A sweep of hash values and 64-bit inputs of every size and sign, and
    // hash values outside the range the hash takes, which the remainder form serves.
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    // A xorshift generator with a fixed start value, so a failing sweep fails again in the same
    // way. Its state must not be zero, since it would then stay zero forever.
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        // Keeps h within 0..2147483646, the range of a remainder by the modulus.
        const std::int64_t h = static_cast<std::int64_t>(next() % 2147483647ULL);
        // Shifting by 0 to 63 bits spreads the inputs over all magnitudes; without it nearly all
        // of them would be close to 64 bits long. A shift of 63 leaves just 0 or 1.
        const int shift = static_cast<int>(next() % 64);
        const std::int64_t v = static_cast<std::int64_t>(next() >> shift) * (i % 2 == 0 ? 1 : -1);
        Wide expected = (static_cast<Wide>(h) * 16777619 + v + 1013904223) % m;
        if (expected < 0) expected += m;
        // Counted instead of expected one by one, so a broken step gives one failure and not up to
        // 200000.
        wrong += MatchSnapshot::_visual_content_hash_mix(h, v) != static_cast<std::int64_t>(expected) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    // These lie just below, just above and far outside the range of a hash value. Here the mix has
    // to agree with its reduced form.
    for (const std::int64_t h : {std::int64_t{-1}, std::int64_t{2147483647}, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(MatchSnapshot::_visual_content_hash_mix(h, 5), MatchSnapshot::_visual_content_hash_mix_reduced(h, 5)) << h;
    }
    // Also requires that the mix can be evaluated at compile time.
    static_assert(MatchSnapshot::_visual_content_hash_mix(17, 0) == 1299123746);
}

// With no records there is nothing to mix, so the hash stays at its start value 17. The number of
// top-level keys is the same in both forms: the compact one empties lists or shortens records, but
// drops no key at this level.
TEST(MatchSnapshotTest, EmptyStateHashesToTheStartValueAndHasEveryTopLevelKey) {
    const MatchState state;
    for (const bool compact : {false, true}) {
        const Json snapshot = MatchSnapshot::from_state(state, compact);
        EXPECT_EQ(content_hash(snapshot), 17);
        EXPECT_EQ(snapshot.size(), 16u);
        EXPECT_EQ(snapshot.at("_compact_unit_payload"), compact);
        EXPECT_EQ(snapshot.at("_compact_visual_payload"), compact);
        EXPECT_EQ(snapshot.at("_mobile_visual_content_hash_method"), "snapshot_mobile_visual_content_hash_v8");
        EXPECT_EQ(snapshot.at("result_tabs"), Json::parse(R"(["overview","units","heroes","resources"])"));
        EXPECT_EQ(snapshot.at("results").at("tabs"), snapshot.at("result_tabs"));
        EXPECT_TRUE(snapshot.at("results").at("rows").empty());
    }
}

TEST(MatchSnapshotTest, SeededMatchFormsDifferAndRepeatExactly) {
    const MatchState state = busy_match_state();
    // Taken before the first snapshot, so the comparison further down covers every from_state call
    // in between.
    const std::string stored_before = state.state_hash();

    const Json full = MatchSnapshot::from_state(state);
    const Json compact = MatchSnapshot::from_state(state, true);
    // The forms feed different terms: the full one mixes the spruckeries, attack_anim_seq and the
    // exact cooldown, where the compact one has an empty spruckery list and a marker.
    EXPECT_NE(content_hash(full), content_hash(compact));
    EXPECT_NE(content_hash(full), 0);
    EXPECT_NE(content_hash(compact), 0);

    // Reading changes nothing, and a second call gives the same dictionary.
    EXPECT_EQ(MatchSnapshot::from_state(state), full);
    EXPECT_EQ(MatchSnapshot::from_state(state, true), compact);
    EXPECT_EQ(state.state_hash(), stored_before);

    // The same state again, here restored from its stored form, names the same content.
    const std::optional<MatchState> restored = MatchState::from_dict(state.to_dict());
    // Has to stop the test, as the next line reads through the optional.
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(MatchSnapshot::from_state(*restored), full);
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(*restored, true)), content_hash(compact));

    EXPECT_EQ(full.at("players").size(), 4u);
    EXPECT_EQ(full.at("bases").size(), 4u);
    EXPECT_EQ(full.at("spruckeries").size(), state.spruckeries.size());
    // Makes sure the two checks around it mean something: with no spruckeries in the state, the
    // full and the compact list would both be empty.
    EXPECT_FALSE(state.spruckeries.empty());
    EXPECT_TRUE(compact.at("spruckeries").empty());
    EXPECT_EQ(full.at("units").size(), state.units.size());
    EXPECT_EQ(full.at("barricades").size(), state.barricades.size());
    EXPECT_EQ(full.at("traders").size(), 1u);
    EXPECT_EQ(full.at("tick"), state.tick);
}

TEST(MatchSnapshotTest, HashFollowsVisibleContentOnly) {
    // Every case below copies this state and alters the copy, so a changed hash can be traced to
    // that one alteration.
    const MatchState base = busy_match_state();
    const std::int64_t full_hash = content_hash(MatchSnapshot::from_state(base));
    const std::int64_t compact_hash = content_hash(MatchSnapshot::from_state(base, true));

    // Resources and counters reach the results, not the picture.
    MatchState richer = base;
    // Of a player's record the hash takes the id, race and team, so neither gold nor kills can
    // move it.
    richer.players[0].gold += 500;
    richer.players[2].kills += 3;
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(richer)), full_hash);
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(richer, true)), compact_hash);

    // An upgrade building shows only in the full form.
    MatchState hit = base;
    // The compact form carries an empty spruckery list, hence its hash cannot see these hit
    // points.
    hit.spruckeries[1].hp -= 10;
    EXPECT_NE(content_hash(MatchSnapshot::from_state(hit)), full_hash);
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(hit, true)), compact_hash);

    // A cooldown ticking down shows in the full form; the compact form sees only "cooling".
    MatchState cooling = base;
    // Both 1 and 5 read as the marker 1 in the compact form. Going to 0 would instead drop the
    // marker and change that hash too.
    cooling.units[1].attack_cooldown = 5;  // was 1
    EXPECT_NE(content_hash(MatchSnapshot::from_state(cooling)), full_hash);
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(cooling, true)), compact_hash);

    // A step of one unit is visible in both.
    MatchState moved = base;
    moved.units[0].x += 1;
    EXPECT_NE(content_hash(MatchSnapshot::from_state(moved)), full_hash);
    EXPECT_NE(content_hash(MatchSnapshot::from_state(moved, true)), compact_hash);
}

TEST(MatchSnapshotTest, GoldenVisualContentHash) {
    // Pins the hash's inputs, order and string hash: clients and servers skip
    // redraws by comparing it, so a change here must be deliberate and ship to
    // every producer of snapshots at once. Built by hand (not by the engine) so
    // that only the snapshot can move it.
    MatchState state;
    state.config = MatchConfig::create(4, SEED);
    state.tick = 321;
    for (std::int64_t pid = 0; pid < 4; ++pid) {
        PlayerState player;
        player.id = pid;
        player.upgrades.set("armor", pid);
        // The levels 0, 2, 4 and 6 give the base style tiers 0, 5, 5 and 10, so the compact golden
        // value covers every tier.
        player.upgrades.set("wall_fortify", pid * 2);
        state.players.push_back(player);
        BaseState base;
        base.player_id = pid;
        // Puts the four bases on the corners of a square: player 1 at (34000, 6000), player 2 at
        // (6000, 34000).
        base.x = 6000 + 28000 * (pid % 2);
        base.y = 6000 + 28000 * (pid / 2);
        state.bases.push_back(base);
        SpruckeryState spruckery;
        spruckery.player_id = pid;
        spruckery.x = base.x + 2000;
        spruckery.y = base.y;
        state.spruckeries.push_back(spruckery);
    }
    for (std::int64_t k = 0; k < 6; ++k) {
        UnitState& unit = add_unit(state, k % 4, 10000 + 100 * k, 12000 - 50 * k);
        unit.hp = 40 + k;
        // Alternates ready and cooling units, and with them two archetypes, so that both the
        // absent and the present cooldown marker enter the compact hash.
        unit.attack_cooldown = k % 2 == 0 ? 0 : 3;
        unit.archetype_id = k % 2 == 0 ? "recruit" : "sparkblade";
        unit.crit_proc_seq = k;
    }
    // Has to come after the loop that fills the bases, since the position is worked out from the
    // owner's base.
    add_structure(state, 0, 0, false);
    // The compact form shows a tower's cooldown just at this full value, so a smaller one would
    // enter its hash as 0.
    add_structure(state, 3, 2, true).attack_cooldown = Balance::BARRICADE_TOWER_COOLDOWN_TICKS;
    TraderState trader;
    trader.x = 20000;
    trader.y = 20000;
    state.traders.push_back(trader);

    // The structures' hit points come from Balance and are mixed in, so these two numbers rest on
    // those constants as well.
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(state)), 530276179);
    EXPECT_EQ(content_hash(MatchSnapshot::from_state(state, true)), 1288386929);
}

// The visual content hash redone from the snapshot's own records, term by
// term in the documented order, so a term moved, dropped or taken from the
// wrong field shows even where no golden value covers it. The compact form
// leaves out the unit's archetype and combat branch, so those come from the state.
std::int64_t recomputed_content_hash(const Json& snapshot, const MatchState& state) {
    // The form is read from the snapshot itself, so the caller cannot pair a record with the wrong
    // set of terms.
    const bool compact = snapshot.at("_compact_unit_payload").get<bool>();
    // Held in 128 bits, so the product and a full 64-bit input add up without overflow before the
    // reduction.
    Wide h = 17;
    const auto mix = [&h](Wide v) {
        const Wide m = 2147483647;
        // The second addition of m brings a negative remainder back into range, which can arise
        // from a negative term such as the string hash of a text or a large negative number.
        h = ((h * 16777619 + v + 1013904223) % m + m) % m;
    };
    const auto num = [](const Json& record, const char* key) -> Wide {
        // The compact form leaves out what is 0, -1 or false.
        if (!record.contains(key)) return key == std::string("target_unit_id") ? -1 : 0;
        const Json& v = record.at(key);
        // Flags enter the hash as 1 or 0, the same as an absent flag entering as 0. That is why
        // leaving out a false flag does not alter the result.
        return v.is_boolean() ? Wide(v.get<bool>() ? 1 : 0) : Wide(v.get<std::int64_t>());
    };
    const auto text = [](const Json& record, const char* key) {
        return Wide(StringHash::hash(record.at(key).get<std::string>()));
    };
    // Levels 1 to 4 give 5, levels from 5 up give 10, and anything below 1 gives 0. Written out
    // here and not taken from MatchSnapshot, so a shifted threshold there shows up as a different
    // hash.
    const auto style_tier = [](Wide fortify) -> Wide { return fortify >= 5 ? 10 : fortify >= 1 ? 5 : 0; };
    for (const Json& p : snapshot.at("players")) {
        for (const Wide v : {num(p, "id"), text(p, "race_id"), num(p, "team_id")}) mix(v);
    }
    for (const Json& b : snapshot.at("bases")) {
        // The compact base record holds its tier; the full one does not, so there it is derived
        // from the owner's wall_fortify level.
        Wide tier = 0;
        if (compact) {
            tier = num(b, "base_style_tier");
        } else {
            // Uses player_id as a position, which needs the players to be listed in id order.
            const Json& owner = snapshot.at("players").at(b.at("player_id").get<std::size_t>());
            tier = style_tier(num(owner.at("upgrades"), "wall_fortify"));
        }
        for (const Wide v : {num(b, "player_id"), num(b, "x"), num(b, "y"), num(b, "hp"), num(b, "last_hit_by_pid"),
                             num(b, "destroyed"), num(b, "protected"), tier}) {
            mix(v);
        }
    }
    // Runs zero times for the compact form, whose list is empty, so one loop serves both.
    for (const Json& r : snapshot.at("spruckeries")) {
        for (const char* key : {"player_id", "x", "y", "hp", "last_hit_by_pid", "destroyed"}) mix(num(r, key));
    }
    for (const Json& t : snapshot.at("traders")) {
        for (const char* key : {"id", "x", "y", "reposition_count"}) mix(num(t, key));
    }
    const Json& units = snapshot.at("units");
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Json& u = units.at(i);
        // Pairs records by position: the snapshot must list the units in the order of the state,
        // with none left out.
        const UnitState& unit = state.units.at(i);
        // Archetype and combat branch sit between race and team. Each step multiplies the hash so
        // far, so swapping two different terms gives another result even with the same set of
        // values.
        for (const Wide v : {num(u, "id"), num(u, "owner_id"), text(u, "race_id"),
                             Wide(StringHash::hash(unit.archetype_id)), Wide(StringHash::hash(unit.combat_branch)),
                             num(u, "team_id"), num(u, "x"), num(u, "y"), num(u, "hp"), num(u, "max_hp")}) {
            mix(v);
        }
        // The compact form skips attack_anim_seq altogether; it does not mix a 0 in its place,
        // which would be one more step and another hash.
        if (compact) {
            mix(num(u, "attack_cooldown"));  // 1 when set
        } else {
            mix(num(u, "attack_anim_seq"));
            mix(num(u, "attack_cooldown"));
        }
        for (const Wide v : {num(u, "target_unit_id"), num(u, "has_move_order"), num(u, "is_super"), num(u, "is_hero"),
                             text(u, "hero_id"), num(u, "hero_retreating"), num(u, "shield_block_seq"),
                             num(u, "crit_proc_seq"), num(u, "stun_proc_seq"), num(u, "poison_proc_seq"),
                             num(u, "evasion_proc_seq"), num(u, "pulverize_proc_seq"), num(u, "reflect_proc_seq"),
                             num(u, "poisoned"), num(u, "stunned")}) {
            mix(v);
        }
    }
    for (const Json& b : snapshot.at("barricades")) {
        for (const char* key : {"id", "player_id", "x", "y", "hp", "max_hp", "fortify_tier", "tower_guard_tier",
                                "tower_cooldown", "tower_arrow_target_unit_id", "tower_arrow_ticks_total",
                                "tower_arrow_ticks_remaining", "tower_arrow_damage", "last_hit_by_pid", "slot"}) {
            mix(num(b, key));
        }
        // The kind is a text and goes through the string hash, so it cannot join the numeric keys
        // above; it comes last, after the slot.
        mix(text(b, "structure_kind"));
    }
    return static_cast<std::int64_t>(h);
}

TEST(MatchSnapshotTest, VisualContentHashTermsFollowTheDocumentedOrder) {
    std::vector<std::pair<const char*, MatchState>> states;
    states.emplace_back("busy", busy_match_state());
    // Starts from the busy state and sets fields which that state leaves at rest, since a term
    // that is 0 in every tested state could be swapped with another zero unnoticed.
    MatchState struck = busy_match_state();
    struck.bases[1].hp -= 300;
    struck.bases[1].last_hit_by_pid = 2;
    struck.bases[2].destroyed = true;
    struck.units[2].hero_retreating = true;
    struck.units[5].has_move_order = true;
    // barricades[1] is the tower of player 0. Its four arrow fields get different values, so
    // mixing two of them in the wrong order changes the hash.
    struck.barricades[1].attack_cooldown = Balance::BARRICADE_TOWER_COOLDOWN_TICKS;
    struck.barricades[1].tower_arrow_target_unit_id = struck.units[0].id;
    struck.barricades[1].tower_arrow_ticks_total = 6;
    struck.barricades[1].tower_arrow_ticks_remaining = 4;
    struck.barricades[1].tower_arrow_damage = 11;
    // Levels 3 and 7 lead to the style tiers 5 and 10, next to the untouched bases of the other
    // players.
    struck.players[0].upgrades.set("wall_fortify", 3);
    struck.players[1].upgrades.set("wall_fortify", 7);
    // Slot 0 was filled by the busy state, so these three complete the set of four barricades.
    for (std::int64_t slot = 1; slot < 4; ++slot) add_structure(struck, 0, slot, false);  // player 0 protected
    states.emplace_back("struck", struck);
    for (const std::int64_t players : {3, 12}) {
        const MatchConfig config = test::all_bots(MatchConfig::create(players, 5, MatchConfig::DIFFICULTY_HARD));
        MatchRunner runner = MatchRunner::create(config);
        runner.run(2500);
        // The state is copied into the list, because the runner that owns it ends with this round
        // of the loop.
        states.emplace_back(players == 3 ? "played three" : "played twelve", runner.match().state);
    }
    for (const auto& [what, state] : states) {
        for (const bool compact : {false, true}) {
            const Json snapshot = MatchSnapshot::from_state(state, compact);
            // A difference in one form alone points at the terms that depend on the form:
            // cooldown, animation, style tier or spruckeries.
            EXPECT_EQ(content_hash(snapshot), recomputed_content_hash(snapshot, state))
                << what << (compact ? " compact" : " full");
        }
    }
}

TEST(MatchSnapshotTest, GoldenSnapshotTextsOfPlayedMatches) {
    // Pins every byte of both forms as hosts, servers and clients read them
    // (the server hashes the compact text it sends): a change here must be
    // deliberate and ship to every reader of snapshots at once.
    struct Case {
        // One played match per row: its length and size, then the expected digest of the full and
        // of the compact snapshot.
        std::int64_t players;
        std::int64_t ticks;
        const char* full;
        const char* compact;
    };
    const Case cases[] = {
        {12, 1000, "2f2e8c711d61ff0628577a89705302823c306a3bc0d6ee5b749638b8536907a9",
         "e6f63e0aa337b909a9c9318345651d38ef548f6ac27d2308c77df6d40bf72de1"},
        {4, 2500, "c1b17ed71be3f2a29d6389d920be2d646be8da577505ec5f2dc6137810623aed",
         "36cadeace1b2f1045420d79fd75ffe5ac864bf5b315f1bfd41803009258e5a08"},
    };
    for (const Case& c : cases) {
        const MatchConfig config = test::all_bots(MatchConfig::create(c.players, 99, MatchConfig::DIFFICULTY_HARD));
        // These states come out of the simulation, so a change to the rules or to the bots moves
        // the digests too. The golden content hash above, built by hand, helps to tell such a
        // change from one in the snapshot.
        MatchRunner runner = MatchRunner::create(config);
        runner.run(c.ticks);
        // Refers to the state inside the runner, which has to stay alive and must not run on until
        // both digests are taken.
        const MatchState& state = runner.match().state;
        EXPECT_EQ(Digest::plain_digest(MatchSnapshot::from_state(state)), c.full) << c.players;
        EXPECT_EQ(Digest::plain_digest(MatchSnapshot::from_state(state, true)), c.compact) << c.players;
    }
}

TEST(MatchSnapshotTest, TextFormIsThePlainTextOfTheDictionary) {
    // Written without the dictionary, so every kind of record, flag and
    // fallback is checked against the dictionary's own text.
    std::vector<std::pair<const char*, MatchState>> states;
    states.emplace_back("empty", MatchState{});
    states.emplace_back("busy", busy_match_state());
    MatchState odd = busy_match_state();
    // An unknown race for player 2 and, on the next line, no teams at all lead the writer through
    // its fallbacks for both lists.
    odd.config.race_assignments = {"human", "dwarf", "no_such_race", "orc"};
    odd.config.team_assignments.clear();
    odd.players[1].alive = false;
    // A quote, a backslash and a line break all need escaping, which the direct writer has to do
    // just as the dictionary's text does.
    odd.players[2].hero_id = "quote \" and \\ and \n";
    odd.units[2].hero_retreating = true;
    odd.units[5].has_move_order = true;
    add_unit(odd, 9, 0, 0);  // an owner outside the player list
    BarricadeState orphan;
    orphan.id = odd.next_barricade_id++;
    orphan.player_id = -3;
    odd.barricades.push_back(orphan);
    // Done after the busy state has placed its structures, which needed all four bases. The last
    // player now gets a result row without a garage behind it.
    odd.bases.pop_back();  // a player without a garage record
    states.emplace_back("odd", odd);
    MatchState over = busy_match_state();
    // A finished match changes the status of every player and the winner fields, which none of the
    // states above reach by construction.
    over.over = true;
    over.winner = 1;
    over.winner_team = 1;
    states.emplace_back("over", over);
    for (const std::int64_t players : {2, 12}) {
        const MatchConfig config = test::all_bots(MatchConfig::create(players, 7, MatchConfig::DIFFICULTY_HARD));
        MatchRunner runner = MatchRunner::create(config);
        runner.run(3000);
        states.emplace_back(players == 2 ? "played duel" : "played twelve", runner.match().state);
    }
    for (const auto& [what, state] : states) {
        for (const bool compact : {false, true}) {
            // Compares whole texts, so key order, separators and number formats count as much as
            // the values.
            EXPECT_EQ(MatchSnapshot::plain_text(state, compact), JsonText::plain(MatchSnapshot::from_state(state, compact)))
                << what << (compact ? " compact" : " full");
        }
    }
}

// Every text a state can carry into a snapshot set to `text`.
MatchState with_odd_texts(MatchState state, const std::string& text) {
    // The state is a copy, so the running match keeps its own texts. The check for an empty list
    // matters because back() needs at least one element.
    if (!state.config.race_assignments.empty()) state.config.race_assignments.back() = text;
    for (PlayerState& player : state.players) {
        player.hero_id = text;
        player.army_control_mode = text + "mode";
        player.upgrades.set(text, 2);
        // A second key that begins with the whole of the first, so the writer has to put two
        // nearly equal keys in the right order.
        player.upgrades.set(text + "\x7f", 1);
    }
    // Changes units 0, 3, 6 and so on, leaving ordinary texts between the odd ones in the same
    // snapshot.
    for (std::size_t i = 0; i < state.units.size(); i += 3) {
        state.units[i].archetype_id = text;
        state.units[i].combat_branch = text;
        state.units[i].hero_id = text;
    }
    for (BarricadeState& structure : state.barricades) structure.structure_kind = text;
    return state;
}

TEST(MatchSnapshotTest, TextFormIsTheCanonicalTextThroughLongMatches) {
    // The server sends and hashes the text form as the canonical text of the
    // snapshot, so it must be that text at every tick of real matches and
    // whatever the texts in the state hold.
    const std::vector<std::string> odd_texts = {
        "quote \" back \\ slash / solidus",
        std::string("controls \x01\x1f\b\f\n\r\t and nul ") + std::string(1, '\0'),
        "non-ASCII \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE",
        "malformed \xC3 \xFF \xED\xA0\x80 \xF0\x9F",
        "",
    };
    struct Case {
        std::int64_t players;
        std::int64_t ticks;
        std::int64_t every;
    };
    for (const Case c : {Case{2, 6000, 250}, Case{4, 5000, 250}, Case{12, 4000, 200}}) {
        MatchRunner runner = MatchRunner::create(test::all_bots(MatchConfig::create(c.players, 31, MatchConfig::DIFFICULTY_HARD)));
        int checked = 0;
        // The check comes before the run, so the untouched start of the match is covered as well.
        // If no winner comes early, the first case makes 6000 / 250 + 1 = 25 checks and the other
        // two 21 each.
        for (std::int64_t tick = 0; tick <= c.ticks && !runner.match().state.over; tick += c.every) {
            const MatchState& state = runner.match().state;
            for (const bool compact : {true, false}) {
                ASSERT_EQ(MatchSnapshot::plain_text(state, compact),
                          JsonText::canonical(MatchSnapshot::from_state(state, compact)))
                    << c.players << " players, tick " << state.tick << (compact ? " compact" : " full");
            }
            // Takes the five texts in turn: checks 0, 5 and 10 use the first one. The ten checks
            // demanded below therefore see each text at least twice per match.
            const std::string& text = odd_texts[static_cast<std::size_t>(checked) % odd_texts.size()];
            const MatchState odd = with_odd_texts(state, text);
            for (const bool compact : {true, false}) {
                ASSERT_EQ(MatchSnapshot::plain_text(odd, compact), JsonText::canonical(MatchSnapshot::from_state(odd, compact)))
                    << c.players << " players, tick " << state.tick << (compact ? " compact" : " full") << " odd text "
                    << checked % odd_texts.size();
            }
            ++checked;
            // The state reference is not used past this point in the round; the next round fetches
            // it again.
            runner.run(c.every);
        }
        // Guards against a match that ends so early that the loop would pass after a handful of
        // comparisons.
        EXPECT_GE(checked, 10) << c.players;
    }
}

TEST(MatchSnapshotTest, UnitRecordKeysPerForm) {
    MatchState state = seeded_match_state();
    add_unit(state, 0, 1000, 1000);
    // Kept as an id and not as a reference, because the tests below look the unit up in snapshots
    // of several copies of the state.
    const std::int64_t quiet_id = state.units.back().id;

    const Json compact = MatchSnapshot::from_state(state, true);
    const Json& quiet = unit_with_id(compact, quiet_id);
    // 17 keys are what remains when everything at rest is left out. The full form shows all 32
    // keys whatever the values, so its size never changes in this test.
    EXPECT_EQ(quiet.size(), 17u);
    EXPECT_EQ(unit_with_id(MatchSnapshot::from_state(state), quiet_id).size(), 32u);

    // One field to set and the value its key then has in the compact record. The plain function
    // pointer works because none of the lambdas captures anything.
    struct Case {
        const char* key;
        void (*set)(UnitState&);
        Json shown;
    };
    const std::vector<Case> cases = {
        {"attack_cooldown", [](UnitState& u) { u.attack_cooldown = 6; }, 1},
        {"target_unit_id", [](UnitState& u) { u.target_unit_id = 0; }, 0},
        {"has_move_order", [](UnitState& u) { u.has_move_order = true; }, true},
        {"is_super", [](UnitState& u) { u.is_super = true; }, true},
        {"is_hero", [](UnitState& u) { u.is_hero = true; }, true},
        {"poisoned", [](UnitState& u) { u.poison_ticks = 1; }, true},
        {"stunned", [](UnitState& u) { u.stun_ticks = 1; }, true},
    };
    MatchState all = state;
    for (const Case& c : cases) {
        MatchState one = state;
        c.set(one.units.back());
        // The same change is also gathered in a second state, which ends up with all the fields
        // set at once.
        c.set(all.units.back());
        // Copied out, because the snapshot it is found in is a temporary that is gone after this
        // statement.
        const Json record = unit_with_id(MatchSnapshot::from_state(one, true), quiet_id);
        EXPECT_EQ(record.size(), 18u) << c.key;
        // A key that is not there becomes an empty value, so the check fails under the name of the
        // case and the loop goes on.
        EXPECT_EQ(record.contains(c.key) ? record.at(c.key) : Json(), c.shown) << c.key;
        EXPECT_EQ(unit_with_id(MatchSnapshot::from_state(one), quiet_id).size(), 32u) << c.key;
    }
    // Seven fields set give 17 + 7 = 24 keys: each adds its own key and none hides another.
    EXPECT_EQ(unit_with_id(MatchSnapshot::from_state(all, true), quiet_id).size(), 17u + cases.size());
    EXPECT_EQ(unit_with_id(MatchSnapshot::from_state(all), quiet_id).size(), 32u);
}

TEST(MatchSnapshotTest, UnitMaxHpUsesTheRightModifiersPerKind) {
    // Player 0 is human under the fair contract: race max_hp_flat 5, "recruit"
    // +2, "arbalest" -6; the hero "aegis_marshal" adds 40.
    MatchState state = seeded_match_state();
    state.players[0].upgrades.set("armor", 2);  // +10 hp
    // The id is copied at once, and the changes go through back(), so no reference is held across
    // the next add_unit.
    const std::int64_t recruit = add_unit(state, 0, 0, 0).id;
    state.units.back().archetype_id = "recruit";
    const std::int64_t arbalest = add_unit(state, 0, 0, 0).id;
    state.units.back().archetype_id = "arbalest";
    state.units.back().combat_branch = "ranged";
    const std::int64_t stranger = add_unit(state, 0, 0, 0).id;
    state.units.back().archetype_id = "no_such_archetype";  // reads as the primary archetype
    const std::int64_t super_id = add_unit(state, 0, 0, 0).id;
    state.units.back().is_super = true;
    const std::int64_t hero_id = add_unit(state, 0, 0, 0).id;
    state.units.back().is_hero = true;
    state.units.back().hero_id = "aegis_marshal";

    const Json full = MatchSnapshot::from_state(state);
    // Each sum starts with the base value of the kind, then adds armor, race and archetype: 67 for
    // the recruit and 59 for the arbalest. The super (615) and the hero (315) take no archetype
    // part; the hero adds its own 40 instead.
    EXPECT_EQ(unit_with_id(full, recruit).at("max_hp"), 50 + 10 + 5 + 2);
    EXPECT_EQ(unit_with_id(full, arbalest).at("max_hp"), 50 + 10 + 5 - 6);
    EXPECT_EQ(unit_with_id(full, stranger).at("max_hp"), 50 + 10 + 5 + 2);
    EXPECT_EQ(unit_with_id(full, super_id).at("max_hp"), 600 + 10 + 5);
    EXPECT_EQ(unit_with_id(full, hero_id).at("max_hp"), 260 + 10 + 5 + 40);
    // The range goes by kind as well: the hero has its own, while the ranged unit and the super
    // share 1200.
    EXPECT_EQ(unit_with_id(full, hero_id).at("attack_range_mu"), 1450);
    EXPECT_EQ(unit_with_id(full, arbalest).at("attack_range_mu"), 1200);
    EXPECT_EQ(unit_with_id(full, super_id).at("attack_range_mu"), 1200);
    EXPECT_EQ(unit_with_id(full, recruit).at("hero_id"), "");
    EXPECT_EQ(unit_with_id(full, hero_id).at("hero_id"), "aegis_marshal");
    EXPECT_EQ(unit_with_id(full, recruit).at("race_id"), "human");

    // Under the legacy contract the human race's legacy entry (max_hp_flat 8) applies.
    MatchState legacy = state;
    // Naming the legacy hero for all four players is what switches the contract. The recruit then
    // has 50 + 10 + 8 + 2 = 70, as just the race part differs.
    legacy.config.hero_assignments.assign(4, "legacy_hero");
    EXPECT_EQ(unit_with_id(MatchSnapshot::from_state(legacy, true), recruit).at("max_hp"), 50 + 10 + 8 + 2);
}

TEST(MatchSnapshotTest, TowerCooldownIsAFiredMarkerInTheCompactForm) {
    MatchState state = seeded_match_state();
    BarricadeState& tower = add_structure(state, 2, 0, true);
    // Both neighbours of 15 read as 0 in the compact form, so the marker asks for exactly the full
    // cooldown and not for a minimum. The full form passes on each number unchanged, 16 included.
    for (const auto& [cooldown, compact_shown] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {15, 15}, {14, 0}, {0, 0}, {16, 0}}) {
        tower.attack_cooldown = cooldown;
        EXPECT_EQ(MatchSnapshot::from_state(state, true).at("barricades")[0].at("tower_cooldown"), compact_shown);
        EXPECT_EQ(MatchSnapshot::from_state(state).at("barricades")[0].at("tower_cooldown"), cooldown);
    }
}

TEST(MatchSnapshotTest, StructureRecords) {
    MatchState state = seeded_match_state();
    state.players[1].upgrades.set("wall_fortify", 3);
    state.players[1].upgrades.set("tower_guard", 7);  // unclamped in the records
    // Four barricades take indices 0 to 3, the tower follows at 4 and the barricade of player 2 at
    // 5. The checks below use these positions.
    for (std::int64_t slot = 0; slot < 4; ++slot) add_structure(state, 1, slot, false);
    add_structure(state, 1, 0, true);
    add_structure(state, 2, 0, false).hp = 0;  // a fallen barricade still counts as built

    const Json full = MatchSnapshot::from_state(state);
    const Json compact = MatchSnapshot::from_state(state, true);
    const Json& barricade = compact.at("barricades")[0];
    // Three levels at 75 each on top of 250 make 475. The tower of the same owner, checked below,
    // keeps its plain hit points, so wall_fortify does not reach towers.
    EXPECT_EQ(barricade.at("max_hp"), 250 + 3 * 75);
    EXPECT_EQ(barricade.at("fortify_tier"), 3);
    EXPECT_EQ(barricade.at("tower_guard_tier"), 7);
    EXPECT_EQ(barricade.at("structure_kind"), "barricade");
    EXPECT_EQ(barricade.size(), 17u);
    EXPECT_EQ(full.at("barricades")[0].size(), 18u);
    EXPECT_EQ(compact.at("barricades")[4].at("max_hp"), Balance::TOWER_HP);

    const Json& garage = compact.at("bases")[1];
    // Player 1 has all four slots filled and is protected; player 2, with a single barricade, is
    // not.
    EXPECT_TRUE(garage.at("protected").get<bool>());
    EXPECT_FALSE(compact.at("bases")[2].at("protected").get<bool>());
    EXPECT_EQ(garage.at("base_style_tier"), 5);
    EXPECT_EQ(garage.at("max_hp"), 4200);
    EXPECT_EQ(garage.size(), 10u);
    // The full form leaves the tier out, since a reader can work it out from the owner's upgrades,
    // as the recomputed hash above does.
    EXPECT_FALSE(full.at("bases")[1].contains("base_style_tier"));
    EXPECT_EQ(full.at("bases")[1].at("structure_kind"), "garage");
    EXPECT_EQ(full.at("bases")[1].at("live_barricades"), 4);
    EXPECT_EQ(full.at("bases")[1].at("live_towers"), 1);
    // This is the barricade with 0 hit points: the count goes by records and does not look at hp.
    EXPECT_EQ(full.at("bases")[2].at("live_barricades"), 1);
    EXPECT_EQ(full.at("players")[1].at("barricades_built"), 4);
    EXPECT_EQ(full.at("players")[1].at("towers_built"), 1);
    EXPECT_EQ(full.at("players")[1].at("tower_guard_tier"), 7);

    const Json& spruckery = full.at("spruckeries")[0];
    EXPECT_EQ(spruckery.at("structure_kind"), "spruckery");
    EXPECT_EQ(spruckery.at("max_hp"), 2200);
    EXPECT_EQ(spruckery.size(), 10u);

    // Tries both sides of each step, 0 and 1 as well as 4 and 5. Levels above the last step and
    // below zero stay at the outer tiers.
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(0), 0);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(1), 5);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(3), 5);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(4), 5);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(5), 10);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(7), 10);
    EXPECT_EQ(MatchSnapshot::_compact_base_style_tier(-2), 0);

    // The garage's hit points come from the ruleset.
    state.config.ruleset_id = "classic_marathon";
    // Twice the 4200 seen above, although nothing but the ruleset id was changed.
    EXPECT_EQ(MatchSnapshot::from_state(state, true).at("bases")[0].at("max_hp"), 8400);
}

TEST(MatchSnapshotTest, PlayerCountsTimersAndTrader) {
    MatchState state = seeded_match_state();
    // A fixed tick makes the countdowns easy to follow: a reposition at 1300 must read as 300.
    state.tick = 1000;
    TraderState trader;
    trader.x = 30000;
    trader.y = 30000;
    trader.next_reposition_tick = 1300;
    state.traders.push_back(trader);

    // The radius of 1800 is inclusive. The next unit is out by a hair: 2 * 1273 * 1273 = 3241058,
    // against 1800 * 1800 = 3240000.
    add_unit(state, 0, 30000 + 1800, 30000);  // exactly at the radius
    add_unit(state, 1, 30000 + 1273, 30000 + 1273);  // 1800.3 away
    add_unit(state, 2, 30000, 30000).is_super = true;  // supers do not trade
    add_unit(state, 3, 30000, 30000).hp = 0;          // nor do the dead
    add_unit(state, 0, 0, 0).is_hero = true;
    UnitState& early = add_unit(state, 2, 0, 0);
    early.is_super = true;
    early.super_expire_tick = 1100;
    // units[2] is the super placed on the trader above. It expires in 40 ticks and the one added
    // later in 100, so the expected 100 shows which of the two is reported.
    state.units[2].super_expire_tick = 1040;  // the later super in unit order wins
    add_unit(state, 2, 0, 0).hp = 0;
    // Already past at tick 1000, so the countdown has to stop at 0 and not go to -100; player 1
    // gets 1234 - 1000 = 234.
    state.players[0].super_ready_tick = 900;
    state.players[1].super_ready_tick = 1234;
    state.players[0].hero_xp = 20;
    state.players[0].hero_upgrade_claims = 1;

    const Json snapshot = MatchSnapshot::from_state(state, true);
    const Json& players = snapshot.at("players");
    EXPECT_TRUE(players[0].at("trader_nearby").get<bool>());
    EXPECT_FALSE(players[1].at("trader_nearby").get<bool>());
    EXPECT_FALSE(players[2].at("trader_nearby").get<bool>());
    EXPECT_FALSE(players[3].at("trader_nearby").get<bool>());

    // Player 0 has the unit near the trader and a hero. Both are live, but the hero counts neither
    // as army nor towards food.
    EXPECT_EQ(players[0].at("live_units"), 2);
    EXPECT_EQ(players[0].at("live_army_units"), 1);
    EXPECT_EQ(players[0].at("food_used"), 1);
    EXPECT_EQ(players[0].at("live_heroes"), 1);
    // The two supers count, the unit with 0 hit points does not, and supers are kept out of the
    // army count.
    EXPECT_EQ(players[2].at("live_units"), 2);
    EXPECT_EQ(players[2].at("live_supers"), 2);
    EXPECT_EQ(players[2].at("live_army_units"), 0);
    EXPECT_EQ(players[3].at("live_units"), 0);
    EXPECT_EQ(players[2].at("super_expires_in"), 100);
    // A player without a super reads 0, not a negative rest.
    EXPECT_EQ(players[1].at("super_expires_in"), 0);
    EXPECT_EQ(players[0].at("super_ready_in"), 0);
    EXPECT_EQ(players[1].at("super_ready_in"), 234);
    EXPECT_EQ(players[0].at("hero_upgrade_points"), 1);
    EXPECT_EQ(snapshot.at("traders")[0].at("next_reposition_in"), 300);
    EXPECT_EQ(snapshot.at("traders")[0].at("interaction_radius_mu"), 1800);
    EXPECT_EQ(snapshot.at("traders")[0].size(), 7u);

    // Human food cap 10 + 3 per Quarters tier; the race's modifiers and palette in the full form.
    state.players[0].upgrades.set("food_cap", 2);
    const Json full = MatchSnapshot::from_state(state);
    const Json& human = full.at("players")[0];
    // Two levels give 10 + 2 * 3 = 16.
    EXPECT_EQ(human.at("food_cap"), 16);
    EXPECT_EQ(human.at("race_id"), "human");
    EXPECT_EQ(human.at("race_palette"), ContentCatalog::get_race("human")->visual_palette.to_dict());
    EXPECT_EQ(human.at("race_modifiers"), ContentCatalog::get_race("human")->unit_modifiers.to_dict());
    EXPECT_EQ(human.at("upgrades"), state.players[0].upgrades.to_dict());
    EXPECT_EQ(human.at("visual_upgrades").size(), 9u);
    EXPECT_EQ(human.at("visual_upgrades").at("bow"), 0);
    EXPECT_EQ(human.at("visual_loadout"), *VisualLoadout::for_player(state.players[0].upgrades.to_dict(), "human"));
    EXPECT_FALSE(snapshot.at("players")[0].contains("visual_loadout"));
    // The full record has four keys more than the compact one, the loadout among them.
    EXPECT_EQ(snapshot.at("players")[0].size(), 36u);
    EXPECT_EQ(human.size(), 40u);
    // Every record of a player carries that player's loadout.
    EXPECT_EQ(full.at("units")[0].at("visual_loadout"), human.at("visual_loadout"));
    EXPECT_EQ(full.at("units")[0].at("visual_upgrades"), human.at("visual_upgrades"));
    EXPECT_EQ(full.at("bases")[0].at("visual_loadout"), human.at("visual_loadout"));
}

TEST(MatchSnapshotTest, HeroNextUpgradeWalksTheRotationFromTheCursor) {
    PlayerState player;
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "weapon");
    // The search starts at the cursor and takes the first upgrade that is not yet at its maximum;
    // position 0 is "weapon" and position 2 is "helm".
    player.hero_upgrade_rotation_cursor = 2;
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "helm");
    player.hero_upgrade_rotation_cursor = -1;  // taken modulo the rotation: "food_cap"
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "food_cap");
    player.upgrades.set("food_cap", 10);  // at its maximum: wraps to the start
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "weapon");
    // The maximum differs by upgrade, hence the separate levels here and for the two below. The
    // cursor is still -1, so the walk starts at the full "food_cap", wraps round and passes every
    // full entry until "spawn_rate" at 4.
    for (const char* id : {"weapon", "armor", "helm", "shield"}) player.upgrades.set(id, 10);
    player.upgrades.set("wings", 5);
    player.upgrades.set("spawn_rate", 4);
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "spawn_rate");
    player.upgrades.set("spawn_rate", 9);
    // Once everything is at its maximum the walk ends after one round with an empty id.
    EXPECT_EQ(MatchSnapshot::_hero_next_upgrade_id(player), "");
}

TEST(MatchSnapshotTest, ResultStatusesAndRows) {
    MatchState state = seeded_match_state();
    // Two teams of two, so that a win can be seen to go to a whole team and not to one player.
    state.config.team_assignments = {0, 0, 1, 1};
    state.players[3].alive = false;
    state.bases[3].destroyed = true;
    state.bases[3].hp = 0;
    state.players[1].gold = 77;
    state.players[1].kills = 4;

    const auto statuses = [](const Json& snapshot) {
        std::vector<std::string> out;
        for (const Json& p : snapshot.at("players")) out.push_back(p.at("result_status").get<std::string>());
        return out;
    };
    {
        const Json running = MatchSnapshot::from_state(state, true);
        // While the match runs, an eliminated player is a ghost and the others are active,
        // whatever their team.
        EXPECT_EQ(statuses(running), (std::vector<std::string>{"active", "active", "active", "ghost"}));
        EXPECT_TRUE(running.at("players")[3].at("ghost_spectator").get<bool>());
        EXPECT_TRUE(running.at("players")[3].at("eliminated").get<bool>());
        const Json& row = running.at("results").at("rows")[3];
        EXPECT_EQ(row.at("status"), "ghost");
        EXPECT_FALSE(row.at("winner").get<bool>());
        EXPECT_EQ(row.at("team_id"), 1);
        EXPECT_EQ(row.at("garage_hp"), 0);
        EXPECT_TRUE(row.at("garage_destroyed").get<bool>());
        EXPECT_EQ(row.size(), 23u);
        EXPECT_EQ(running.at("results").at("rows")[1].at("gold"), 77);
        EXPECT_EQ(running.at("results").at("rows")[1].at("kills"), 4);
        EXPECT_EQ(running.at("results").at("rows")[1].at("garage_max_hp"), 4200);
    }
    {
        MatchState won = state;
        won.over = true;
        won.winner = 1;
        won.winner_team = 0;
        const Json over = MatchSnapshot::from_state(won);
        // Player 0 is a winner through team 0, although the winner field names player 1. Once the
        // match is over, the ghost becomes defeated like its team mate.
        EXPECT_EQ(statuses(over), (std::vector<std::string>{"winner", "winner", "defeated", "defeated"}));
        EXPECT_FALSE(over.at("players")[3].at("ghost_spectator").get<bool>());
        const Json& rows = over.at("results").at("rows");
        EXPECT_TRUE(rows[0].at("winner").get<bool>());
        EXPECT_TRUE(rows[1].at("winner").get<bool>());
        EXPECT_FALSE(rows[2].at("winner").get<bool>());
        EXPECT_EQ(over.at("results").at("winner"), 1);
        EXPECT_EQ(over.at("results").at("winner_team"), 0);
        EXPECT_TRUE(over.at("results").at("over").get<bool>());
    }
    {
        MatchState drawn = state;
        // Over is set while no winner is named, which makes it a draw for all four, the eliminated
        // player included.
        drawn.over = true;
        const Json draw = MatchSnapshot::from_state(drawn, true);
        EXPECT_EQ(statuses(draw), (std::vector<std::string>(4, "draw")));
        for (const Json& row : draw.at("results").at("rows")) EXPECT_FALSE(row.at("winner").get<bool>());
    }
}

TEST(MatchSnapshotTest, ResultsRowsFallBackForMissingFields) {
    MatchState state = seeded_match_state();
    // Two bare records and one garage: the second row has no garage entry.
    const Json players = Json::parse(R"([{"alive": false}, {"id": 1, "kills": 2}])");
    const Json bases = Json::parse(R"([{"hp": 10, "max_hp": 4200, "destroyed": false}])");
    // Called directly with hand-written records, as from_state fills in every field and would
    // never reach these fallbacks.
    const Json results = MatchSnapshot::_results_payload(state, players, bases);
    const Json& rows = results.at("rows");
    ASSERT_EQ(rows.size(), 2u);
    // The first record has no id and takes its position, 0. Elimination follows from alive, but
    // the status is read from its own key, so without that key it stays "active".
    EXPECT_EQ(rows[0].at("id"), 0);
    EXPECT_TRUE(rows[0].at("eliminated").get<bool>());
    EXPECT_EQ(rows[0].at("status"), "active");
    EXPECT_EQ(rows[0].at("garage_hp"), 10);
    EXPECT_FALSE(rows[0].at("garage_destroyed").get<bool>());
    EXPECT_EQ(rows[1].at("kills"), 2);
    // A missing garage reads as destroyed with 0 hit points, while its maximum still comes out as
    // the usual 4200.
    EXPECT_EQ(rows[1].at("garage_hp"), 0);
    EXPECT_EQ(rows[1].at("garage_max_hp"), 4200);
    EXPECT_TRUE(rows[1].at("garage_destroyed").get<bool>());
}

TEST(MatchSnapshotTest, MissingConfigurationListsFallBackToDefaults) {
    MatchState state = seeded_match_state();
    state.config.race_assignments.clear();
    state.config.team_assignments.clear();
    add_unit(state, 2, 0, 0);
    const Json snapshot = MatchSnapshot::from_state(state);
    const std::vector<std::string> defaults = ContentCatalog::default_race_assignments(4);
    for (std::size_t pid = 0; pid < 4; ++pid) {
        EXPECT_EQ(snapshot.at("players")[pid].at("race_id"), defaults[pid]);
        // Without configured teams each player forms a team of their own, numbered by player id.
        EXPECT_EQ(snapshot.at("players")[pid].at("team_id"), static_cast<std::int64_t>(pid));
        // No configured race: no race modifiers.
        EXPECT_TRUE(snapshot.at("players")[pid].at("race_modifiers").empty());
    }
    // The unit belongs to player 2, so its race must come from the same default list as its
    // owner's.
    EXPECT_EQ(snapshot.at("units")[0].at("race_id"), defaults[2]);

    // A race the catalog does not hold: empty palette and modifiers, base stats.
    state.config.race_assignments = {"human", "dwarf", "no_such_race", "orc"};
    const Json odd = MatchSnapshot::from_state(state);
    EXPECT_TRUE(odd.at("players")[2].at("race_palette").empty());
    EXPECT_TRUE(odd.at("players")[2].at("race_modifiers").empty());
    // The unknown race adds nothing to the base value, yet its name is still passed on as it was
    // configured.
    EXPECT_EQ(odd.at("units")[0].at("max_hp"), Balance::UNIT_BASE_HP);
    EXPECT_EQ(odd.at("units")[0].at("race_id"), "no_such_race");
}

TEST(MatchSnapshotTest, OwnerOutsideThePlayerListReadsAsNobody) {
    // A sound state never holds one; a snapshot of a broken one must still not crash.
    MatchState state = seeded_match_state();
    add_unit(state, 9, 0, 0);
    // Filled in by hand, because add_structure would look up the base of the owner, and there is
    // none at -3.
    BarricadeState orphan;
    orphan.id = state.next_barricade_id++;
    orphan.player_id = -3;
    state.barricades.push_back(orphan);
    for (const bool compact : {false, true}) {
        const Json snapshot = MatchSnapshot::from_state(state, compact);
        // The owner 9 lies above the list and -3 below it. Both read as having no race and no
        // upgrades, so the unit and the barricade show their plain base hit points.
        EXPECT_EQ(snapshot.at("units")[0].at("race_id"), "");
        EXPECT_EQ(snapshot.at("units")[0].at("max_hp"), Balance::UNIT_BASE_HP);
        EXPECT_EQ(snapshot.at("barricades")[0].at("max_hp"), Balance::BARRICADE_HP);
        // The stray unit must not be counted for some other player either.
        for (const Json& player : snapshot.at("players")) EXPECT_EQ(player.at("live_units"), 0);
    }
}

}  // namespace
}  // namespace qv
