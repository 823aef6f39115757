// Where the match camera can look: the home key puts the garage where the
// HUD leaves the view open, and no focus or zoom the rig allows shows the
// end of the ground, on wide, narrow and portrait views.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/dict.hpp"
#include "engine/input/input_event.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "presentation/shell/map_frame.hpp"
#include "tests/presentation/live_offline_match.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

struct CameraMatch {
    // Must stay declared before live: members are built in declaration order, and the callback
    // given to live reads this size.
    glm::vec2 view;
    testing_scene::LiveOfflineMatch live;
    // References to live's own pointers, not copies, so they follow when live sets or clears them.
    OfflineMatch3D*& scene = live.scene;
    LocalMatchHost*& host = live.host;

    // Four players and a fixed seed give each view size the same match setup. The callback holds
    // this object's address, so the object must stay where it was built.
    explicit CameraMatch(glm::vec2 size)
        : view(size), live("camera", MatchConfig::create(4, 20260612), [this] { return view; }) {}
    void frames(int n) { live.frames(n); }
    // Projects with the same size the scene was given; another size would yield pixels that do not
    // match the HUD's rectangles.
    glm::vec2 screen_of_mu(const glm::dvec2& mu) const {
        return scene->camera_rig().camera()->unproject_position(scene->world_pos(mu.x, mu.y), view);
    }
    std::optional<glm::dvec2> own_garage() const {
        for (const Json& base : Dict::get_array(scene->latest_snapshot(), "bases")) {
            if (Dict::get_int(base, "player_id", -1) == host->human_player_id) {
                return glm::dvec2(Dict::get_real(base, "x", 0.0), Dict::get_real(base, "y", 0.0));
            }
        }
        return std::nullopt;
    }
    // The ground node carries its full width as metadata, and half of it is the reach to either
    // side of the world's origin. A missing entry, or one not stored as a double, gives 0, which
    // the caller rejects before comparing.
    double ground_half_extent() const {
        for (engine::Node3D* child : scene->world().world_root()->children()) {
            if (const auto* size = child->meta("terrain_overscan_size_world")) {
                if (const double* d = std::get_if<double>(size)) return *d * 0.5;
            }
        }
        return 0.0;
    }
};

TEST(OfflineMatch3DCamera, HomeKeyPutsTheGarageInTheMiddleOfTheOpenView) {
    for (const glm::vec2& size : {glm::vec2(1280, 720), glm::vec2(800, 600), glm::vec2(720, 1280)}) {
        CameraMatch m(size);
        ASSERT_NE(m.host, nullptr);
        m.frames(3);
        m.scene->hud_layer()->ui_root().layout();
        const std::optional<glm::dvec2> garage = m.own_garage();
        ASSERT_TRUE(garage.has_value());
        // Look somewhere else first.
        m.scene->camera_rig().focus_mu(glm::dvec2(m.scene->map_frame().map_size_mu) - *garage);
        // The view now looks at the garage's mirror point through the map's centre: on a 100 by
        // 100 map, a garage at (30, 20) sends it to (70, 80). A key press that did nothing would
        // therefore leave the garage far from the middle.
        m.live.tree.dispatch_unhandled_input(engine::InputEvent::make_key(engine::Key::h, true));
        m.frames(1);

        const engine::OverlayRect open = m.scene->hud()->open_view_rect();
        // The open part must be taller than a quarter of the view, 180 pixels of 720, or its
        // middle would say little about where the garage can be seen.
        ASSERT_GT(open.h, size.y * 0.25f) << size.x;
        const glm::vec2 middle(open.x + open.w * 0.5f, open.y + open.h * 0.5f);
        const glm::vec2 seen = m.screen_of_mu(*garage);
        // The allowed distance scales with the view's height: 21.6 pixels at 720, 18 at 600 and
        // 38.4 at 1280.
        EXPECT_LT(glm::length(seen - middle), 0.03f * size.y) << size.x << "x" << size.y << ": garage at " << seen.x
                                                                  << "," << seen.y << ", middle " << middle.x << ","
                                                                  << middle.y;
        // Being near the middle is not enough: the HUD must also leave that point open to gameplay
        // input.
        EXPECT_FALSE(m.scene->hud()->blocks_gameplay_screen_pos(seen)) << size.x;
    }
}

TEST(OfflineMatch3DCamera, NoFocusOrZoomShowsWhereTheGroundEnds) {
    for (const glm::vec2& size : {glm::vec2(1280, 720), glm::vec2(2560, 1080), glm::vec2(3840, 1080), glm::vec2(720, 1280),
                                 glm::vec2(320, 240)}) {
        CameraMatch m(size);
        ASSERT_NE(m.host, nullptr);
        m.frames(2);
        const double half = m.ground_half_extent();
        // Without a known extent the limits below would be 0 and the failures would say nothing
        // about the camera.
        ASSERT_GT(half, 0.0);
        CameraRig& rig = m.scene->camera_rig();
        const MapFrame& frame = m.scene->map_frame();
        const glm::dvec2 lo = frame.camera_bounds_min_mu;
        const glm::dvec2 hi = frame.camera_bounds_max_mu;
        for (const double zoom : {CameraRig::CAMERA_ZOOM_MIN, CameraRig::CAMERA_ZOOM_DEFAULT, CameraRig::CAMERA_ZOOM_MAX}) {
            // The four corners of the focus bounds are the furthest the view can be sent, and the
            // centre covers the ordinary case. With three zooms that makes 15 camera positions for
            // each view size.
            for (const glm::dvec2& focus : {lo, hi, glm::dvec2(lo.x, hi.y), glm::dvec2(hi.x, lo.y), (lo + hi) * 0.5}) {
                // Zoom is set before focus, so the focus is applied under the zoom being checked
                // and not the one from the previous round.
                rig.set_zoom(zoom);
                rig.focus_mu(focus);
                const MuRect seen = rig.current_camera_view_rect_mu();
                // Two opposite corners are enough, since between them they hold the rectangle's
                // lowest and highest x and y.
                for (const glm::dvec2& corner : {seen.position, seen.position + seen.size}) {
                    const glm::vec3 world = frame.flat_world_pos(corner.x, corner.y);
                    EXPECT_LE(std::abs(world.x), half) << size.x << "x" << size.y << " zoom " << zoom;
                    // Map y runs along world z, so this checks the other ground axis. Reaching the
                    // edge exactly still passes.
                    EXPECT_LE(std::abs(world.z), half) << size.x << "x" << size.y << " zoom " << zoom;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qv
