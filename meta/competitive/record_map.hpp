#pragma once
// A text-keyed map of JSON records that keeps the order in which keys were
// added (the competitive service walks accounts' profiles and results in that
// order) with a lookup by key that does not walk the records. Its stored form
// is an ordinary JSON object, which sorts its keys when written.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class RecordMap {
public:
    using Entry = std::pair<std::string, Json>;

    const Json* find(const std::string& key) const {
        const auto it = _index.find(key);
        return it == _index.end() ? nullptr : &_entries[it->second].second;
    }
    Json* find(const std::string& key) {
        const auto it = _index.find(key);
        return it == _index.end() ? nullptr : &_entries[it->second].second;
    }
    bool contains(const std::string& key) const { return _index.count(key) > 0; }

    // Replaces the record of a known key in its place; a new key goes last.
    Json& set(const std::string& key, Json value) {
        if (Json* held = find(key)) {
            *held = std::move(value);
            return *held;
        }
        _index.emplace(key, _entries.size());
        _entries.emplace_back(key, std::move(value));
        return _entries.back().second;
    }

    bool erase(const std::string& key) {
        return erase_if([&key](const std::string& k, const Json&) { return k == key; }) > 0;
    }
    // Removes every record for which `pred(key, record)` holds; the others keep
    // their order.
    template <class Pred>
    std::size_t erase_if(Pred pred) {
        std::vector<Entry> kept;
        kept.reserve(_entries.size());
        for (Entry& entry : _entries) {
            if (!pred(entry.first, entry.second)) kept.push_back(std::move(entry));
        }
        const std::size_t removed = _entries.size() - kept.size();
        _entries = std::move(kept);
        _reindex();
        return removed;
    }

    void clear() {
        _entries.clear();
        _index.clear();
    }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

    // Entries in the order of addition; a caller may change the records, never the keys.
    std::vector<Entry>& entries() { return _entries; }
    const std::vector<Entry>& entries() const { return _entries; }

    Json to_json() const {
        Json out = Json::object();
        for (const Entry& entry : _entries) out[entry.first] = entry.second;
        return out;
    }
    // The members of an object in its own key order; anything else gives an
    // empty map.
    static RecordMap from_json(const Json& object) {
        RecordMap out;
        if (!object.is_object()) return out;
        for (auto it = object.begin(); it != object.end(); ++it) out.set(it.key(), it.value());
        return out;
    }

private:
    void _reindex() {
        _index.clear();
        for (std::size_t i = 0; i < _entries.size(); ++i) _index[_entries[i].first] = i;
    }

    std::vector<Entry> _entries;
    std::unordered_map<std::string, std::size_t> _index;
};

}  // namespace qv
