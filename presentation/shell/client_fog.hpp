#pragma once
// The local player's fog of war over a snapshot. The host hands the scene
// the whole match; before anything is drawn or shown, enemy units, garages,
// spruckeries, walls and towers outside the vision of the viewer's team are
// removed and what stays is marked visible. A pure function of one snapshot
// and the viewer: nothing seen before lingers. Two copies are made per
// snapshot: the render copy drops hidden garages, the HUD copy keeps them as
// full-health "fog_hidden" placeholders so every garage can still be listed.
// Each filtered copy carries the vision circles and a content hash of what
// is visible.
#include <cstdint>
#include <set>
#include <string_view>

#include "core/chunk_runner.hpp"
#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

class ClientFog {
public:
    static constexpr std::string_view FOG_OF_WAR_METHOD = "local_player_fog_filtered_snapshot_v3";
    static constexpr std::int64_t FOG_UNIT_VISION_RADIUS_MU = Balance::FOG_UNIT_VISION_RADIUS_MU;
    static constexpr std::int64_t FOG_STRUCTURE_VISION_RADIUS_MU = Balance::FOG_STRUCTURE_VISION_RADIUS_MU;
    static constexpr std::int64_t FOG_HIDDEN_HP_BUCKET = -1;
    static constexpr std::int64_t HASH_SEED = 193;
    static constexpr std::int64_t HASH_MULTIPLIER = 16777619;
    static constexpr std::int64_t HASH_ADDEND = 2166136261LL;
    static constexpr std::int64_t HASH_MASK = 2147483647;
    static constexpr std::int64_t POSITION_BUCKET_MU = 250;
    static constexpr std::int64_t HEALTH_BUCKET = 25;
    // Set (true) on a copy filtered for a viewer that is not a player of the match.
    static constexpr std::string_view VIEWER_UNKNOWN_KEY = "_fog_viewer_unknown";

    // How a filter call went; the scene warns once about an unknown viewer.
    struct Outcome {
        // The viewer is not a player of the running match: nothing owned is shown.
        bool viewer_unknown = false;
    };

    // The filtered snapshot, or the input itself (no "_fog_" key) when no fog
    // applies: an empty snapshot, a finished match, a fallen viewer or a ghost
    // spectator, and in a replay a viewer the snapshot does not list. In a
    // running match that is not a replay, a viewer that is not one of its
    // players fails closed: only what no player owns is shown.
    static Json filtered_snapshot(const Json& snapshot, std::int64_t viewer_id, bool keep_hidden_bases,
                                  bool replay = false, Outcome* outcome = nullptr);
    // Both copies of one snapshot at once (the render copy without hidden
    // garages, the HUD copy with their placeholders), each written over the
    // copy of the previous snapshot so that only what changed is written;
    // afterwards each equals what `filtered_snapshot` gives. The vision is
    // worked out once for the two. With a runner the two copies are written
    // side by side, the HUD copy on a helper thread when one is free.
    static void filter_into(Json& render_copy, Json& hud_copy, const Json& snapshot, std::int64_t viewer_id,
                            bool replay = false, Outcome* outcome = nullptr, ChunkRunner* runner = nullptr);

    static Json vision_centers(const Json& snapshot, std::int64_t viewer_id);
    static std::set<std::int64_t> revealed_base_owner_ids(const Json& snapshot, std::int64_t viewer_id,
                                                          const Json& circles);
    static bool owner_visible(const Json& snapshot, std::int64_t viewer_id, std::int64_t owner_id);
    static bool last_hit_visible(const Json& snapshot, std::int64_t viewer_id, const Json& record);
    static bool player_on_viewer_team(const Json& snapshot, std::int64_t viewer_id, std::int64_t player_id);
    // The player's "team_id" by record id, else by list position, else the id itself.
    static std::int64_t snapshot_team_id(const Json& snapshot, std::int64_t player_id);
    static bool point_visible(double x, double y, const Json& circles);

    static std::int64_t hash_mix(std::int64_t seed, std::int64_t value);
    static std::int64_t hash_record(std::int64_t seed, std::int64_t a, std::int64_t b, std::int64_t c,
                                    std::int64_t d);
};

}  // namespace qv
