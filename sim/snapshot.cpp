/*
 * Turns a match state into one snapshot, either as a Json tree or as JSON text, from a single
 * templated build. A first pass counts live units, structures and trader contact per player; later
 * passes write players, garages, spruckeries, traders, units and barricades, and the same loops
 * feed a running content hash that the top record reports. The form passed as template argument
 * picks the record, list and storage types, so both outputs come from the same put calls. Those
 * calls must name their keys in ascending order, since the tree cursor and the sorted text both
 * rest on it. Per-player facts and text buffers live in a per-thread scratch that is reset at the
 * start of a build and emptied of the state's data at its end.
 */
#include "sim/snapshot.hpp"

#include "sim/match.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dict.hpp"
#include "core/json_text.hpp"
#include "core/string_hash.hpp"
#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/race_config.hpp"
#include "sim/units.hpp"
#include "sim/upgrades.hpp"
#include "sim/visual_loadout.hpp"

namespace qv {
namespace {

using Archetype = RaceConfig::Archetype;
using ModifierSet = RaceConfig::ModifierSet;
using UpgradeTiers = PlayerState::UpgradeTiers;

// ---- building dictionaries without a lookup per key ----

Json new_object() { return Json(Json::value_t::object); }

// The reserve goes to the vector underneath, so pushing up to `capacity` records does not move the
// ones already stored.
Json new_array(std::size_t capacity) {
    Json out(Json::value_t::array);
    out.get_ref<Json::array_t&>().reserve(capacity);
    return out;
}

// Gives the map inside the value, so that entries can be placed by iterator and hint, which the
// Json interface itself does not offer.
Json::object_t& fields(Json& object) { return object.get_ref<Json::object_t&>(); }

// ---- the two output forms of one build: a dictionary tree, or its plain
// JSON text written directly. Records put their keys in ascending order, so
// a tree record is built without a key search and the text comes out sorted.

struct NoStorage {};
// Declared early because TreeList's constructor takes a TextSink it ignores: both list types are
// built with the same two arguments.
class TextSink;

// A key written in the source as a literal: its text has one address for the
// whole run, and no other text starts there, so a record can know it by that
// address alone.
class LiteralKey {
public:
    // N counts the closing zero, so "hp" arrives as N = 3 and gives a view of 2 characters. Being
    // consteval, the constructor takes only texts known when compiling, which keeps a reused
    // runtime buffer, whose address says nothing about its content, from becoming a key.
    template <std::size_t N>
    consteval LiteralKey(const char (&text)[N]) : _text(text, N - 1) {}  // implicit: callers pass the literal
    std::string_view text() const { return _text; }

private:
    std::string_view _text;
};

// The keys a list's first record put, in order (their texts' addresses), and
// that record with its scalar values: the later records of the list start
// as copies of it. Copying a map copies its shape without a key comparison
// or a rebalance; a record then sets each value where its cursor stands.
struct TreeShape {
    // Holds the first record's keys with its scalar values; a dictionary or list of that record is
    // kept as null under its key.
    Json prototype;
    // Entry i belongs to the prototype's i-th entry only because records put their keys in
    // ascending order. Had a first record put "y" and then "x", the map would hold x, y and this
    // list y, x; the next record's "y" would then match by address and be written into the "x"
    // entry.
    std::vector<const char*> key_sources;
};

// Builds one dictionary with a cursor that moves forward through the map as keys are put. In a
// record copied from a prototype the cursor stands on the first entry not yet dealt with; entries
// it passes are reused or erased, and missing ones are inserted in front of it.
class TreeRecord {
public:
    // For a record that stands alone, such as the top one: there is no prototype, so the cursor
    // stays at the end and each put appends there.
    explicit TreeRecord(NoStorage&) : TreeRecord(nullptr, nullptr) {}
    // Starts as a copy of `shape`'s prototype (none: an empty record); with
    // `learn`, remembers the order of its keys there.
    TreeRecord(const TreeShape* shape, TreeShape* learn)
        : _out(shape != nullptr ? shape->prototype : Json(Json::value_t::object)),
          _o(fields(_out)),
          _at(_o.begin()),
          _shape(shape),
          _learn(learn) {}
    // _o and _at refer into this object's own _out, so a copied record would go on writing into
    // the first one. A list can still return a record by value, because the language builds it
    // directly in the caller's variable.
    TreeRecord(const TreeRecord&) = delete;
    TreeRecord& operator=(const TreeRecord&) = delete;

    // A slot copied from the prototype already holds an integer and is overwritten in place. A new
    // slot is null, and the assignment gives it its type. The bool and text overloads work the
    // same way.
    void put(LiteralKey key, std::int64_t value) {
        Json& slot = _slot(key);
        if (slot.is_number_integer()) {
            slot.get_ref<std::int64_t&>() = value;
        } else {
            slot = value;
        }
    }
    void put(LiteralKey key, bool value) {
        Json& slot = _slot(key);
        if (slot.is_boolean()) {
            slot.get_ref<bool&>() = value;
        } else {
            slot = value;
        }
    }
    void put(LiteralKey key, std::string_view value) {
        Json& slot = _slot(key);
        if (slot.is_string()) {
            // assign reuses the memory of the string copied from the prototype when the new text
            // fits in it.
            slot.get_ref<std::string&>().assign(value);
        } else {
            slot = std::string(value);
        }
    }
    void put(LiteralKey key, const std::string& value) { put(key, std::string_view(value)); }
    // Without this overload a string literal would be taken as bool, since a pointer converts to
    // bool more readily than to string_view, and the field would read true.
    void put(LiteralKey key, const char* value) = delete;
    // A plain int is refused so that callers say which type they mean, as with std::int64_t{1} for
    // the compact attack_cooldown.
    void put(LiteralKey key, int value) = delete;
    // A dictionary or list value.
    void put_value(LiteralKey key, Json value) { _slot(key) = std::move(value); }
    void put_upgrades(LiteralKey key, const UpgradeTiers& upgrades) { put_value(key, upgrades.to_dict()); }
    // A shared payload: the tree form copies the dictionary, the text form writes its kept text.
    void put_payload(LiteralKey key, const Json& tree, const std::string&) { _slot(key) = tree; }

    // Keys after the last one put are still those of the prototype and carry the first record's
    // values, so they are erased before the dictionary is handed out.
    Json finish() {
        while (_at != _o.end()) {
            _at = _o.erase(_at);  // a key of the prototype this record does not have
        }
        // _out is a member, so without the move the return would copy the whole dictionary. The
        // record is spent afterwards.
        return std::move(_out);
    }

private:
    // The value of `literal`: the prototype's entry at the cursor when it is
    // that key (the same literal, or an equal key), else a new entry before the cursor.
    Json& _slot(LiteralKey literal) {
        const std::string_view key = literal.text();
        if (_learn != nullptr) {
            // Noted for new entries as well as reused ones, so that the list of addresses grows in
            // step with the entries of the first record.
            _learn->key_sources.push_back(key.data());
        }
        if (_at != _o.end()) {
            // The quick path: an equal address means an equal key, so no characters are compared.
            // _next and _at move together from here on, which keeps the address list lined up with
            // the map.
            if (_next < _shape->key_sources.size() && _shape->key_sources[_next] == key.data()) {
                ++_next;
                return (_at++)->second;
            }
            // Drops prototype keys this record skipped. If the first unit was a hero and this one
            // is a super, the put of "is_super" finds the cursor on "is_hero", which sorts lower
            // and is erased; the cursor then stands on "max_hp", "is_super" is inserted before it,
            // and the next put of "max_hp" matches by address again.
            while (_at != _o.end() && std::string_view(_at->first) < key) {
                _at = _o.erase(_at);
                ++_next;
            }
            // Needed after erasing, when the cursor may have reached the wanted key: a plain
            // soldier's "max_hp" first removes the "is_hero" entry and is then found here.
            if (_at != _o.end() && std::string_view(_at->first) == key) {
                ++_next;
                return (_at++)->second;
            }
        }
        // With ascending keys the new entry belongs right before the cursor, so the hint spares
        // the search through the map. Inserting leaves map iterators valid, so _at still points to
        // the same next entry.
        return _o.emplace_hint(_at, key, nullptr)->second;
    }

    Json _out;
    Json::object_t& _o;
    Json::object_t::iterator _at;
    const TreeShape* _shape;
    TreeShape* _learn;
    // Index in key_sources of the entry under the cursor; it must advance whenever _at passes or
    // erases a prototype entry.
    std::size_t _next = 0;
};

// Collects records into an array and keeps the shape that later records are copied from. Records
// point to _shape inside the list, so the list must stay in place while one is being written.
class TreeList {
public:
    using Record = TreeRecord;
    TreeList(std::size_t capacity, TextSink&) : _list(new_array(capacity)) {}
    // Until the first push, a record is told to learn the key order; after it, records start from
    // the prototype. The first record must therefore be pushed before a second is asked for, or
    // both would add their keys to the same shape.
    TreeRecord record() {
        return _shaped ? TreeRecord(&_shape, nullptr) : TreeRecord(nullptr, &_shape);
    }
    void push(TreeRecord& record) {
        _list.push_back(record.finish());
        if (!_shaped) {
            // The first record, its dictionaries and lists left out: later
            // records put their own.
            Json::object_t& prototype = fields(_shape.prototype = new_object());
            // Walks the finished record in map order, so each key goes to the end of the prototype
            // without a search.
            for (const auto& [key, value] : fields(_list.back())) {
                // The key stays with a null value, so the entries still match key_sources, while
                // copying the prototype does not copy a whole loadout that the next record would
                // replace at once.
                prototype.emplace_hint(prototype.end(), key, value.is_structured() ? Json() : value);
            }
            _shaped = true;
        }
    }
    Json finish() { return std::move(_list); }

private:
    Json _list;
    TreeShape _shape;
    bool _shaped = false;
};

// The names here are what the shared build asks of a form, so TextForm has to offer the same ones.
// TEXT selects the few branches where the two differ.
struct TreeForm {
    static constexpr bool TEXT = false;
    using Storage = NoStorage;
    using Record = TreeRecord;
    using List = TreeList;
};

// A growing text written through a cursor: a field asks for room once and
// is then written with plain stores. The buffer keeps its capacity between
// calls on a thread, so a capture grows it only while the match grows.
class TextSink {
public:
    // Only the cursor goes back; the bytes and their memory stay for the next text.
    void clear() { _size = 0; }
    std::size_t size() const { return _size; }
    const char* data() const { return _buffer.data(); }
    std::string_view view() const { return {_buffer.data(), _size}; }
    // Used to overwrite a byte already written, such as a record's first comma. An index is taken
    // because growth may move the buffer.
    char& at(std::size_t index) { return _buffer[index]; }

    // At least `count` writable bytes at the cursor.
    char* room(std::size_t count) {
        // _size never exceeds the buffer's size, so the subtraction does not wrap. The pointer
        // returned holds until the buffer next grows, so a writer asks for the room of its whole
        // field before storing the first byte.
        if (_buffer.size() - _size < count) {
            _grow(count);
        }
        return _buffer.data() + _size;
    }
    // Moves the cursor to `end`, which lies within the room last asked for.
    void advance_to(const char* end) { _size = static_cast<std::size_t>(end - _buffer.data()); }

    void append(char c) {
        *room(1) = c;
        ++_size;
    }
    void append(std::string_view text) {
        char* p = room(text.size());
        // Copies before the cursor moves; `text` must not lie in this same buffer, since room()
        // may have moved it.
        std::memcpy(p, text.data(), text.size());
        _size += text.size();
    }
    template <std::size_t N>
    void append_literal(const char (&text)[N]) {
        char* p = room(N - 1);
        std::memcpy(p, text, N - 1);
        _size += N - 1;
    }

private:
    void _grow(std::size_t count) {
        const std::size_t wanted = _size + count;
        // Doubling keeps repeated growth cheap, as each resize copies the old bytes and fills the
        // new ones. From empty, 10 wanted bytes give 4096; with all 4096 written, 10 more give
        // max(4106, 8192) = 8192.
        _buffer.resize(std::max({wanted, _buffer.size() * 2, std::size_t{4096}}));
    }

    std::string _buffer;  // its whole size is capacity; `_size` bytes are written
    std::size_t _size = 0;
};

// Whether a text is written between quotes as it is: printable ASCII with
// no quote and no backslash (anything else takes the escaping writer).
bool plain_string_text(std::string_view text) {
    for (const char c : text) {
        // The cast makes bytes from 0x80 up read as 128 to 255 whether or not char is signed, so
        // that UTF-8 text takes the escaping writer.
        const unsigned char r = static_cast<unsigned char>(c);
        if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') {
            return false;
        }
    }
    return true;
}

// The text form of a record: each field is `,"key":value` with the key's
// length known when compiled; the record's first comma becomes its brace.
class TextRecord {
public:
    // Remembers where the record begins, since finish() has to come back to that byte.
    explicit TextRecord(TextSink& out) : _out(out), _start(out.size()) {}
    TextRecord(const TextRecord&) = delete;
    TextRecord& operator=(const TextRecord&) = delete;

    template <std::size_t N>
    void put(const char (&key)[N], std::int64_t value) {
        constexpr std::size_t INTEGER_ROOM = 20;  // "-9223372036854775808"
        char* p = _key(key, INTEGER_ROOM);
        // Room is taken for the longest integer, but the cursor moves only to the real end: the
        // value 7 uses 1 of the 20 bytes and the next field overwrites the rest.
        _out.advance_to(_integer(p, p + INTEGER_ROOM, value));
    }
    template <std::size_t N>
    void put(const char (&key)[N], bool value) {
        // Five bytes cover the longer word, "false".
        char* p = _key(key, 5);
        if (value) {
            std::memcpy(p, "true", 4);
            _out.advance_to(p + 4);
        } else {
            std::memcpy(p, "false", 5);
            _out.advance_to(p + 5);
        }
    }
    template <std::size_t N>
    void put(const char (&key)[N], std::string_view value) {
        // The usual case writes key, quotes and text in one go; the 2 extra bytes are the quotes.
        if (plain_string_text(value)) {
            char* p = _key(key, value.size() + 2);
            *p++ = '"';
            std::memcpy(p, value.data(), value.size());
            p += value.size();
            *p++ = '"';
            _out.advance_to(p);
            return;
        }
        // Text with a quote, a backslash, a control character or a non-ASCII byte is escaped into
        // the spare string first, because its final length is not known until then.
        std::string& escaped = _spare();
        JsonText::append_string(escaped, value);
        put_text(key, escaped);
    }
    template <std::size_t N>
    void put(const char (&key)[N], const std::string& value) {
        put(key, std::string_view(value));
    }
    // Both deletions mirror TreeRecord's, so a call that compiles for one form does not quietly
    // choose another overload in the other.
    template <std::size_t N>
    void put(const char (&key)[N], const char* value) = delete;
    template <std::size_t N>
    void put(const char (&key)[N], int value) = delete;

    // A player's upgrades as their dictionary's text: {id: tier} in id order.
    template <std::size_t N>
    void put_upgrades(const char (&key)[N], const UpgradeTiers& upgrades);

    // A dictionary or list value.
    template <std::size_t N>
    void put_value(const char (&key)[N], const Json& value) {
        std::string& text = _spare();
        // Any dictionary is turned into text here, on each call. Payloads repeated over many
        // records go through put_payload instead, which copies text made once.
        JsonText::append_plain(text, value);
        put_text(key, text);
    }
    // A list or record of this build, already written.
    template <std::size_t N>
    void put_value(const char (&key)[N], std::string_view text) {
        put_text(key, text);
    }
    // The tree argument is ignored, so the kept text must be filled before a record asks for it;
    // keep_payload_texts does that for each player in the full form.
    template <std::size_t N>
    void put_payload(const char (&key)[N], const Json&, const std::string& text) {
        put_text(key, text);
    }
    // A value whose JSON text the caller has written already.
    template <std::size_t N>
    void put_text(const char (&key)[N], std::string_view json_text) {
        // The text has to live outside this record's own sink: _key may grow the buffer, and a
        // view into it would then point at freed memory. This is why nested lists and the results
        // record have sinks of their own.
        char* p = _key(key, json_text.size());
        std::memcpy(p, json_text.data(), json_text.size());
        _out.advance_to(p + json_text.size());
    }

    // Closes the record.
    void finish() {
        // With no field written there is no leading comma to turn into a brace, and the byte at
        // _start may not exist yet.
        if (_out.size() == _start) {
            _out.append_literal("{}");
            return;
        }
        // Each field starts with a comma, so the byte at _start is the first field's:
        // `,"hp":5,"id":7` becomes `{"hp":5,"id":7` and the closing brace completes it.
        _out.at(_start) = '{';
        _out.append('}');
    }

private:
    // Writes `,"key":` with room for `value_room` more bytes after it; returns the cursor.
    template <std::size_t N>
    char* _key(const char (&key)[N], std::size_t value_room) {
        // The key takes N - 1 bytes, and the comma, two quotes and colon four more, which makes N
        // + 3. For "hp", N is 3 and `,"hp":` fills 6 bytes. The sink's cursor is not moved here:
        // until the caller calls advance_to, the key does not count as written.
        char* p = _out.room(N + 3 + value_room);
        p[0] = ',';
        p[1] = '"';
        std::memcpy(p + 2, key, N - 1);
        p[N + 1] = '"';
        p[N + 2] = ':';
        return p + N + 3;
    }
    // Most integers of a snapshot are one or two digits.
    static char* _integer(char* p, char* end, std::int64_t value) {
        // Writes the digits directly: 7 gives one character, 42 gives '4' from 42 / 10 and '2'
        // from 42 % 10. Negative values and those from 100 up go to to_chars.
        if (value >= 0 && value < 100) {
            if (value >= 10) {
                *p++ = static_cast<char>('0' + value / 10);
            }
            *p++ = static_cast<char>('0' + value % 10);
            return p;
        }
        // The error result is not looked at, because both callers pass 20 bytes, enough for any
        // 64-bit integer.
        return std::to_chars(p, end, value).ptr;
    }
    // One string per thread, emptied on each request. A caller must have copied its text into the
    // sink before anything asks for the string again, as put_text does right away.
    static std::string& _spare() {
        thread_local std::string text;
        text.clear();
        return text;
    }

    TextSink& _out;
    // Kept as an offset, because the buffer may move while the record is being written.
    std::size_t _start;
};

// The catalog's rows in id order, or none when an id would need escaping
// (a player's upgrades are then written from their dictionary).
const std::vector<std::size_t>& catalog_rows_by_id() {
    // Worked out on first use and kept for the whole run, as the catalog rows are fixed.
    static const std::vector<std::size_t> order = [] {
        std::vector<std::size_t> rows(UpgradeTiers::ROW_COUNT);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = i;
            if (!plain_string_text(UpgradeCatalog::ROWS[i].id)) {
                // One id that needs escaping empties the whole order, which sends put_upgrades
                // down its dictionary path.
                return std::vector<std::size_t>();
            }
        }
        // Sorting by id gives the key order an ordered dictionary has, so the text agrees with the
        // one made from to_dict().
        std::sort(rows.begin(), rows.end(),
                  [](std::size_t a, std::size_t b) { return UpgradeCatalog::ROWS[a].id < UpgradeCatalog::ROWS[b].id; });
        return rows;
    }();
    return order;
}

// Writes the tiers straight from the catalog rows, without building a dictionary for each player,
// and falls back to the dictionary when the rows cannot cover what the player holds.
template <std::size_t N>
void TextRecord::put_upgrades(const char (&key)[N], const UpgradeTiers& upgrades) {
    const std::vector<std::size_t>& rows = catalog_rows_by_id();
    std::size_t present = 0;
    for (const std::size_t row : rows) {
        // Counts the held upgrades that have a catalog row. A player with 3 upgrades of which 2
        // have rows gives present = 2 against a size of 3, so writing from the rows would lose one
        // and the dictionary is used.
        present += upgrades.contains_at(static_cast<int>(row)) ? 1 : 0;
    }
    if (rows.empty() || present != upgrades.size()) {
        put_value(key, upgrades.to_dict());  // ids outside the catalog: rare, and merged in order by the dictionary
        return;
    }
    // Here the cursor must move past the key first, so that `start` marks the first byte of the
    // value and the comma-to-brace step works as it does for a whole record.
    _out.advance_to(_key(key, 0));
    const std::size_t start = _out.size();
    for (const std::size_t row : rows) {
        const int index = static_cast<int>(row);
        if (!upgrades.contains_at(index)) {
            continue;
        }
        const std::string_view id = UpgradeCatalog::ROWS[row].id;
        // Besides the id: a comma, two quotes and a colon make 4 bytes, and the longest integer
        // takes 20.
        char* p = _out.room(id.size() + 4 + 20);
        *p++ = ',';
        *p++ = '"';
        std::memcpy(p, id.data(), id.size());
        p += id.size();
        *p++ = '"';
        *p++ = ':';
        _out.advance_to(_integer(p, p + 20, upgrades.tier_at(index)));
    }
    // A player without upgrades passes the count test with 0 == 0 and ends here with an empty
    // dictionary.
    if (_out.size() == start) {
        _out.append_literal("{}");
        return;
    }
    _out.at(start) = '{';
    _out.append('}');
}

// Writes into a buffer the caller keeps between calls, so a list's text
// grows to its size once per thread rather than once per call.
class TextList {
public:
    using Record = TextRecord;
    // The capacity is of no use to text and is ignored. Clearing the buffer ends whatever was in
    // it, so two lists in use at the same time need different buffers.
    TextList(std::size_t, TextSink& buffer) : _text(buffer) {
        _text.clear();
        _text.append('[');
    }
    TextRecord record() {
        // The separator is written when a record is requested, not when it is pushed, so each
        // record() must be followed by its push() or the array would be left with a dangling
        // comma.
        if (_count++ > 0) {
            _text.append(',');
        }
        return TextRecord(_text);
    }
    void push(TextRecord& record) { record.finish(); }
    // The view looks into the caller's buffer and holds only until that buffer is cleared or
    // grows; the enclosing record copies it before then.
    std::string_view finish() {
        _text.append(']');
        return _text.view();
    }

private:
    TextSink& _text;
    std::size_t _count = 0;
};

// Its List and Record write into sinks owned by the scratch, while Storage is the sink a
// standalone record begins in.
struct TextForm {
    static constexpr bool TEXT = true;
    using Storage = TextSink;
    using Record = TextRecord;
    using List = TextList;
};

Json tab_ids() {
    Json tabs = new_array(MatchSnapshot::RESULT_TAB_IDS.size());
    for (const std::string_view tab : MatchSnapshot::RESULT_TAB_IDS) {
        tabs.push_back(std::string(tab));
    }
    return tabs;
}

// max(0, target - now) without overflow for any stored ticks.
std::int64_t ticks_until(std::int64_t target, std::int64_t now) {
    std::int64_t left = 0;
    // Overflow happens only when the ticks have opposite signs and lie very far apart. A target at
    // the 64-bit maximum with now = -1 gives the maximum; a target at the minimum with now = 1
    // gives 0.
    if (__builtin_sub_overflow(target, now, &left)) {
        return target > now ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    // A target of 120 at tick 100 leaves 20; one already passed gives 0 rather than a negative
    // count.
    return left > 0 ? left : 0;
}

// Whether two points lie within `radius` of each other (squared distances),
// for any stored coordinates.
bool within_radius(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t radius) {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    // A difference that does not fit 64 bits is larger than any radius, so the points are apart.
    if (__builtin_sub_overflow(ax, bx, &dx) || __builtin_sub_overflow(ay, by, &dy)) {
        return false;
    }
    // Rejecting by the square box first also bounds the products below: dx and dy are then at most
    // `radius`, so their squares add up to no more than twice radius * radius, whatever the
    // coordinates were.
    if (dx > radius || dx < -radius || dy > radius || dy < -radius) {
        return false;
    }
    // The edge counts as inside: with radius 100, an offset of 60 and 80 gives 3600 + 6400 =
    // 10000, which is not above 10000.
    return dx * dx + dy * dy <= radius * radius;
}

// The visual content hash as it is fed, value by value. Between steps the
// running value is kept only folded (below 2^32, equal to the hash modulo
// the modulus), which each step's multiplication takes without overflow;
// it is reduced once, when read.
class VisualHash {
public:
    // The running value is multiplied before the new term is added, so the result depends on the
    // order of the calls. Moving, adding or dropping one changes the hash of an unchanged state.
    void mix(std::int64_t v) {
        _h = MatchSnapshot::_visual_content_hash_fold(_h * MatchSnapshot::VISUAL_CONTENT_HASH_MULTIPLIER +
                                                      MatchSnapshot::_visual_content_hash_term(v));
    }
    void mix_flag(bool b) { mix(b ? 1 : 0); }
    void mix_text_hash(std::uint32_t s) { mix(static_cast<std::int64_t>(s)); }
    // Reads without altering the running value, so the reduction is not part of the chain of
    // steps.
    std::int64_t value() const { return static_cast<std::int64_t>(MatchSnapshot::_visual_content_hash_reduce(_h)); }

private:
    std::uint64_t _h = MatchSnapshot::VISUAL_CONTENT_HASH_START;
};

// String hashes of the few distinct short texts a snapshot repeats per record
// (branches, kinds, hero ids); a text past the capacity is hashed directly.
class TextHashMemo {
public:
    // Must be called before the texts of a state go away: the entries hold views into them, and a
    // later lookup would compare against freed memory.
    void clear() { _size = 0; }
    std::uint32_t hash(std::string_view text) {
        // A plain scan is enough for at most 8 entries and needs no hash of its own to find the
        // text.
        for (std::size_t i = 0; i < _size; ++i) {
            if (_entries[i].first == text) {
                return _entries[i].second;
            }
        }
        const std::uint32_t h = StringHash::hash(text);
        // Once full, nothing is evicted: a ninth distinct text still gets its right hash, but it
        // is computed again each time.
        if (_size < _entries.size()) {
            _entries[_size++] = {text, h};
        }
        return h;
    }

private:
    std::array<std::pair<std::string_view, std::uint32_t>, 8> _entries{};
    std::size_t _size = 0;
};

// A soldier's max hp and archetype hash, keyed by the archetype id text.
struct SoldierMemo {
    // A view into a unit of the current state, which is why the list of memos is emptied when the
    // build ends.
    std::string_view archetype_id;
    std::int64_t max_hp = 0;
    std::uint32_t archetype_hash = 0;
};

// What one call knows about one player, filled once per call.
struct PlayerInfo {
    // Counting pass.
    std::int64_t live_units = 0;
    // Live units that are neither hero nor super; the player record also reports this number as
    // food_used.
    std::int64_t live_army_units = 0;
    std::int64_t live_heroes = 0;
    std::int64_t live_supers = 0;
    std::int64_t barricades = 0;
    std::int64_t towers = 0;
    // Ticks left for the player's live super; 0 when there is none or it has no expiry tick.
    std::int64_t super_expires_in = 0;
    bool trader_nearby = false;

    // Player pass.
    std::string race_id;
    std::uint32_t race_hash = 0;
    std::int64_t team_id = 0;
    // Points into the current state or at the shared empty set, so it holds only for the call that
    // filled it.
    const UpgradeTiers* upgrades = nullptr;
    const ModifierSet* race_modifiers = nullptr;
    UnitModifierValues race_values;
    const std::vector<Archetype>* roster = nullptr;
    std::int64_t wall_fortify_tier = 0;
    std::int64_t tower_guard_tier = 0;
    std::int64_t base_style_tier = 0;
    std::int64_t barricade_max_hp = 0;
    std::int64_t super_max_hp = 0;
    std::vector<SoldierMemo> soldiers;
    std::int64_t food_cap = 0;
    // Full form only; the texts only when the build writes text.
    Json visual_upgrades;
    // Null in the compact form. Records dereference it only in branches for the full form, and a
    // new use has to keep to that.
    std::shared_ptr<const Json> visual_loadout;
    std::string visual_upgrades_text;
    std::string visual_loadout_text;

    // Entries are reused from call to call and the counting pass only adds to them, so old numbers
    // would otherwise carry over.
    void reset_counts() {
        live_units = live_army_units = live_heroes = live_supers = 0;
        barricades = towers = super_expires_in = 0;
        trader_nearby = false;
        soldiers.clear();
    }
    // The texts keep their memory but must be empty before the next full build, because
    // keep_payload_texts is written to append to them.
    void release_payloads() {
        visual_upgrades = Json();
        visual_loadout.reset();
        visual_upgrades_text.clear();
        visual_loadout_text.clear();
    }
};

// Buffers reused by every call on a thread, so a snapshot allocates only the
// dictionary it returns.
struct Scratch {
    // Grows to the largest player count seen on this thread. Entries past the current count are
    // leftovers, so loops run to player_count and not to size().
    std::vector<PlayerInfo> players;
    // Stands in for an owner index outside the player list, which a sound
    // state never holds: no race, no upgrades, no modifiers.
    PlayerInfo unknown_owner;
    TextHashMemo texts;
    // The text of each list of the text form, of the results record and of
    // the whole snapshot (the tree form leaves them empty).
    std::array<TextSink, 7> list_texts;
    // Separate from top_text because the results record is written while the top record is still
    // open, and then copied into it.
    TextSink results_text;
    TextSink top_text;
};

Scratch& scratch() {
    // One instance per thread lets threads build snapshots at the same time without a lock. Two
    // builds cannot be interleaved on one thread, as they would share these buffers.
    thread_local Scratch instance;
    return instance;
}

// Gives players without a state something to point at, so info.upgrades needs no null test.
const UpgradeTiers& no_upgrades() {
    static const UpgradeTiers empty;
    return empty;
}

Json visual_upgrades_of(const UpgradeTiers& upgrades) {
    Json out = new_object();
    Json::object_t& o = fields(out);
    for (const std::string_view id : MatchSnapshot::VISUAL_UPGRADE_IDS) {
        // Each listed id gets an entry, held or not. The order of the id list is not relied on, so
        // the keys are placed by search here.
        o.emplace(std::string(id), upgrades.tier(id));
    }
    return out;
}

// The race id of a player: its configured race, else the default race of its seat.
std::string race_id_for(const MatchConfig& config, std::int64_t pid) {
    const auto& races = config.race_assignments;
    if (pid >= 0 && static_cast<std::uint64_t>(pid) < races.size()) {
        return races[static_cast<std::size_t>(pid)];
    }
    // The unknown owner is filled with -1 and gets an empty race id from here.
    if (pid < 0) {
        return {};
    }
    // Asks for pid + 1 seats so that the wanted one is the last: seat 2 needs a list of 3 and is
    // read at index 2. A shorter list gives an empty id.
    const std::vector<std::string> defaults = ContentCatalog::default_race_assignments(pid + 1);
    return static_cast<std::uint64_t>(pid) < defaults.size() ? defaults[static_cast<std::size_t>(pid)] : std::string();
}

// Fills what depends on the player's race, team and upgrades and leaves the counts alone, so it
// can follow the counting pass. In the full form the caller still has to set visual_loadout, which
// needs the race id found here.
void fill_player_info(PlayerInfo& info, const MatchState& state, const PlayerState* player, std::int64_t pid,
                      bool compact) {
    const MatchConfig& config = state.config;
    info.race_id = race_id_for(config, pid);
    info.race_hash = StringHash::hash(info.race_id);
    info.team_id = state.team_for_player(pid);
    info.upgrades = player != nullptr ? &player->upgrades : &no_upgrades();
    info.race_modifiers = &UnitMath::race_modifiers(&config, pid);
    // Comes before the max hp and food cap below, which read these values.
    info.race_values = UnitModifierValues(*info.race_modifiers);
    info.roster = &UnitMath::roster_for_player(&config, pid);
    info.wall_fortify_tier = info.upgrades->tier_at(UpgradeCatalog::WALL_FORTIFY);
    info.tower_guard_tier = info.upgrades->tier_at(UpgradeCatalog::TOWER_GUARD);
    info.base_style_tier = MatchSnapshot::_compact_base_style_tier(info.wall_fortify_tier);
    info.barricade_max_hp = UnitMath::barricade_max_hp(*info.upgrades);
    info.super_max_hp = UnitMath::max_hp(*info.upgrades, true, info.race_values);
    info.food_cap = UnitMath::food_cap(*info.upgrades, info.race_values);
    if (compact) {
        // Makes sure the compact form carries no payload left in a reused entry.
        info.release_payloads();
    } else {
        info.visual_upgrades = visual_upgrades_of(*info.upgrades);
    }
}

// Finds max hp and archetype hash once per player and archetype, so a large army of a few kinds
// costs a short scan per unit. The memo belongs to one player because race modifiers and upgrades
// enter the hp. Both results are given together: hp as the return value, the hash through the
// pointer.
std::int64_t soldier_max_hp(PlayerInfo& info, const UnitState& unit, std::uint32_t* archetype_hash) {
    for (const SoldierMemo& memo : info.soldiers) {
        if (memo.archetype_id == unit.archetype_id) {
            *archetype_hash = memo.archetype_hash;
            return memo.max_hp;
        }
    }
    const Archetype& archetype = UnitMath::archetype_in_roster(*info.roster, unit.archetype_id);
    const UnitModifierValues modifiers = UnitMath::unit_modifier_values(info.race_values, archetype);
    SoldierMemo memo;
    // Views the unit's own text without a copy; the unit outlives the memo, which is dropped at
    // the end of the build.
    memo.archetype_id = unit.archetype_id;
    memo.max_hp = UnitMath::max_hp(*info.upgrades, false, modifiers);
    memo.archetype_hash = StringHash::hash(unit.archetype_id);
    info.soldiers.push_back(memo);
    *archetype_hash = memo.archetype_hash;
    return memo.max_hp;
}

// The returned views are of string literals, so they may be kept. While the match runs, the status
// tells living players from ghosts; once it is over, being alive no longer matters and only the
// winning team does.
std::string_view result_status(const MatchState& state, const PlayerState& player) {
    if (state.over) {
        // No winning team means a draw for each player, including eliminated ones.
        if (state.winner_team < 0) {
            return "draw";
        }
        return state.team_for_player(player.id) == state.winner_team ? "winner" : "defeated";
    }
    return player.alive ? "active" : "ghost";
}

// ---- the records ----

template <class Record>
void write_player_record(Record& o, const MatchState& state, const PlayerState& player, const PlayerInfo& info,
                         bool compact) {
    // Keys in ascending order (each lands at the end of the map without a
    // search); the full form adds its payloads among them.
    const RaceConfig* race = compact ? nullptr : ContentCatalog::get_race(info.race_id);
    o.put("alive", player.alive);
    o.put("army_control_mode", player.army_control_mode);
    o.put("barricade_max_hp", info.barricade_max_hp);
    o.put("barricades_built", info.barricades);
    // Derived from `alive` here, so the two fields cannot disagree within a record.
    o.put("eliminated", !player.alive);
    o.put("food_cap", info.food_cap);
    // The same number as live_army_units: heroes and supers take no food in this count.
    o.put("food_used", info.live_army_units);
    o.put("ghost_spectator", !player.alive && !state.over);
    o.put("gold", player.gold);
    o.put("hero_alive", player.hero_alive);
    o.put("hero_id", player.hero_id);
    o.put("hero_next_upgrade_id", MatchSnapshot::_hero_next_upgrade_id(player));
    o.put("hero_unit_id", player.hero_unit_id);
    o.put("hero_upgrade_claims", player.hero_upgrade_claims);
    o.put("hero_upgrade_points", player.hero_upgrade_points_available());
    o.put("hero_xp", player.hero_xp);
    o.put("id", player.id);
    o.put("income_gold", player.income_gold);
    o.put("income_lumber", player.income_lumber);
    o.put("kills", player.kills);
    o.put("live_army_units", info.live_army_units);
    o.put("live_heroes", info.live_heroes);
    o.put("live_supers", info.live_supers);
    o.put("live_units", info.live_units);
    o.put("lumber", player.lumber);
    o.put("race_id", info.race_id);
    if (!compact) {
        o.put_value("race_modifiers", info.race_modifiers->to_dict());
        // `race` is null when the catalog has no entry for the id, and the palette is then an
        // empty dictionary, so the key is present in the full form either way.
        o.put_value("race_palette", race != nullptr ? race->visual_palette.to_dict() : new_object());
    }
    o.put("result_status", result_status(state, player));
    o.put("super_alive", player.super_alive);
    o.put("super_expires_in", info.super_expires_in);
    o.put("super_ready_in", ticks_until(player.super_ready_tick, state.tick));
    o.put("team_id", info.team_id);
    o.put("tower_guard_tier", info.tower_guard_tier);
    o.put("towers_built", info.towers);
    o.put("trader_nearby", info.trader_nearby);
    o.put("units_spawned", player.units_spawned);
    o.put_upgrades("upgrades", player.upgrades);
    if (!compact) {
        o.put_payload("visual_loadout", *info.visual_loadout, info.visual_loadout_text);
        o.put_payload("visual_upgrades", info.visual_upgrades, info.visual_upgrades_text);
    }
}

// One row of the results payload, as the player and garage records give it.
struct ResultRow {
    std::int64_t id = 0;
    bool alive = true;
    bool eliminated = false;
    bool ghost_spectator = false;
    bool winner = false;
    std::int64_t team_id = 0;
    // Does not own its text: it points at a literal from result_status or at a string that
    // _results_payload keeps alive until the rows are written.
    std::string_view status;
    std::int64_t kills = 0;
    std::int64_t units_spawned = 0;
    std::int64_t live_units = 0;
    std::int64_t live_army_units = 0;
    std::int64_t food_used = 0;
    std::int64_t food_cap = 0;
    bool hero_alive = false;
    std::int64_t hero_xp = 0;
    std::int64_t hero_upgrade_claims = 0;
    std::int64_t gold = 0;
    std::int64_t lumber = 0;
    std::int64_t income_gold = 0;
    std::int64_t income_lumber = 0;
    // This and the next two defaults describe a player without a garage: no hp, the standard
    // maximum, and destroyed. They stay in force when the player id has no entry in the bases.
    std::int64_t garage_hp = 0;
    std::int64_t garage_max_hp = Balance::GARAGE_HP;
    bool garage_destroyed = true;
};

// The one place that lays out a row, so rows taken from a live state and rows taken from finished
// records have the same keys.
template <class Record>
void write_result_row(Record& r, const ResultRow& row) {
    // Keys in ascending order.
    r.put("alive", row.alive);
    r.put("eliminated", row.eliminated);
    r.put("food_cap", row.food_cap);
    r.put("food_used", row.food_used);
    r.put("garage_destroyed", row.garage_destroyed);
    r.put("garage_hp", row.garage_hp);
    r.put("garage_max_hp", row.garage_max_hp);
    r.put("ghost_spectator", row.ghost_spectator);
    r.put("gold", row.gold);
    r.put("hero_alive", row.hero_alive);
    r.put("hero_upgrade_claims", row.hero_upgrade_claims);
    r.put("hero_xp", row.hero_xp);
    r.put("id", row.id);
    r.put("income_gold", row.income_gold);
    r.put("income_lumber", row.income_lumber);
    r.put("kills", row.kills);
    r.put("live_army_units", row.live_army_units);
    r.put("live_units", row.live_units);
    r.put("lumber", row.lumber);
    r.put("status", row.status);
    r.put("team_id", row.team_id);
    r.put("units_spawned", row.units_spawned);
    r.put("winner", row.winner);
}

// A tree record carries its own dictionary, so the storage has nothing to add; the parameter keeps
// the call the same for both forms.
Json result_of(TreeRecord& top, NoStorage&) { return top.finish(); }

// Where a record of the form is written: the text form into one of the
// reused buffers, the tree form into its own dictionary.
template <class Form>
typename Form::Storage& storage_of(TextSink& text) {
    if constexpr (Form::TEXT) {
        // Empties the sink before a standalone record starts, which ends any view still held into
        // its previous text.
        text.clear();
        return text;
    } else {
        static thread_local NoStorage none;
        return none;
    }
}

// The result tabs: a new list, or its text written once.
template <class Form>
auto tabs_value() {
    if constexpr (Form::TEXT) {
        // The tab ids are fixed, so their text is written once and the view stays valid for the
        // rest of the run. The tree form needs a new list each time because put_value moves it
        // into the record.
        static const std::string text = JsonText::plain(tab_ids());
        return std::string_view(text);
    } else {
        return tab_ids();
    }
}
std::string_view result_of(TextRecord& top, TextSink& storage) {
    // Closing the record must come first: it writes the last brace, and the view takes the sink's
    // size at that moment.
    top.finish();
    return storage.view();
}

// The results payload {"over", "rows", "tabs", "winner", "winner_team"}.
template <class Form>
auto results_value(const MatchState& state, const std::vector<ResultRow>& rows) {
    typename Form::Storage& storage = storage_of<Form>(scratch().results_text);
    typename Form::Record o(storage);
    o.put("over", state.over);
    // Slot 6 is kept for these rows. The build uses slots 0 to 5 for its own lists, and some of
    // those are still waiting to be copied when the results are written, so sharing a slot would
    // wipe them.
    typename Form::List list(rows.size(), scratch().list_texts[6]);
    for (const ResultRow& row : rows) {
        typename Form::Record r = list.record();
        write_result_row(r, row);
        list.push(r);
    }
    o.put_value("rows", list.finish());
    o.put_value("tabs", tabs_value<Form>());
    o.put("winner", state.winner);
    o.put("winner_team", state.winner_team);
    // In the text form this is a view into results_text, to be copied before results are written
    // again on this thread.
    return result_of(o, storage);
}

}  // namespace

std::string_view MatchSnapshot::_hero_next_upgrade_id(const PlayerState& player) {
    return SimMatch::_next_hero_upgrade_id(&player);
}

// Builds the results from finished player and base records instead of the state's own lists; the
// state supplies teams, winner and the over flag. Keys missing in a record fall back to defaults,
// and a `players` value that is not an array gives no rows.
Json MatchSnapshot::_results_payload(const MatchState& state, const Json& players, const Json& bases) {
    const std::size_t row_count = players.is_array() ? players.size() : 0;
    static const Json no_bases = Json::array();
    const Json& base_list = bases.is_array() ? bases : no_bases;
    std::vector<ResultRow> rows(row_count);
    // Sized in full before the loop, because the rows keep views into these strings. Growing the
    // vector along the way could move short strings and leave those views pointing at old memory.
    std::vector<std::string> statuses(row_count);
    for (std::size_t index = 0; index < row_count; ++index) {
        const Json& record = players[index];
        ResultRow& row = rows[index];
        // A record without an id takes its position in the list as its id, and team and garage are
        // then looked up with that number.
        row.id = Dict::get_int(record, "id", static_cast<std::int64_t>(index));
        row.alive = Dict::get_bool(record, "alive", true);
        row.team_id = state.team_for_player(row.id);
        // Read after `alive`, whose opposite is the default, so a record with only alive = false
        // counts as eliminated.
        row.eliminated = Dict::get_bool(record, "eliminated", !row.alive);
        row.ghost_spectator = Dict::get_bool(record, "ghost_spectator", false);
        // The test for a team of 0 or more keeps a draw from producing winners among players whose
        // team is also negative.
        row.winner = state.over && state.winner_team >= 0 && row.team_id == state.winner_team;
        statuses[index] = Dict::get_string(record, "result_status", "active");
        row.status = statuses[index];
        row.kills = Dict::get_int(record, "kills", 0);
        row.units_spawned = Dict::get_int(record, "units_spawned", 0);
        row.live_units = Dict::get_int(record, "live_units", 0);
        row.live_army_units = Dict::get_int(record, "live_army_units", 0);
        row.food_used = Dict::get_int(record, "food_used", 0);
        row.food_cap = Dict::get_int(record, "food_cap", 0);
        row.hero_alive = Dict::get_bool(record, "hero_alive", false);
        row.hero_xp = Dict::get_int(record, "hero_xp", 0);
        row.hero_upgrade_claims = Dict::get_int(record, "hero_upgrade_claims", 0);
        row.gold = Dict::get_int(record, "gold", 0);
        row.lumber = Dict::get_int(record, "lumber", 0);
        row.income_gold = Dict::get_int(record, "income_gold", 0);
        row.income_lumber = Dict::get_int(record, "income_lumber", 0);
        // A garage is found by using the player id as its position in the base list; the base's
        // own player_id is not compared. An id out of range reads from an empty dictionary and
        // gets the defaults for a missing garage.
        const bool has_base = row.id >= 0 && static_cast<std::uint64_t>(row.id) < base_list.size();
        static const Json no_base = Json::object();
        const Json& base = has_base ? base_list[static_cast<std::size_t>(row.id)] : no_base;
        row.garage_hp = Dict::get_int(base, "hp", 0);
        row.garage_max_hp = Dict::get_int(base, "max_hp", Balance::GARAGE_HP);
        row.garage_destroyed = Dict::get_bool(base, "destroyed", true);
    }
    return results_value<TreeForm>(state, rows);
}

namespace {

// One build of either form; the two give the same content by construction.
template <class Form>
auto build_snapshot(const MatchState& state, bool compact_unit_payload) {
    // The compact form drops the payloads and several keys, and also feeds the hash somewhat
    // differently, so hashes are comparable only between snapshots of the same kind.
    const bool compact = compact_unit_payload;
    const bool full = !compact;
    const std::int64_t tick = state.tick;
    Scratch& s = scratch();
    s.texts.clear();

    // ---- counting pass ----
    const std::size_t player_count = state.players.size();
    // Never shrinks, so entries keep the memory of their strings and vectors when a smaller match
    // follows a larger one.
    if (s.players.size() < player_count) {
        s.players.resize(player_count);
    }
    for (std::size_t i = 0; i < player_count; ++i) {
        s.players[i].reset_counts();
    }
    s.unknown_owner.reset_counts();
    // Maps an owner index out of range to the shared unknown_owner entry, so that records can
    // still be written for its units and structures.
    const auto info_for = [&](std::int64_t owner) -> PlayerInfo& {
        return owner >= 0 && static_cast<std::uint64_t>(owner) < player_count ? s.players[static_cast<std::size_t>(owner)]
                                                                               : s.unknown_owner;
    };
    // Returns null for such an owner instead, so its units and structures are counted for nobody.
    const auto counted = [&](std::int64_t owner) -> PlayerInfo* {
        return owner >= 0 && static_cast<std::uint64_t>(owner) < player_count ? &s.players[static_cast<std::size_t>(owner)]
                                                                              : nullptr;
    };
    for (const UnitState& unit : state.units) {
        // Units at 0 hp or below are left out of the counts, yet they still get a record in the
        // units list further down.
        PlayerInfo* info = unit.hp > 0 ? counted(unit.owner_id) : nullptr;
        if (info == nullptr) {
            continue;
        }
        ++info->live_units;
        // Hero is tested before super, here and again where max hp is chosen, so a unit with both
        // flags is treated as a hero in both places.
        if (unit.is_hero) {
            ++info->live_heroes;
        } else if (unit.is_super) {
            ++info->live_supers;
            if (unit.super_expire_tick > 0) {
                // If a player has several live supers with an expiry tick, the last one in the
                // list decides the number shown.
                info->super_expires_in = ticks_until(unit.super_expire_tick, tick);
            }
        } else {
            ++info->live_army_units;
        }
    }
    for (const BarricadeState& structure : state.barricades) {
        if (PlayerInfo* info = counted(structure.player_id)) {
            // Structures are counted by kind without regard to their hp, so one counts for as long
            // as it is in the state's list.
            if (structure.is_tower()) {
                ++info->towers;
            } else {
                ++info->barricades;
            }
        }
    }
    // With no trader in the match the second walk over the units is skipped, and the flag stays
    // false from the reset.
    if (!state.traders.empty()) {
        for (const UnitState& unit : state.units) {
            PlayerInfo* info = unit.hp > 0 && !unit.is_super ? counted(unit.owner_id) : nullptr;
            // One unit in reach settles the matter, so the player's remaining units are passed
            // over. Heroes count as well as soldiers; supers do not.
            if (info == nullptr || info->trader_nearby) {
                continue;
            }
            for (const TraderState& trader : state.traders) {
                if (within_radius(unit.x, unit.y, trader.x, trader.y, Balance::TRADER_INTERACTION_RADIUS_MU)) {
                    info->trader_nearby = true;
                    break;
                }
            }
        }
    }

    VisualHash hash;
    const RulesetConfig* ruleset = state.config.ruleset_config();
    // The ruleset's garage hp replaces the standard value when the match has a ruleset. Read once,
    // it serves both the result rows and the garage records.
    const std::int64_t garage_max_hp = ruleset != nullptr ? ruleset->garage_hp : Balance::GARAGE_HP;
    // The text form writes each shared payload once per player and copies its text.
    const auto keep_payload_texts = [](PlayerInfo& info) {
        if constexpr (Form::TEXT) {
            // Appends to texts emptied at the end of the previous build, and dereferences
            // visual_loadout, so it may run only after the loadout is set.
            JsonText::append_plain(info.visual_upgrades_text, info.visual_upgrades);
            JsonText::append_plain(info.visual_loadout_text, *info.visual_loadout);
        }
    };

    // ---- players ----
    typename Form::List players(player_count, s.list_texts[0]);
    std::vector<ResultRow> rows(player_count);
    for (std::size_t i = 0; i < player_count; ++i) {
        const PlayerState& player = state.players[i];
        // Slot i is filled from the i-th player but looked up elsewhere by owner id, so player ids
        // have to equal list positions for counts and upgrades to meet the right player.
        PlayerInfo& info = s.players[i];
        fill_player_info(info, state, &player, player.id, compact);
        if (full) {
            // Needs the race id that fill_player_info has just set. The loadout is made once per
            // player and then shared by the records of that player's units and structures.
            info.visual_loadout = VisualLoadout::for_player(player.upgrades.to_dict(), info.race_id);
            keep_payload_texts(info);
        }
        typename Form::Record record = players.record();
        write_player_record(record, state, player, info, compact);
        players.push(record);

        ResultRow& row = rows[i];
        row.id = player.id;
        row.alive = player.alive;
        row.eliminated = !player.alive;
        row.ghost_spectator = !player.alive && !state.over;
        row.team_id = state.team_for_player(player.id);
        row.winner = state.over && state.winner_team >= 0 && row.team_id == state.winner_team;
        row.status = result_status(state, player);
        row.kills = player.kills;
        row.units_spawned = player.units_spawned;
        row.live_units = info.live_units;
        row.live_army_units = info.live_army_units;
        row.food_used = info.live_army_units;
        row.food_cap = info.food_cap;
        row.hero_alive = player.hero_alive;
        row.hero_xp = player.hero_xp;
        row.hero_upgrade_claims = player.hero_upgrade_claims;
        row.gold = player.gold;
        row.lumber = player.lumber;
        row.income_gold = player.income_gold;
        row.income_lumber = player.income_lumber;
        // Without a matching base the row keeps its defaults and shows a destroyed garage with 0
        // hp.
        if (player.id >= 0 && static_cast<std::uint64_t>(player.id) < state.bases.size()) {
            const BaseState& garage = state.bases[static_cast<std::size_t>(player.id)];
            row.garage_hp = garage.hp;
            row.garage_max_hp = garage_max_hp;
            row.garage_destroyed = garage.destroyed;
        }
        // Only id, race and team enter the hash for a player. Gold, kills or experience can change
        // without changing it.
        hash.mix(player.id);
        hash.mix_text_hash(info.race_hash);
        hash.mix(info.team_id);
    }
    // The entry for unknown owners is filled on first need and at most once per build; the flag
    // starts false on each call, so values from an earlier state are not reused.
    bool unknown_owner_ready = false;
    const auto owner_info = [&](std::int64_t owner) -> PlayerInfo& {
        PlayerInfo& info = info_for(owner);
        // Compares addresses: info_for returned the shared entry itself, which happens just for
        // indexes out of range.
        if (&info == &s.unknown_owner && !unknown_owner_ready) {
            // No player and id -1 lead to no upgrades and an empty race id.
            fill_player_info(info, state, nullptr, -1, compact);
            if (full) {
                info.visual_loadout = VisualLoadout::for_player(new_object(), info.race_id);
                keep_payload_texts(info);
            }
            unknown_owner_ready = true;
        }
        return info;
    };
    const auto team_of = [&](std::int64_t owner) { return state.team_for_player(owner); };

    // ---- garages ----
    typename Form::List bases(state.bases.size(), s.list_texts[1]);
    for (const BaseState& base : state.bases) {
        const PlayerInfo& info = owner_info(base.player_id);
        // Only barricades count towards protection. A slot holding a tower adds to `towers` and so
        // does not help here.
        const bool is_protected = info.barricades >= Balance::BARRICADE_SLOTS;
        typename Form::Record o = bases.record();
        // Keys in ascending order, each form's own among them.
        if (compact) {
            // Goes first because "base_style_tier" sorts before "destroyed"; written further down,
            // it would break the key order that the cursor relies on.
            o.put("base_style_tier", info.base_style_tier);
        }
        o.put("destroyed", base.destroyed);
        o.put("hp", base.hp);
        o.put("last_hit_by_pid", base.last_hit_by_pid);
        if (full) {
            o.put("live_barricades", info.barricades);
            o.put("live_towers", info.towers);
        }
        o.put("max_hp", garage_max_hp);
        o.put("player_id", base.player_id);
        o.put("protected", is_protected);
        if (full) {
            o.put("structure_kind", BaseState::STRUCTURE_KIND);
        }
        o.put("team_id", team_of(base.player_id));
        if (full) {
            o.put_payload("visual_loadout", *info.visual_loadout, info.visual_loadout_text);
        }
        o.put("x", base.x);
        o.put("y", base.y);
        bases.push(o);
        hash.mix(base.player_id);
        hash.mix(base.x);
        hash.mix(base.y);
        hash.mix(base.hp);
        hash.mix(base.last_hit_by_pid);
        hash.mix_flag(base.destroyed);
        hash.mix_flag(is_protected);
        // Mixed in both forms, although only the compact record shows it.
        hash.mix(info.base_style_tier);
    }

    // ---- upgrade buildings (full form only) ----
    typename Form::List spruckeries(full ? state.spruckeries.size() : 0, s.list_texts[2]);
    // The compact form skips these buildings in the hash too. The list itself is still finished
    // below, so its key is present with an empty array.
    if (full) {
        for (const SpruckeryState& spruckery : state.spruckeries) {
            const PlayerInfo& info = owner_info(spruckery.player_id);
            typename Form::Record o = spruckeries.record();
            o.put("destroyed", spruckery.destroyed);
            o.put("hp", spruckery.hp);
            o.put("last_hit_by_pid", spruckery.last_hit_by_pid);
            o.put("max_hp", Balance::SPRUCKERY_HP);
            o.put("player_id", spruckery.player_id);
            o.put("structure_kind", MatchSnapshot::SPRUCKERY_STRUCTURE_KIND);
            o.put("team_id", team_of(spruckery.player_id));
            o.put_payload("visual_loadout", *info.visual_loadout, info.visual_loadout_text);
            o.put("x", spruckery.x);
            o.put("y", spruckery.y);
            spruckeries.push(o);
            hash.mix(spruckery.player_id);
            hash.mix(spruckery.x);
            hash.mix(spruckery.y);
            hash.mix(spruckery.hp);
            hash.mix(spruckery.last_hit_by_pid);
            hash.mix_flag(spruckery.destroyed);
        }
    }

    // ---- traders ----
    typename Form::List traders(state.traders.size(), s.list_texts[3]);
    for (const TraderState& trader : state.traders) {
        typename Form::Record o = traders.record();
        o.put("id", trader.id);
        o.put("interaction_radius_mu", Balance::TRADER_INTERACTION_RADIUS_MU);
        o.put("next_reposition_in", ticks_until(trader.next_reposition_tick, tick));
        o.put("reposition_count", trader.reposition_count);
        o.put("structure_kind", MatchSnapshot::TRADER_STRUCTURE_KIND);
        o.put("x", trader.x);
        o.put("y", trader.y);
        traders.push(o);
        // The countdown to the next move is not mixed in, as it would change the hash on each
        // tick; a move shows through the position and the reposition count.
        hash.mix(trader.id);
        hash.mix(trader.x);
        hash.mix(trader.y);
        hash.mix(trader.reposition_count);
    }

    // ---- units ----
    typename Form::List units(state.units.size(), s.list_texts[4]);
    for (const UnitState& unit : state.units) {
        // Not const, because soldier_max_hp adds to the owner's memo list.
        PlayerInfo& info = owner_info(unit.owner_id);
        const std::int64_t team = team_of(unit.owner_id);
        std::uint32_t archetype_hash = 0;
        std::int64_t max_hp = 0;
        if (unit.is_hero) {
            max_hp = UnitMath::hero_max_hp(*info.upgrades, info.race_values, unit.hero_id);
            archetype_hash = s.texts.hash(unit.archetype_id);
        } else if (unit.is_super) {
            max_hp = info.super_max_hp;
            archetype_hash = s.texts.hash(unit.archetype_id);
        } else {
            // Soldiers take the archetype hash from the player's memo, which leaves the 8 places
            // of the text memo to the other texts.
            max_hp = soldier_max_hp(info, unit, &archetype_hash);
        }
        // Blank unless the unit is a hero, so an id stored on another unit reaches neither the
        // record nor the hash.
        const std::string_view hero_id = unit.is_hero ? std::string_view(unit.hero_id) : std::string_view();
        const bool poisoned = unit.poison_ticks > 0;
        const bool stunned = unit.stun_ticks > 0;

        // Keys in ascending order; the compact form leaves out the
        // full-only keys and shows most flags only when set (absent keys
        // read as 0, -1 or false).
        typename Form::Record o = units.record();
        if (full) {
            o.put("archetype_id", unit.archetype_id);
            o.put("attack_anim_seq", unit.attack_anim_seq);
            o.put("attack_cooldown", unit.attack_cooldown);
            o.put("attack_range_mu", unit.is_hero ? UnitMath::hero_attack_range_mu()
                                                   : UnitMath::attack_range_mu(&state.config, unit.owner_id,
                                                                               unit.archetype_id, unit.is_super));
            o.put("combat_branch", unit.combat_branch);
        } else if (unit.attack_cooldown > 0) {
            // The compact form tells only that a cooldown is running: 1 stands for any value above
            // 0, and an idle unit has no key.
            o.put("attack_cooldown", std::int64_t{1});
        }
        o.put("crit_proc_seq", unit.crit_proc_seq);
        o.put("evasion_proc_seq", unit.evasion_proc_seq);
        // Keys written under a condition make one record's set differ from the next one's. The
        // tree record copes by erasing or inserting at its cursor, as long as the order stays
        // ascending.
        if (full || unit.has_move_order) o.put("has_move_order", unit.has_move_order);
        o.put("hero_id", hero_id);
        o.put("hero_retreating", unit.hero_retreating);
        o.put("hp", unit.hp);
        o.put("id", unit.id);
        if (full || unit.is_hero) o.put("is_hero", unit.is_hero);
        if (full || unit.is_super) o.put("is_super", unit.is_super);
        o.put("max_hp", max_hp);
        if (full) {
            o.put("order_x", unit.order_x);
            o.put("order_y", unit.order_y);
        }
        o.put("owner_id", unit.owner_id);
        o.put("poison_proc_seq", unit.poison_proc_seq);
        if (full || poisoned) o.put("poisoned", poisoned);
        o.put("pulverize_proc_seq", unit.pulverize_proc_seq);
        o.put("race_id", info.race_id);
        o.put("reflect_proc_seq", unit.reflect_proc_seq);
        o.put("shield_block_seq", unit.shield_block_seq);
        o.put("stun_proc_seq", unit.stun_proc_seq);
        if (full || stunned) o.put("stunned", stunned);
        // Absent in the compact form when the unit has no target, which is any negative id.
        if (full || unit.target_unit_id >= 0) o.put("target_unit_id", unit.target_unit_id);
        o.put("team_id", team);
        if (full) {
            o.put_payload("visual_loadout", *info.visual_loadout, info.visual_loadout_text);
            o.put_payload("visual_upgrades", info.visual_upgrades, info.visual_upgrades_text);
        }
        o.put("x", unit.x);
        o.put("y", unit.y);
        units.push(o);

        hash.mix(unit.id);
        hash.mix(unit.owner_id);
        hash.mix_text_hash(info.race_hash);
        hash.mix_text_hash(archetype_hash);
        hash.mix_text_hash(s.texts.hash(unit.combat_branch));
        hash.mix(team);
        hash.mix(unit.x);
        hash.mix(unit.y);
        hash.mix(unit.hp);
        hash.mix(max_hp);
        if (full) {
            hash.mix(unit.attack_anim_seq);
            hash.mix(unit.attack_cooldown);
        } else {
            // Must match what the compact record shows: a cooldown falling from 5 to 4 leaves the
            // record as it was, so it leaves the hash as it was too.
            hash.mix_flag(unit.attack_cooldown > 0);
        }
        // Mixed with its raw value even where the compact record leaves the key out, so gaining or
        // losing a target changes the hash in both forms.
        hash.mix(unit.target_unit_id);
        hash.mix_flag(unit.has_move_order);
        hash.mix_flag(unit.is_super);
        hash.mix_flag(unit.is_hero);
        hash.mix_text_hash(s.texts.hash(hero_id));
        hash.mix_flag(unit.hero_retreating);
        hash.mix(unit.shield_block_seq);
        hash.mix(unit.crit_proc_seq);
        hash.mix(unit.stun_proc_seq);
        hash.mix(unit.poison_proc_seq);
        hash.mix(unit.evasion_proc_seq);
        hash.mix(unit.pulverize_proc_seq);
        hash.mix(unit.reflect_proc_seq);
        hash.mix_flag(poisoned);
        hash.mix_flag(stunned);
    }

    // ---- barricades and towers ----
    typename Form::List barricades(state.barricades.size(), s.list_texts[5]);
    for (const BarricadeState& structure : state.barricades) {
        const PlayerInfo& info = owner_info(structure.player_id);
        const bool tower = structure.is_tower();
        // Tower hp is a fixed number, while a barricade's depends on its owner's upgrades and is
        // taken from the player entry.
        const std::int64_t max_hp = tower ? Balance::TOWER_HP : info.barricade_max_hp;
        // The compact form shows only the tick a tower fired.
        const std::int64_t cooldown =
            compact && structure.attack_cooldown != Balance::BARRICADE_TOWER_COOLDOWN_TICKS ? 0 : structure.attack_cooldown;
        typename Form::Record o = barricades.record();
        o.put("fortify_tier", info.wall_fortify_tier);
        o.put("hp", structure.hp);
        o.put("id", structure.id);
        o.put("last_hit_by_pid", structure.last_hit_by_pid);
        o.put("max_hp", max_hp);
        o.put("player_id", structure.player_id);
        o.put("slot", structure.slot);
        o.put("structure_kind", structure.structure_kind);
        o.put("team_id", team_of(structure.player_id));
        o.put("tower_arrow_damage", structure.tower_arrow_damage);
        o.put("tower_arrow_target_unit_id", structure.tower_arrow_target_unit_id);
        o.put("tower_arrow_ticks_remaining", structure.tower_arrow_ticks_remaining);
        o.put("tower_arrow_ticks_total", structure.tower_arrow_ticks_total);
        o.put("tower_cooldown", cooldown);
        o.put("tower_guard_tier", info.tower_guard_tier);
        if (full) {
            o.put_payload("visual_loadout", *info.visual_loadout, info.visual_loadout_text);
        }
        o.put("x", structure.x);
        o.put("y", structure.y);
        barricades.push(o);
        hash.mix(structure.id);
        hash.mix(structure.player_id);
        hash.mix(structure.x);
        hash.mix(structure.y);
        hash.mix(structure.hp);
        hash.mix(max_hp);
        hash.mix(info.wall_fortify_tier);
        hash.mix(info.tower_guard_tier);
        // Mixes the value shown and not the stored one, so in the compact form the hash changes
        // when a tower fires and again when the value drops to 0, but not through the rest of the
        // countdown.
        hash.mix(cooldown);
        hash.mix(structure.tower_arrow_target_unit_id);
        hash.mix(structure.tower_arrow_ticks_total);
        hash.mix(structure.tower_arrow_ticks_remaining);
        hash.mix(structure.tower_arrow_damage);
        hash.mix(structure.last_hit_by_pid);
        hash.mix(structure.slot);
        hash.mix_text_hash(s.texts.hash(structure.structure_kind));
    }

    // Keys in ascending order.
    typename Form::Storage& storage = storage_of<Form>(s.top_text);
    typename Form::Record top(storage);
    top.put("_compact_unit_payload", compact);
    top.put("_compact_visual_payload", compact);
    // Read only after the last list has been written, since the loops above are what feed it.
    top.put("_mobile_visual_content_hash", hash.value());
    top.put("_mobile_visual_content_hash_method", MatchSnapshot::MOBILE_VISUAL_CONTENT_HASH_METHOD);
    // The lists are closed in key order, which is not the order they were built in. Each has its
    // own buffer, so the ones still waiting, such as units, are not disturbed while others are
    // copied in.
    top.put_value("barricades", barricades.finish());
    top.put_value("bases", bases.finish());
    top.put("over", state.over);
    top.put_value("players", players.finish());
    top.put_value("result_tabs", tabs_value<Form>());
    top.put_value("results", results_value<Form>(state, rows));
    top.put_value("spruckeries", spruckeries.finish());
    top.put("tick", tick);
    top.put_value("traders", traders.finish());
    top.put_value("units", units.finish());
    top.put("winner", state.winner);
    top.put("winner_team", state.winner_team);

    // Nothing of this state outlives the call; the buffers keep only their capacity.
    s.texts.clear();
    for (std::size_t i = 0; i < player_count; ++i) {
        s.players[i].release_payloads();
        s.players[i].soldiers.clear();
    }
    s.unknown_owner.release_payloads();
    s.unknown_owner.soldiers.clear();
    if constexpr (Form::TEXT) {
        return std::string(result_of(top, storage));  // the caller keeps this copy; the buffer stays
    } else {
        // Moves the dictionary out of `top`, which is not used again.
        return result_of(top, storage);
    }
}

}  // namespace

// The returned tree owns its values and shares nothing with the scratch, so it stays valid through
// later calls.
Json MatchSnapshot::from_state(const MatchState& state, bool compact_unit_payload) {
    return build_snapshot<TreeForm>(state, compact_unit_payload);
}

// Gives the same content as from_state but skips the tree for the lists and records, and so costs
// far fewer allocations when only the text is wanted.
std::string MatchSnapshot::plain_text(const MatchState& state, bool compact_unit_payload) {
    return build_snapshot<TextForm>(state, compact_unit_payload);
}

}  // namespace qv
