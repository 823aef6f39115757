/*
 * Runs the arena editor: a 3D view of one map document with a tool panel over it. Mouse and key
 * events become edits that go to the document first, and the runtime then redraws the changed
 * record from it; deletion removes the visual and the record side by side. The selection is held
 * as an instance id and not as a node, because an edit replaces the visual. Each frame pans the
 * camera, works out the ground point under the pointer and puts the ring under the selection.
 * Clicks and moves use that ground point. Saving validates first, and a saved file that cannot be
 * read is moved aside before it could be overwritten.
 */
#include "map_creator/map_creator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"
#include "core/user_data_dir.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/check_box.hpp"
#include "map_creator/drop_down_list.hpp"
#include "map_creator/kubrel_json_file.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

// Wide enough for each help line to stay on one line.
constexpr float PANEL_WIDTH = 300.0f;
// Comes to 276, the width shared by the picker, the mode button and the wrapped texts of the
// panel.
constexpr float PANEL_INNER = PANEL_WIDTH - 24.0f;
// Written as UTF-8 bytes, so the text does not depend on the encoding the source is read in.
constexpr const char* EM_DASH = "\xE2\x80\x94";
constexpr const char* BULLET = "\xE2\x80\xA2";

// A real for people: at most three decimals, no trailing zeros, no "-0".
std::string short_real(double v) {
    char buf[64];
    // Three decimals are printed and then trimmed: 1.500 becomes "1.5" and 100.000 becomes "100",
    // as the zeros stop at the point. -0.0001 prints as "-0.000", shrinks to "-0" and ends as "0".
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string list_text(const OrderedJson& value) {
    // A missing value reads as an empty list; anything else that is no list is shown as its JSON
    // text.
    if (!value.is_array()) return value.is_null() ? "[]" : KubrelJsonFile::compact(value);
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        out += value[i].is_number() ? short_real(value[i].get<double>()) : KubrelJsonFile::compact(value[i]);
    }
    return out + "]";
}

// Cut toward zero; a turn too large for a whole number shows as 0.
long long whole_degrees(double turn) {
    // -7.5 gives -7. The limit lies a little below the largest long long, so the cast stays
    // defined, and a NaN fails the finite test and gives 0.
    const double t = std::trunc(turn);
    return std::isfinite(t) && std::abs(t) < 9.0e18 ? static_cast<long long>(t) : 0;
}

std::string joined(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& c : codes) out += (out.empty() ? "" : ", ") + c;
    return out;
}

// Text straight over the 3D view gets a dark ring, so it reads on grass and models alike.
void outline(Label& label) {
    label.add_constant_override("outline_size", 3);
    label.add_color_override("font_outline_color", glm::vec4(0.02f, 0.03f, 0.02f, 0.9f));
}

// Makes a new material per call, so the ring can add its glow without changing the ground.
std::shared_ptr<engine::StandardMaterial> plain_material(const glm::vec3& albedo, float roughness) {
    auto m = std::make_shared<engine::StandardMaterial>();
    m->albedo_color = glm::vec4(albedo, 1.0f);
    m->roughness = roughness;
    return m;
}

}  // namespace

MapCreator::MapCreator(Services services) : engine::Node3D("MapCreator"), _services(std::move(services)) {}

MapCreator::~MapCreator() = default;

// save, load and the moving aside of an unreadable file all use this one path.
std::string MapCreator::save_path() {
    return (std::filesystem::path(UserDataDir::path()) / std::string(SAVE_FILE)).string();
}

// The three texts below live in widgets that _build_overlay makes, so they may be asked for only
// after the node has entered the tree.
const std::string& MapCreator::status_text() const { return _status->text; }
const std::string& MapCreator::selection_text() const { return _selection->text; }
const std::string& MapCreator::mode_text() const { return _mode_button->text; }

// The order matters: the overlay fills its picker from the registry, and _load_document needs both
// the runtime from _build_world and the labels from _build_overlay.
void MapCreator::on_enter_tree() {
    // Entering the tree again builds nothing twice and keeps the open map.
    if (_started) return;
    _started = true;
    registry = KubrelPrefabRegistry::load_default();
    std::shared_ptr<KubrelMapDocument> doc = KubrelMapDocument::load_json(DataPath::resolve(std::string(DEFAULT_MAP)));
    // An unreadable default map still leaves a document to edit, so the other methods use it
    // without a null check.
    if (!doc) doc = KubrelMapDocument::create_empty("new_kubrel_map", "New Kubrel Map", {32.0f, 24.0f});
    _build_world();
    _build_overlay();
    _load_document(std::move(doc));
    set_process(true);
    set_process_unhandled_input(true);
}

void MapCreator::_build_world() {
    engine::SceneTree& t = *tree();
    auto* env = t.create<engine::WorldEnvironment>("CreatorEnvironment");
    env->environment.background_color = {0.09f, 0.14f, 0.12f};
    env->environment.ambient_light_color = {0.72f, 0.78f, 0.72f};
    env->environment.ambient_light_energy = 0.72f;
    add_child(env);

    // Euler angles compose as y * x * z, so the sun shines along about (0.344, -0.788, -0.510).
    auto* sun = t.create<engine::DirectionalLight3D>("CreatorSun");
    sun->set_rotation_degrees({-52.0f, -34.0f, 0.0f});
    sun->light_energy = 1.25f;
    sun->shadow_enabled = true;
    add_child(sun);

    auto* ground = t.create<engine::MeshInstance3D>("CreatorGround");
    ground->set_mesh(engine::PrimitiveMesh::plane({40.0f, 32.0f}));
    ground->set_material_override(plain_material({0.12f, 0.3f, 0.1f}, 0.95f));
    add_child(ground);

    _camera = t.create<engine::Camera3D>("CreatorCamera");
    _camera->fov_degrees = 36.0f;
    add_child(_camera);
    _camera->make_current();
    _camera_position = START_CAMERA;
    _aim_camera();

    _runtime = t.create<KubrelMapRuntime>("KubrelMapRuntime");
    // The runtime has to be in the tree before _load_document calls its setup, since its rebuild
    // does nothing outside one.
    add_child(_runtime);

    auto* ring = t.create<engine::MeshInstance3D>("SelectionRing");
    ring->set_mesh(engine::PrimitiveMesh::torus(0.82f, 0.92f, 24, 8));
    auto ring_material = plain_material({1.0f, 0.72f, 0.12f}, 1.0f);
    ring_material->emission_enabled = true;
    ring_material->emission = {0.8f, 0.35f, 0.03f};
    ring->set_material_override(ring_material);
    ring->cast_shadow = engine::ShadowCasting::off;
    // Hidden until on_process finds a visual for the selected id.
    ring->set_visible(false);
    // A child of the editor and not of the runtime, whose rebuild frees every child it has.
    add_child(ring);
    _ring = ring;
}

// Builds the widget tree from the root down and hands it to UiRoot at the end. The members keep
// plain pointers to the widgets that change later; ownership stays with the tree.
void MapCreator::_build_overlay() {
    auto root = std::make_unique<Control>("MapCreatorOverlay");
    root->theme = UiKit::get_theme();
    root->set_full_rect();
    // The root covers the whole view, so it ignores the mouse to leave clicks beside the panels to
    // the 3D scene.
    root->mouse_filter = MouseFilter::ignore;

    auto bar = std::make_unique<BoxContainer>(false, "TopBar");
    bar->add_constant_override("separation", 8);
    bar->offset_left = bar->offset_right = 10.0f;
    bar->offset_top = bar->offset_bottom = 8.0f;
    bar->mouse_filter = MouseFilter::ignore;
    auto title = UiKit::make_label("QUORV VELKANE  |  ARENA EDITOR", 20);
    title->name = "Title";
    title->v_size = SizeFlag::shrink_center;
    outline(*title);
    bar->add_child(std::move(title));
    const std::pair<const char*, const char*> buttons[] = {{"SAVE", "green"}, {"LOAD", "blue"}, {"BACK", "red"}};
    for (const auto& [text, tone] : buttons) {
        auto b = UiKit::make_button(text, tone, glm::vec2(74.0f, 38.0f), 16);
        b->name = std::string(text) + "Button";
        // The handler runs long after this loop has ended, so it captures its own copy of the
        // text.
        const std::string which = text;
        b->pressed.connect([this, which] {
            if (which == "SAVE") save();
            if (which == "LOAD") load();
            if (which == "BACK") back();
        });
        bar->add_child(std::move(b));
    }
    root->add_child(std::move(bar));

    auto panel = std::make_unique<PanelContainer>("LibraryPanel");
    panel->add_style_override("panel", UiKit::panel_dark(10.0f));
    panel->offset_left = panel->offset_right = 10.0f;
    panel->offset_top = panel->offset_bottom = 60.0f;
    panel->custom_minimum_size = {PANEL_WIDTH, 355.0f};
    auto column = std::make_unique<BoxContainer>(true, "LibraryColumn");
    column->add_constant_override("separation", 8);
    column->mouse_filter = MouseFilter::ignore;
    column->add_child(UiKit::make_label("PRODUCTION PREFAB LIBRARY", 15, UiKit::GOLD));

    auto picker = std::make_unique<DropDownList>("PrefabPicker", 2);
    UiKit::apply_button(*picker, "blue", 14);
    picker->custom_minimum_size = {PANEL_INNER, 36.0f};
    std::vector<DropDownList::Entry> entries;
    // The ids come sorted, so the list is ordered by id and not by the label shown.
    for (const std::string& id : registry->ids()) {
        const OrderedJson def = registry->get_definition(id);
        entries.push_back({KubrelJsonFile::text_of(def, "category") + "  /  " +
                               KubrelJsonFile::text_of(def, "display_name", id),
                           id});
    }
    picker->set_entries(std::move(entries), selected_prefab);
    picker->item_selected.connect([this](const std::string& id) { pick_prefab(id); });
    // The popup must be taken while this pointer still owns the picker, which moves into the
    // column a few lines down.
    std::unique_ptr<GridContainer> popup = picker->take_popup();
    popup->add_constant_override("h_separation", 4);
    popup->add_constant_override("v_separation", 4);
    // The panel starts at 10 and is 300 wide; another 10 as a gap puts the open list at 320.
    popup->offset_left = popup->offset_right = 20.0f + PANEL_WIDTH;
    popup->offset_top = popup->offset_bottom = 60.0f;
    _picker = column->add_child(std::move(picker));

    // Made without a text; _refresh_mode_button fills it in once the overlay is complete.
    auto mode = UiKit::make_button("", "gold", glm::vec2(PANEL_INNER, 46.0f), 14);
    mode->name = "PlaceModeButton";
    mode->pressed.connect([this] { toggle_place_mode(); });
    _mode_button = column->add_child(std::move(mode));

    auto snap = std::make_unique<CheckBox>("Snap to 0.25m grid", "SnapCheck");
    snap->font_size_override = 14;
    // Ticked before the handler is connected and without a signal, so this does not write to
    // snap_enabled.
    snap->set_pressed_no_signal(true);
    snap->toggled.connect([this](bool on) { snap_enabled = on; });
    _snap = column->add_child(std::move(snap));

    auto selection = UiKit::make_body_label("Selection: none", 14);
    selection->name = "SelectionLabel";
    selection->custom_minimum_size = {PANEL_INNER, 72.0f};
    selection->wrap_width = PANEL_INNER;
    _selection = column->add_child(std::move(selection));

    const std::string b = std::string("  ") + BULLET + "  ";
    auto help = UiKit::make_body_label("LMB select/place" + b + "RMB drag camera\nWASD pan" + b + "wheel zoom" + b +
                                           "G move\nQ/E rotate" + b + "+/- scale" + b + "Ctrl+D clone\nDelete remove" +
                                           b + "F focus" + b + "Ctrl+S save",
                                       12, UiKit::TEXT_DIM);
    help->name = "HelpLabel";
    help->wrap_width = PANEL_INNER;
    column->add_child(std::move(help));
    panel->add_child(std::move(column));
    root->add_child(std::move(panel));

    auto status = UiKit::make_body_label("", 14);
    status->name = "StatusLabel";
    status->offset_left = status->offset_right = 10.0f;
    status->offset_top = status->offset_bottom = 500.0f;
    outline(*status);
    _status = root->add_child(std::move(status));
    // Last, so the open list is drawn and hit over everything else.
    root->add_child(std::move(popup));

    const TextMetrics& metrics = _services.text_metrics != nullptr ? *_services.text_metrics : _fallback_metrics;
    _ui = std::make_unique<UiRoot>(std::move(root), metrics);
    _refresh_mode_button();
}

// Size and layout are worked out anew at each draw, so a resized window or a changed label shows
// in the same frame. Without a viewport service the size is taken as 1280 by 720.
void MapCreator::draw_overlay(engine::DrawList& list) {
    const glm::vec2 view = _services.viewport_size ? _services.viewport_size() : glm::vec2(1280.0f, 720.0f);
    _ui->set_viewport({0.0f, 0.0f, view.x, view.y});
    _ui->layout();
    _ui->draw(list);
}

// The runtime shares this very document object, so an edit made here is what its refresh_instance
// reads. The selection is cleared because its id belongs to the map that was open before.
void MapCreator::_load_document(std::shared_ptr<KubrelMapDocument> doc) {
    document = std::move(doc);
    // The last argument includes the prefabs that only have an editor marker, which the runtime
    // leaves out by default.
    _runtime->setup(document, registry, "human", true);
    selected_id.clear();
    _set_status("Loaded " + document->display_name + " " + EM_DASH + " " + std::to_string(document->instances.size()) +
                " Kubrel components");
    _refresh_selection_label();
}

// Aims at a ground point ahead in -z whose distance grows with the height, so the view keeps the
// same tilt at each zoom level.
void MapCreator::_aim_camera() {
    _camera->set_position(_camera_position);
    _camera->look_at({_camera_position.x, 0.0f, _camera_position.z - AIM_DEPTH * _camera_position.y});
}

void MapCreator::_move_camera(const glm::vec3& position) {
    _camera_position = position;
    _aim_camera();
}

// A negative step zooms in. Between the height limits a step of 2 raises the camera by 2 and draws
// it back by 1.5.
void MapCreator::_zoom(float step) {
    glm::vec3 p = _camera_position;
    p.y = std::clamp(p.y + step, MIN_HEIGHT, MAX_HEIGHT);
    p.z += 0.75f * step;
    _move_camera(p);
}

void MapCreator::_focus() {
    engine::Node3D* visual = _runtime->visual_for(selected_id);
    // Also the way out for a selected record that has no visual.
    if (visual == nullptr) return;
    const glm::vec3 at = visual->position();
    // The reverse of _aim_camera: the camera stands behind the target by AIM_DEPTH times its
    // height, so the target lies where the usual view would aim. The height is kept.
    _camera_position = {at.x, _camera_position.y, at.z + AIM_DEPTH * _camera_position.y};
    _camera->set_position(_camera_position);
    _camera->look_at(at);
}

void MapCreator::on_process(double delta) {
    glm::vec3 dir(0.0f);
    const bool ctrl = _held(engine::Key::ctrl);
    if (_held(engine::Key::w)) dir.z -= 1.0f;
    if (_held(engine::Key::s)) dir.z += 1.0f;
    if (_held(engine::Key::a)) dir.x -= 1.0f;
    // Ctrl+D clones the selection, so D does not pan while Ctrl is held.
    if (_held(engine::Key::d) && !ctrl) dir.x += 1.0f;
    // Opposite keys cancel to a zero vector, and normalizing that would divide by zero.
    if (glm::length(dir) > 0.0f) {
        // A higher camera pans faster: at height 20 the speed is 8.4, while at height 10 the
        // product is 4.2 and the floor of 5 applies.
        const float speed = std::max(5.0f, 0.42f * _camera_position.y);
        glm::vec3 p = _camera_position + glm::normalize(dir) * static_cast<float>(delta) * speed;
        // A map of 64 by 64 allows x from -35.2 to 35.2 and z from -19.2 to 80. The range reaches
        // further toward +z because the camera stands on that side of what it looks at.
        p.x = std::clamp(p.x, -0.55f * document->map_size.x, 0.55f * document->map_size.x);
        p.z = std::clamp(p.z, -0.3f * document->map_size.y, 1.25f * document->map_size.y);
        _move_camera(p);
    }
    // Runs each frame after the pan, because a moving camera changes the ground point even under a
    // pointer at rest.
    _update_mouse_world();
    engine::Node3D* visual = _runtime->visual_for(selected_id);
    _ring->set_visible(visual != nullptr);
    // The ring is placed anew each frame, so it follows edits without being told. It lies slightly
    // above the ground plane so that the two surfaces do not flicker through each other.
    if (visual != nullptr) _ring->set_position({visual->position().x, 0.04f, visual->position().z});
}

// Meets the pointer's ray with the plane y = 0. From a height of 10 with a direction y of -0.5 the
// distance is 20. A ray that is nearly level or points away from the ground leaves mouse_world at
// its last value.
void MapCreator::_update_mouse_world() {
    const glm::vec2 view = _services.viewport_size ? _services.viewport_size() : glm::vec2(1280.0f, 720.0f);
    const glm::vec3 origin = _camera->project_ray_origin(_pointer, view);
    const glm::vec3 direction = _camera->project_ray_normal(_pointer, view);
    if (std::abs(direction.y) < 0.0001f) return;
    const float distance = -origin.y / direction.y;
    if (distance > 0.0f) mouse_world = origin + direction * distance;
}

// Returns true when the event was used. Pointer events only store the position here; mouse_world
// follows in the next on_process, and clicks act on that point.
bool MapCreator::on_unhandled_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    using engine::Key;
    using engine::MouseButton;
    if (event.type == InputEventType::mouse_motion) {
        _pointer = event.position;
        if (_right_dragging) {
            // The pointer's motion is negated so the ground seems to move along with it. The
            // factor grows with height: at 20 a motion of one unit shifts the camera by 0.03.
            _move_camera(_camera_position +
                         glm::vec3(-event.relative.x, 0.0f, -event.relative.y) * _camera_position.y * 0.0015f);
        }
        return _right_dragging;
    }
    if (event.type == InputEventType::mouse_button) {
        _pointer = event.position;
        // Only the press of a wheel step counts; its release falls to the last branch and is left
        // unused, as is the release of the left button.
        if (event.button == MouseButton::wheel_up && event.pressed) {
            _zoom(-ZOOM_STEP);
        } else if (event.button == MouseButton::wheel_down && event.pressed) {
            _zoom(ZOOM_STEP);
        } else if (event.button == MouseButton::right) {
            // Takes both press and release, so the drag ends when the button comes up.
            _right_dragging = event.pressed;
        } else if (event.button == MouseButton::left && event.pressed) {
            if (place_mode) {
                _place();
            } else {
                _select_nearest();
            }
        } else {
            return false;
        }
        return true;
    }
    if (event.type != InputEventType::key) return false;
    if (!event.pressed) {
        // A release is noted but not used up, so others can still see it.
        _keys_held.erase(event.key);
        return false;
    }
    // The held set feeds the panning in on_process. A repeat from a key held down stops at the
    // next line, so holding Q turns the selection once.
    _keys_held.insert(event.key);
    if (event.echo) return false;
    const bool ctrl = event.ctrl || _held(Key::ctrl);
    switch (event.key) {
        case Key::delete_key: _delete_selection(); return true;
        case Key::q: _turn_selection(-TURN_STEP); return true;
        case Key::e: _turn_selection(TURN_STEP); return true;
        case Key::g: _move_selection(); return true;
        case Key::f: _focus(); return true;
        // Without Ctrl this is a pan key, which on_process reads from the held set; the same goes
        // for S below.
        case Key::d:
            if (!ctrl) return false;
            _clone_selection();
            return true;
        case Key::s:
            if (!ctrl) return false;
            save();
            return true;
        case Key::equal:
        case Key::keypad_plus: _scale_selection(SCALE_STEP); return true;
        // The reciprocal factor makes one minus undo one plus, apart from rounding and the size
        // limits.
        case Key::minus:
        case Key::keypad_minus: _scale_selection(1.0f / SCALE_STEP); return true;
        case Key::escape:
            place_mode = false;
            _refresh_mode_button();
            return true;
        default: return false;
    }
}

// Puts a point on the ground by setting y to 0, with or without the grid.
glm::vec3 MapCreator::snapped(const glm::vec3& point) const {
    if (!snap_enabled) return {point.x, 0.0f, point.z};
    // Rounds to the nearest step, with halves going up: for a step of 0.25, 1.125 gives 1.25 and
    // -1.125 gives -1.
    const auto snap = [](float v) { return std::floor(v / GRID_STEP + 0.5f) * GRID_STEP; };
    return {snap(point.x), 0.0f, snap(point.z)};
}

void MapCreator::_place() {
    const std::string id = document->add_instance(selected_prefab, snapped(mouse_world));
    // Builds the visual from the record as stored, under the id the document has just given it.
    _runtime->instantiate_record(document->instance_by_id(id));
    selected_id = id;
    _set_status("Placed " + id);
    _refresh_selection_label();
}

// Picks the visual nearest to the pointer's ground point, ignoring height. The search starts at
// PICK_RADIUS, so one at that distance or beyond does not count, and a click with nothing in reach
// clears the selection. Of two equally near, the one earlier in the list wins.
void MapCreator::_select_nearest() {
    std::string best;
    float best_distance = PICK_RADIUS;
    for (const auto& [id, handle] : _runtime->nodes_by_id) {
        engine::Node3D* visual = tree()->get(handle);
        // A handle in the list may no longer lead to a node.
        if (visual == nullptr) continue;
        const glm::vec3 p = visual->position();
        const float d = glm::length(glm::vec2(p.x - mouse_world.x, p.z - mouse_world.z));
        if (d < best_distance) {
            best_distance = d;
            best = id;
        }
    }
    selected_id = best;
    _refresh_selection_label();
}

// The shared path for move, turn and scale: reads the transform, lets the callback change it,
// writes it to the document and has the runtime rebuild the visual. The write must come before the
// refresh, which reads the record again. Fields missing from the record get the defaults the
// runtime uses, so an edit starts from what is on screen.
void MapCreator::_edit_selection(const std::function<void(glm::vec3&, double&, glm::vec3&)>& change) {
    if (selected_id.empty()) return;
    const OrderedJson record = document->instance_by_id(selected_id);
    const auto pos_it = record.find("position");
    const auto scale_it = record.find("scale");
    glm::vec3 position = pos_it == record.end() ? glm::vec3(0.0f) : KubrelMapDocument::vector_from(*pos_it);
    glm::vec3 scale = scale_it == record.end() ? glm::vec3(1.0f) : KubrelMapDocument::vector_from(*scale_it);
    double turn = KubrelJsonFile::real_of(record, "rotation_y_deg", 0.0);
    change(position, turn, scale);
    document->update_transform(selected_id, position, turn, scale);
    _runtime->refresh_instance(selected_id);
    _refresh_selection_label();
}

void MapCreator::_move_selection() {
    const glm::vec3 to = snapped(mouse_world);
    // The callback is run before _edit_selection returns, so it can refer to the local point. The
    // move replaces the height too, since snapped gives y = 0.
    _edit_selection([&to](glm::vec3& p, double&, glm::vec3&) { p = to; });
}

void MapCreator::_turn_selection(double degrees) {
    // The sum is not wrapped here: 350 plus 20 is handed on as 370.
    _edit_selection([degrees](glm::vec3&, double& turn, glm::vec3&) { turn += degrees; });
}

void MapCreator::_scale_selection(float factor) {
    // Each axis is limited by itself: (9, 1, 1) times 1.2 becomes (10, 1.2, 1.2).
    _edit_selection([factor](glm::vec3&, double&, glm::vec3& s) { s = glm::clamp(s * factor, 0.1f, 10.0f); });
}

void MapCreator::_clone_selection() {
    if (selected_id.empty()) return;
    // With no offset given, the copy lands one unit away in x and in z, so it does not hide inside
    // its source.
    const std::string copy = document->duplicate_instance(selected_id);
    if (copy.empty()) return;
    // The copy becomes the selection, so the next move or turn acts on it and leaves the source
    // alone.
    selected_id = copy;
    _runtime->instantiate_record(document->instance_by_id(copy));
    _refresh_selection_label();
}

void MapCreator::_delete_selection() {
    if (selected_id.empty()) return;
    _runtime->remove_instance(selected_id);
    document->remove_instance(selected_id);
    // An earlier "Saved ..." no longer describes the map.
    _set_status("Deleted " + selected_id);
    // Cleared last, as both removals and the status text still need the id.
    selected_id.clear();
    _refresh_selection_label();
}

void MapCreator::save() {
    // validate skips its prefab check for an empty list, so a registry that failed to load does
    // not by itself block saving.
    const std::vector<std::string> codes = document->validate(registry->ids());
    if (!codes.empty()) {
        _set_status("Cannot save: " + joined(codes));
        return;
    }
    const std::string path = save_path();
    // Has to come before the write, which would replace the file.
    _keep_unreadable_save();
    const int code = document->save_json(path);
    if (code == KubrelMapDocument::SAVE_OK) {
        std::error_code ec;
        // The full path is only for the status line; if it cannot be worked out, the path is shown
        // as it is.
        const auto absolute = std::filesystem::absolute(path, ec);
        _set_status("Saved " + (ec ? path : absolute.string()));
    } else {
        _set_status("Save failed: " + std::to_string(code));
    }
}

void MapCreator::_keep_unreadable_save() {
    // A saved map this editor cannot read (damaged, or of another version)
    // is moved aside rather than replaced, so no one's work is overwritten.
    const std::string path = save_path();
    // Loading the file is the test itself. One that reads well stays in place, for save to replace
    // or load to open.
    if (AtomicFile::exists(path) && !KubrelMapDocument::load_json(path)) {
        AtomicFile::move_aside(path, static_cast<std::int64_t>(std::time(nullptr)));
    }
}

// Falls back to the default map when there is no readable save. If that fails too, the open
// document, the selection and the status stay as they are.
void MapCreator::load() {
    _keep_unreadable_save();
    std::shared_ptr<KubrelMapDocument> doc = KubrelMapDocument::load_json(save_path());
    if (!doc) doc = KubrelMapDocument::load_json(DataPath::resolve(std::string(DEFAULT_MAP)));
    if (doc) _load_document(std::move(doc));
}

void MapCreator::back() {
    if (tree() != nullptr) tree()->change_scene(MENU_SCENE);
}

void MapCreator::toggle_place_mode() {
    place_mode = !place_mode;
    _refresh_mode_button();
}

void MapCreator::pick_prefab(const std::string& prefab_id) {
    selected_prefab = prefab_id;
    // The mode button names the prefab a click places.
    _refresh_mode_button();
}

void MapCreator::_set_status(std::string text) { _status->text = std::move(text); }

// Shows what the document holds, not what the visual shows, so it has to be called after the
// selection or its record has changed.
void MapCreator::_refresh_selection_label() {
    if (selected_id.empty()) {
        _selection->text = "Selection: none";
        return;
    }
    const OrderedJson record = document->instance_by_id(selected_id);
    const auto pos = record.find("position");
    const double turn = KubrelJsonFile::real_of(record, "rotation_y_deg", 0.0);
    // A record without a position shows "[]". The turn is cut to whole degrees for display only:
    // 22.5 reads as 22 and stays 22.5 in the record.
    _selection->text = "Selection: " + selected_id + "\n" + KubrelJsonFile::text_of(record, "prefab_id") +
                       "  pos=" + list_text(pos == record.end() ? OrderedJson() : *pos) +
                       "  rot=" + std::to_string(whole_degrees(turn)) + "\xC2\xB0";
}

// The prefab is named only while the mode is on, so a change of mode or of prefab has to call this
// again.
void MapCreator::_refresh_mode_button() {
    _mode_button->text = place_mode ? "PLACE MODE: ON " + std::string(EM_DASH) + " " + selected_prefab : "PLACE MODE: OFF";
}

}  // namespace qv
