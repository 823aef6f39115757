/*
 * Holds a map as a few typed fields plus a list of instance records kept as JSON objects, and
 * converts it to and from the file format. Loading runs from load_json to from_dict, saving from
 * to_dict through to_text to save_json. Edits find a record by its id and raise the revision when
 * they succeed. Because records stay JSON, keys that this code does not know survive a load and a
 * save. validate only reports problems and changes nothing.
 */
#include "map_creator/kubrel_map_document.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/saturating.hpp"
#include "core/user_data_dir.hpp"
#include "map_creator/kubrel_json_file.hpp"

namespace qv {
namespace {

// Strips the characters up to U+0020 from both ends.
std::string stripped(const std::string& text) {
    // The casts to unsigned char in both loops matter for UTF-8: where char is signed, bytes from
    // 0x80 up would be negative and be stripped as blanks. A text made only of blanks ends with b
    // equal to e and gives an empty string.
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    return text.substr(b, e - b);
}

// Requires at least three entries, the first three being numbers; further entries are ignored.
bool valid_vector_list(const OrderedJson& record, std::string_view key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array() || it->size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(*it)[i].is_number()) return false;
    }
    return true;
}

// The given default applies only when the key is absent. A member that is present but malformed
// goes through vector_from, which puts zeros in place of what it cannot read.
glm::vec3 vector_or(const OrderedJson& record, std::string_view key, const glm::vec3& missing) {
    const auto it = record.find(key);
    return it == record.end() ? missing : KubrelMapDocument::vector_from(*it);
}

// A finite double such as 1e39 is still too large for a float, so testing isfinite alone would not
// be enough.
bool fits_float(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

// Fills in a new map that starts at revision 1. The schema name and version are not stored in the
// document; to_dict adds them.
std::shared_ptr<KubrelMapDocument> KubrelMapDocument::create_empty(const std::string& map_id, const std::string& title,
                                                                   const glm::vec2& size) {
    auto doc = std::make_shared<KubrelMapDocument>();
    doc->id = map_id;
    doc->display_name = title;
    doc->map_size = size;
    doc->revision = 1;
    doc->environment = OrderedJson::object();
    doc->environment["biome"] = "green_forest";
    doc->environment["ground_material"] = "grass";
    doc->environment["camera_preset"] = "classic_high_2_5d";
    doc->roles = OrderedJson::object();
    doc->roles["player_slots"] = OrderedJson::array();
    // Takes the size as it is now: a 64 x 32 map gets [0, 0, 64, 32]. Assigning map_size later
    // does not change these bounds.
    doc->roles["camera_bounds"] = OrderedJson::array({0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)});
    return doc;
}

std::shared_ptr<KubrelMapDocument> KubrelMapDocument::load_json(const std::string& path, std::string* error) {
    const std::optional<OrderedJson> data = KubrelJsonFile::read_object(path);
    if (!data) {
        if (error != nullptr) *error = "map_unreadable";
        return nullptr;
    }
    return from_dict(*data, error);
}

// Refuses data with the wrong schema, the wrong version or a size beyond the float range. Other
// members that are missing or of the wrong kind get defaults, so a partly damaged map still opens.
// The error pointer may be null, and a refusal returns a null document.
std::shared_ptr<KubrelMapDocument> KubrelMapDocument::from_dict(const OrderedJson& data, std::string* error) {
    const auto refuse = [error](const char* why) {
        if (error != nullptr) *error = why;
        return std::shared_ptr<KubrelMapDocument>();
    };
    if (!data.is_object()) return refuse("map_unreadable");
    if (KubrelJsonFile::text_of(data, "schema") != SCHEMA) return refuse("map_schema_unknown");
    if (KubrelJsonFile::integer_of(data, "schema_version", -1) != SCHEMA_VERSION) return refuse("map_schema_unknown");
    // Removes a code left by an earlier load. The size check further down can still set a new one.
    if (error != nullptr) error->clear();
    auto doc = std::make_shared<KubrelMapDocument>();
    doc->id = KubrelJsonFile::text_of(data, "id", "untitled_map");
    doc->display_name = KubrelJsonFile::text_of(data, "display_name", "Untitled Map");
    doc->revision = KubrelJsonFile::integer_of(data, "revision", 1);
    // A size of the wrong kind, too short or with entries that are not numbers keeps the default.
    const auto size = data.find("map_size");
    if (size != data.end() && size->is_array() && size->size() >= 2 && (*size)[0].is_number() &&
        (*size)[1].is_number()) {
        const double x = (*size)[0].get<double>();
        const double y = (*size)[1].get<double>();
        // A size a float cannot hold would turn into infinity here and be
        // saved as null; refuse it rather than silently fall back to 64 x 64.
        if (!fits_float(x) || !fits_float(y)) return refuse("map_size_invalid");
        doc->map_size = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    }
    // Every number of the free-form parts is a real, as the reader takes them.
    doc->environment = KubrelJsonFile::object_of(data, "environment");
    KubrelJsonFile::numbers_to_reals(doc->environment);
    doc->roles = KubrelJsonFile::object_of(data, "roles");
    KubrelJsonFile::numbers_to_reals(doc->roles);
    const auto list = data.find("instances");
    if (list != data.end() && list->is_array()) {
        for (const OrderedJson& entry : *list) {
            // Entries that are not objects are skipped, so each record loaded here can be edited
            // by key, as update_transform does. A skipped entry is no longer there at the next
            // save.
            if (!entry.is_object()) continue;
            doc->instances.push_back(entry);
            // Converts the copy in the document; the caller's data stays as it was.
            KubrelJsonFile::numbers_to_reals(doc->instances.back());
        }
    }
    return doc;
}

// The order of these assignments is the order of the keys in the file, so moving one changes the
// text of every saved map.
OrderedJson KubrelMapDocument::to_dict() const {
    OrderedJson out = OrderedJson::object();
    out["schema"] = SCHEMA;
    out["schema_version"] = SCHEMA_VERSION;
    out["id"] = id;
    out["display_name"] = display_name;
    out["revision"] = revision;
    out["map_size"] = OrderedJson::array({static_cast<double>(map_size.x), static_cast<double>(map_size.y)});
    out["environment"] = environment;
    out["roles"] = roles;
    OrderedJson list = OrderedJson::array();
    for (const OrderedJson& record : instances) list.push_back(record);
    out["instances"] = std::move(list);
    // Only the two counters are integers in the file; every other number is a real.
    for (const char* key : {"map_size", "environment", "roles", "instances"}) KubrelJsonFile::numbers_to_reals(out[key]);
    return out;
}

std::string KubrelMapDocument::to_text() const { return KubrelJsonFile::pretty(to_dict()); }

// Returns SAVE_OK or an errno value that tells why the write failed.
int KubrelMapDocument::save_json(const std::string& path) const {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Missing folders are created only below the user data directory, so a mistyped path elsewhere
    // does not leave new folders behind. The error code is not examined, because the write that
    // follows decides the result.
    if (!folder.empty() && KubrelJsonFile::lies_inside(UserDataDir::path(), folder.string())) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    // Through a temporary file and a rename, so a crash mid-save leaves the old map whole.
    errno = 0;
    const AtomicFile::WriteOutcome outcome = AtomicFile::write_text_checked(path, to_text());
    if (outcome == AtomicFile::WriteOutcome::WRITTEN) return SAVE_OK;
    // errno was cleared before the write, so a value found here was set since then. EIO is used
    // when the write failed without leaving one.
    return errno != 0 ? errno : EIO;
}

// Returns the lowest free serial for the prefab: with tree_001 and tree_003 taken, the next id is
// tree_002. An id freed by a removal can therefore be given out again. Serials are padded to three
// digits and simply grow longer from 1000 on. The search always ends, since only finitely many ids
// are taken.
std::string KubrelMapDocument::_next_instance_id(const std::string& prefab_id) const {
    std::set<std::string> taken;
    for (const OrderedJson& record : instances) taken.insert(KubrelJsonFile::text_of(record, "id"));
    for (long long serial = 1;; ++serial) {
        std::string digits = std::to_string(serial);
        if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
        std::string candidate = prefab_id + "_" + digits;
        if (taken.count(candidate) == 0) return candidate;
    }
}

// A hand-edited revision may already sit at the top of the range: it stays
// there rather than wrap to a negative one.
void KubrelMapDocument::_bump_revision() { revision = Saturating::add(revision, 1); }

// Returns the first match or -1. Loaded files may contain the same id twice, and edits then reach
// only the first of those records. The index is good only until the list changes.
int KubrelMapDocument::_find(const std::string& instance_id) const {
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (KubrelJsonFile::text_of(instances[i], "id") == instance_id) return static_cast<int>(i);
    }
    return -1;
}

// Widening a float to a double exposes its rounding: 0.1f is stored as 0.10000000149011612.
// Reading that back gives the same float.
OrderedJson KubrelMapDocument::vector_list(const glm::vec3& v) {
    return OrderedJson::array({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

// Never fails: a value that is not a list or has fewer than three entries gives the zero vector,
// and a single entry that is not a number becomes 0, so [1, "x", 3] reads as (1, 0, 3).
glm::vec3 KubrelMapDocument::vector_from(const OrderedJson& value) {
    if (!value.is_array() || value.size() < 3) return glm::vec3(0.0f);
    glm::vec3 out(0.0f);
    for (int i = 0; i < 3; ++i) {
        const OrderedJson& entry = value[static_cast<std::size_t>(i)];
        out[i] = entry.is_number() ? static_cast<float>(entry.get<double>()) : 0.0f;
    }
    return out;
}

// Appends a record with a fresh id and returns that id. The prefab is not checked here; validate
// does that against a list of known ones. Properties that are not an object are replaced by an
// empty one.
std::string KubrelMapDocument::add_instance(const std::string& prefab_id, const glm::vec3& position,
                                            double rotation_y_deg, const glm::vec3& scale,
                                            const OrderedJson& properties) {
    const std::string new_id = _next_instance_id(prefab_id);
    OrderedJson record = OrderedJson::object();
    record["id"] = new_id;
    record["prefab_id"] = prefab_id;
    record["position"] = vector_list(position);
    record["rotation_y_deg"] = rotation_y_deg;
    record["scale"] = vector_list(scale);
    record["properties"] = properties.is_object() ? properties : OrderedJson::object();
    instances.push_back(std::move(record));
    _bump_revision();
    return new_id;
}

bool KubrelMapDocument::remove_instance(const std::string& instance_id) {
    const int at = _find(instance_id);
    if (at < 0) return false;
    // The other records keep their order, but those behind the removed one move down by one, so
    // callers should hold on to ids rather than positions.
    instances.erase(instances.begin() + at);
    _bump_revision();
    return true;
}

// Returns a copy, so changing it leaves the document as it was; an unknown id gives an empty
// object.
OrderedJson KubrelMapDocument::instance_by_id(const std::string& instance_id) const {
    const int at = _find(instance_id);
    return at < 0 ? OrderedJson::object() : instances[static_cast<std::size_t>(at)];
}

bool KubrelMapDocument::update_transform(const std::string& instance_id, const glm::vec3& position,
                                         double rotation_y_deg, const glm::vec3& scale) {
    const int at = _find(instance_id);
    if (at < 0) return false;
    // Starting from the existing record keeps its id, prefab, properties and any further keys;
    // only the three transform members are overwritten.
    OrderedJson record = instances[static_cast<std::size_t>(at)];
    record["position"] = vector_list(position);
    record["rotation_y_deg"] = rotation_y_deg;
    record["scale"] = vector_list(scale);
    instances[static_cast<std::size_t>(at)] = std::move(record);
    _bump_revision();
    return true;
}

// Builds the new record through add_instance, which supplies the id and raises the revision once.
// Only the prefab, transform and properties are carried over, not other keys of the source. An
// unknown id returns an empty string and changes nothing.
std::string KubrelMapDocument::duplicate_instance(const std::string& instance_id, const glm::vec3& offset) {
    const int at = _find(instance_id);
    if (at < 0) return "";
    // A copy rather than a reference, since add_instance appends to the same vector and may move
    // its elements.
    const OrderedJson source = instances[static_cast<std::size_t>(at)];
    const glm::vec3 position = vector_or(source, "position", glm::vec3(0.0f)) + offset;
    const double rotation = KubrelJsonFile::real_of(source, "rotation_y_deg", 0.0);
    // A record without a scale is taken as unscaled, hence 1 and not 0 as for the position.
    const glm::vec3 scale = vector_or(source, "scale", glm::vec3(1.0f));
    return add_instance(KubrelJsonFile::text_of(source, "prefab_id"), position, rotation, scale,
                        KubrelJsonFile::object_of(source, "properties"));
}

// Collects every problem instead of stopping at the first; an empty result means none was found.
// Codes about an instance carry its id after a colon, and that part is empty when the record has
// no id.
std::vector<std::string> KubrelMapDocument::validate(const std::vector<std::string>& known_prefabs) const {
    std::vector<std::string> codes;
    if (stripped(id).empty()) codes.emplace_back("map_id_required");
    if (stripped(display_name).empty()) codes.emplace_back("display_name_required");
    // Written as a negated comparison so that NaN fails as well, because NaN > 0 is false.
    if (!(map_size.x > 0.0f) || !(map_size.y > 0.0f) || !std::isfinite(map_size.x) || !std::isfinite(map_size.y)) codes.emplace_back("map_size_invalid");
    std::set<std::string> seen;
    for (const OrderedJson& record : instances) {
        const std::string instance_id = KubrelJsonFile::text_of(record, "id");
        if (instance_id.empty()) {
            codes.emplace_back("instance_id_required");
        } else if (!seen.insert(instance_id).second) {
            codes.push_back("duplicate_instance:" + instance_id);
        }
        const std::string prefab_id = KubrelJsonFile::text_of(record, "prefab_id");
        if (prefab_id.empty()) {
            // An empty list of known prefabs turns the unknown_prefab check off instead of
            // reporting every instance.
            codes.push_back("instance_prefab_required:" + instance_id);
        } else if (!known_prefabs.empty() &&
                   std::find(known_prefabs.begin(), known_prefabs.end(), prefab_id) == known_prefabs.end()) {
            codes.push_back("unknown_prefab:" + instance_id + ":" + prefab_id);
        }
        if (!valid_vector_list(record, "position")) codes.push_back("instance_position_invalid:" + instance_id);
        if (!valid_vector_list(record, "scale")) codes.push_back("instance_scale_invalid:" + instance_id);
    }
    return codes;
}

}  // namespace qv
