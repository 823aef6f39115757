/*
 * Pins the hashes, keys and direction helpers that vary how units, points and structures behave,
 * largely against golden numbers. A unit's identity hash comes first; it then goes with the seed,
 * spawn tick and salt into the fair variation hash. Keys come in two contracts chosen by a leading
 * bool: legacy uses owners, ids and points as given, while fair drops what would differ between
 * mirrored players. The package tests carry the same idea into geometry, where a forward and a
 * side vector turn local offsets and spawn anchors into mirror images for mirrored bases.
 */
#include "sim/variation_keys.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qv {
namespace {

using Vec2 = VariationKeys::Vec2;
// Names for the leading bool of the key functions, so that the calls below read as a contract and
// not as a bare true or false.
constexpr bool LEGACY = true;
constexpr bool FAIR = false;
// Map size in mu, at 1000 mu to a tile; the point keys need it to find the mirror of a point.
const Vec2 MAP_64K{64000, 64000};

// The archetype keeps its default, which hashes as "peon": a unit made here with roster sequence 3
// gives the golden of "unit:human:peon:3".
UnitState peon(std::int64_t id, std::int64_t owner, std::int64_t spawn_tick, std::int64_t roster_sequence) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.spawn_tick = spawn_tick;
    u.roster_sequence = roster_sequence;
    return u;
}

// Golden hashes: every replay of a recorded match depends on these exact
// values, so a change here must be deliberate.
TEST(VariationKeys, IdentityTextHashGoldens) {
    struct Case { std::string text; std::int64_t hash; };
    // In the accented text the second hex escape ends at the letter l because that is no hex
    // digit. A letter from a to f in its place would be read as part of the escape and change the
    // text.
    for (const Case& c : std::vector<Case>{
             {"abc", 440920331},
             {"super", 2004746708},
             {"unit:human:peon:3", 722536955},
             {"hero:aegis_marshal", 1730559405},
             {"unit:unknown:peon:-1", 1346679439},
             // One code point (233), not its two UTF-8 bytes.
             {"unit:\xC3\xA9lf:peon:0", 33522238},
         }) {
        // The result is the low 31 bits of 32-bit FNV-1a. For "super" that is 4152230356 -
        // 2147483648 = 2004746708.
        EXPECT_EQ(VariationKeys::identity_text_hash(c.text), c.hash) << c.text;
    }
    // Only 31 bits: the published 32-bit FNV-1a of "super" is 4152230356.
    EXPECT_NE(VariationKeys::identity_text_hash("super"), 4152230356);
}

// Folding a number must leave the same hash state as folding its written digits, minus sign
// included. LLONG_MIN is in the list because its magnitude does not fit in 64 signed bits, so code
// that negates first would overflow.
TEST(VariationKeys, DecimalFoldMatchesWrittenNumber) {
    const std::int64_t start = VariationKeys::IDENTITY_HASH_START;
    for (std::int64_t n : {0LL, 7LL, 12LL, -1LL, -305LL, 9223372036854775807LL, LLONG_MIN}) {
        EXPECT_EQ(VariationKeys::fold_decimal(start, n), VariationKeys::fold_text(start, std::to_string(n))) << n;
    }
    // One identity reached in two ways: the whole text hashed at once, and the race prefix carried
    // on with the archetype and the number.
    EXPECT_EQ(VariationKeys::identity_text_hash("unit:orc:peon:-9223372036854775808"), 2109809533);
    EXPECT_EQ(VariationKeys::peon_identity_hash(VariationKeys::unit_identity_race_prefix("orc"), "peon", LLONG_MIN),
              2109809533);
}

// The identity takes one of three text forms: "hero:" with the hero id, the bare word "super", or
// "unit:" with race, archetype and roster sequence. The first two hold no race.
TEST(VariationKeys, UnitIdentityLeavesOutOwnerAndId) {
    UnitState hero = peon(1, 3, 0, -1);
    hero.is_hero = true;
    hero.hero_id = "aegis_marshal";
    hero.archetype_id = "hero";
    UnitState super_unit = peon(2, 3, 0, -1);
    super_unit.is_super = true;
    super_unit.archetype_id = "super";
    const UnitState own_peon = peon(3, 3, 0, 3);
    // Shares only the roster sequence 3 and the default fields with own_peon, so equal hashes
    // prove that id, owner and spawn tick are left out.
    UnitState other_peon = peon(99, 7, 500, 3);

    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(hero, "human"), 1730559405);  // "hero:aegis_marshal"
    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(super_unit, "human"), 2004746708);  // "super"
    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(own_peon, "human"), 722536955);  // "unit:human:peon:3"
    // Different owner, id and spawn tick: same identity.
    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(other_peon, "human"),
              VariationKeys::unit_navigation_identity_hash(own_peon, "human"));
    // Race and roster sequence are part of it.
    EXPECT_NE(VariationKeys::unit_navigation_identity_hash(other_peon, "orc"),
              VariationKeys::unit_navigation_identity_hash(own_peon, "human"));
    // Changed only now, because the comparisons above need both peons at sequence 3. The text
    // becomes "unit:human:peon:12".
    other_peon.roster_sequence = 12;
    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(other_peon, "human"), 81237225);

    // The cached race prefix gives the same hashes as the text form.
    const std::int64_t human = VariationKeys::unit_identity_race_prefix("human");
    // The type of the second argument picks the overload: a number is a ready race prefix, a
    // string is a race id. The pointers let the loop see other_peon with its new sequence.
    for (const UnitState* u : std::vector<const UnitState*>{&hero, &super_unit, &own_peon, &other_peon}) {
        EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(*u, human),
                  VariationKeys::unit_navigation_identity_hash(*u, "human"));
    }
}

// The owner id is an index into the race list, so with two races 0 and 1 are valid. An index past
// the end, a negative one and an empty list all give "unknown" instead of reading out of range.
TEST(VariationKeys, RaceOfOwnerFallsBackToUnknown) {
    const std::vector<std::string> races{"human", "orc"};
    EXPECT_EQ(VariationKeys::race_id_for_owner(races, 1), "orc");
    EXPECT_EQ(VariationKeys::race_id_for_owner(races, 2), "unknown");
    EXPECT_EQ(VariationKeys::race_id_for_owner(races, -1), "unknown");
    EXPECT_EQ(VariationKeys::race_id_for_owner({}, 0), "unknown");
    const UnitState u = peon(5, 4, 0, -1);
    EXPECT_EQ(VariationKeys::unit_navigation_identity_hash(u, VariationKeys::race_id_for_owner(races, u.owner_id)),
              1346679439);  // "unit:unknown:peon:-1"
}

TEST(VariationKeys, UnitVariationHashByContract) {
    const std::int64_t seed = 12345;
    const std::int64_t identity = 722536955;  // "unit:human:peon:3"
    // The two units differ in id and owner but share spawn tick 340 and roster sequence 3, so they
    // are twins under the fair contract.
    const UnitState a = peon(77, 2, 340, 3);
    const UnitState b = peon(78, 5, 340, 3);
    const std::int64_t salt = VariationKeys::SALT_STRUCTURE_DRAW;

    // Legacy mixes owner and unit id, so equal units of two players differ.
    EXPECT_EQ(VariationKeys::unit_variation_hash(LEGACY, seed, a, identity, salt), 1669258017);
    EXPECT_EQ(VariationKeys::unit_variation_hash(LEGACY, seed, b, identity, salt), 1606261759);
    // Fair: same identity and spawn tick give one hash whoever owns the unit.
    EXPECT_EQ(VariationKeys::unit_variation_hash(FAIR, seed, a, identity, salt), 962677619);
    EXPECT_EQ(VariationKeys::unit_variation_hash(FAIR, seed, b, identity, salt), 962677619);
    // ...but not a unit spawned another tick.
    EXPECT_NE(VariationKeys::unit_variation_hash(FAIR, seed, peon(77, 2, 341, 3), identity, salt), 962677619);

    // The legacy detour key is the plain unit id, here 77, while the fair key is a hash that both
    // twins share.
    EXPECT_EQ(VariationKeys::detour_unit_key(LEGACY, seed, a, identity), 77);
    EXPECT_EQ(VariationKeys::detour_unit_key(FAIR, seed, a, identity), 555801163);
    EXPECT_EQ(VariationKeys::detour_unit_key(FAIR, seed, b, identity), 555801163);
}

// Signed overflow is undefined in C++, so these inputs hold the code to unsigned multiplication.
TEST(VariationKeys, OverflowingAndNegativeInputsMaskLikeUnsigned) {
    // Products pass 2^63 and the seed, tick and key are negative; the
    // masked results must equal the wrapping-arithmetic reference.
    EXPECT_EQ(VariationKeys::unit_variation_hash_legacy(-987654321, VariationKeys::SALT_APPROACH_POINT, 11,
                                                        LLONG_MAX, -4611686018427387904LL, -5),
              328403724);
    EXPECT_EQ(VariationKeys::unit_variation_hash_fair(-987654321, VariationKeys::SALT_APPROACH_POINT, 722536955,
                                                      -4611686018427387904LL, -5),
              270557765);
    // The corner values check that a result stays within 0 to 2^31 - 1 whatever the sign of the
    // inputs; 2147483648 is the lowest bit above the kept 31.
    for (std::int64_t h : {0LL, -1LL, LLONG_MIN, LLONG_MAX}) {
        for (std::int64_t v : {0LL, -1LL, LLONG_MIN, 2147483648LL}) {
            const std::int64_t m = VariationKeys::mix(h, v);
            EXPECT_GE(m, 0);
            EXPECT_LE(m, 2147483647);
        }
    }
    // The same value by hand: -16777619 modulo 2^31 is 2147483648 - 16777619 = 2130706029.
    EXPECT_EQ(VariationKeys::mix(-1, 0), 2130706029);  // (2^64 - 1) * 16777619, low 31 bits
}

// The mirror is the point reflected through the map centre: (63000, 62000) becomes (64000 - 63000,
// 64000 - 62000) = (1000, 2000). Fair hashes the smaller of the two, comparing x first, so both
// ends of a pair get one key. Legacy hashes the point as given.
TEST(VariationKeys, PointKeyIsMirrorNeutralUnderFair) {
    struct Case { Vec2 point; std::int64_t fair, legacy; };
    for (const Case& c : std::vector<Case>{
             {{1000, 2000}, 531153065, 531153065},
             {{63000, 62000}, 531153065, 901947769},
             {{32000, 32000}, 464564961, 464564961},  // the centre is its own mirror
             {{-1000, -2000}, 433165689, 433165689},  // outside the map: its mirror is larger
             {{65000, 66000}, 433165689, 920715433},
         }) {
        EXPECT_EQ(VariationKeys::point_variation_key(FAIR, MAP_64K, c.point), c.fair) << c.point.x << "," << c.point.y;
        EXPECT_EQ(VariationKeys::point_variation_key(LEGACY, MAP_64K, c.point), c.legacy)
            << c.point.x << "," << c.point.y;
    }
    // Equal x: the smaller y decides which of the pair is hashed.
    EXPECT_EQ(VariationKeys::point_variation_key(FAIR, MAP_64K, {32000, 100}),
              VariationKeys::point_variation_key(FAIR, MAP_64K, {32000, 63900}));
    // Shows which of the pair was picked: 100 is below 63900, so the fair key equals the legacy
    // key of the point with y 100.
    EXPECT_EQ(VariationKeys::point_variation_key(FAIR, MAP_64K, {32000, 63900}),
              VariationKeys::point_variation_key(LEGACY, MAP_64K, {32000, 100}));
}

// A barricade key is 11534336 plus 31 per slot, so slot 2 gives 11534398. Legacy also adds 257 per
// player id and the structure id, which fair leaves out because they differ between players.
TEST(VariationKeys, StructureKeysByContract) {
    BarricadeState b0;
    b0.id = 4;
    b0.player_id = 0;
    b0.slot = 2;
    BarricadeState b5 = b0;
    b5.id = 23;
    b5.player_id = 5;
    EXPECT_EQ(VariationKeys::structure_variation_key(FAIR, b0), 11534398);
    EXPECT_EQ(VariationKeys::structure_variation_key(FAIR, b5), 11534398);
    EXPECT_EQ(VariationKeys::structure_variation_key(LEGACY, b0), 11534336 + 62 + 4);
    EXPECT_EQ(VariationKeys::structure_variation_key(LEGACY, b5), 11534336 + 5 * 257 + 62 + 23);

    BarricadeState tower = b5;
    tower.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
    // The kind is not mixed into the key, so a tower and a barricade with equal fields share one.
    // It must still be a known kind: an unrecognised one gives 0 under both contracts.
    EXPECT_EQ(VariationKeys::structure_variation_key(LEGACY, tower), VariationKeys::structure_variation_key(LEGACY, b5));
    BarricadeState odd = b5;
    odd.structure_kind = "spruckery";
    EXPECT_EQ(VariationKeys::structure_variation_key(FAIR, odd), 0);
    EXPECT_EQ(VariationKeys::structure_variation_key(LEGACY, odd), 0);

    BaseState garage;
    garage.player_id = 3;
    // A base has no slot term: fair gives the constant alone, and legacy adds 3 * 257 = 771 for
    // player 3.
    EXPECT_EQ(VariationKeys::structure_variation_key(FAIR, garage), 10485760);
    EXPECT_EQ(VariationKeys::structure_variation_key(LEGACY, garage), 10485760 + 3 * 257);
    // Negative ids stay plain signed arithmetic.
    EXPECT_EQ(VariationKeys::barricade_variation_key(LEGACY, -1, -1, -1), 11534336 - 257 - 31 - 1);
}

// The expected sides follow one rule. If the components of the forward (x, y) have the same sign,
// or one is zero, the side is the quarter turn (-y, x); if the signs differ it is the opposite,
// (y, -x). So (3000, -500) gives (-500, -3000), and a zero vector stays zero.
TEST(VariationKeys, ReflectionNeutralSide) {
    struct Case { Vec2 forward, side; };
    for (const Case& c : std::vector<Case>{
             {{1, -1}, {-1, -1}},  // the quarter turn would give (1, 1)
             {{0, 1}, {-1, 0}},
             {{1, 0}, {0, 1}},
             {{0, -1}, {1, 0}},
             {{-1, 0}, {0, -1}},
             {{1, 1}, {-1, 1}},
             {{-1, 1}, {1, 1}},
             {{-1, -1}, {1, -1}},
             {{3000, -500}, {-500, -3000}},  // unnormalised vectors in mu
             {{0, 0}, {0, 0}},
         }) {
        EXPECT_EQ(VariationKeys::reflection_neutral_side(c.forward), c.side) << c.forward.x << "," << c.forward.y;
    }
    // Mirroring the forward across either axis mirrors the side.
    for (const Vec2 f : {Vec2{1, 1}, Vec2{2, -7}, Vec2{-4, 3}, Vec2{-5, -5}}) {
        // The forwards in this loop have no zero component, which the property needs: mirroring
        // (0, 1) in x leaves it as it is, so its side (-1, 0) cannot flip.
        const Vec2 s = VariationKeys::reflection_neutral_side(f);
        const Vec2 sx = VariationKeys::reflection_neutral_side({-f.x, f.y});
        const Vec2 sy = VariationKeys::reflection_neutral_side({f.x, -f.y});
        EXPECT_EQ(sx, (Vec2{-s.x, s.y}));
        EXPECT_EQ(sy, (Vec2{s.x, -s.y}));
    }
}

// The order of the spawns matters: the first one sets the forward direction, as seen from the
// core.
BasePackageConfig package(Tile core, std::vector<Tile> spawns) {
    BasePackageConfig p;
    p.main_core_position = core;
    p.spawn_positions = std::move(spawns);
    return p;
}

// Forward keeps just the sign of each component from the core to the first spawn: (0, 4) becomes
// (0, 1) and (2, 3) becomes (1, 1). The result is offset.x times the side plus offset.y times the
// forward, so the diagonal package gives 300 * (-1, 1) + 1000 * (1, 1) = (700, 1300).
TEST(VariationKeys, LocalFrameOfPackage) {
    const Vec2 offset{300, 1000};  // 300 to the side, 1000 forward
    const BasePackageConfig down = package({10, 10}, {{10, 14}});
    const BasePackageConfig stacked = package({10, 10}, {{10, 10}});
    const BasePackageConfig diagonal = package({10, 10}, {{12, 13}});
    const BasePackageConfig no_spawns = package({10, 10}, {});
    // Forward (0, 1): side (-1, 0).
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&down, offset), (Vec2{-300, 1000}));
    // First spawn on the main core: forward (0, 1) as well.
    EXPECT_EQ(VariationKeys::package_forward(stacked), (Vec2{0, 1}));
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&stacked, offset), (Vec2{-300, 1000}));
    // Diagonal forward is not normalised.
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&diagonal, offset), (Vec2{-300 + 1000, 300 + 1000}));
    // No package, or no spawn positions: unchanged.
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(nullptr, offset), offset);
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&no_spawns, offset), offset);
    EXPECT_EQ(VariationKeys::orient_local_offset_for_player(nullptr, {-7, -9}), (Vec2{-7, -9}));
}

TEST(VariationKeys, MirroredPackagesGetMirroredOffsetsAndAnchors) {
    // Four corner packages of a 64 by 64 tile map, mirrors of one another.
    const int W = 64;
    // Mirrored tiles are W - x and W - y, so 10 pairs with 54 and 12 with 52. The spawns keep
    // their order in each package, since the first one decides the forward.
    const BasePackageConfig nw = package({10, 10}, {{12, 12}, {12, 13}, {13, 12}});
    const BasePackageConfig ne = package({W - 10, 10}, {{W - 12, 12}, {W - 12, 13}, {W - 13, 12}});
    const BasePackageConfig sw = package({10, W - 10}, {{12, W - 12}, {12, W - 13}, {13, W - 12}});
    const BasePackageConfig se = package({W - 10, W - 10}, {{W - 12, W - 12}, {W - 12, W - 13}, {W - 13, W - 12}});
    for (const Vec2 off : {Vec2{1000, 0}, Vec2{0, 1000}, Vec2{-700, 2500}}) {
        // With the offset (-700, 2500), nw has forward (1, 1) and side (-1, 1) and gives (3200,
        // 1800). In ne the forward is (-1, 1) and the side (1, 1), which gives (-3200, 1800).
        const Vec2 a = VariationKeys::orient_local_offset_for_player(&nw, off);
        EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&ne, off), (Vec2{-a.x, a.y}));
        EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&sw, off), (Vec2{a.x, -a.y}));
        EXPECT_EQ(VariationKeys::orient_local_offset_for_player(&se, off), (Vec2{-a.x, -a.y}));
    }
    for (std::int64_t i : {-1, 0, 1, 2, 5}) {
        // The fair key below pairs this anchor with the one of se, because the point mirror flips
        // both axes at once. The anchors of ne and sw, flipped in one axis, are not compared with
        // it.
        const Vec2 a = VariationKeys::reflection_neutral_spawn_anchor(nw, i);
        EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(ne, i), (Vec2{W - a.x, a.y})) << i;
        EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(sw, i), (Vec2{a.x, W - a.y})) << i;
        EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(se, i), (Vec2{W - a.x, W - a.y})) << i;
        // Mirrored anchors also share one fair point key (in mu).
        EXPECT_EQ(VariationKeys::point_variation_key(FAIR, {W * 1000, W * 1000}, {a.x * 1000, a.y * 1000}),
                  VariationKeys::point_variation_key(
                      FAIR, {W * 1000, W * 1000},
                      {(W - a.x) * 1000, (W - a.y) * 1000}));
    }
}

// With three spawns, index 0 or less gives the first spawn, index 1 adds the side to it, and 2 or
// more subtracts the side. The second and third authored positions, here (20, 3) and (1, 1), do
// not affect the result; they count only towards the number of spawns.
TEST(VariationKeys, SpawnAnchors) {
    // Forward (1, 1), side (-1, 1).
    const BasePackageConfig three = package({10, 10}, {{12, 12}, {20, 3}, {1, 1}});
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(three, 0), (Vec2{12, 12}));
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(three, -3), (Vec2{12, 12}));
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(three, 1), (Vec2{11, 13}));
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(three, 2), (Vec2{13, 11}));
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(three, 9), (Vec2{13, 11}));
    // Two spawn positions: the first for every index; the authored second is never used.
    const BasePackageConfig two = package({10, 10}, {{12, 12}, {30, 30}});
    for (std::int64_t i : {0, 1, 2, 3}) EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(two, i), (Vec2{12, 12}));
    // None: the main core.
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(package({7, 8}, {}), 1), (Vec2{7, 8}));
    // First spawn on the core: forward (0, 1), side (-1, 0).
    const BasePackageConfig stacked = package({5, 5}, {{5, 5}, {6, 6}, {7, 7}});
    // The side is added to the first spawn: (5, 5) + (-1, 0) = (4, 5), and the next index mirrors
    // it to (6, 5).
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(stacked, 1), (Vec2{4, 5}));
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(stacked, 2), (Vec2{6, 5}));
    // Negative tiles.
    const BasePackageConfig negative = package({-3, -3}, {{-5, -3}, {0, 0}, {0, 0}});
    EXPECT_EQ(VariationKeys::reflection_neutral_spawn_anchor(negative, 1), (Vec2{-5, -4}));  // f (-1, 0), s (0, -1)
}

}  // namespace
}  // namespace qv
