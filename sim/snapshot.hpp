#pragma once
// The one plain, self-contained picture of a running match that hosts,
// servers, the scene, the HUD and the reports read. `from_state` reads the
// state and changes nothing in it; the result shares nothing mutable with it.
//
// Two forms: the full form carries everything a client renders (palettes,
// race modifiers, visual loadouts, unit orders, upgrade buildings); the compact
// form drops those payloads, reduces several unit fields to presence flags and
// is small enough for every broadcast. Both carry the results rows and a
// visual content hash that lets a reader skip work when the picture repeats.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/match_state.hpp"
#include "sim/player_state.hpp"

namespace qv {

class MatchSnapshot {
public:
    static constexpr std::string_view MOBILE_VISUAL_CONTENT_HASH_METHOD = "snapshot_mobile_visual_content_hash_v8";
    static constexpr std::array<std::string_view, 4> RESULT_TAB_IDS = {"overview", "units", "heroes", "resources"};
    // Stored tiers a client draws gear from; the retired ids still show on old records.
    static constexpr std::array<std::string_view, 9> VISUAL_UPGRADE_IDS = {
        "weapon", "weapon_ranged", "bow", "arrows", "helm", "armor", "shield", "shield_ranged", "wings",
    };
    static constexpr std::string_view SPRUCKERY_STRUCTURE_KIND = "spruckery";
    static constexpr std::string_view TRADER_STRUCTURE_KIND = "trader";

    // Constants of the visual content hash: start value, multiplier, offset, modulus.
    static constexpr std::int64_t VISUAL_CONTENT_HASH_START = 17;
    static constexpr std::int64_t VISUAL_CONTENT_HASH_MULTIPLIER = 16777619;
    static constexpr std::int64_t VISUAL_CONTENT_HASH_OFFSET = 1013904223;
    static constexpr std::int64_t VISUAL_CONTENT_HASH_MODULUS = 2147483647;

    // Garage style tiers shown by the compact form.
    static constexpr std::int64_t BASE_STYLE_TIER_NONE = 0;
    static constexpr std::int64_t BASE_STYLE_TIER_BRACED = 5;
    static constexpr std::int64_t BASE_STYLE_TIER_FORTIFIED = 10;
    static constexpr std::int64_t BASE_STYLE_FORTIFIED_FROM_TIER = 5;

    // A new snapshot dictionary of the state: the full form, or the compact
    // form when `compact_unit_payload` is set. Two calls on one state with the
    // same flag give equal dictionaries.
    static Json from_state(const MatchState& state, bool compact_unit_payload = false);
    // `JsonText::plain` of `from_state`, written directly without building the
    // dictionary: for callers that only hash, send or store the snapshot's
    // text, at a small part of the dictionary's cost.
    static std::string plain_text(const MatchState& state, bool compact_unit_payload = false);

    // ---- steps of the snapshot, public for callers that rebuild one of them ----

    // One step of the visual content hash:
    // (h * 16777619 + v + 1013904223) modulo 2147483647, non-negative. Exact for
    // every 64-bit v and every h in 0 .. 2147483646, which is every value the
    // hash takes; any other h is reduced first (as a remainder that keeps its sign).
    static constexpr std::int64_t _visual_content_hash_mix(std::int64_t h, std::int64_t v) {
        if (h < 0 || h >= VISUAL_CONTENT_HASH_MODULUS) [[unlikely]] {
            return _visual_content_hash_mix_reduced(h, v);
        }
        return _visual_content_hash_mix_in_range(static_cast<std::uint64_t>(h), v);
    }
    // The step for h in 0 .. 2147483646.
    [[gnu::always_inline]] static constexpr std::int64_t _visual_content_hash_mix_in_range(std::uint64_t h,
                                                                                     std::int64_t v) {
        // h * K + term < 2^56 folds below 2 * modulus: one subtraction reduces it.
        const std::uint64_t folded =
            _visual_content_hash_fold(h * VISUAL_CONTENT_HASH_MULTIPLIER + _visual_content_hash_term(v));
        return static_cast<std::int64_t>(_visual_content_hash_reduce(folded));
    }
    // The modulus is 2^31 - 1, so 2^31 counts as 1: folding the bits above
    // 31 onto the low ones keeps the value modulo it, with no division.
    // Below 2^57 in, below 2^31 + 2^26 out.
    static constexpr std::uint64_t _visual_content_hash_fold(std::uint64_t x) {
        return (x & static_cast<std::uint64_t>(VISUAL_CONTENT_HASH_MODULUS)) + (x >> 31);
    }
    // x modulo the modulus for x below twice it.
    static constexpr std::uint64_t _visual_content_hash_reduce(std::uint64_t x) {
        constexpr std::uint64_t M = VISUAL_CONTENT_HASH_MODULUS;
        return x >= M ? x - M : x;
    }
    // v + offset as a non-negative value below 2^33 equal to it modulo the
    // modulus: 2^64 counts as 4, so the bits of a negative v add M - 4.
    static constexpr std::uint64_t _visual_content_hash_term(std::int64_t v) {
        constexpr std::uint64_t M = VISUAL_CONTENT_HASH_MODULUS;
        const std::uint64_t bits = static_cast<std::uint64_t>(v);
        return _visual_content_hash_fold(_visual_content_hash_fold(bits)) + (v < 0 ? M - 4 : 0) +
               static_cast<std::uint64_t>(VISUAL_CONTENT_HASH_OFFSET);
    }
    // The same step by remainders: h and v reduced first, so nothing overflows.
    static constexpr std::int64_t _visual_content_hash_mix_reduced(std::int64_t h, std::int64_t v) {
        const std::int64_t scaled = (h % VISUAL_CONTENT_HASH_MODULUS) * VISUAL_CONTENT_HASH_MULTIPLIER %
                                    VISUAL_CONTENT_HASH_MODULUS;
        std::int64_t sum = (scaled + v % VISUAL_CONTENT_HASH_MODULUS + VISUAL_CONTENT_HASH_OFFSET) %
                           VISUAL_CONTENT_HASH_MODULUS;
        if (sum < 0) {
            sum += VISUAL_CONTENT_HASH_MODULUS;
        }
        return sum;
    }
    static constexpr std::int64_t _visual_content_hash_mix_flag(std::int64_t h, bool flag) {
        return _visual_content_hash_mix(h, flag ? 1 : 0);
    }

    // 10 from a stored "wall_fortify" tier of 5 up, 5 for tiers 1 to 4, else 0.
    static constexpr std::int64_t _compact_base_style_tier(std::int64_t wall_fortify_tier) {
        if (wall_fortify_tier >= BASE_STYLE_FORTIFIED_FROM_TIER) {
            return BASE_STYLE_TIER_FORTIFIED;
        }
        return wall_fortify_tier >= 1 ? BASE_STYLE_TIER_BRACED : BASE_STYLE_TIER_NONE;
    }

    // The upgrade the player's next free hero upgrade would raise: from the
    // rotation cursor, the first rotation id that is purchasable and below its
    // maximum tier; "" when every one is at its maximum.
    static std::string_view _hero_next_upgrade_id(const PlayerState& player);

    // The results payload {"tabs", "over", "winner", "winner_team", "rows"}
    // built from finished player records and garage records (the "players" and
    // "bases" lists of a snapshot); row i's garage is entry "id" of `bases`.
    static Json _results_payload(const MatchState& state, const Json& players, const Json& bases);
};

}  // namespace qv
