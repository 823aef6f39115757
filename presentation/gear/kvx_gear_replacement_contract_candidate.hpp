#pragma once
// The one place that knows where each gear slot sits on an authored skeleton:
// every slot hangs its piece from a bone attachment of a fixed name bound to
// the slot's own bone, and replacing a slot always removes what it held. The
// devil's wing armour rides its six wing bones in segments and its leg
// segments stay hidden. Holds no state: everything lives in node metadata.
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv {

class KvxGearReplacementContractCandidate {
public:
    static constexpr const char* CONTRACT_ID = "production_peons_v1_exact_socket";
    static constexpr const char* SOCKET_PREFIX = "KvxGearSocket__";
    static constexpr const char* SEGMENT_SOCKET_PREFIX = "KvxGearSegmentSocket__";
    static constexpr const char* WING_SEGMENT_PREFIX = "WingArmorSegment__";
    static constexpr const char* LEG_SEGMENT_PREFIX = "ArmorSegment__";
    // Prefix of packaged paths in gear manifests and resolved items.
    static constexpr const char* PACKAGED_SCHEME = "res://";
    static constexpr int DEVIL_LEG_SEGMENTS = 4;

    static std::vector<std::string> known_slots();
    // {"manifest_slot", "exact_socket_bone", "t0_state"}, or {} for an unknown slot.
    static Json spec_for_slot(std::string_view slot);
    // {"position", "rotation_degrees", "uniform_scale"}, or {}.
    static Json mount_pose_for_slot(std::string_view slot);
    static std::vector<std::string> expected_socket_bones();
    // Segment id -> wing bone, in table order.
    static const std::vector<std::pair<std::string, std::string>>& wing_segment_bones();

    // The slot's socket on the skeleton, created on first use; null when the
    // bone is missing or a node of the socket's name is not a fit socket.
    engine::BoneAttachment3D* exact_socket_attachment(engine::Skeleton3D* skeleton, std::string_view slot) const;
    // Clears the slot and, for an equipped item, mounts the piece on its socket.
    Json replace_resolved_slot(engine::Node3D* body, engine::Skeleton3D* skeleton, const Json& item,
                               engine::Node3D* piece = nullptr, std::string_view race = "",
                               const Json& fit_overrides = Json::object()) const;
    // Frees the slot's contract pieces and segments; answers the pieces removed.
    int clear_slot(engine::Node3D* body, std::string_view slot) const;
    std::vector<engine::Node3D*> active_slot_items(engine::Node3D* body, std::string_view slot) const;
    static bool is_exact_contract_mount(const engine::Node3D* piece);
    static std::vector<std::string> mount_path_violations(const engine::Node3D* body);

    // The resolver of a candidate gear manifest (no release filter, no tier cap).
    static Json resolve_slot(const Json& manifest, std::string_view faction, std::string_view slot, int tier);
    static Json resolve_loadout(const Json& manifest, std::string_view faction, const Json& tiers);

private:
    Json _mount_wing_segments(engine::Node3D* piece, engine::Skeleton3D* skeleton, std::string_view race,
                              int visual_tier, const Json& fit_overrides) const;
    static Json _hide_leg_segments(engine::Node3D* piece);
};

}  // namespace qv
