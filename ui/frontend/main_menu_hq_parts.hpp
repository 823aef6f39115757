#pragma once
// Small builders shared by the Velkane HQ pages (main_menu_hq*.cpp): tone-
// marked buttons of at least 48 pixels, dimmed one-line texts cut with an
// ellipsis, rows, columns, command cards, and the cleaning of names that
// come from the online authority.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/panel_container.hpp"

namespace qv::hq {

inline constexpr float MIN_BUTTON_HEIGHT = 48.0f;
// Names from the authority are cut to this many characters, ellipsis included.
inline constexpr std::size_t NAME_MAX_CHARS = 24;

// A button in the tone, at least 48 pixels high, marked with "button_tone".
std::unique_ptr<Button> button(const std::string& text, std::string_view tone, std::string name, int font_size = 14);
std::unique_ptr<Label> dim_line(const std::string& text, std::string name, int size = 12);
std::unique_ptr<Label> line(const std::string& text, std::string name, int size, const glm::vec4& color);
std::unique_ptr<BoxContainer> row(std::string name, int separation = 6);
std::unique_ptr<BoxContainer> column(std::string name, int separation = 4);
// A command card (forged, margin 10) at the opacity.
std::unique_ptr<PanelContainer> card(std::string name, float alpha = 0.96f);
void style_label(Label& label, int size, const glm::vec4& color);
// A page step row `<prefix>Steps`: "‹" (`<prefix>Previous`, disabled on the
// first page), the centred text `<prefix>PageText`, "›" (`<prefix>Next`,
// disabled on the last); a press calls step with -1 or +1.
std::unique_ptr<BoxContainer> step_row(const std::string& prefix, const std::string& text, bool first, bool last,
                                       std::function<void(int)> step);
// A name from the authority: control and bidirectional-format characters
// removed, at most 24 characters (the 24th an ellipsis when cut); empty
// when the value is not text.
std::string shown_name(const Json& value);

}  // namespace qv::hq
