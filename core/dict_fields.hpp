#pragma once
// Builds one record's dictionary field by field. Writers give the keys in
// ascending order, so each lands at the end of the map without a search (any
// order stays correct); `TextFields` takes the same calls and writes the
// record's plain JSON text instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

class DictFields {
public:
    DictFields() : _out(Json::value_t::object), _fields(_out.get_ref<Json::object_t&>()) {}

    void put(std::string_view key, std::int64_t value) { _fields.emplace_hint(_fields.end(), key, value); }
    void put(std::string_view key, bool value) { _fields.emplace_hint(_fields.end(), key, value); }
    void put(std::string_view key, std::string_view value) {
        _fields.emplace_hint(_fields.end(), key, std::string(value));
    }
    void put(std::string_view key, const std::string& value) { _fields.emplace_hint(_fields.end(), key, value); }
    void put(std::string_view key, const char* value) = delete;
    void put(std::string_view key, int value) = delete;
    // A dictionary or list value.
    void put_value(std::string_view key, Json value) { _fields.emplace_hint(_fields.end(), key, std::move(value)); }

    Json finish() { return std::move(_out); }

    // The dictionary of a record that writes its fields with `write_fields(out)`.
    template <class Record>
    static Json of(const Record& record) {
        DictFields out;
        record.write_fields(out);
        return out.finish();
    }

private:
    Json _out;
    Json::object_t& _fields;
};

}  // namespace qv
