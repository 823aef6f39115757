#pragma once
// What the authored characters promise the presentation: the names of their
// armed clips, and per race and gear slot the fit that places a gear piece in
// its socket. Fits come from a built-in table overlaid by the packaged fits
// file (written by the model gallery), or by a caller's overrides; the mount
// transform and the revision of the fits in force are derived from them.
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/math/transform3d.hpp"

namespace qv {

struct EquipmentFit {
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};  // degrees
    glm::vec3 scale{1.0f};
};

class ProductionCharacterContract {
public:
    static constexpr const char* FITS_PATH = "data/production_equipment_fits.json";

    // The armed clip name of a semantic, or the semantic itself.
    static std::string clip_for_semantic(std::string_view semantic);
    static const Json& armed_clips();
    static const Json& default_equipment_fits();

    static EquipmentFit equipment_fit_for(std::string_view race, std::string_view slot,
                                          const Json& overrides = Json::object(), int visual_tier = -1);
    static engine::Transform3D equipment_mount_transform(std::string_view race, std::string_view slot,
                                                         const Json& overrides = Json::object(),
                                                         int visual_tier = -1);
    static engine::Transform3D equipment_segment_mount_transform(std::string_view race, std::string_view slot,
                                                                 std::string_view segment_id,
                                                                 const Json& overrides = Json::object(),
                                                                 int visual_tier = -1);
    // Decimal text of the fixed string hash of the merged fits' plain JSON text.
    static std::string fit_revision();

    // The built-in table with the packaged fits file laid over it, read once a run.
    static const Json& merged_fits();
    // Replaces this run's merged fits by the built-in table laid over with the
    // file at `path` (the gallery's tools and the tests use it).
    static void load_fits_from(const std::string& path);

    // The basis Rx(90) . S . E of a fit, with E = Ry . Rx . Rz of its rotation.
    static engine::Transform3D transform_of(const EquipmentFit& fit);
};

}  // namespace qv
