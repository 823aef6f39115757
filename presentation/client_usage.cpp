/*
 * Answers the help request and checks the command line before the game opens anything. client_main
 * first asks whether help was wanted, on the raw argv, and prints the fixed usage text if so;
 * otherwise it passes the platform's argument list to the check, which walks it left to right and
 * stops at the first fault. The check stores no parsed values: client_main reads the frame count
 * and the graphics level from the same list afterwards, relying on what was verified here. No
 * state is kept between calls.
 */
#include "presentation/client_usage.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

// The view refers to a string literal, so it stays valid for the whole run. The text is not built
// from the accepted switches: a new switch has to be added here and in first_fault, or it is
// either undocumented or refused.
std::string_view ClientUsage::text() {
    return "usage: quorv_client [--start-match] [--frames N] [--graphics standard|low] [--map-creator]\n"
           "                   [--write-packaged-fits] [--help]\n"
           "\n"
           "Opens the game window on the main menu. PRACTICE opens MATCH SETUP, where you pick the\n"
           "number of players (2 to 12: you against bots), the map, the bots' difficulty, your race\n"
           "and hero; its START MATCH plays that offline match.\n"
           "The developer tools (model gallery, map editor) appear on the menu as DEV TOOLS once\n"
           "SETTINGS > INTERFACE MODE is set to DEVELOPER.\n"
           "\n"
           "Switches:\n"
           "  --start-match     open an offline 4-player match (you against three bots) instead of\n"
           "                    the menu\n"
           "  --frames N        stop after N frames (smoke runs)\n"
           "  --graphics low    the cheapest look, for machines without a graphics card: no shadows,\n"
           "                    a coarser ground, the 3D view at half the window's size; the LOW\n"
           "                    graphics quality of SETTINGS picks it too\n"
           "  --graphics standard\n"
           "                    the full look whatever the graphics quality of SETTINGS says\n"
           "  --map-creator     open the arena map editor instead of the menu\n"
           "  --write-packaged-fits\n"
           "                    let the model gallery's fit editor save into the packaged data\n"
           "                    (developer builds; otherwise fits go to the per-user folder)\n"
           "  --help, -h        print this text and exit\n"
           "\n"
           "Device-test modes of the match scene (with --start-match; reports on standard output):\n"
           "  --kvx-mobile-smoke-unit-lod-stress  a crowd of units for the level-of-detail smoke report\n"
           "  --kvx-mobile-playable-report        the playable-match report\n"
           "  --kvx-section9-scale-soak           the scale soak (turns the mobile mode on)\n"
           "  --kvx-android-e2e-process-phase     the process-phase probe; Android only, ignored elsewhere\n"
           "\n"
           "Environment:\n"
           "  QUORV_VELKANE_DATA_DIR    the folder holding data/ and assets/ (also read under its older\n"
           "                            name QUORV_VELKANE_DATA_ROOT); without it an installed game\n"
           "                            reads the data installed beside it, else the working folder,\n"
           "                            then the program's folder and those above it\n"
           "  QUORV_VELKANE_USER_DATA_DIR\n"
           "                            the per-user folder for the profile, settings, saves and maps\n"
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
           "A match that cannot load its files says why on the menu and leaves you there.\n"
           "\n"
           "Exit status: 0 when the window closed, 1 when the game data could not be read (or the\n"
           "match of --start-match could not load), 2 on a bad switch, 3 when no display could be opened.\n";
}

// Starts at 1 to skip the program's name. The whole line is scanned without regard to position, so
// help wins over a bad switch beside it, and even "--frames --help" prints the usage.
bool ClientUsage::asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// Returns an empty string when the list is good, else a fragment without a full stop, since
// client_main puts it in the middle of its own sentence. The list must not hold the program's
// name, because index 0 is checked like the rest.
std::string ClientUsage::first_fault(const std::vector<std::string>& args) {
    // Switches standing alone; the device-test modes also come in the bare
    // form the device runners pass.
    static constexpr std::array<std::string_view, 13> FLAGS{
        "--start-match", "--map-creator", "--write-packaged-fits", "--help", "-h",
        "--kvx-mobile-smoke-unit-lod-stress", "kvx_mobile_smoke_unit_lod_stress",
        "--kvx-mobile-playable-report", "kvx_mobile_playable_report",
        "--kvx-android-e2e-process-phase", "kvx_android_e2e_process_phase",
        "--kvx-section9-scale-soak", "kvx_section9_scale_soak"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A runner's separator before its own arguments.
        if (arg == "--") continue;
        // Only a whole-word match counts, so a joined form such as "--frames=300" matches nothing
        // here or below and ends as an unknown switch.
        if (std::find(FLAGS.begin(), FLAGS.end(), arg) != FLAGS.end()) continue;
        const bool has_value = i + 1 < args.size();
        if (arg == "--frames") {
            const std::string value = has_value ? args[i + 1] : std::string();
            // Twelve digits give at most 999999999999, which fits the long long client_main parses
            // it into, so that conversion cannot overflow. Zero and leading zeros pass; "-5" and
            // "1.5" fail on their non-digit character.
            bool digits = !value.empty() && value.size() <= 12;
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (!digits) {
                return has_value ? "--frames takes a whole number of frames, not \"" + value + "\""
                                 : "--frames needs a number of frames after it";
            }
            // Steps over the value, which would otherwise be examined as a switch: for "--frames
            // 300 --graphics low" the index goes 0, 1, then 2, 3, and "300" is never reported as
            // unknown.
            ++i;
            continue;
        }
        if (arg == "--graphics") {
            // This test must come before the next one, which reads the following element.
            if (!has_value) return "--graphics needs a level after it: standard or low";
            if (args[i + 1] != "standard" && args[i + 1] != "low") {
                return "--graphics takes standard or low, not \"" + args[i + 1] + "\"";
            }
            ++i;
            continue;
        }
        return "unknown switch \"" + arg + "\"";
    }
    return {};
}

}  // namespace qv
