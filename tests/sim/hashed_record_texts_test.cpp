// A state's hashed text written with kept structure texts is the text
// written without them, whatever the kept texts hold: the records that stand
// unchanged are copied, and every change, removal, insertion, reordering or
// repeated id between two writes is written afresh.
#include "sim/hashed_record_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/match.hpp"

namespace qv {
namespace {

// Returns a copy of the created match's state, so a test can change it freely after the match
// object is gone.
MatchState four_players(std::int64_t seed) { return SimMatch::create(MatchConfig::create(4, seed))->state; }

// The reference for the comparisons: it is written into an empty buffer with no kept texts.
std::string fresh_text(const MatchState& state) {
    std::string text;
    state.write_hashed_text(text);
    return text;
}

// Writes with kept, which is read and refilled on the way, so calling this again with the same
// kept is what tests reuse. Its checks are EXPECT and not ASSERT because a fatal assertion cannot
// be used in a function that returns a value.
std::string kept_text(const MatchState& state, HashedRecordTexts& kept) {
    std::string text = "held before";  // appended after what the buffer holds, as the batch writes
    const std::size_t events_at = state.write_hashed_text(text, {}, &kept);
    EXPECT_EQ(text.substr(0, 11), "held before");
    std::string fresh;
    // The returned position counts from the start of the buffer, so the 11 characters already held
    // are taken off first: 511 here must match 500 in an empty buffer.
    EXPECT_EQ(events_at - 11, state.write_hashed_text(fresh));
    return text.substr(11);
}

TEST(HashedRecordTexts, KeptTextsGiveTheFreshTextAfterEveryChange) {
    using Change = std::function<void(MatchState&)>;
    struct Case {
        const char* what;
        Change change;  // made before each write after the first
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](MatchState&) {}},
        {"a barricade is hit", [](MatchState& s) { s.barricades[1].hp -= 7; }},
        {"a tower shoots", [](MatchState& s) { s.barricades.back().tower_arrow_ticks_remaining += 1; }},
        {"a barricade in the middle is gone",
         [](MatchState& s) {
             // Erases until two barricades are left; after that the later writes run with the list
             // unchanged.
             if (s.barricades.size() > 2) s.barricades.erase(s.barricades.begin() + 1);
         }},
        {"a barricade is built",
         [](MatchState& s) {
             BarricadeState built = s.barricades.front();
             // Takes a new id from the state's own counter, so this row tests an insertion and not
             // a repeated id.
             built.id = s.next_barricade_id++;
             s.barricades.push_back(built);
         }},
        {"the ids fall", [](MatchState& s) { std::reverse(s.barricades.begin(), s.barricades.end()); }},
        {"an id repeats", [](MatchState& s) { s.barricades.insert(s.barricades.begin(), s.barricades.front()); }},
        {"a repeated id holds another record",
         [](MatchState& s) {
             // The twin keeps the id but has 1 hp more, and stands right after the original, so a
             // text looked up by id alone would be wrong for one of them.
             BarricadeState twin = s.barricades.front();
             twin.hp += 1;
             s.barricades.insert(s.barricades.begin() + 1, twin);
         }},
        {"the list empties and fills",
         [](MatchState& s) {
             // Static because the list must outlive the call that empties it. The first call finds
             // barricades and fills held before anything reads it; from then on odd writes are
             // empty and even ones are full again.
             static std::vector<BarricadeState> held;
             if (s.barricades.empty()) {
                 s.barricades = held;
             } else {
                 held = s.barricades;
                 s.barricades.clear();
             }
         }},
        {"a kind that needs escapes", [](MatchState& s) { s.barricades[0].structure_kind += "\"\\"; }},
        {"a garage falls and a spruckery changes hands",
         [](MatchState& s) {
             s.bases[2].hp = 0;
             s.bases[2].destroyed = true;
             // Moves on by one player each write, from 3 back to 0, so this record keeps changing
             // while the garage stays as it fell.
             s.spruckeries[1].player_id = (s.spruckeries[1].player_id + 1) % 4;
         }},
        {"garages and spruckeries are reordered",
         [](MatchState& s) {
             // The rotation moves each garage one place on every write, while the reversal
             // restores the spruckeries every second write, so old positions come back too.
             std::rotate(s.bases.begin(), s.bases.begin() + 1, s.bases.end());
             std::reverse(s.spruckeries.begin(), s.spruckeries.end());
         }},
        {"every record changes every time (the room is packed on the way)",
         [](MatchState& s) {
             for (BarricadeState& b : s.barricades) b.attack_cooldown += 1;
             for (BaseState& b : s.bases) b.spawn_cooldown += 1;
         }},
    };
    for (const Case& c : cases) {
        MatchState state = four_players(3);
        // The changes index barricades[1] and erase from the middle, which needs more than two to
        // start with.
        ASSERT_GT(state.barricades.size(), 2u);
        HashedRecordTexts kept;
        // Write 0 fills the empty kept; the other 39 each follow a change and reuse what the
        // previous write left.
        for (int write = 0; write < 40; ++write) {
            if (write > 0) c.change(state);
            state.tick += 1;
            // Stops at the first mismatch, since later writes build on the same kept texts.
            ASSERT_EQ(kept_text(state, kept), fresh_text(state)) << c.what << ", write " << write;
        }
    }
}

// Texts kept from another match, or from a later state of the same one (a
// restored save), change nothing in what is written.
TEST(HashedRecordTexts, TextsKeptFromAnotherStateChangeNothing) {
    MatchState early = four_players(3);
    MatchState other = SimMatch::create(MatchConfig::create(6, 11))->state;
    MatchState later = early;
    // The ids stay the same while every hp differs, so texts kept from this state match the early
    // records by id but not by content.
    for (BarricadeState& b : later.barricades) b.hp -= 1;
    later.barricades.pop_back();
    // early itself is in the list as the plain case, where the kept texts do fit the state.
    for (const MatchState* first : {&other, &later, &early}) {
        HashedRecordTexts kept;
        // Only fills kept; the returned text is not needed.
        kept_text(*first, kept);
        EXPECT_EQ(kept_text(early, kept), fresh_text(early));
        // After clear the same object must work again as an empty one.
        kept.clear();
        EXPECT_EQ(kept_text(early, kept), fresh_text(early));
    }
}

}  // namespace
}  // namespace qv
