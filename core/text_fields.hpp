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

#include "core/json_text.hpp"

namespace qv {

class TextFields {
public:
    explicit TextFields(std::string& out) : _out(out) { _out += '{'; }

    // Key and value go in with one append where the key is short, as
    // nearly every key is: a state hash writes some ten thousand fields.
    void put(std::string_view key, std::int64_t value) {
        char buf[MAX_SHORT_KEY + 4 + 24];
        if (key.size() > MAX_SHORT_KEY) {
            _key(key);
            _out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
            return;
        }
        char* const end = std::to_chars(buf + _short_key(buf, key), buf + sizeof buf, value).ptr;
        _out.append(buf, end);
    }
    void put(std::string_view key, bool value) {
        const std::string_view text = value ? "true" : "false";
        char buf[MAX_SHORT_KEY + 4 + 5];
        if (key.size() > MAX_SHORT_KEY) {
            _key(key);
            _out.append(text.data(), text.size());
            return;
        }
        const std::size_t n = _short_key(buf, key);
        std::memcpy(buf + n, text.data(), text.size());
        _out.append(buf, n + text.size());
    }
    void put(std::string_view key, std::string_view value) {
        _key(key);
        JsonText::append_string(_out, value);
    }
    void put(std::string_view key, const std::string& value) { put(key, std::string_view(value)); }
    void put(std::string_view key, const char* value) = delete;
    void put(std::string_view key, int value) = delete;
    void put_value(std::string_view key, const Json& value) {
        _key(key);
        JsonText::append_plain(_out, value);
    }
    // A value whose JSON text the caller has written already.
    void put_text(std::string_view key, std::string_view json_text) {
        _key(key);
        _out.append(json_text.data(), json_text.size());
    }

    // Writes the key and hands back the buffer, for a value the caller writes in place.
    std::string& begin_value(std::string_view key) {
        _key(key);
        return _out;
    }

    // Closes the record; the text is in the buffer given at construction.
    void finish() { _out += '}'; }

private:
    static constexpr std::size_t MAX_SHORT_KEY = 48;

    // Writes the separator and the key of at most MAX_SHORT_KEY bytes into
    // `buf`; the bytes written.
    std::size_t _short_key(char* buf, std::string_view key) {
        assert(_first || key > _last_key);  // the plain form's keys ascend
        _last_key = key;
        std::size_t n = 0;
        if (!_first) buf[n++] = ',';
        _first = false;
        buf[n++] = '"';
        std::memcpy(buf + n, key.data(), key.size());
        n += key.size();
        buf[n++] = '"';
        buf[n++] = ':';
        return n;
    }
    void _key(std::string_view key) {
        assert(_first || key > _last_key);  // the plain form's keys ascend
        _last_key = key;
        _out.append(_first ? "\"" : ",\"", _first ? 1 : 2);
        _first = false;
        _out.append(key.data(), key.size());
        _out.append("\":", 2);
    }

    std::string& _out;
    bool _first = true;
    std::string_view _last_key;
};

}  // namespace qv
