#pragma once
// The state hashes of several ticks of one match, taken as the match goes and
// digested together when asked, sixteen side by side where the processor
// allows (DigestBatch): each answer is the state's own `state_hash()` of the
// tick it was taken at. The event log, which makes most of a late state's
// text, is kept once for all the ticks, as the log only ever grows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/digest_batch.hpp"
#include "sim/event_log_text.hpp"
#include "sim/hashed_record_texts.hpp"
#include "sim/match_state.hpp"

namespace qv {

class StateHashBatch {
public:
    // Where texts cannot be hashed side by side (or when told so), each
    // state is hashed as it is taken and nothing is held but the last text,
    // which answers a repeat of it without a second digest.
    explicit StateHashBatch(DigestBatch::Lanes lanes = DigestBatch::Lanes::WHERE_AVAILABLE);

    // Takes the hashed text of `state` as it stands now.
    void add(const MatchState& state);
    // States taken and not yet answered.
    std::size_t size() const { return _hashes.size() + _taken.size(); }
    // Bytes of text held for them besides the event log.
    std::size_t held_bytes() const { return _texts.size(); }
    // The hashes of the states taken since the last call, in the order taken.
    std::vector<std::string> take_hashes();
    // Drops every state taken and every answer not yet taken, and the kept
    // log, as a fresh batch would hold nothing; the room of the texts and
    // the log stays for the next match (some megabytes, whose fresh pages
    // would cost a verification more than writing into them).
    void clear();

private:
    // One state's text in `_texts`, around its event list: everything up to
    // `"events":` from `begin`, everything after the list from `events_at` to
    // `end`, and the length of its list's entries in the kept log.
    struct Taken {
        std::size_t begin = 0;
        std::size_t events_at = 0;
        std::size_t end = 0;
        std::size_t log_bytes = 0;
        // The text is the one taken just before (a match's last check and
        // its final state, mostly): digested once for both.
        bool repeats_previous = false;
    };
    // Digests the taken texts (they are dropped) before the kept log changes under them.
    void _settle();
    // Hashes the text just taken, the whole of `_texts`, at once (one by one).
    void _hash_now(const Taken& taken);
    // The plain text of `config`, written again only when the configuration
    // differs from the last one written.
    std::string_view _written_config(const MatchConfig& config);
    // Extends the log's text to every entry of `state`, from the state's own
    // kept text where it covers them (a copy, not a second escape).
    void _sync_log(const MatchState& state);

    DigestBatch::Lanes _lanes;
    bool _side_by_side = false;
    EventLogText _log;  // the log's entries as JSON strings joined by ","
    std::vector<Taken> _taken;
    // The taken states' texts one after another, in one room kept from batch
    // to batch: fresh memory for each text cost more than writing it.
    std::string _texts;
    std::vector<std::string> _hashes;  // answers of states taken before the last settle
    // One by one: the last text hashed, where it lay, and its answer; valid
    // until the kept log may have changed under it.
    std::string _last_text;
    Taken _last;
    std::string _last_hash;
    bool _last_valid = false;
    std::optional<MatchConfig> _config;  // the configuration `_config_text` was written from
    std::string _config_text;  // its plain text
    // The structure records' texts of the last state taken, copied for the
    // records that stand unchanged in the next.
    HashedRecordTexts _records;
};

}  // namespace qv
