/*
 * Shows one unit model at a time in a separate preview scene, with controls for model, animation,
 * gear tiers and fit. The preview is rendered to a texture, which the overlay draws behind the
 * controls. Choosing a model frees the old one, finds the skeleton and animation player in the new
 * one, applies the gear and then starts the clip. Tier buttons and fit edits lead to the same gear
 * application, which reads the tiers held here and the fit editor's set in memory. Controls and
 * preview world have to be built before the first model is loaded.
 */
#include "ui/dev_tools/production_model_gallery.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <typeinfo>

#include "core/data_path.hpp"
#include "core/text_format.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/app/log.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/gear/production_character_contract.hpp"
#include "presentation/gear/production_equipment_approval.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/menu_text.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/scroll_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

constexpr float DEG = 3.14159265358979323846f / 180.0f;

// Splits 0xRRGGBB into channels from 0 to 1 with no colour space conversion: 0xffd5a8 gives about
// (1.0, 0.835, 0.659).
glm::vec3 hex(unsigned rgb) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f};
}

// Turns "weapon" into "Weapon" for node names. The fit value labels are also stored and found
// under names built with it, so a change here affects both sides alike.
std::string capitalised(std::string_view key) {
    std::string out(key);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// The fallback also covers a key that is present but holds something other than a text.
std::string text_or(const Json& entry, const char* key, const std::string& fallback) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The pointer refers to the static table and stays valid; an unknown key gives null, which callers
// have to check.
const ProductionModelGallery::Slot* slot_config(const std::string& key) {
    for (const auto& slot : ProductionModelGallery::SLOT_CONFIG) {
        if (slot.key == key) return &slot;
    }
    return nullptr;
}

// Compares whole names, so it needs the plain clip name and not one with a library or armature
// prefix. Clips outside this list play once.
bool looped_clip(const std::string& name) {
    for (const char* looped : {"Idle", "Walking_A", "Running_A", "Idle_Armed", "Walking_Armed", "Running_Armed"}) {
        if (name == looped) return true;
    }
    return false;
}

// The first node of exactly type T, depth first in child order from `node` itself.
template <class T>
T* first_exact(engine::Node3D* node) {
    if (node == nullptr) return nullptr;
    // An exact type match: a node of a class derived from T is passed over, though its children
    // are still searched.
    if (typeid(*node) == typeid(T)) return static_cast<T*>(node);
    for (engine::Node3D* child : node->children()) {
        if (T* found = first_exact<T>(child)) return found;
    }
    return nullptr;
}

}  // namespace

// The order here is the order of the model chooser, and _faction_index points into it. Keys that
// an entry leaves out get their defaults in _load_faction: rigged preview, a body path made from
// the race, and gear support for rigged models. The fit editor reads "gear_mounts" as the fit to
// show where nothing is stored.
const Json& ProductionModelGallery::FACTIONS() {
    static const Json list = Json::array({
        {{"slug", "human"}, {"race", "human"}, {"label", "HUMAN"}},
        {{"slug", "dwarf"},
         {"race", "dwarf"},
         {"label", "DWARF"},
         {"gear_mounts",
          {{"weapon", {{"position", {-0.04, -0.005, -0.02}}, {"rotation_degrees", {-160, 99, 88}}}},
           {"shield", {{"position", {0.04, 0.0, -0.035}}, {"rotation_degrees", {121, -148, 44}}}}}}},
        {{"slug", "elf"}, {"race", "elf"}, {"label", "ELF"}},
        {{"slug", "orc"}, {"race", "orc"}, {"label", "ORC"}},
        {{"slug", "devil"},
         {"race", "devil"},
         {"label", "DEVIL (LOCKED QA)"},
         {"supports_replacement_gear", true},
         {"equipment_status",
          "SWORD / SHIELD / WING-ARMOR + HELMET T1-T10 + BODY ARMOR T1 QA \xE2\x80\x94 ARMOR T2-T10 REBUILD "
          "\xE2\x80\x94 COMMERCE / RANKED LOCKED"}},
    });
    return list;
}

ProductionModelGallery::ProductionModelGallery(Services services)
    : Node3D(std::string(SCENE_NAME)), _services(std::move(services)) {
    // Every slot gets a tier up front, so tier() answers -1 only for a name outside the table and
    // each gear application passes the full set of slots.
    for (const auto& slot : SLOT_CONFIG) _tiers[std::string(slot.key)] = 0;
    std::string root = _services.package_root;
    // Without a given root, the folder that holds the resolved "data" folder serves as the root.
    // It is still needed then, for the packaged fits path below.
    if (root.empty()) root = std::filesystem::path(DataPath::resolve("data")).parent_path().string();
    _cache = _services.package_root.empty() ? std::make_unique<engine::GltfCache>()
                                            : std::make_unique<engine::GltfCache>(root);
    _gear_runtime = std::make_unique<KvxAuthoredGearRuntime>(
        _cache.get(), _services.package_root.empty()
                          ? std::string()
                          : (std::filesystem::path(root) / KvxAuthoredGearRuntime::REGISTRY_PATH).string());

    // The callbacks capture this object, which owns the editor. They read the current model and
    // tier when called, so the editor needs no notice of a change, only a refresh of its fields.
    ProductionEquipmentFitEditor::Host host;
    host.entry = [this] { return current_entry(); };
    host.tier = [this](const std::string& slot) { return tier(slot); };
    host.tier_text = [this](const std::string& slot, int t) { return _tier_text(slot, t); };
    host.slot_label = [](const std::string& slot) {
        const Slot* s = slot_config(slot);
        return s != nullptr ? std::string(s->label) : slot;
    };
    host.set_status = [this](const std::string& text) { _set_status(text); };
    host.refresh_gear = [this] { return _refresh_gear(); };
    ProductionEquipmentFitEditor::Paths paths;
    paths.packaged = (std::filesystem::path(root) / ProductionEquipmentFitEditor::PROJECT_GEAR_FIT_SAVE_PATH).string();
    // Without a user folder the per-user path stays empty. Unless the packaged file may be
    // written, a fit edit then changes only the set in memory.
    if (!_services.user_dir.empty()) {
        paths.user = (std::filesystem::path(_services.user_dir) / ProductionEquipmentFitEditor::USER_GEAR_FIT_FILE).string();
    }
    paths.write_packaged = _services.write_packaged_fits;
    _fit_editor = std::make_unique<ProductionEquipmentFitEditor>(std::move(host), std::move(paths));
}

ProductionModelGallery::~ProductionModelGallery() = default;

// _load_faction clamps the index before storing it, so the lookup stays in range. The entry is
// static data, and references to it remain valid.
const Json& ProductionModelGallery::current_entry() const {
    return FACTIONS()[static_cast<std::size_t>(_faction_index)];
}

// For an unknown slot the answer is -1, which the fit editor turns into the bare slot key.
int ProductionModelGallery::tier(const std::string& slot) const {
    const auto it = _tiers.find(slot);
    return it != _tiers.end() ? it->second : -1;
}

void ProductionModelGallery::_click() {
    if (_services.sfx != nullptr) _services.sfx->click();
}

void ProductionModelGallery::on_enter_tree() {
    // Entering the tree a second time keeps the existing controls, world and model instead of
    // building them twice.
    if (_ui != nullptr) return;
    // The stored fits have to be in memory before the first model is loaded, since that already
    // applies gear with them.
    _fit_editor->_load_gear_fit_overrides();
    _build_controls();
    _build_preview_world();
    _faction_index = DEFAULT_MODEL_INDEX;  // shown without the choice's own reaction
    _load_faction(DEFAULT_MODEL_INDEX);
}

void ProductionModelGallery::on_process(double delta) {
    // The preview is a scene tree of its own, so it is advanced by hand here; without this its
    // animations would stand still.
    _preview.process_frame(delta);
    _preview.end_frame();
}

// ---------------------------------------------------------------- controls

void ProductionModelGallery::_build_controls() {
    auto root = std::make_unique<Control>("ProductionModelGalleryRoot");
    root->theme = UiKit::get_theme();
    root->set_full_rect();
    // The containers that span the screen ignore the mouse; otherwise they would take the drags
    // and wheel turns meant for the preview behind them.
    root->mouse_filter = MouseFilter::ignore;

    auto page = std::make_unique<BoxContainer>(true, "GalleryPage");
    page->set_full_rect(10.0f);
    page->mouse_filter = MouseFilter::ignore;
    page->add_constant_override("separation", 8);

    // Top bar.
    auto bar = std::make_unique<BoxContainer>(false, "GalleryTopBar");
    bar->mouse_filter = MouseFilter::ignore;
    auto back_button = UiKit::make_button("< MAIN MENU", "dark", {170.0f, 44.0f}, 16);
    back_button->name = "GalleryBack";
    back_button->pressed.connect([this] {
        _click();
        back();
    });
    bar->add_child(std::move(back_button));
    auto title = UiKit::make_title("PRODUCTION MODEL GALLERY", 26, UiKit::GOLD);
    title->h_size = SizeFlag::expand_fill;
    bar->add_child(std::move(title));
    auto reset_view = UiKit::make_button("RESET VIEW", "dark", {150.0f, 44.0f}, 16);
    reset_view->name = "GalleryResetView";
    reset_view->pressed.connect([this] { _reset_camera(); });
    bar->add_child(std::move(reset_view));
    page->add_child(std::move(bar));

    // Content row: the control column at the left, the preview filling the rest.
    auto content = std::make_unique<BoxContainer>(false, "GalleryContent");
    content->v_size = SizeFlag::expand_fill;
    content->mouse_filter = MouseFilter::ignore;
    auto panel = std::make_unique<PanelContainer>("GalleryControlsPanel");
    panel->add_style_override("panel", UiKit::panel_dark());
    panel->custom_minimum_size = {330.0f, 0.0f};
    auto scroll = std::make_unique<ScrollContainer>("ControlsScroll");
    scroll->v_size = SizeFlag::expand_fill;
    auto column = std::make_unique<BoxContainer>(true, "GalleryControls");
    column->h_size = SizeFlag::expand_fill;
    column->add_constant_override("separation", 6);

    auto caption = [](const char* text) { return UiKit::make_label(text, 13, UiKit::GOLD); };
    // A choice shown as "<  VALUE  >": the arrows step through the list.
    auto chooser = [](const std::string& name, std::unique_ptr<Label> value, std::function<void(int)> step,
                      std::vector<Button*>* buttons) {
        // Builds the row and hands both arrows the same step function, called with -1 or +1. The
        // buttons are also added to the given list, if there is one, so that they can be disabled
        // later.
        auto row = std::make_unique<BoxContainer>(false, name);
        auto prev = UiKit::make_button("<", "dark", {40.0f, 36.0f}, 16);
        prev->name = name + "Prev";
        auto next = UiKit::make_button(">", "dark", {40.0f, 36.0f}, 16);
        next->name = name + "Next";
        value->h_size = SizeFlag::expand_fill;
        value->horizontal_alignment = HAlign::center;
        value->vertical_alignment = VAlign::center;
        // add_child takes ownership and returns the plain pointer, which is what the handlers are
        // attached to after the move.
        Button* p = row->add_child(std::move(prev));
        row->add_child(std::move(value));
        Button* n = row->add_child(std::move(next));
        p->pressed.connect([step] { step(-1); });
        n->pressed.connect([step] { step(+1); });
        if (buttons != nullptr) {
            buttons->push_back(p);
            buttons->push_back(n);
        }
        return row;
    };
    // The choosers wrap by adding the count before the remainder: from model 0 of 5, one step back
    // is (0 - 1 + 5) % 5 = 4. Without the added count the remainder would be negative.
    const int models = static_cast<int>(FACTIONS().size());
    // Being a compile-time constant, this needs no capture in the handler below, unlike the number
    // of models.
    constexpr int clips = static_cast<int>(ANIMATIONS.size());

    column->add_child(caption("MODEL"));
    auto model_value = UiKit::make_label("", 15);
    model_value->name = "ModelSelectValue";
    // Taken before the move. Moving the unique_ptr passes on ownership but leaves the label at the
    // same address.
    _model_label = model_value.get();
    column->add_child(chooser("ModelSelect", std::move(model_value),
                              [this, models](int d) { select_model((_faction_index + d + models) % models); }, nullptr));
    column->add_child(caption("ANIMATION"));
    auto animation_value = UiKit::make_label(std::string(ANIMATIONS[0].label), 15);
    animation_value->name = "AnimationSelectValue";
    _animation_label = animation_value.get();
    column->add_child(chooser("AnimationSelect", std::move(animation_value),
                              [this](int d) { select_animation((_animation_index + d + clips) % clips); },
                              &_animation_buttons));

    column->add_child(caption("REPLACEMENT EQUIPMENT"));
    for (const auto& slot : SLOT_CONFIG) {
        // The handlers below outlive this loop, so each captures its own copy of the key.
        const std::string key(slot.key);
        auto row = std::make_unique<BoxContainer>(false, capitalised(key) + "TierRow");
        auto name = UiKit::make_label(std::string(slot.label), 13);
        name->custom_minimum_size = {84.0f, 0.0f};
        name->vertical_alignment = VAlign::center;
        row->add_child(std::move(name));
        auto down = UiKit::make_button("-", "dark", {40.0f, 34.0f}, 16);
        down->name = capitalised(key) + "TierDown";
        // _set_preview_controls reads this back to find out which slot a button belongs to.
        down->meta["equipment_slot"] = key;
        Button* d = row->add_child(std::move(down));
        auto value = UiKit::make_label("NONE", 14);
        value->name = capitalised(key) + "TierText";
        value->custom_minimum_size = {80.0f, 0.0f};
        value->horizontal_alignment = HAlign::center;
        value->vertical_alignment = VAlign::center;
        _tier_labels[key] = row->add_child(std::move(value));
        auto up = UiKit::make_button("+", "dark", {40.0f, 34.0f}, 16);
        up->name = capitalised(key) + "TierUp";
        up->meta["equipment_slot"] = key;
        Button* u = row->add_child(std::move(up));
        auto range = UiKit::make_label(TextFormat::printf("/%d", slot.max_tier), 12, UiKit::TEXT_DIM);
        range->vertical_alignment = VAlign::center;
        row->add_child(std::move(range));
        // May ask for a tier below 0 or above the maximum; _set_tier clamps it.
        d->pressed.connect([this, key] { _set_tier(key, tier(key) - 1); });
        u->pressed.connect([this, key] { _set_tier(key, tier(key) + 1); });
        _tier_buttons.push_back(d);
        _tier_buttons.push_back(u);
        column->add_child(std::move(row));
    }
    auto presets = std::make_unique<BoxContainer>(false, "GalleryPresets");
    auto base = UiKit::make_button("RESET TO BASE LOADOUT", "dark", {0.0f, 38.0f}, 12);
    base->name = "BaseGearButton";
    base->pressed.connect([this] { _apply_preset(false); });
    _preset_buttons.push_back(presets->add_child(std::move(base)));
    auto max = UiKit::make_button("MAX GEAR", "gold", {0.0f, 38.0f}, 12);
    max->name = "MaxGearButton";
    max->pressed.connect([this] { _apply_preset(true); });
    _preset_buttons.push_back(presets->add_child(std::move(max)));
    column->add_child(std::move(presets));

    // The manual fit editor.
    column->add_child(caption("MANUAL EQUIPMENT FIT"));
    auto fit_slot = UiKit::make_label("WEAPON", 14);
    fit_slot->name = "GripFitSlotValue";
    _fit_slot_label = fit_slot.get();
    column->add_child(chooser("GripFitSlot", std::move(fit_slot),
                              [this](int d) {
                                  // select_slot clamps, so the wrap is done here: one step back
                                  // from 0 gives 4. The 5 has to equal the number of fit slots.
                                  _fit_editor->select_slot((_fit_editor->selected_slot_index() + d + 5) % 5);
                                  _refresh_fit_controls();
                              },
                              nullptr));
    auto target = UiKit::make_body_label("", 11, UiKit::TEXT_DIM);
    target->name = "FitTargetLabel";
    target->wrap_width = 300.0f;
    _fit_target_label = column->add_child(std::move(target));
    for (std::string_view kind : ProductionEquipmentFitEditor::KINDS) {
        column->add_child(UiKit::make_label(MenuText::upper(std::string(kind)), 12, UiKit::TEXT_DIM));
        auto row = std::make_unique<BoxContainer>(false, capitalised(kind) + "FitRow");
        for (int axis = 0; axis < 3; ++axis) {
            // Gives names such as "PositionX". _refresh_fit_controls builds the same text to find
            // the label again, so both places have to agree.
            const std::string name = capitalised(kind) + std::string(1, "XYZ"[axis]);
            auto minus = UiKit::make_button("-", "dark", {26.0f, 30.0f}, 13);
            minus->name = name + "Down";
            auto value = UiKit::make_label("", 11);
            value->name = name;
            value->custom_minimum_size = {50.0f, 0.0f};
            value->horizontal_alignment = HAlign::center;
            value->vertical_alignment = VAlign::center;
            auto plus = UiKit::make_button("+", "dark", {26.0f, 30.0f}, 13);
            plus->name = name + "Up";
            Button* m = row->add_child(std::move(minus));
            _fit_value_labels[name] = row->add_child(std::move(value));
            Button* p = row->add_child(std::move(plus));
            const std::string k(kind);
            m->pressed.connect([this, k, axis] {
                // The step stores and saves the edit by itself; the call after it only brings the
                // labels up to date.
                _fit_editor->step_field(k, axis, -1);
                _refresh_fit_controls();
            });
            p->pressed.connect([this, k, axis] {
                _fit_editor->step_field(k, axis, +1);
                _refresh_fit_controls();
            });
        }
        column->add_child(std::move(row));
    }
    auto reset_fit = UiKit::make_button("RESET CURRENT FIT", "dark", {0.0f, 36.0f}, 13);
    reset_fit->name = "ResetCurrentFit";
    reset_fit->pressed.connect([this] {
        _fit_editor->_reset_current_fit();
        _refresh_fit_controls();
    });
    column->add_child(std::move(reset_fit));

    auto status = UiKit::make_body_label("Loading latest Blender candidates...", 11, UiKit::TEXT);
    status->name = "GalleryStatus";
    status->wrap_width = 300.0f;
    status->v_size = SizeFlag::expand_fill;
    _status = column->add_child(std::move(status));

    scroll->add_child(std::move(column));
    panel->add_child(std::move(scroll));
    content->add_child(std::move(panel));
    auto preview = std::make_unique<Control>("ProductionPreview");
    preview->h_size = SizeFlag::expand_fill;
    preview->v_size = SizeFlag::expand_fill;
    preview->mouse_filter = MouseFilter::ignore;  // its input comes through the scene
    // An empty control that reserves space: its rectangle decides where the preview image is drawn
    // and which pointer events reach the camera.
    _preview_area = content->add_child(std::move(preview));
    page->add_child(std::move(content));

    // Says where a fit edit really goes: the per-user file unless this run may write the packaged one.
    auto hint = UiKit::make_label(std::string("DRAG TO ORBIT  \xE2\x80\xA2  WHEEL TO ZOOM  \xE2\x80\xA2  EQUIPMENT FIT AUTO-SAVES TO ") +
                                      (_services.write_packaged_fits ? "PROJECT" : "YOUR USER FOLDER"),
                                  12, UiKit::TEXT_DIM);
    hint->name = "GalleryHint";
    hint->horizontal_alignment = HAlign::center;
    page->add_child(std::move(hint));
    root->add_child(std::move(page));

    const TextMetrics& metrics = _services.text_metrics != nullptr ? *_services.text_metrics : _fallback_metrics;
    // Set last, once all controls exist; on_enter_tree also uses it as the sign that the gallery
    // has been built.
    _ui = std::make_unique<UiRoot>(std::move(root), metrics);
}

void ProductionModelGallery::_refresh_fit_controls() {
    // The editor's fields have to be read anew first, since everything below only copies them into
    // labels.
    _fit_editor->_refresh_fit_fields();
    if (_fit_target_label != nullptr) _fit_target_label->text = _fit_editor->target_text();
    if (_fit_slot_label != nullptr) {
        // The editor's slot index is used directly in this table, so the table has to list the fit
        // slots in the same order as the editor does.
        _fit_slot_label->text = std::string(SLOT_CONFIG[static_cast<std::size_t>(_fit_editor->selected_slot_index())].label);
    }
    for (std::string_view kind : ProductionEquipmentFitEditor::KINDS) {
        for (int axis = 0; axis < 3; ++axis) {
            const std::string name = capitalised(kind) + std::string(1, "XYZ"[axis]);
            const auto it = _fit_value_labels.find(name);
            if (it == _fit_value_labels.end()) continue;
            const FitField& f = _fit_editor->field(kind, axis);
            // The number of decimals matches each kind's step: three for 0.005, none for 1 and two
            // for 0.01. A position of -0.035 on the first axis reads "X -0.035".
            it->second->text = TextFormat::printf("%c %s", "XYZ"[axis],
                                                  TextFormat::printf(kind == "rotation" ? "%.0f" : (kind == "scale" ? "%.2f" : "%.3f"),
                                                                     f.value)
                                                      .c_str());
        }
    }
}

void ProductionModelGallery::layout_overlay() {
    // Without a size callback the layout assumes 1280 by 720, and draw_overlay uses the same
    // fallback so that backdrop and controls match.
    const glm::vec2 view = _services.viewport_size ? _services.viewport_size() : glm::vec2(1280.0f, 720.0f);
    _ui->set_viewport({0.0f, 0.0f, view.x, view.y});
    _ui->layout();
}

bool ProductionModelGallery::render_preview(engine::Renderer& renderer) {
    // As a named local it lives until the function ends, past the render and the read-back and
    // across each early return.
    const engine::RenderTarget::Scope keep_window;
    if (_camera == nullptr || !_viewport_target.ensure(VIEWPORT_SIZE)) return false;
    // The renderer's settings are shared with its other users, so the sample count is changed for
    // this one render and put back right after.
    const int samples = renderer.settings.msaa_samples;
    renderer.settings.msaa_samples = VIEWPORT_MSAA;
    renderer.render(_preview, _camera, VIEWPORT_SIZE, _viewport_target.framebuffer());
    renderer.settings.msaa_samples = samples;
    std::vector<std::uint8_t> rgba;
    // On a failed read the texture of the previous frame stays and goes on being shown.
    if (!_viewport_target.read_rgba(rgba)) return false;
    // The pixels come back to main memory and go into a new texture on each call, which makes this
    // a costly step per frame.
    _preview_texture = engine::Texture2D::from_rgba(VIEWPORT_SIZE.x, VIEWPORT_SIZE.y, std::move(rgba), "GalleryViewport");
    return _preview_texture != nullptr;
}

void ProductionModelGallery::draw_overlay(engine::DrawList& list) {
    // Layout comes first because the preview rectangle is read below. The drawing order then puts
    // the backdrop at the bottom, the preview on it and the controls on top.
    layout_overlay();
    const glm::vec2 view = _services.viewport_size ? _services.viewport_size() : glm::vec2(1280.0f, 720.0f);
    list.add_rect_filled({0.0f, 0.0f, view.x, view.y}, glm::vec4(0.055f, 0.07f, 0.09f, 1.0f));
    if (_preview_texture != nullptr && _preview_area != nullptr) {
        list.add_image(_preview_texture, _preview_area->rect());
    }
    _ui->draw(list);
}

const std::string& ProductionModelGallery::status_text() const {
    // Gives the returned reference something lasting to point to while there is no status label
    // yet.
    static const std::string empty;
    return _status != nullptr ? _status->text : empty;
}

std::string ProductionModelGallery::tier_label_text(const std::string& slot) const {
    const auto it = _tier_labels.find(slot);
    return it != _tier_labels.end() ? it->second->text : std::string();
}

void ProductionModelGallery::_set_status(const std::string& text) {
    if (_status != nullptr) _status->text = text;
}

// ---------------------------------------------------------------- preview world

void ProductionModelGallery::_build_preview_world() {
    // All nodes here are created by and belong to the preview tree, not the gallery's own scene,
    // so the members keep plain pointers to them.
    _world = _preview.create<engine::Node3D>("GalleryWorld");
    _preview.root()->add_child(_world);
    auto* env = _preview.create<engine::WorldEnvironment>("GalleryEnvironment");
    env->environment.background_color = hex(0x17212e);
    env->environment.ambient_light_color = hex(0x91a9c4);
    env->environment.ambient_light_energy = 0.38f;
    env->environment.tonemap_mode = engine::ToneMapper::filmic;
    env->environment.tonemap_exposure = 0.78f;
    _world->add_child(env);
    auto* key = _preview.create<engine::DirectionalLight3D>("KeyLight");
    key->set_rotation_degrees({-48.0f, -32.0f, 0.0f});
    key->light_color = hex(0xffd5a8);
    key->light_energy = 0.92f;
    key->shadow_enabled = true;
    _world->add_child(key);
    auto* fill = _preview.create<engine::DirectionalLight3D>("FillLight");
    fill->set_rotation_degrees({-25.0f, 145.0f, 18.0f});
    fill->light_color = hex(0x83b9ff);
    fill->light_energy = 0.34f;
    _world->add_child(fill);
    auto* floor = _preview.create<engine::MeshInstance3D>("GalleryFloor");
    floor->set_mesh(engine::PrimitiveMesh::cylinder(1.65f, 1.75f, 0.1f));
    auto floor_material = std::make_shared<engine::StandardMaterial>();
    floor_material->albedo_color = glm::vec4(hex(0x253446), 1.0f);
    floor_material->roughness = 0.92f;
    floor->set_material_override(floor_material);
    // With a height of 0.1 and its centre at -0.055, the disc has its top at -0.005, just under y
    // = 0, so that it does not coincide with geometry lying on that plane.
    floor->set_position({0.0f, -0.055f, 0.0f});
    _world->add_child(floor);
    // Holds nothing but the loaded model. _load_faction frees all its children, so anything else
    // placed under it would vanish with the next choice.
    _model_root = _preview.create<engine::Node3D>("CurrentProductionPeon");
    _world->add_child(_model_root);
    _camera = _preview.create<engine::Camera3D>("GalleryCamera");
    _camera->fov_degrees = 34.0f;
    _world->add_child(_camera);
    _camera->make_current();
    _yaw = START_YAW_DEGREES * DEG;
    _pitch = START_PITCH_DEGREES * DEG;
    _update_camera();
}

void ProductionModelGallery::_update_camera() {
    if (_camera == nullptr) return;
    // Spherical coordinates around the target, with angles in radians. At yaw 0 and pitch 0 the
    // camera sits on the +Z side; at distance 4, yaw 0 and a pitch of 30 degrees the offset is
    // about (0, 2, 3.46).
    const glm::vec3 offset(_distance * std::cos(_pitch) * std::sin(_yaw), _distance * std::sin(_pitch),
                           _distance * std::cos(_pitch) * std::cos(_yaw));
    _camera->look_at_from_position(CAMERA_TARGET + offset, CAMERA_TARGET);
}

// Puts back angle and distance. Loading another model resets only the distance, so the viewing
// angle carries over from model to model.
void ProductionModelGallery::_reset_camera() {
    _yaw = START_YAW_DEGREES * DEG;
    _pitch = START_PITCH_DEGREES * DEG;
    // Both calls of current_entry() return the same static object, which is what makes comparing
    // the iterator with its end() valid.
    const auto it = current_entry().find("camera_distance");
    _distance = it != current_entry().end() && it->is_number() ? it->get<float>() : DEFAULT_CAMERA_DISTANCE;
    _update_camera();
}

// Returns true when the event was used. It makes no check of the pointer's place;
// on_unhandled_input does that beforehand.
bool ProductionModelGallery::preview_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    using engine::MouseButton;
    const auto orbit = [this](const glm::vec2& delta) {
        _yaw -= delta.x * YAW_PER_PIXEL;
        // Pitch is held between its limits, while yaw may run on without end because the sine and
        // cosine repeat.
        _pitch = std::clamp(_pitch + delta.y * PITCH_PER_PIXEL, MIN_PITCH_DEGREES * DEG, MAX_PITCH_DEGREES * DEG);
        _update_camera();
    };
    switch (event.type) {
    case InputEventType::mouse_button:
        if (event.button == MouseButton::left) {
            // Press and release both pass here. Storing the position on the press makes the first
            // motion count from there, so the view does not jump.
            _dragging = event.pressed;
            _last_pointer = event.position;
            return true;
        }
        if (event.button == MouseButton::wheel_up && event.pressed) {
            _distance = std::max(MIN_DISTANCE, _distance - ZOOM_STEP);
            _update_camera();
            return true;
        }
        if (event.button == MouseButton::wheel_down && event.pressed) {
            _distance = std::min(MAX_DISTANCE, _distance + ZOOM_STEP);
            _update_camera();
            return true;
        }
        return false;
    case InputEventType::mouse_motion:
        if (!_dragging) return false;
        // Motion is measured from the last handled position, which is why that position is updated
        // after every step.
        orbit(event.position - _last_pointer);
        _last_pointer = event.position;
        return true;
    case InputEventType::screen_drag:
        // A touch drag carries its own relative movement and so needs neither an earlier press nor
        // the stored position.
        orbit(event.relative);
        return true;
    default:
        return false;
    }
}

bool ProductionModelGallery::on_unhandled_input(const engine::InputEvent& event) {
    if (_preview_area == nullptr) return false;
    const engine::OverlayRect& r = _preview_area->rect();
    // The left and top edges belong to the preview, the right and bottom ones do not: with x = 340
    // and width 900, 340 counts and 1240 does not.
    const bool over = event.position.x >= r.x && event.position.y >= r.y && event.position.x < r.x + r.w &&
                      event.position.y < r.y + r.h;
    // A release or a drag that began over the preview still belongs to it.
    if (!over && !(_dragging && event.type != engine::InputEventType::screen_drag)) return false;
    return preview_input(event);
}

// ---------------------------------------------------------------- models

void ProductionModelGallery::select_model(int index) {
    // The click belongs to a choice made by the user; the first load on entering the tree calls
    // _load_faction directly and stays silent.
    _click();
    _load_faction(index);
}

void ProductionModelGallery::select_animation(int index) {
    // The choice is kept even when the current model cannot be animated, and it applies to the
    // next rigged model loaded.
    _animation_index = std::clamp(index, 0, static_cast<int>(ANIMATIONS.size()) - 1);
    if (_animation_label != nullptr) {
        _animation_label->text = std::string(ANIMATIONS[static_cast<std::size_t>(_animation_index)].label);
    }
    if (_supports_animation) _play_selected_animation();
}

void ProductionModelGallery::_load_faction(int index) {
    _faction_index = std::clamp(index, 0, static_cast<int>(FACTIONS().size()) - 1);
    if (_model_label != nullptr) _model_label->text = text_or(current_entry(), "label", "");
    // Has to follow the new index, since the editor asks for the current entry to find the race
    // whose fits it shows.
    _refresh_fit_controls();

    // Children are freed from the back until the list is empty, so the loop relies on free_node
    // taking each one out of the list at once.
    if (_model_root != nullptr) {
        while (!_model_root->children().empty()) _preview.free_node(_model_root->children().back());
    }
    // These pointed into the subtree just freed. Clearing them before any early return lets
    // _refresh_gear and _play_selected_animation see that there is no model.
    _body = nullptr;
    _skeleton = nullptr;
    _animation_player = nullptr;

    const Json& entry = current_entry();
    const std::string slug = text_or(entry, "slug", "");
    const std::string preview_mode = text_or(entry, "preview_mode", "rigged");
    const std::string race = text_or(entry, "race", "");
    const auto distance = entry.find("camera_distance");
    _distance = distance != entry.end() && distance->is_number() ? distance->get<float>() : DEFAULT_CAMERA_DISTANCE;
    _update_camera();
    // An entry without its own path uses the recruit body of its race: "dwarf" gives
    // assets/factions/dwarf/units/recruit/unit_body.glb.
    const std::string path =
        text_or(entry, "body_path", TextFormat::printf("assets/factions/%s/units/recruit/unit_body.glb", race.c_str()));
    const auto gear_flag = entry.find("supports_replacement_gear");
    // An explicit flag decides in either direction; without one, gear support follows from the
    // rigged mode.
    _supports_replacement_gear = gear_flag != entry.end() && gear_flag->is_boolean() ? gear_flag->get<bool>()
                                                                                    : preview_mode == "rigged";
    _supports_animation = preview_mode == "rigged";
    // Done before the body is loaded, so the buttons fit the chosen entry even if loading fails.
    _set_preview_controls();

    engine::Node3D* body = _cache->instantiate(path, _preview);
    if (body == nullptr) {
        const std::string text = "FAILED: latest body is not imported: " + path;
        _set_status(text);
        engine::Log::error(text);
        return;
    }
    body->set_name("Latest_" + slug);
    _model_root->add_child(body);
    _body = body;
    _skeleton = first_exact<engine::Skeleton3D>(body);
    _animation_player = first_exact<engine::AnimationPlayer>(body);

    if (preview_mode == "static") {
        _set_status(TextFormat::printf(
            "STATIC PREVIEW \xE2\x80\x94 UNRIGGED\nImported from %s\nAnimation and replacement equipment are unavailable",
            text_or(entry, "source_name", path).c_str()));
        return;
    }
    if (_skeleton == nullptr) {
        // Without a skeleton there is nothing to hang gear on, but clips that move whole objects
        // can still play.
        if (_supports_animation && _animation_player != nullptr) {
            if (!_play_selected_animation()) return;
            _set_status(text_or(entry, "label", "") + "\nObject-level animation; no armature or equipment sockets");
            return;
        }
        _set_status("FAILED: " + slug + " has no production Skeleton3D");
        return;
    }
    // Both steps write their own message when they fail, so the function leaves without covering
    // it with the success text below.
    if (!_refresh_gear()) return;
    if (!_play_selected_animation()) return;
    std::string status = TextFormat::printf("%s\nLatest body: %s\nExact sockets: %d bones \xE2\x80\xA2 no old runtime model",
                                            text_or(entry, "label", "").c_str(), path.c_str(), _skeleton->bone_count());
    const std::string equipment = text_or(entry, "equipment_status", "");
    if (!equipment.empty()) status += "\n" + equipment;
    _set_status(status);
}

void ProductionModelGallery::_set_preview_controls() {
    for (Button* b : _animation_buttons) b->disabled = !_supports_animation;
    for (Button* b : _tier_buttons) {
        const std::string slot = b->get_meta("equipment_slot", "").get<std::string>();
        // A slot stays usable as soon as one of its tiers, including tier 0, is released for this
        // race. _set_tier then decides about each single tier.
        b->disabled = !_supports_replacement_gear || !_slot_has_any_approved_tier(slot);
    }
    for (Button* b : _preset_buttons) b->disabled = !_supports_replacement_gear;
    // The stored tiers survive a model without gear support: only the text turns to "N/A", and the
    // numbers return with the next model that takes gear.
    for (auto& [slot, label] : _tier_labels) label->text = _supports_replacement_gear ? _tier_text(slot, tier(slot)) : "N/A";
}

// ---------------------------------------------------------------- tiers

bool ProductionModelGallery::_slot_has_any_approved_tier(const std::string& slot) const {
    const Slot* config = slot_config(slot);
    if (config == nullptr) return false;
    const std::string race = text_or(current_entry(), "race", "");
    // Includes both ends: tier 0 counts as a tier of its own and may be the only one released.
    for (int t = 0; t <= config->max_tier; ++t) {
        if (ProductionEquipmentApproval::loads_in_gallery_and_match(slot, race, t)) return true;
    }
    return false;
}

std::string ProductionModelGallery::_tier_text(const std::string& slot, int t) const {
    const std::string race = text_or(current_entry(), "race", "");
    if (!ProductionEquipmentApproval::loads_in_gallery_and_match(slot, race, t)) {
        // Tier 0 that does not load still reads "NONE" if the slot has some released tier, because
        // it then means an empty slot. Any other tier that does not load reads "REBUILD".
        return t == 0 && _slot_has_any_approved_tier(slot) ? "NONE" : "REBUILD";
    }
    // A released tier 0 of armor or wings means nothing is worn, while for the remaining slots it
    // is a base piece. Higher tiers read "T1", "T2" and so on.
    if (t == 0) return slot == "armor" || slot == "wings" ? "NONE" : "BASE";
    return TextFormat::printf("T%d", t);
}

void ProductionModelGallery::_set_tier(const std::string& slot, int requested) {
    const Slot* config = slot_config(slot);
    if (config == nullptr) return;
    // Pressing "+" at the highest tier asks for one more and is brought back to the maximum, which
    // is then simply applied again.
    const int t = std::clamp(requested, 0, config->max_tier);
    const std::string race = text_or(current_entry(), "race", "");
    const bool released = _supports_replacement_gear && ProductionEquipmentApproval::loads_in_gallery_and_match(slot, race, t);
    // An unreleased tier is refused and the old one stays. Tier 0 is the exception where the slot
    // has some released tier, so that a piece can still be taken off.
    if (!released && !(t == 0 && _slot_has_any_approved_tier(slot))) return;
    _tiers[slot] = t;
    const auto label = _tier_labels.find(slot);
    if (label != _tier_labels.end()) label->second->text = _tier_text(slot, t);
    // Needs the new tier stored first, because it passes on the whole tier table.
    _refresh_gear();
    // The tier is part of the fit key, so going from tier 2 to 3 moves the editor from "weapon_t2"
    // to "weapon_t3" and its fields have to be read again.
    if (_fit_editor->selected_slot() == slot) _refresh_fit_controls();
    // A released weapon or shield change starts the selected clip again; other slots leave the
    // animation running.
    if (released && (slot == "weapon" || slot == "shield")) _play_selected_animation();
}

void ProductionModelGallery::_apply_preset(bool max_gear) {
    if (!_supports_replacement_gear) return;
    // Each slot goes through the checks of _set_tier, so a slot whose highest tier is not released
    // keeps the tier it has. Gear is applied again for every slot accepted.
    for (const auto& slot : SLOT_CONFIG) _set_tier(std::string(slot.key), max_gear ? slot.max_tier : 0);
    _click();
}

// Hands all tiers and the fits in memory to the gear runtime at once. Returns false without a
// message if there is no rigged body, and with a status and a log entry if the runtime reports an
// error.
bool ProductionModelGallery::_refresh_gear() {
    if (_body == nullptr || _skeleton == nullptr) return false;
    Json flat = Json::object();
    // The runtime gets one flat object from slot to number, such as {"helm": 2, "weapon": 3}.
    for (const auto& [slot, t] : _tiers) flat[slot] = t;
    ++_gear_applications;
    // Uses the set in memory and not the file, so an edit shows on the model even when saving it
    // failed.
    _last_gear_result = _gear_runtime->apply_loadout(_body, text_or(current_entry(), "race", ""), flat,
                                                     _fit_editor->overrides());
    if (!_last_gear_result.value("ok", false)) {
        const std::string error = text_or(_last_gear_result, "error", "unknown equipment error");
        const std::string text = "FAILED shared Gallery/match equipment runtime: " + error;
        _set_status(text);
        engine::Log::error(text);
        return false;
    }
    _body->set_meta("production_gallery_gear_contract", text_or(_last_gear_result, "contract_id", ""));
    return true;
}

engine::Transform3D ProductionModelGallery::_slot_mount_transform(const std::string& slot) const {
    // Passes the race, fits and tier that _refresh_gear works with, so the answer belongs to the
    // current state of the controls.
    return ProductionCharacterContract::equipment_mount_transform(text_or(current_entry(), "race", ""), slot,
                                                                  _fit_editor->overrides(), tier(slot));
}

// ---------------------------------------------------------------- animation

std::string ProductionModelGallery::_resolve_animation(const std::string& clip) const {
    if (_animation_player == nullptr) return {};
    // An exact name wins over any prefixed one, whatever the order of the clip list.
    if (_animation_player->has_clip(clip)) return clip;
    for (const std::string& name : _animation_player->clip_names()) {
        const auto ends_with = [&name](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        // The separator is part of the comparison: for "Idle", the name "Armature|Idle" matches,
        // while "CombatIdle" and "Idle_Armed" do not. Of several matches the first in the list is
        // taken.
        if (ends_with("/" + clip) || ends_with("|" + clip) || name == clip) return name;
    }
    return {};
}

bool ProductionModelGallery::_play_selected_animation() {
    if (_animation_player == nullptr) return false;
    std::string clip(ANIMATIONS[static_cast<std::size_t>(_animation_index)].clip);
    // An entry without a clip name means the rest pose. Stopping alone would leave the bones where
    // the last clip put them, so the poses are reset as well.
    if (clip.empty()) {
        _animation_player->stop();
        if (_skeleton != nullptr) _skeleton->reset_bone_poses();
        return true;
    }
    // Depends on whether the model supports gear, not on what it wears: the armed clips play even
    // with empty slots. The plain clip is not tried if the armed one is missing.
    if (_supports_replacement_gear) {
        if (clip == "Idle") clip = "Idle_Armed";
        else if (clip == "Walking_A") clip = "Walking_Armed";
        else if (clip == "Running_A") clip = "Running_Armed";
    }
    const std::string resolved = _resolve_animation(clip);
    if (resolved.empty()) {
        _set_status("Missing animation: " + clip);
        return false;
    }
    // The mode is set on the name found in the player but chosen by the plain clip name, since
    // looped_clip would not recognise a prefixed one. It is set before the clip starts.
    _animation_player->set_loop_mode(resolved, looped_clip(clip) ? engine::LoopMode::linear : engine::LoopMode::none);
    _animation_player->play(resolved);
    ++_animation_plays;
    return true;
}

void ProductionModelGallery::back() {
    // Outside a scene tree there is nothing to switch, and the call has no effect.
    if (tree() != nullptr) tree()->change_scene(MENU_SCENE);
}

}  // namespace qv
