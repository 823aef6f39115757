#pragma once
// The menu's two packaged art atlases: the roster art of factions and
// heroes and the system art of the menu's sections. The slot tables, the
// grids and the pixel rectangle of a slot's cell are plain data (no image
// is read); `texture` cuts a cell out of the packaged picture for drawing.
#include <array>
#include <string_view>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class MenuArtAtlas {
public:
    struct Slot {
        std::string_view id;
        int column;
        int row;
    };

    static constexpr std::string_view ROSTER_ART_PATH = "assets/ui/icons/generated/roster_art_v1.png";
    static constexpr int ROSTER_ART_COLUMNS = 4;
    static constexpr int ROSTER_ART_ROWS = 2;
    static constexpr int ROSTER_ART_CELL_WIDTH = 384;
    static constexpr int ROSTER_ART_CELL_HEIGHT = 512;
    static constexpr std::string_view ROSTER_ART_FALLBACK = "random";
    static constexpr std::array<Slot, 8> ROSTER_ART_SLOTS = {{
        {"human", 0, 0},
        {"dwarf", 1, 0},
        {"elf", 2, 0},
        {"orc", 3, 0},
        {"devil", 0, 1},
        {"aegis_marshal", 1, 1},
        {"trailblazer", 2, 1},
        {"random", 3, 1},
    }};

    static constexpr std::string_view SYSTEM_MENU_ART_PATH = "assets/ui/icons/generated/system_menu_art_v1.png";
    static constexpr int SYSTEM_MENU_ART_COLUMNS = 4;
    static constexpr int SYSTEM_MENU_ART_ROWS = 3;
    static constexpr int SYSTEM_MENU_ART_CELL_SIZE = 362;
    static constexpr std::array<Slot, 12> SYSTEM_MENU_ART_SLOTS = {{
        {"general", 0, 0},
        {"graphics", 1, 0},
        {"controls", 2, 0},
        {"accessibility", 3, 0},
        {"privacy", 0, 1},
        {"account", 1, 1},
        {"online_arena", 2, 1},
        {"casual_ffa", 3, 1},
        {"party_battles", 0, 2},
        {"match_map", 1, 2},
        {"battle_rules", 2, 2},
        {"difficulty", 3, 2},
    }};

    // The Velkane HQ's atlas: tabs, reward chests, order seals, the locked medal.
    static constexpr std::string_view VELKANE_MENU_ART_PATH = "assets/ui/icons/generated/velkane_menu_art_v1.png";
    static constexpr int VELKANE_MENU_ART_ATLAS_WIDTH = 1448;
    static constexpr int VELKANE_MENU_ART_ATLAS_HEIGHT = 1086;
    static constexpr int VELKANE_MENU_ART_CELL_SIZE = 362;
    static constexpr std::array<Slot, 12> VELKANE_MENU_ART_SLOTS = {{
        {"today", 0, 0},
        {"compete", 1, 0},
        {"clan", 2, 0},
        {"season", 3, 0},
        {"road", 0, 1},
        {"coin_pouch", 1, 1},
        {"diamond_chest", 2, 1},
        {"cosmetic_chest", 3, 1},
        {"order_seal_blue", 0, 2},
        {"order_seal_green", 1, 2},
        {"order_seal_red", 2, 2},
        {"locked_medal", 3, 2},
    }};

    // The backdrop behind every screen and the home's painted chrome.
    static constexpr std::string_view MENU_BACKDROP_PATH = "assets/ui/icons/generated/menu_backdrop_v1.png";
    static constexpr std::string_view HOME_CHROME_PATH = "assets/ui/icons/generated/home_forge_command_chrome_v1.png";

    static bool has_roster_slot(std::string_view slot);
    // The slot shown for an id: itself when listed, else the fallback.
    static std::string_view roster_slot(std::string_view slot) {
        return has_roster_slot(slot) ? slot : ROSTER_ART_FALLBACK;
    }
    static bool has_system_slot(std::string_view slot);
    // The cell of the slot; an unknown roster slot gives the "random" cell,
    // an unknown system slot the cell at column 0, row 0.
    static engine::OverlayRect roster_cell(std::string_view slot);
    static engine::OverlayRect system_cell(std::string_view slot);
    // An unknown HQ slot gives the cell at column 0, row 0 ("today").
    static bool has_velkane_slot(std::string_view slot);
    static engine::OverlayRect velkane_cell(std::string_view slot);
    static UiTexture velkane_texture(std::string_view slot);

    // The cell cut out of the packaged picture (invalid when it is missing).
    static UiTexture roster_texture(std::string_view slot);
    static UiTexture system_texture(std::string_view slot);
    // A whole packaged picture, read once and kept (invalid when missing).
    static UiTexture packaged(std::string_view path);
};

}  // namespace qv
