// The home's notice that some of the player's documents could not be read at
// start and were kept aside: shown once, over the home, until dismissed.
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

// Builds the panel only when the hub returns a non-empty text, stacks that text and an OK button
// in a column, and hands the whole tree to the home, which owns it from then on.
void MainMenu::_add_refused_documents_notice(Control& home) {
    const std::string notice = hub().take_refused_documents_notice();
    if (notice.empty()) return;
    auto panel = std::make_unique<PanelContainer>("HomeRefusedDocumentsNotice");
    panel->add_style_override("panel", UiKit::panel_dark(10.0f));
    // Both side anchors sit at the middle, so offsets of -300 and 300 give a centred panel 600
    // wide; the text wraps at 576.
    panel->anchor_left = panel->anchor_right = 0.5f;
    panel->offset_left = -300.0f;
    panel->offset_right = 300.0f;
    panel->offset_top = 24.0f;
    panel->offset_bottom = 24.0f;
    auto column = std::make_unique<BoxContainer>(true, "HomeRefusedDocumentsColumn");
    column->add_constant_override("separation", 8);
    auto text = UiKit::make_body_label(notice, 14, UiKit::TEXT);
    text->name = "HomeRefusedDocumentsText";
    text->wrap_width = 576.0f;
    column->add_child(std::move(text));
    auto ok = UiKit::make_button("OK", "gold", {120.0f, 40.0f}, 15);
    ok->name = "HomeRefusedDocumentsOk";
    ok->h_size = SizeFlag::shrink_center;
    Button* ok_raw = column->add_child(std::move(ok));
    panel->add_child(std::move(column));
    Control* shown = home.add_child(std::move(panel));
    // OK hides the panel and does not remove it, so the captured pointer stays usable while the
    // home keeps its child.
    ok_raw->pressed.connect([this, shown] {
        _click();
        shown->visible = false;
    });
}

}  // namespace qv
