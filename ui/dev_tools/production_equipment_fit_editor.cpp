/*
 * Lets a user nudge how a gear piece sits on a model and stores each nudge at once. An edit or a
 * reset takes one path: the stored set is merged into the set in memory, one fit key changes
 * there, the whole set is written out, and the host applies the gear again. The merge has to come
 * before the change, because stored values win over those in memory. Only the slot choice is kept
 * here; the model and its tiers are asked from the host callbacks each time, and any callback may
 * be unset.
 */
#include "ui/dev_tools/production_equipment_fit_editor.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/text_format.hpp"
#include "ui/kit/menu_text.hpp"

namespace qv {

namespace {

// An array read as its first three numbers; anything else is the zero vector.
glm::dvec3 vector_of(const Json& value) {
    if (!value.is_array() || value.size() < 3) return glm::dvec3(0.0);
    glm::dvec3 out(0.0);
    // Elements are checked one by one, since reading a text or null as a double would throw: [1,
    // "a", 3] gives (1, 0, 3).
    for (int i = 0; i < 3; ++i) out[i] = value[i].is_number() ? value[i].get<double>() : 0.0;
    return out;
}

Json array_of(const glm::dvec3& v) { return Json::array({v.x, v.y, v.z}); }

// The result points into the object passed in, which has to outlive it. Callers therefore hold the
// host's entry, which arrives by value, in a local before looking into it.
const Json* member(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

std::string race_of(const Json& entry) {
    const Json* race = member(entry, "race");
    return race != nullptr && race->is_string() ? race->get<std::string>() : std::string();
}

}  // namespace

ProductionEquipmentFitEditor::ProductionEquipmentFitEditor(Host host, Paths paths)
    : _host(std::move(host)), _paths(std::move(paths)) {
    // Each row is minimum, maximum, step and starting value, and the rows follow the order of
    // KINDS. The same index picks a kind's name and its fields, so both orders have to change
    // together.
    const FitField kinds[3] = {{-0.5, 0.5, 0.005, 0.0}, {-180.0, 180.0, 1.0, 0.0}, {0.1, 3.0, 0.01, 1.0}};
    for (int k = 0; k < 3; ++k) _fields[k].fill(kinds[k]);
}

int ProductionEquipmentFitEditor::_kind_index(std::string_view kind) {
    for (int k = 0; k < 3; ++k) {
        if (KINDS[k] == kind) return k;
    }
    return -1;
}

// An unknown kind falls back to position and a bad axis to X, so the reference is valid for any
// input. Code that writes has to check the kind itself, as _on_fit_value_changed does.
const FitField& ProductionEquipmentFitEditor::field(std::string_view kind, int axis) const {
    const int k = _kind_index(kind);
    return _fields[k < 0 ? 0 : k][axis < 0 || axis > 2 ? 0 : axis];
}

// A missing, unreadable or malformed file reads as an empty object, and the caller cannot tell
// which it was. _unreadable_reason makes that distinction before a save.
Json ProductionEquipmentFitEditor::_read_object(const std::string& path) {
    if (path.empty()) return Json::object();
    const std::optional<std::string> text = AtomicFile::read_text(path);
    if (!text) return Json::object();
    std::optional<Json> parsed = JsonText::parse(*text);
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::string ProductionEquipmentFitEditor::_unreadable_reason(const std::string& path) {
    if (path.empty() || !AtomicFile::exists(path)) return {};
    const std::optional<std::string> text = AtomicFile::read_text(path);
    if (!text) return "fits_file_unreadable";
    const std::optional<Json> parsed = JsonText::parse(*text);
    // Well-formed text whose top level is not an object, such as [], counts as corrupt too.
    return parsed && parsed->is_object() ? std::string() : std::string("fits_file_corrupt");
}

void ProductionEquipmentFitEditor::_keep_unreadable_target(const std::string& target) {
    // Read as empty, the file would be replaced by this session's fits alone
    // and every earlier fit in it lost: keep it aside first.
    const std::string reason = _unreadable_reason(target);
    if (reason.empty()) return;
    _last_load_error = reason;
    // An empty path here is what _save_gear_fit_overrides takes to mean that the file is still in
    // place.
    _last_kept_path =
        AtomicFile::keep_refused("fit editor", target, reason, static_cast<std::int64_t>(std::time(nullptr)));
}

// Merging stops at the fit key: with "weapon" and "helm" for orc in the base and only "weapon" in
// the upper set, the result has the upper "weapon" and the base "helm". A fit is replaced whole,
// not position by position. A race that is not an object replaces the base race entirely.
Json ProductionEquipmentFitEditor::lay_over(const Json& base, const Json& over) {
    Json out = base.is_object() ? base : Json::object();
    if (!over.is_object()) return out;
    for (const auto& [race, fits] : over.items()) {
        if (!fits.is_object()) {
            out[race] = fits;
            continue;
        }
        Json merged = out.contains(race) && out[race].is_object() ? out[race] : Json::object();
        for (const auto& [key, fit] : fits.items()) merged[key] = fit;
        out[race] = std::move(merged);
    }
    return out;
}

bool ProductionEquipmentFitEditor::_packaged_writable() const {
    if (!_paths.write_packaged || _paths.packaged.empty()) return false;
    // Decided without opening the file, so nothing is truncated on the way.
    std::error_code ec;
    const std::filesystem::path p(_paths.packaged);
    // An existing file is judged by its own permission. A missing one is judged by its folder, and
    // a folder that does not exist fails the test, so saves then go to the per-user file.
    if (std::filesystem::exists(p, ec)) return ::access(p.c_str(), W_OK) == 0;
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    return ::access(folder.c_str(), W_OK) == 0;
}

// Worked out anew on each call, so a change of permissions moves the target during a session. The
// result is empty when the packaged file is ruled out and no per-user path was given.
std::string ProductionEquipmentFitEditor::save_target() const {
    return _packaged_writable() ? _paths.packaged : _paths.user;
}

Json ProductionEquipmentFitEditor::_read_gear_fit_overrides() const {
    const bool packaged_exists = !_paths.packaged.empty() && AtomicFile::exists(_paths.packaged);
    const bool user_exists = !_paths.user.empty() && AtomicFile::exists(_paths.user);
    if (_packaged_writable()) {
        // Saves go to the packaged file: it is the stored set.
        if (packaged_exists) return _read_object(_paths.packaged);
        // With no packaged file yet, the per-user fits are the starting point and reach the
        // packaged file with the next save.
        return user_exists ? _read_object(_paths.user) : Json::object();
    }
    // Saves go to the per-user file, laid over the packaged one.
    Json stored = packaged_exists ? _read_object(_paths.packaged) : Json::object();
    if (user_exists) stored = lay_over(stored, _read_object(_paths.user));
    return stored;
}

void ProductionEquipmentFitEditor::_load_gear_fit_overrides() {
    Json stored = _read_gear_fit_overrides();
    // An empty result leaves the set in memory untouched.
    if (!stored.empty()) _gear_fit_overrides = std::move(stored);
}

// Stored fits replace those in memory key by key, and keys known only in memory stay. Each save
// writes the whole set, so without this step fits written to the file by another process would be
// lost. Called after an edit, it would put the old stored value back over the new one.
void ProductionEquipmentFitEditor::_merge_latest_gear_fit_overrides() {
    const Json stored = _read_gear_fit_overrides();
    for (const auto& [race, fits] : stored.items()) {
        Json merged = _gear_fit_overrides.contains(race) && _gear_fit_overrides[race].is_object()
                          ? _gear_fit_overrides[race]
                          : Json::object();
        if (fits.is_object()) {
            for (const auto& [key, fit] : fits.items()) merged[key] = fit;
        }
        _gear_fit_overrides[race] = std::move(merged);
    }
}

std::string ProductionEquipmentFitEditor::file_text(const Json& set) {
    // Objects keep their keys sorted as byte strings; one tab per level.
    return set.dump(1, '\t');
}

bool ProductionEquipmentFitEditor::_save_gear_fit_overrides() {
    const std::string target = save_target();
    if (target.empty()) return false;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // The error code is dropped on purpose of the flow: a folder that could not be made shows up
    // as a failed write below.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Has to run before the write, which replaces whatever the target holds.
    _keep_unreadable_target(target);
    if (!_last_load_error.empty() && _last_kept_path.empty()) {
        // It could not be moved aside: leave it whole rather than write over it.
        if (_host.set_status) _host.set_status("FIT NOT SAVED: " + target + " cannot be read and cannot be moved aside");
        return false;
    }
    if (!AtomicFile::write_text(target, file_text(_gear_fit_overrides))) {
        if (_host.set_status) _host.set_status("FIT NOT SAVED: cannot write " + target);
        return false;
    }
    if (_host.set_status) {
        const Json entry = _host.entry ? _host.entry() : Json::object();
        const Json* label = member(entry, "label");
        // The temporary strings behind these c_str() pointers live until the end of the full
        // expression, so the formatting has to stay within this one statement.
        std::string status = TextFormat::printf(
            "SAVED %s %s FIT\n%s", label != nullptr && label->is_string() ? label->get<std::string>().c_str() : "",
            _host.slot_label ? _host.slot_label(selected_slot()).c_str() : "", target.c_str());
        if (!_last_kept_path.empty()) status += "\nUnreadable fits file kept at " + _last_kept_path;
        _host.set_status(status);
    }
    return true;
}

std::string ProductionEquipmentFitEditor::selected_slot() const {
    return std::string(MANUAL_FIT_SLOTS[static_cast<std::size_t>(_fit_slot_select)]);
}

void ProductionEquipmentFitEditor::select_slot(int index) {
    // Clamps instead of wrapping: 7 becomes 4 and -1 becomes 0. Callers that want to go round the
    // list wrap the index first.
    _fit_slot_select = index < 0 ? 0 : (index > 4 ? 4 : index);
    _refresh_fit_fields();
}

// Tier 3 of "weapon" gives "weapon_t3" and tier 0 gives "weapon_t0". A negative tier gives the
// bare slot name, which is also the key of a fit shared by all tiers of the slot.
std::string ProductionEquipmentFitEditor::_fit_data_key(const std::string& slot) const {
    const int tier = _host.tier ? _host.tier(slot) : 0;
    if (tier < 0) return slot;
    return TextFormat::printf("%s_t%d", slot.c_str(), tier);
}

// Looks for the tier's own entry first, then for the slot-wide one, and fills each kind that the
// chosen entry lacks from the model's mount. A tier entry hides the slot-wide entry completely,
// even for kinds it does not hold. What no source gives stays at position 0, rotation 0 and scale
// 1.
ProductionEquipmentFitEditor::Fit ProductionEquipmentFitEditor::_manual_fit_for_slot(const std::string& slot) const {
    Fit fit;
    bool known = false;
    for (std::string_view s : MANUAL_FIT_SLOTS) known = known || s == slot;
    if (!known) return fit;
    const Json entry = _host.entry ? _host.entry() : Json::object();
    const Json* race_fits = member(_gear_fit_overrides, race_of(entry));
    const Json* stored = race_fits != nullptr ? member(*race_fits, _fit_data_key(slot)) : nullptr;
    if (stored == nullptr && race_fits != nullptr) stored = member(*race_fits, slot);
    const Json* mounts = member(entry, "gear_mounts");
    const Json* mount = mounts != nullptr ? member(*mounts, slot) : nullptr;
    // Paired by index with KINDS and the targets below; the mount names its rotation differently
    // from a stored fit.
    const char* mount_keys[3] = {"position", "rotation_degrees", "scale"};
    glm::dvec3* targets[3] = {&fit.position, &fit.rotation, &fit.scale};
    for (int k = 0; k < 3; ++k) {
        const Json* value = stored != nullptr ? member(*stored, std::string(KINDS[k])) : nullptr;
        if (value == nullptr && mount != nullptr) value = member(*mount, mount_keys[k]);
        if (value != nullptr) *targets[k] = vector_of(*value);
    }
    return fit;
}

void ProductionEquipmentFitEditor::_refresh_fit_fields() {
    // While this is set, _on_fit_value_changed ignores calls, so filling the fields cannot be
    // taken for an edit and saved.
    _updating_fit_fields = true;
    const std::string slot = selected_slot();
    const Json entry = _host.entry ? _host.entry() : Json::object();
    const int tier = _host.tier ? _host.tier(slot) : 0;
    _target_text = TextFormat::printf("EDITING ONLY: %s / %s / %s  \xE2\x86\x92  %s", MenuText::upper(race_of(entry)).c_str(),
                                      _host.slot_label ? _host.slot_label(slot).c_str() : slot.c_str(),
                                      _host.tier_text ? _host.tier_text(slot, tier).c_str() : "",
                                      _fit_data_key(slot).c_str());
    const Fit fit = _manual_fit_for_slot(slot);
    const glm::dvec3 values[3] = {fit.position, fit.rotation, fit.scale};
    for (int k = 0; k < 3; ++k) {
        // Only the shown value is snapped, not the stored one: a stored position of -0.0372 is
        // 7.44 steps of 0.005 and shows as -0.035.
        for (int a = 0; a < 3; ++a) _fields[k][a].value = _fields[k][a].accepted(values[k][a]);
    }
    _updating_fit_fields = false;
}

void ProductionEquipmentFitEditor::_on_fit_value_changed(std::string_view kind, int axis, double value) {
    const int k = _kind_index(kind);
    if (_updating_fit_fields || k < 0 || axis < 0 || axis > 2) return;
    _fields[k][axis].value = _fields[k][axis].accepted(value);
    _merge_latest_gear_fit_overrides();
    const Json entry = _host.entry ? _host.entry() : Json::object();
    const std::string race = race_of(entry);
    const std::string slot = selected_slot();
    const std::string key = _fit_data_key(slot);
    Json race_fits = _gear_fit_overrides.contains(race) && _gear_fit_overrides[race].is_object()
                         ? _gear_fit_overrides[race]
                         : Json::object();
    // Taken after the merge, so it reflects what is stored now.
    const Fit shown = _manual_fit_for_slot(slot);
    Json fit;
    if (race_fits.contains(key) && race_fits[key].is_object()) {
        fit = race_fits[key];
    } else {
        // The first edit of a tier copies the complete shown fit, all nine numbers, into the
        // tier's own entry. From then on the tier no longer follows the slot-wide entry.
        fit = {{"position", array_of(shown.position)}, {"rotation", array_of(shown.rotation)},
               {"scale", array_of(shown.scale)}};
    }
    const glm::dvec3 shown_values[3] = {shown.position, shown.rotation, shown.scale};
    const std::string kind_key(KINDS[k]);
    Json values = fit.contains(kind_key) && fit[kind_key].is_array() ? fit[kind_key] : array_of(shown_values[k]);
    while (values.size() < 3) values.push_back(0);
    // Only the edited axis takes the field's snapped value; the other two keep their stored
    // precision.
    values[static_cast<std::size_t>(axis)] = _fields[k][axis].value;
    fit[kind_key] = std::move(values);
    race_fits[key] = std::move(fit);
    _gear_fit_overrides[race] = std::move(race_fits);
    // The result is not used: after a failed save the edit still stands in memory and is still
    // applied to the model.
    _save_gear_fit_overrides();
    if (_host.refresh_gear) _host.refresh_gear();
}

void ProductionEquipmentFitEditor::step_field(std::string_view kind, int axis, int direction) {
    const FitField& f = field(kind, axis);
    // Steps from the snapped field value, so 0.035 goes to 0.04. At the end of the range the value
    // stays put, but the edit is still stored and saved.
    _on_fit_value_changed(kind, axis, f.value + f.step * static_cast<double>(direction));
}

void ProductionEquipmentFitEditor::_reset_current_fit() {
    _merge_latest_gear_fit_overrides();
    const Json entry = _host.entry ? _host.entry() : Json::object();
    const std::string race = race_of(entry);
    if (_gear_fit_overrides.contains(race) && _gear_fit_overrides[race].is_object()) {
        Json race_fits = _gear_fit_overrides[race];
        // Removes only the entry of the current tier, and a missing key is no error. The fields
        // then show the slot-wide entry if there is one, else the model's mount.
        race_fits.erase(_fit_data_key(selected_slot()));
        if (race_fits.empty()) {
            _gear_fit_overrides.erase(race);
        } else {
            _gear_fit_overrides[race] = std::move(race_fits);
        }
    }
    _save_gear_fit_overrides();
    _refresh_fit_fields();
    if (_host.refresh_gear) _host.refresh_gear();
}

}  // namespace qv
