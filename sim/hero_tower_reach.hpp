#pragma once
// Which towers a hero may have within reach, kept from one question to the
// next. Once per tick the towers' list indices, places and owners are
// compared with the table taken last (a tight pass: they seldom change);
// each hero keeps the towers of other teams within reach plus a slack of
// where it was asked last, and answers from that list while it stays within
// the slack of that point and the table is unchanged. The list is a
// superset: the caller still tests each tower's hp and true distance.
// Never stored.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/fixed_math.hpp"

namespace qv {

class MatchState;

class HeroTowerReach {
public:
    HeroTowerReach(std::int64_t reach_mu, std::int64_t slack_mu);

    // Forgets the table and every hero.
    void reset();
    // True when the table was taken at this tick, from a structure list of
    // this length, and not expired since.
    bool taken_at(std::int64_t tick, std::size_t records) const {
        return _taken && _tick == tick && _drawn_records == records;
    }
    // The next question takes the table again (it keeps the heroes' lists
    // when nothing differs): called wherever the tick's lists are prepared.
    void expire() { _taken = false; }
    // Takes the table of the state's tick from `towers`, indices of towers
    // in `state.barricades` (an index past the end is passed over); the
    // heroes' lists stand when nothing they were drawn from differs.
    void take(const MatchState& state, std::span<const std::uint32_t> towers);

    // The indices of the table's towers of owners hostile to a player of
    // `team` that may stand within reach (on either axis) of (x, y), for the
    // hero `hero_id` kept in `slot`; in the order of `towers`.
    std::span<const std::uint32_t> near(std::size_t slot, std::int64_t hero_id, std::int64_t team, std::int64_t x,
                                        std::int64_t y) {
        if (slot < _heroes.size()) {
            const Hero& hero = _heroes[slot];
            if (hero.set && hero.generation == _generation && hero.id == hero_id && hero.team == team &&
                FixedMath::within_on_axis(x, hero.x, _slack) && FixedMath::within_on_axis(y, hero.y, _slack)) {
                return hero.towers;
            }
        }
        return _gather(slot, hero_id, team, x, y);
    }

private:
    struct Hero {
        bool set = false;
        std::int64_t id = 0;
        std::int64_t team = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::uint64_t generation = 0;
        std::vector<std::uint32_t> towers;
    };

    // Whether the table was drawn from exactly these towers and teams.
    bool _same_as(const MatchState& state, std::span<const std::uint32_t> towers) const;
    // Lists the hero's towers afresh from (x, y).
    std::span<const std::uint32_t> _gather(std::size_t slot, std::int64_t hero_id, std::int64_t team, std::int64_t x,
                                           std::int64_t y);

    std::int64_t _reach;
    std::int64_t _slack;
    bool _taken = false;  // taken at `_tick` and not expired since
    bool _drawn = false;  // a table was drawn at all (an expired one still answers when unchanged)
    std::int64_t _tick = 0;
    // Moves on whenever the table changes; a hero's list holds for one generation.
    std::uint64_t _generation = 0;
    // What the table was drawn from: the towers given, with each one's place
    // and owner, the length of the structure list and the team assignments.
    std::vector<std::uint32_t> _drawn_index;
    std::vector<std::int64_t> _drawn_x;
    std::vector<std::int64_t> _drawn_y;
    std::vector<std::int64_t> _drawn_owner;
    std::size_t _drawn_records = 0;
    std::vector<std::int32_t> _drawn_teams;
    // The table: the towers of an owner (hostile to someone), with its team.
    struct Tower {
        std::uint32_t index = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t team = 0;
    };
    std::vector<Tower> _table;
    std::vector<Hero> _heroes;
};

}  // namespace qv
