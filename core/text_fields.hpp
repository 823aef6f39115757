#pragma once
// Writes one record's plain JSON text field by field, straight into a buffer:
// the text `JsonText::plain` gives the dictionary that `DictFields` builds
// from the same calls. Keys must come in ascending order and be plain
// identifiers (they are written as they are).
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json_plain_ascii.hpp"
#include "core/json_text.hpp"

#if defined(__GNUC__) || defined(__clang__)
#define QV_TEXT_FIELDS_INLINE [[gnu::always_inline]] inline
#else
#define QV_TEXT_FIELDS_INLINE inline
#endif

namespace qv {

class TextFields {
public:
    // The record's text reaches `out` in runs through a small buffer of its
    // own, so that a field costs a few stores rather than an append to the
    // string: a state hash writes some ten thousand fields. Everything is in
    // `out` once `finish` returns, and at every `begin_value`.
    // Every key is written after a separator, the first one too: the first
    // run to leave the buffer has its separator turned into the opening
    // brace, so that no field asks whether it is the first.
    explicit TextFields(std::string& out) : _out(out) {}
    TextFields(const TextFields&) = delete;
    TextFields& operator=(const TextFields&) = delete;

    // Inlined at every call, so that a literal key copies in a fixed size.
    QV_TEXT_FIELDS_INLINE void put(std::string_view key, std::int64_t value) {
        _key_with_room(key, MAX_INTEGER);
        // Most figures of a state are a digit or "-1" (counters, flags, no-target ids).
        if (value >= -1 && value <= 9) {
            if (value < 0) {
                _buf[_used++] = '-';
                _buf[_used++] = '1';
            } else {
                _buf[_used++] = static_cast<char>('0' + value);
            }
            return;
        }
        _used = static_cast<std::size_t>(_write_integer(_buf + _used, value) - _buf);
    }
    QV_TEXT_FIELDS_INLINE void put(std::string_view key, bool value) {
        _key_with_room(key, 5);
        if (value) {
            std::memcpy(_buf + _used, "true", 4);
            _used += 4;
        } else {
            std::memcpy(_buf + _used, "false", 5);
            _used += 5;
        }
    }
    QV_TEXT_FIELDS_INLINE void put(std::string_view key, std::string_view value) {
        _key(key);
        // Ids and kinds, nearly every string of a record, need no escape:
        // they go into the buffer between their quotes as they are.
        if (value.size() <= MAX_PLAIN_STRING && JsonPlainAscii::copied_as_is(value)) {
            _room(MAX_PLAIN_STRING + 2);
            char* at = _buf + _used;
            *at++ = '"';
            _copy_short(at, value.data(), value.size());
            at += value.size();
            *at++ = '"';
            _used = static_cast<std::size_t>(at - _buf);
            return;
        }
        _flush();
        JsonText::append_string(_out, value);
    }
    QV_TEXT_FIELDS_INLINE void put(std::string_view key, const std::string& value) {
        put(key, std::string_view(value));
    }
    void put(std::string_view key, const char* value) = delete;
    void put(std::string_view key, int value) = delete;
    void put_value(std::string_view key, const Json& value) {
        _key(key);
        _flush();
        JsonText::append_plain(_out, value);
    }
    // A value whose JSON text the caller has written already.
    void put_text(std::string_view key, std::string_view json_text) {
        _key(key);
        _flush();
        _out.append(json_text.data(), json_text.size());
    }

    // Writes the key and hands back the buffer, for a value the caller writes in place.
    std::string& begin_value(std::string_view key) {
        _key(key);
        _flush();
        return _out;
    }

    // Closes the record; the text is in the buffer given at construction.
    void finish() {
        _room(2);
        if (_opening && _used == 0) _buf[_used++] = ',';  // a record without fields: "{}"
        _buf[_used++] = '}';
        _flush();
    }

private:
    static constexpr std::size_t MAX_SHORT_KEY = 48;
    static constexpr std::size_t SHORT_FIELD = MAX_SHORT_KEY + 4;  // ,"key":
    static constexpr std::size_t MAX_INTEGER = 20;                  // -9223372036854775808
    static constexpr std::size_t BUFFER = 2048;
    static constexpr std::size_t MAX_PLAIN_STRING = 64;

    // "00" to "99", the two figures of each pair of digits.
    static constexpr char DIGIT_PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    // The decimal text of `value` at `at`, as std::to_chars writes it (room
    // for MAX_INTEGER bytes made by the caller); the end of the text. Inlined
    // and two digits a step: the library's calls cost about as much as the
    // writing of the short figures a state is full of.
    QV_TEXT_FIELDS_INLINE static char* _write_integer(char* at, std::int64_t value) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (value < 0) {
            *at++ = '-';
            magnitude = 0 - magnitude;  // the lowest figure's magnitude too, in unsigned arithmetic
        }
        char* const end = at + _digit_count(magnitude);
        char* cursor = end;
        while (magnitude >= 100) {
            const std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
            magnitude /= 100;
            cursor -= 2;
            std::memcpy(cursor, DIGIT_PAIRS + pair, 2);
        }
        if (magnitude >= 10) {
            std::memcpy(cursor - 2, DIGIT_PAIRS + magnitude * 2, 2);
        } else {
            cursor[-1] = static_cast<char>('0' + magnitude);
        }
        return end;
    }
    QV_TEXT_FIELDS_INLINE static std::size_t _digit_count(std::uint64_t value) {
        std::size_t count = 1;
        for (;;) {
            if (value < 10) return count;
            if (value < 100) return count + 1;
            if (value < 1000) return count + 2;
            if (value < 10000) return count + 3;
            value /= 10000;
            count += 4;
        }
    }

    // Copies `n` bytes, at most MAX_PLAIN_STRING, in a few fixed-size moves
    // that overlap where `n` is not their multiple: a library call per
    // string would cost more than the copy of the short ids and kinds.
    QV_TEXT_FIELDS_INLINE static void _copy_short(char* to, const char* from, std::size_t n) {
        if (n >= 16) {
            for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }

    // Makes room for `n` more bytes in the buffer.
    QV_TEXT_FIELDS_INLINE void _room(std::size_t n) {
        if (BUFFER - _used < n) _flush();
    }
    // Out of line: it runs once per buffer of fields, and inlined at every
    // field it would crowd the writers' code with the string's growth.
    [[gnu::noinline]] void _flush() {
        if (_opening && _used > 0) {
            _buf[0] = '{';  // the first key's separator
            _opening = false;
        }
        _out.append(_buf, _used);
        _used = 0;
    }
    // The separator and a key of at most MAX_SHORT_KEY bytes, into the buffer
    // (room made by the caller): a key that is a literal copies in a fixed size.
    QV_TEXT_FIELDS_INLINE void _short_key(std::string_view key) {
        _check_order(key);
        char* at = _buf + _used;
        *at++ = ',';
        *at++ = '"';
        std::memcpy(at, key.data(), key.size());
        at += key.size();
        *at++ = '"';
        *at++ = ':';
        _used = static_cast<std::size_t>(at - _buf);
    }
    // The key, and room for `value_bytes` after it, with one test for both.
    QV_TEXT_FIELDS_INLINE void _key_with_room(std::string_view key, std::size_t value_bytes) {
        if (key.size() <= MAX_SHORT_KEY) {
            _room(SHORT_FIELD + value_bytes);
            _short_key(key);
            return;
        }
        _long_key(key);
        _room(value_bytes);
    }
    QV_TEXT_FIELDS_INLINE void _key(std::string_view key) {
        if (key.size() <= MAX_SHORT_KEY) {
            _room(SHORT_FIELD);
            _short_key(key);
            return;
        }
        _long_key(key);
    }
    void _long_key(std::string_view key) {
        _check_order(key);
        _room(2);
        _buf[_used++] = ',';
        _buf[_used++] = '"';
        _flush();
        _out.append(key.data(), key.size());
        _out.append("\":", 2);
    }
    // The plain form's keys ascend; checked where assertions are on, and
    // nothing is kept for it where they are off.
    QV_TEXT_FIELDS_INLINE void _check_order([[maybe_unused]] std::string_view key) {
#ifndef NDEBUG
        assert(!_any_key || key > _last_key);
        _any_key = true;
        _last_key = key;
#endif
    }

    std::string& _out;
    bool _opening = true;  // no run has left the buffer yet
#ifndef NDEBUG
    bool _any_key = false;
    std::string_view _last_key;
#endif
    std::size_t _used = 0;
    char _buf[BUFFER];
};

}  // namespace qv
