#pragma once
// A message the menu shows over itself when the program has something to
// tell the player that no menu screen says: why the match just refused to
// load. One panel in the middle, a heading, the sentence and an OK that
// hides it.
#include <string>

#include "core/json_text.hpp"
#include "ui/kit/control.hpp"

namespace qv {

class MenuNotice {
public:
    static constexpr const char* NODE_NAME = "MenuNotice";
    static constexpr const char* SOFTWARE_RENDERER_TEXT =
        "This computer draws the game without a graphics card, so it starts at LOW graphics quality to keep "
        "the match smooth. SETTINGS > GRAPHICS QUALITY changes it.";

    // The player's words for a match that could not load its files: which
    // unit bodies are missing (the scene's list of their paths) or, without
    // that list, which file the stop named.
    static std::string asset_failure_text(const Json& missing_bodies, const std::string& failure);

    // Adds the notice over everything `parent` holds; answers the notice.
    static Control* show(Control& parent, const std::string& heading, const std::string& text);
};

}  // namespace qv
