#pragma once
// The texts of the structure records of the last state whose hashed text
// was written with them, kept for the next state of the same match: a record
// equal to the one kept at its place is copied as its kept text instead of
// being written again. Most barricades, spruckeries and garages stand
// unchanged for hundreds of ticks, while the hash batch writes a state every
// hundred. A record's text is a function of the record alone, so the copy is
// the text a fresh write gives, whatever the kept records are.
//
// A private detail of its keeper (the hash batch): never stored or hashed,
// and a fresh one, or one kept from another match, gives the same texts.
#include <cstddef>
#include <string>
#include <vector>

#include "sim/barricade_state.hpp"
#include "sim/base_state.hpp"
#include "sim/spruckery_state.hpp"

namespace qv {

class HashedRecordTexts {
public:
    // One list's records as last written and their texts, in list order.
    template <class Record>
    class List {
    public:
        // Appends the plain JSON list text of `records` to `out`. A record
        // is looked for among the kept ones by its id (barricades) or its
        // owner (garages, spruckeries), which rise along a list: the kept
        // records are walked once alongside.
        void write(std::string& out, const std::vector<Record>& records);
        void clear();

    private:
        struct Kept {
            Record record;
            std::size_t begin = 0;  // its text in `_text`
            std::size_t end = 0;
        };
        std::vector<Kept> _kept;
        std::vector<Kept> _next;
        // The kept texts, new ones appended: a record that stays refers to
        // its text where it lies, and the room is packed when most of it
        // holds texts no longer kept.
        std::string _text;
        std::string _packed;
    };

    List<BarricadeState> barricades;
    List<BaseState> bases;
    List<SpruckeryState> spruckeries;

    void clear();
};

}  // namespace qv
