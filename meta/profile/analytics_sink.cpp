/*
 * Keeps the queue of analytics events as a JSON array in memory and copies it to a file after
 * changes. An event enters through record or is read back by _load, and both pass it through
 * _validate_event, so the queue holds only what the current lists allow. pending_batch hands
 * events out without removing them; they leave later, when acknowledge names their ids, when their
 * timestamps fall outside the accepted window, or on clear. record, acknowledge and clear report a
 * failed save but do not undo the change, so memory can be ahead of the file.
 */
#include "meta/profile/analytics_sink.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"

namespace qv {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

Json property_error(std::string_view error, const std::string& key) {
    return {{"valid", false}, {"error", error}, {"property", key}};
}

// A fresh id of the prefix, or "" when the random source gives nothing.
std::string new_id(std::string_view prefix, std::size_t bytes) { return SecureRandom::id(prefix, bytes).value_or(""); }

}  // namespace

// The sink keeps a pointer to the clock, so the clock must outlive it.
AnalyticsSink AnalyticsSink::load_or_create(const std::string& path, const Clock& clock) {
    AnalyticsSink sink(path, clock);
    sink._load();
    return sink;
}

// Stops at the first failure. The forbidden list is consulted before the allowed one, so a key
// such as "email" gets the personal-data error rather than the general one.
Json AnalyticsSink::_validate_event(const Json& event_name, const Json& properties) {
    if (!event_name.is_string() || !listed(ALLOWED_EVENTS, event_name.get<std::string>())) {
        return {{"valid", false}, {"error", "event_not_allowlisted"}};
    }
    if (!properties.is_object()) return {{"valid", false}, {"error", "property_value_type_rejected"}};
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        if (listed(FORBIDDEN_PROPERTY_KEYS, key)) return property_error("pii_property_rejected", key);
        if (!listed(ALLOWED_PROPERTY_KEYS, key)) return property_error("property_not_allowlisted", key);
        if (value.is_string()) {
            if (PlainText::char_count(value.get<std::string>()) > MAX_TEXT_LENGTH) {
                return property_error("property_value_too_long", key);
            }
        } else if (value.is_number_integer() && !value.is_number_unsigned()) {
            // Signed values pass from -2147483647 to 2147483647 inclusive; -2147483648 is refused.
            const std::int64_t n = value.get<std::int64_t>();
            if (n > MAX_MAGNITUDE || n < -MAX_MAGNITUDE) return property_error("property_value_out_of_range", key);
        } else if (value.is_number_unsigned()) {
            // Read as unsigned because a conversion to int64 could wrap: 18446744073709551615
            // would become -1 and pass the range check.
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(MAX_MAGNITUDE)) {
                return property_error("property_value_out_of_range", key);
            }
        } else if (value.is_number_float()) {
            const double x = value.get<double>();
            // NaN compares false with everything, so the magnitude test alone would let it
            // through.
            if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(MAX_MAGNITUDE)) {
                return property_error("property_value_out_of_range", key);
            }
        } else if (!value.is_boolean()) {
            // Null, arrays and nested objects end here, which keeps the properties flat.
            return property_error("property_value_type_rejected", key);
        }
    }
    return {{"valid", true}};
}

Json AnalyticsSink::record(const std::string& event_name, const Json& properties) {
    Json validation = _validate_event(event_name, properties);
    if (!validation["valid"].get<bool>()) {
        validation["recorded"] = false;
        return validation;
    }
    // A full queue refuses the new event and keeps the old ones, whereas _load drops the oldest.
    if (_events.size() >= MAX_PENDING_EVENTS) return {{"recorded", false}, {"error", "analytics_queue_full"}};
    const std::string id = new_id("event", 16);
    if (id.empty()) return {{"recorded", false}, {"error", "secure_random_unavailable"}};
    const std::int64_t now = _clock->unix_seconds();
    const Json entry = {{"event_id", id},
                        {"event", event_name},
                        {"created_at_unix", now < 0 ? 0 : now},
                        {"properties", properties}};
    _events.push_back(entry);
    const bool saved = save();
    return {{"recorded", true}, {"saved", saved}, {"entry", entry}};
}

// Both ends of the window are inclusive. With the clock at 10000000, entries stamped from 7321600
// to 10000300 stay. The file is rewritten only when something was dropped.
void AnalyticsSink::_prune_unuploadable_timestamps() {
    const std::int64_t now = _clock->unix_seconds();
    Json kept = Json::array();
    for (const Json& entry : _events) {
        const std::int64_t at = Dict::get_int(entry, "created_at_unix", 0);
        if (at >= now - MAX_EVENT_AGE_SECONDS && at <= now + FUTURE_TOLERANCE_SECONDS) kept.push_back(entry);
    }
    if (kept.size() != _events.size()) {
        _events = std::move(kept);
        save();
    }
}

Json AnalyticsSink::pending_batch(std::int64_t limit) {
    _prune_unuploadable_timestamps();
    // A limit of 0 or less still yields one event, and a limit of 100 yields 32.
    const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, MAX_BATCH_SIZE));
    Json batch = Json::array();
    for (std::size_t i = 0; i < _events.size() && i < count; ++i) batch.push_back(_events[i]);
    return batch;
}

// Unknown and repeated ids have no effect, so the same acknowledgement can arrive twice. Anything
// but an array removes nothing, yet still saves and reports applied.
Json AnalyticsSink::acknowledge(const Json& event_ids) {
    std::set<std::string> ids;
    if (event_ids.is_array()) {
        for (const Json& id : event_ids) {
            const std::string text = id.is_string() ? id.get<std::string>() : JsonText::plain(id);
            // An empty id is left out so that it cannot match entries whose own id is empty.
            if (!text.empty()) ids.insert(text);
        }
    }
    Json kept = Json::array();
    for (const Json& entry : _events) {
        if (ids.count(Dict::get_string(entry, "event_id")) == 0) kept.push_back(entry);
    }
    // Counted before kept is moved from, since its size means nothing afterwards.
    const std::int64_t removed = static_cast<std::int64_t>(_events.size() - kept.size());
    _events = std::move(kept);
    const bool saved = save();
    return {{"applied", true}, {"removed", removed}, {"pending", _events.size()}, {"saved", saved}};
}

Json AnalyticsSink::snapshot() const {
    Json counts = Json::object();
    for (const Json& entry : _events) {
        std::string name = Dict::get_string(entry, "event");
        if (name.empty()) name = "unknown";
        counts[name] = counts.value(name, 0) + 1;
    }
    return {{"schema", SCHEMA_VERSION}, {"pending", _events.size()}, {"counts", counts}};
}

Json AnalyticsSink::clear() {
    const std::size_t removed = _events.size();
    _events = Json::array();
    const bool saved = save();
    return {{"applied", true}, {"removed", removed}, {"saved", saved}};
}

bool AnalyticsSink::save() {
    // Without a path the queue lives in memory only, and callers see "saved" as false.
    if (_storage_path.empty()) return false;
    const Json doc = {{"schema", SCHEMA_VERSION}, {"events", _events}};
    return AtomicFile::write_text(_storage_path, JsonText::canonical(doc));
}

void AnalyticsSink::_load() {
    if (_storage_path.empty() || !AtomicFile::exists(_storage_path)) return;
    const auto text = AtomicFile::read_text(_storage_path);
    const auto doc = text ? JsonText::parse(*text) : std::nullopt;
    // Unreadable text, a document that is not an object and a missing schema all become 0, which
    // the next check refuses. Past that check doc is therefore known to hold an object.
    const std::int64_t schema = doc && doc->is_object() ? Dict::get_int(*doc, "schema", 0) : 0;
    if (schema != 1 && schema != SCHEMA_VERSION) {
        // Kept aside for inspection, never overwritten by the next save.
        _last_load_error = doc && doc->is_object() ? "analytics_queue_schema_unsupported" : "analytics_queue_unreadable";
        _last_kept_path = AtomicFile::keep_refused("analytics queue", _storage_path, _last_load_error, _clock->unix_seconds());
        return;
    }
    bool rewrite = schema == 1;
    for (const Json& element : Dict::get_array(*doc, "events")) {
        if (!element.is_object()) continue;
        const Json properties = element.contains("properties") ? element["properties"] : Json::object();
        if (!_validate_event(element.value("event", Json()), properties)["valid"].get<bool>()) continue;
        Json entry = element;
        entry["properties"] = properties;
        if (Dict::get_string(entry, "event_id").empty()) {
            // The new id is written back to the file, so the entry keeps it across restarts and
            // can be acknowledged by it.
            entry["event_id"] = new_id("legacy", 32);
            rewrite = true;
        }
        const std::int64_t at = Dict::get_int(entry, "created_at_unix", 0);
        entry["created_at_unix"] = at < 0 ? 0 : at;
        _events.push_back(std::move(entry));
    }
    if (_events.size() > MAX_PENDING_EVENTS) {
        // The oldest entries are at the front: with 600 stored, the first 88 go.
        _events.erase(_events.begin(), _events.begin() + static_cast<std::ptrdiff_t>(_events.size() - MAX_PENDING_EVENTS));
        rewrite = true;
    }
    if (rewrite) save();
}

}  // namespace qv
