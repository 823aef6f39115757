#pragma once
// One player's standing in a match: resources, upgrades, super and hero
// bookkeeping, army control mode. One record per player, at the index equal
// to its id, for the whole match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/upgrades.hpp"

namespace qv {

struct PlayerState {
    // A player's upgrade tiers: stored as a map id -> tier, held as a fixed
    // array over the catalog's rows (index = UpgradeCatalog row index) so the
    // per-tick stat reads are one array load. A stored key is kept even when
    // its tier is 0, and ids outside the catalog are kept as they were read,
    // so a restored map writes back exactly what it read.
    class UpgradeTiers {
    public:
        static constexpr std::size_t ROW_COUNT = UpgradeCatalog::ROW_COUNT;
        // Bound on the ids outside the catalog read from a dictionary (a real
        // state holds none); catalog ids are always read. Ids past the bound,
        // in key order, are dropped rather than refused: they act on nothing.
        static constexpr std::size_t MAX_OTHER_IDS = 32;

        // Tier of a catalog row; 0 when absent or the index has no row.
        std::int64_t tier_at(int index) const {
            return index >= 0 && static_cast<std::size_t>(index) < ROW_COUNT
                       ? _tiers[static_cast<std::size_t>(index)]
                       : 0;
        }
        bool contains_at(int index) const {
            return index >= 0 && static_cast<std::size_t>(index) < ROW_COUNT && ((_present >> index) & 1U) != 0;
        }
        void set_at(int index, std::int64_t tier);
        void erase_at(int index);

        // The same by id; ids outside the catalog are kept in a side list.
        std::int64_t tier(std::string_view upgrade_id) const;
        bool contains(std::string_view upgrade_id) const;
        void set(std::string_view upgrade_id, std::int64_t tier);
        void erase(std::string_view upgrade_id);

        std::size_t size() const;
        bool empty() const { return size() == 0; }
        void clear();

        // Every stored entry, ordered by id.
        std::vector<std::pair<std::string, std::int64_t>> entries() const;

        // {id: tier, ...}, a fresh copy.
        Json to_dict() const;
        // Appends the plain JSON text of `to_dict` without building it.
        void append_text(std::string& out) const;
        // Every entry of an object, keys as texts and values as integers
        // (reals truncated, other kinds read 0); no tier is clamped. A value
        // that is not an object reads as an empty map.
        static UpgradeTiers from_dict(const Json& dict);

        friend bool operator==(const UpgradeTiers&, const UpgradeTiers&) = default;

    private:
        std::array<std::int64_t, ROW_COUNT> _tiers{};
        std::uint32_t _present = 0;
        // Ids outside the catalog, ordered by id.
        std::vector<std::pair<std::string, std::int64_t>> _other;
    };

    static constexpr std::string_view CONTROL_MODE_FULL_AUTO = "full_auto";
    static constexpr std::string_view CONTROL_MODE_SEMI_AUTO = "semi_auto";
    static constexpr std::string_view CONTROL_MODE_MANUAL = "manual";
    static constexpr std::array<std::string_view, 3> CONTROL_MODES = {CONTROL_MODE_FULL_AUTO, CONTROL_MODE_SEMI_AUTO,
                                                                      CONTROL_MODE_MANUAL};

    std::int64_t id = 0;
    bool alive = true;
    bool super_alive = false;
    bool hero_alive = false;
    std::int64_t gold = 0;
    std::int64_t lumber = 0;
    std::int64_t income_gold = Balance::BASE_INCOME_GOLD_PER_SEC;
    std::int64_t income_lumber = Balance::BASE_INCOME_LUMBER_PER_SEC;
    UpgradeTiers upgrades;
    std::int64_t kills = 0;
    std::int64_t units_spawned = 0;
    std::int64_t super_ready_tick = Balance::SUPER_UNLOCK_TICK;
    std::int64_t hero_unit_id = -1;
    std::string hero_id{HeroCatalog::DEFAULT_HERO_ID};
    std::int64_t hero_xp = 0;
    std::int64_t hero_upgrade_claims = 0;
    std::int64_t hero_upgrade_rotation_cursor = 0;
    std::string army_control_mode{CONTROL_MODE_FULL_AUTO};

    static bool valid_control_mode(std::string_view mode);
    // The mode when valid, else "full_auto".
    static std::string normalized_control_mode(std::string_view mode);

    // Stored tier of an upgrade, 0 when absent; not clamped to the catalog.
    std::int64_t upgrade_tier(std::string_view upgrade_id) const { return upgrades.tier(upgrade_id); }
    // The same by catalog row index (UpgradeCatalog::Index), for hot paths.
    std::int64_t upgrade_tier_at(int index) const { return upgrades.tier_at(index); }
    // max(0, hero_xp / HERO_XP_PER_FREE_UPGRADE - hero_upgrade_claims).
    std::int64_t hero_upgrade_points_available() const;

    bool is_full_auto() const { return army_control_mode == CONTROL_MODE_FULL_AUTO; }
    bool is_semi_auto() const { return army_control_mode == CONTROL_MODE_SEMI_AUTO; }
    bool is_manual() const { return army_control_mode == CONTROL_MODE_MANUAL; }

    // The 18-key dictionary.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Lenient: a missing key or a value of the wrong kind reads as its
    // default; never fails.
    static PlayerState from_dict(const Json& dict);
    // Strict: nullopt when `dict` is not an object or a required key is
    // missing or of the wrong kind; otherwise the same record as from_dict.
    static std::optional<PlayerState> try_from_dict(const Json& dict);

    friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

}  // namespace qv
