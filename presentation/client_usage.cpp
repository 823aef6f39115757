#include "presentation/client_usage.hpp"

#include <cstring>

namespace qv {

std::string_view ClientUsage::text() {
    return "usage: quorv_client [--start-match] [--frames N] [--graphics standard|low] [--map-creator]\n"
           "                   [--write-packaged-fits] [--help]\n"
           "\n"
           "Opens the game window on the main menu; START MATCH plays an offline 4-player match,\n"
           "you against three bots.\n"
           "\n"
           "Switches:\n"
           "  --start-match     open the match first instead of the menu\n"
           "  --frames N        stop after N frames (smoke runs)\n"
           "  --graphics low    the cheapest look, for machines without a graphics card: no shadows,\n"
           "                    a coarser ground, the 3D view at half the window's size; the LOW\n"
           "                    graphics quality of SETTINGS picks it too\n"
           "  --graphics standard\n"
           "                    the full look whatever the graphics quality of SETTINGS says\n"
           "  --map-creator     open the arena map editor instead of a match\n"
           "  --write-packaged-fits\n"
           "                    let the model gallery's fit editor save into the packaged data\n"
           "                    (developer builds; otherwise fits go to the per-user folder)\n"
           "  --help, -h        print this text and exit\n"
           "  --kvx-mobile-smoke-unit-lod-stress, --kvx-mobile-playable-report,\n"
           "  --kvx-android-e2e-process-phase, --kvx-section9-scale-soak\n"
           "                    device-test modes of the match scene\n"
           "\n"
           "Environment:\n"
           "  QUORV_VELKANE_DATA_DIR    the folder holding data/ and assets/ (also read under its older\n"
           "                            name QUORV_VELKANE_DATA_ROOT; else the working folder, then the\n"
           "                            program's folder and those above it)\n"
           "  SDL_VIDEODRIVER=offscreen draw without a display (tests)\n"
           "\n"
           "Controls:\n"
           "  Keyboard  W A S D or the arrow keys pan the camera; Q zooms in, E zooms out;\n"
           "            H centres the camera on your base.\n"
           "  Mouse     left click on your army selects it; left click on the ground orders a move,\n"
           "            on an enemy unit or building an attack; right click gives the same order;\n"
           "            left drag pans; the wheel zooms; hover a button to read what it does.\n"
           "  Touch     tap as the left click; drag one finger to pan; pinch to zoom;\n"
           "            hold a button to read what it does.\n"
           "  HUD       the buttons at the bottom corners recruit, build, trade and buy upgrades;\n"
           "            the minimap moves the camera; the menu button at the top left leaves the match for the menu.\n"
           "\n"
           "Exit status: 0 when the window closed, 1 when the match could not load, 2 on a bad switch,\n"
           "3 when no display could be opened.\n";
}

bool ClientUsage::asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

}  // namespace qv
