#pragma once
// The gallery's manual equipment fit editor: per race, slot and tier it shows
// and edits the position, rotation and scale with which a gear piece sits on
// its socket, keeps the whole override set in memory (handed to the gear
// runtime on every application) and saves it at once after every change.
//
// Where it saves: the packaged fits file only in an explicit developer run
// and only when that file can be written; otherwise the per-user file,
// which reads lay over the packaged one so that no saved edit is undone.
// Every save is atomic, so a failed write never truncates a fits file, and a
// fits file that cannot be read is moved aside before the first save over it.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "ui/dev_tools/production_equipment_fit_field.hpp"

namespace qv {

class ProductionEquipmentFitEditor {
public:
    static constexpr std::string_view PROJECT_GEAR_FIT_SAVE_PATH = "data/production_equipment_fits.json";
    static constexpr std::string_view USER_GEAR_FIT_FILE = "production_equipment_fits.json";
    static constexpr std::array<std::string_view, 5> MANUAL_FIT_SLOTS{"weapon", "shield", "helm", "armor", "wings"};
    static constexpr std::array<std::string_view, 3> KINDS{"position", "rotation", "scale"};

    // What the editor reads of the gallery around it.
    struct Host {
        // The current model list entry ("race", "label", "gear_mounts").
        std::function<Json()> entry;
        // The stored tier of a slot key.
        std::function<int(const std::string&)> tier;
        // The gallery's tier text of a slot key at a tier.
        std::function<std::string(const std::string&, int)> tier_text;
        // The slot label of a slot key ("WEAPON", "HELMET", ...).
        std::function<std::string(const std::string&)> slot_label;
        std::function<void(const std::string&)> set_status;
        // Applies the gear again with the in-memory set.
        std::function<bool()> refresh_gear;
    };

    struct Paths {
        std::string packaged;  // full path of the packaged fits file
        std::string user;      // full path of the per-user fits file
        // An explicit developer run may write the packaged file.
        bool write_packaged = false;
    };

    struct Fit {
        glm::dvec3 position{0.0};
        glm::dvec3 rotation{0.0};
        glm::dvec3 scale{1.0};
    };

    ProductionEquipmentFitEditor(Host host, Paths paths);

    // Set-up: the stored set becomes the in-memory set.
    void _load_gear_fit_overrides();
    // The stored set: the file saves go to is read over the other, see above.
    Json _read_gear_fit_overrides() const;
    void _merge_latest_gear_fit_overrides();
    // True when the text reached a file.
    bool _save_gear_fit_overrides();
    // The file the next save writes.
    std::string save_target() const;
    // Why the fits file saves go to was last refused ("" when it was not), and
    // where it was kept.
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }

    std::string _fit_data_key(const std::string& slot) const;
    Fit _manual_fit_for_slot(const std::string& slot) const;
    void _refresh_fit_fields();
    void _on_fit_value_changed(std::string_view kind, int axis, double value);
    void _reset_current_fit();

    // The fit slot choice (clamped into the slots).
    void select_slot(int index);
    int selected_slot_index() const { return _fit_slot_select; }
    std::string selected_slot() const;
    // A spin step of one field: its value ± one step, then an edit.
    void step_field(std::string_view kind, int axis, int direction);

    const FitField& field(std::string_view kind, int axis) const;
    const std::string& target_text() const { return _target_text; }
    const Json& overrides() const { return _gear_fit_overrides; }
    Json& overrides() { return _gear_fit_overrides; }

    // The file text: tabs, keys sorted as texts, no final line break.
    static std::string file_text(const Json& set);
    // `over` laid fit key by fit key over `base`, races merged.
    static Json lay_over(const Json& base, const Json& over);

private:
    static int _kind_index(std::string_view kind);
    static Json _read_object(const std::string& path);
    // "" for a missing or readable fits file, else why it cannot be read.
    static std::string _unreadable_reason(const std::string& path);
    void _keep_unreadable_target(const std::string& target);
    bool _packaged_writable() const;

    Host _host;
    Paths _paths;
    Json _gear_fit_overrides = Json::object();
    int _fit_slot_select = 0;
    bool _updating_fit_fields = false;
    std::string _target_text;
    std::string _last_load_error;
    std::string _last_kept_path;
    std::array<std::array<FitField, 3>, 3> _fields;
};

}  // namespace qv
