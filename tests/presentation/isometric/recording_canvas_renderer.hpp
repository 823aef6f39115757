/*
 * Stands in for the canvas renderer in tests by turning each overridden call into a name and a
 * JSON array of its arguments, appended to one ordered list. Queries are logged too, although they
 * are const, so reading from the renderer lengthens the log just as drawing does. A test drives
 * the scene, then reads the whole list, the names or the arguments of one call, and can clear the
 * log between steps. The last snapshot is kept beside the log and answers later queries.
 */
#pragma once
// A canvas renderer that draws nothing and logs every call the scene makes,
// with its arguments, in order.
#include <string>
#include <vector>

#include "presentation/isometric/canvas_renderer.hpp"

namespace qv::test {

class RecordingCanvasRenderer final : public CanvasRenderer {
public:
    struct Call {
        std::string name;
        Json args;
    };

    void update_snapshot(const Json& snapshot, std::int64_t human_player_id, const glm::vec2& focus, double zoom,
                         const std::vector<std::uint32_t>& selected, double visual_time) override {
        drawn = snapshot;
        // The address is kept as well as the copy, so that a test can tell whether the very same
        // document was handed over or merely an equal one.
        drawn_address = &snapshot;
        _log("update_snapshot", {snapshot, human_player_id, vec(focus), zoom, selected, visual_time});
    }
    void advance_visual(double delta, const glm::vec2& focus, double zoom, const std::vector<std::uint32_t>& selected,
                        double visual_time, int draw_detail_tier) override {
        _log("advance_visual", {delta, vec(focus), zoom, selected, visual_time, draw_detail_tier});
    }
    void configure_draw_detail_tier(int tier) override { _log("configure_draw_detail_tier", {tier}); }
    void configure_draw_detail_floor(bool enabled, int tier) override {
        _log("configure_draw_detail_floor", {enabled, tier});
    }
    void configure_ground_detail_floor(bool enabled, int tier) override {
        _log("configure_ground_detail_floor", {enabled, tier});
    }
    void configure_structure_draw_budget(bool enabled, int normal, int low, int critical) override {
        _log("configure_structure_draw_budget", {enabled, normal, low, critical});
    }
    void configure_unit_draw_budget(bool enabled, int normal, int low, int critical) override {
        _log("configure_unit_draw_budget", {enabled, normal, low, critical});
    }
    void configure_budget_snapshot_report(const Json& payload) override {
        // The explicit array keeps the payload as the one element at index 0, whatever shape the
        // payload itself has.
        _log("configure_budget_snapshot_report", Json::array({payload}));
    }
    void clear_budget_snapshot_report() override { _log("clear_budget_snapshot_report", Json::array()); }
    void clear_transient_visual_state_for_isolated_snapshot() override {
        _log("clear_transient_visual_state_for_isolated_snapshot", Json::array());
    }
    Json presentation_report() const override {
        // Pushed directly because _log is not const and cannot be called from here.
        _calls.push_back({"presentation_report", Json::array()});
        return Json::object();
    }
    const Json& snapshot() const override {
        _calls.push_back({"snapshot", Json::array()});
        // Returns the copy, never the caller's document, so its address differs from
        // drawn_address. Before the first update it is an empty object.
        return drawn;
    }
    // Screen and map coordinates are the same here: a tap at (30, 40) comes back as (30, 40), so
    // expected values need no camera maths.
    glm::vec2 screen_to_mu(const glm::vec2& p) const override {
        _calls.push_back({"screen_to_mu", Json::array({vec(p)})});
        return p;
    }
    glm::vec2 screen_delta_to_mu(const glm::vec2& d) const override {
        _calls.push_back({"screen_delta_to_mu", Json::array({vec(d)})});
        return d;
    }
    void show_command_marker(const glm::vec2& target, std::string_view kind) override {
        // The kind is copied into a string because the view may not outlive the call.
        _log("show_command_marker", {vec(target), std::string(kind)});
    }

    // This is the live list: a further renderer call, even a const query, may reallocate it and
    // invalidate references to its elements.
    const std::vector<Call>& calls() const { return _calls; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& call : _calls) out.push_back(call.name);
        return out;
    }
    // The arguments of the calls named `name`, in order.
    std::vector<Json> args_of(const std::string& name) const {
        std::vector<Json> out;
        for (const Call& call : _calls) {
            if (call.name == name) out.push_back(call.args);
        }
        return out;
    }
    // Empties the log but leaves drawn and drawn_address as they were.
    void clear() { _calls.clear(); }

    Json drawn = Json::object();
    // Null until the first update. It does not own the document, so compare it rather than read
    // through it unless the caller's document still lives.
    const Json* drawn_address = nullptr;

private:
    static Json vec(const glm::vec2& v) { return Json::array({v.x, v.y}); }
    void _log(const char* name, Json args) { _calls.push_back({name, std::move(args)}); }

    mutable std::vector<Call> _calls;
};

}  // namespace qv::test
