// The main pass: opaque batches, then transparent surfaces back to front,
// then labels, into the view target; and the material binding both passes'
// programs share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/render/gl_functions.hpp"
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/renderer_gl.hpp"
#include "engine/scene/camera3d.hpp"

namespace qv::engine {

using namespace render_gl;

// Makes the program current and sends it the values shared by the whole frame, once per program
// and frame. The program is made current before the early return because callers go on to set
// material uniforms on it. GL keeps uniforms with the program object, so a later bind in the same
// frame finds these values still in place.
void Renderer::_setup_frame_uniforms(Program& p) {
    _gl.use_program(p.id);
    if (p.frame_set == _frame) return;
    p.frame_set = _frame;
    UniformValues& v = p.values;
    uniform_matrix4fv(v, p.at[U_VIEW_PROJECTION], 1, glm::value_ptr(_view_projection));
    uniform_matrix4fv(v, p.at[U_VIEW], 1, glm::value_ptr(_view));
    const glm::vec3 cam = _camera != nullptr ? _camera->global_position() : glm::vec3(0.0f);
    uniform_3fv(v, p.at[U_CAMERA_POSITION], 1, glm::value_ptr(cam));
    const Environment& e = _env;
    uniform_4f(v, p.at[U_FOG], e.fog_enabled ? 1.0f : 0.0f, e.fog_depth_begin, e.fog_depth_end, e.fog_depth_curve);
    // Colours are converted to linear before the energy scales them, and a negative energy counts
    // as zero: -0.5 gives black, not a colour that subtracts light. Ambient and light colours
    // below follow the same rule.
    const glm::vec3 fog = srgb_to_linear(e.fog_light_color) * std::max(0.0f, e.fog_light_energy);
    uniform_4f(v, p.at[U_FOG_COLOR], fog.x, fog.y, fog.z, e.fog_density);
    uniform_2f(v, p.at[U_TONEMAP], e.tonemap_mode == ToneMapper::filmic ? 1.0f : 0.0f,
               std::max(0.0f, e.tonemap_exposure));
    uniform_1f(v, p.at[U_TIME], settings.time);
    const glm::vec3 ambient = srgb_to_linear(e.ambient_light_color) * std::max(0.0f, e.ambient_light_energy);
    uniform_3fv(v, p.at[U_AMBIENT], 1, glm::value_ptr(ambient));
    // One slot per light, so _lights must hold at most MAX_LIGHTS entries.
    glm::vec3 dirs[MAX_LIGHTS], colors[MAX_LIGHTS];
    for (std::size_t i = 0; i < _lights.size(); ++i) {
        dirs[i] = _lights[i]->light_direction();
        colors[i] = srgb_to_linear(_lights[i]->light_color) * std::max(0.0f, _lights[i]->light_energy);
    }
    const GLsizei n = static_cast<GLsizei>(_lights.size());
    uniform_1i(v, p.at[U_LIGHT_COUNT], n);
    if (n > 0) {
        uniform_3fv(v, p.at[U_LIGHT_DIRECTION], n, glm::value_ptr(dirs[0]));
        uniform_3fv(v, p.at[U_LIGHT_COLOR], n, glm::value_ptr(colors[0]));
    }
    // Without cascades the index is -1, which matches no light.
    uniform_1i(v, p.at[U_SHADOW_LIGHT], _cascades > 0 ? _shadow_light : -1);
    uniform_1i(v, p.at[U_BONE_TEXTURE], _unit_bones);
    uniform_1i(v, p.at[U_SHADOW_MAP], _unit_shadow);
    uniform_1i(v, p.at[U_CASCADE_COUNT], _cascades);
    if (_cascades > 0) {
        // With cascades present, _shadow_light must be a valid index into _lights.
        const DirectionalLight3D& l = *_lights[static_cast<std::size_t>(_shadow_light)];
        uniform_matrix4fv(v, p.at[U_SHADOW_MATRIX], _cascades, glm::value_ptr(_cascade_matrix[0]));
        uniform_1fv(v, p.at[U_CASCADE_END], _cascades, _cascade_end.data());
        uniform_1fv(v, p.at[U_CASCADE_TEXEL], _cascades, _cascade_texel.data());
        uniform_4f(v, p.at[U_SHADOW_PARAMS], l.shadow_bias, l.shadow_normal_bias, l.shadow_blur, l.shadow_opacity);
        // The far end of the last cascade is the shadow range, and shadow_fade_start is a fraction
        // of it. With a range of 100 and a start of 0.8, the fade runs from 80 to 100.
        const float range = _cascade_end[static_cast<std::size_t>(_cascades - 1)];
        uniform_3f(v, p.at[U_SHADOW_FADE], std::clamp(l.shadow_fade_start, 0.0f, 1.0f) * range, range,
                   l.shadow_blend_splits ? 1.0f : 0.0f);
        // Size of one atlas texel in texture coordinates, such as 1/2048 for a 2048 atlas. The
        // lower bound of 1 avoids dividing by zero.
        uniform_1f(v, p.at[U_SHADOW_ATLAS_TEXEL], 1.0f / static_cast<float>(std::max(1, _shadow_size)));
    }
}

// Chooses the program for an item's material and mesh variant, makes it current, and sets the
// material's uniforms, textures, culling and depth test. Returns null when no program is
// available, and the caller then skips the draw. A null return leaves the record of the last bind
// alone, which is still right because nothing was changed.
Renderer::Program* Renderer::_bind_material(const DrawItem& item) {
    const Material* m = item.material;
    if (m != nullptr && m->kind() == MaterialKind::shader) {
        const auto* sm = static_cast<const ShaderMaterial*>(m);
        const std::uint32_t variant = _mesh_variant(item);
        // The simplified shader is tried first; if there is none, the full one is used.
        Program* p = settings.simple_shaders ? _shader_program(sm->shader_path + "_simple", true, variant) : nullptr;
        if (p == nullptr) p = _shader_program(sm->shader_path, false, variant);
        if (p == nullptr) return nullptr;
        // Both must match. One material can need another program for another mesh variant, and
        // that program holds its own uniform values; one program can also serve several materials.
        if (p == _bound_program && m == _bound_material) return p;
        _bound_program = p;
        _bound_material = m;
        ++_stats.material_binds;
        _setup_frame_uniforms(*p);
        apply_cull(_gl, sm->cull_mode);
        _gl.set_enabled(GL_DEPTH_TEST, true);
        UniformValues& held = p->values;
        // An identity UV transform, replacing whatever the program held. It is set before the
        // parameters, so a parameter that addresses the same uniform wins.
        uniform_3f(held, p->at[U_UV_SCALE], 1.0f, 1.0f, 1.0f);
        uniform_3f(held, p->at[U_UV_OFFSET], 0.0f, 0.0f, 0.0f);
        // A shader material's samplers take the units from 0 up (terrain
        // materials bind fifteen maps); the renderer's own stay untouched.
        int unit = 0;
        for (const auto& [name, value] : sm->params()) {
            const GLint loc = _loc(*p, name.c_str());
            // Names the program does not use are skipped before any texture is bound, so an unused
            // texture parameter takes no unit.
            if (loc < 0) continue;
            if (const auto* b = std::get_if<bool>(&value)) {
                uniform_1i(held, loc, *b ? 1 : 0);
            } else if (const auto* i = std::get_if<int>(&value)) {
                uniform_1i(held, loc, *i);
            } else if (const auto* f = std::get_if<float>(&value)) {
                uniform_1f(held, loc, *f);
            } else if (const auto* v2 = std::get_if<glm::vec2>(&value)) {
                uniform_2fv(held, loc, 1, glm::value_ptr(*v2));
            } else if (const auto* v3 = std::get_if<glm::vec3>(&value)) {
                uniform_3fv(held, loc, 1, glm::value_ptr(*v3));
            } else if (const auto* v4 = std::get_if<glm::vec4>(&value)) {
                uniform_4fv(held, loc, 1, glm::value_ptr(*v4));
            } else if (const auto* m4 = std::get_if<glm::mat4>(&value)) {
                uniform_matrix4fv(held, loc, 1, glm::value_ptr(*m4));
            } else if (const auto* t = std::get_if<std::shared_ptr<Texture2D>>(&value)) {
                GpuTexture* bound = _bind_material_texture(t->get(), &unit, sm->shader_path);
                // No unit was left: the sampler keeps its earlier value and the remaining
                // parameters are still set.
                if (bound == nullptr) continue;
                set_texture_params(bound->params, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
                // The bind has already advanced the counter, so the texture sits one below it: the
                // first texture goes on unit 0, the counter becomes 1, and the sampler gets 0.
                uniform_1i(held, loc, unit - 1);
            }
        }
        return p;
    }
    static const StandardMaterial default_material;
    // Items without a material share one default. _bound_material stays null for them, yet the
    // first such draw still binds, because _bound_program starts the pass null and cannot equal a
    // real program.
    const StandardMaterial& sm = m != nullptr ? *static_cast<const StandardMaterial*>(m) : default_material;
    // Each map on its own unit, in a fixed order; a map the material lacks
    // is left out of the program, not bound. The program is chosen first,
    // so the maps are counted against the units before any is bound.
    struct MapSlot {
        const Texture2D* texture;
        Uniform sampler;
        std::uint32_t bit;
    };
    // An ORM texture takes the place of the separate roughness, metallic and occlusion maps, and
    // turns occlusion on even when ao_enabled is off. It fills three slots and so counts as three
    // units.
    const bool orm = sm.orm_texture != nullptr;
    const MapSlot slots[] = {
        {sm.albedo_texture.get(), U_ALBEDO_TEXTURE, STANDARD_ALBEDO_MAP},
        {sm.normal_enabled ? sm.normal_texture.get() : nullptr, U_NORMAL_TEXTURE, STANDARD_NORMAL_MAP},
        {orm ? sm.orm_texture.get() : sm.roughness_texture.get(), U_ROUGHNESS_TEXTURE, STANDARD_ROUGHNESS_MAP},
        {orm ? sm.orm_texture.get() : sm.metallic_texture.get(), U_METALLIC_TEXTURE, STANDARD_METALLIC_MAP},
        {sm.ao_enabled || orm ? (orm ? sm.orm_texture.get() : sm.ao_texture.get()) : nullptr, U_AO_TEXTURE,
         STANDARD_AO_MAP},
        {sm.emission_enabled ? sm.emission_texture.get() : nullptr, U_EMISSION_TEXTURE, STANDARD_EMISSION_MAP},
    };
    std::uint32_t variant = _mesh_variant(item);
    int units = 0;
    for (const MapSlot& slot : slots) {
        if (slot.texture == nullptr) continue;
        // A map past the limit gets no bit but is still counted. With 4 units and albedo, normal
        // and ORM maps there are five slots: the first four get bits and the occlusion slot does
        // not. The binding loop below walks the same slots in the same order, so each map with a
        // bit finds a unit, and the fifth one reports the error.
        if (units < _material_units) variant |= slot.bit;
        ++units;
    }
    // The occlusion, roughness and metallic of one texture: read once.
    const std::uint32_t orm_bits = STANDARD_ROUGHNESS_MAP | STANDARD_METALLIC_MAP | STANDARD_AO_MAP;
    // The shared read needs all three bits. In the five-slot example above occlusion was dropped,
    // so roughness and metallic keep their separate reads.
    if (orm && (variant & orm_bits) == orm_bits) variant |= STANDARD_ORM_MAP;
    if (sm.vertex_color_use_as_albedo) variant |= STANDARD_VERTEX_COLOR;
    if (sm.shading_mode == ShadingMode::unshaded) variant |= STANDARD_UNSHADED;
    Program* program = _standard_program(variant);
    if (program == nullptr) return nullptr;
    if (program == _bound_program && m == _bound_material) return program;
    _bound_program = program;
    _bound_material = m;
    ++_stats.material_binds;
    Program& p = *program;
    _setup_frame_uniforms(p);
    UniformValues& held = p.values;
    int unit = 0;
    const std::string_view owner =
        sm.resource_name.empty() ? std::string_view("standard material") : std::string_view(sm.resource_name);
    for (const MapSlot& slot : slots) {
        if (slot.texture == nullptr) continue;
        // Null means the units ran out. That map's bit was left out of the variant too, so its
        // sampler needs no value.
        if (GpuTexture* bound = _bind_material_texture(slot.texture, &unit, owner)) {
            uniform_1i(held, p.at[slot.sampler], unit - 1);
            set_filter(bound->params, sm, _max_anisotropy, settings.max_anisotropy);
        }
    }
    // Only the colour channels are converted from sRGB; alpha is already linear and passes through
    // unchanged.
    const glm::vec3 albedo = srgb_to_linear(glm::vec3(sm.albedo_color));
    const glm::vec4 albedo_alpha(albedo, sm.albedo_color.a);
    uniform_4fv(held, p.at[U_ALBEDO], 1, glm::value_ptr(albedo_alpha));
    uniform_1f(held, p.at[U_NORMAL_SCALE], sm.normal_scale);
    uniform_1f(held, p.at[U_METALLIC], sm.metallic);
    uniform_1f(held, p.at[U_AO_LIGHT_AFFECT], sm.ao_light_affect);
    uniform_1f(held, p.at[U_ROUGHNESS], sm.roughness);
    // The emission map, when bound, multiplies this colour in the shader.
    const glm::vec3 emission = sm.emission_enabled
                                   ? srgb_to_linear(sm.emission) * std::max(0.0f, sm.emission_energy_multiplier)
                                   : glm::vec3(0.0f);
    uniform_3fv(held, p.at[U_EMISSION], 1, glm::value_ptr(emission));
    // Materials without alpha scissor get -1, which lies below any alpha from 0 to 1.
    uniform_1f(held, p.at[U_ALPHA_SCISSOR],
               sm.transparency == Transparency::alpha_scissor ? sm.alpha_scissor_threshold : -1.0f);
    uniform_1i(held, p.at[U_TRANSPARENT], sm.is_transparent() ? 1 : 0);
    uniform_3fv(held, p.at[U_UV_SCALE], 1, glm::value_ptr(sm.uv1_scale));
    uniform_3fv(held, p.at[U_UV_OFFSET], 1, glm::value_ptr(sm.uv1_offset));
    // Set on each full bind, as the previous material may have left other culling or depth testing
    // behind.
    apply_cull(_gl, sm.cull_mode);
    _gl.set_enabled(GL_DEPTH_TEST, !sm.no_depth_test);
    return program;
}

// Binds a texture on the next free material unit and advances the counter, or returns null with
// the counter unchanged when the units are used up. Stopping at _material_units is what keeps the
// renderer's shadow and bone textures bound through the pass.
Renderer::GpuTexture* Renderer::_bind_material_texture(const Texture2D* texture, int* unit,
                                                       std::string_view owner) {
    if (*unit >= _material_units) {
        _note_error("material_too_many_textures: " + std::string(owner) + " needs more than the " +
                    std::to_string(_material_units) + " texture units the context leaves to materials");
        return nullptr;
    }
    // The unit first: a texture seen for the first time is uploaded through
    // the active unit, which must not be one of the renderer's own.
    _gl.active_texture(*unit);
    // A null texture binds the white one, so the sampler still reads a complete texture and
    // colours multiplied by it stay as they are.
    GpuTexture& bound = texture != nullptr ? _gpu_texture(*texture) : _white;
    _gl.bind_texture(*unit, bound.id);
    ++*unit;
    return &bound;
}

// Finds the geometry to draw, or null when the mesh has no GPU copy, the surface index is out of
// range, or the surface is empty. A cascade of -1 means the main pass; only shadow cascades may
// replace the surface with the whole mesh.
Renderer::GpuSurface* Renderer::_draw_surface(const DrawItem& item, int cascade) {
    GpuMesh* gm = _gpu_mesh(*item.mesh);
    if (gm == nullptr || item.surface >= gm->surfaces.size()) return nullptr;
    GpuSurface& gs =
        cascade >= 0 && item.whole_mesh_caster ? _whole_mesh_surface(*gm, *item.mesh) : gm->surfaces[item.surface];
    if (gs.vao == 0 || gs.vertex_count == 0) return nullptr;
    return &gs;
}

void Renderer::_draw(Program& p, const DrawItem& item, GpuSurface& gs, InstanceArrays& arrays, std::uint32_t buffer,
                     std::size_t first, std::uint32_t count, int cascade) {
    glBindVertexArray(arrays.vao);
    const std::size_t base = first * INSTANCE_STRIDE;
    // Attribute pointers belong to the vertex array and capture the buffer bound when they are
    // set, so the buffer is bound first and both buffer and offset are compared. Attribute k
    // starts k * 16 bytes into an instance: the third one reads from base + 32.
    if (arrays.instance_buffer != buffer || arrays.instance_base != base) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        for (GLuint k = 0; k < static_cast<GLuint>(INSTANCE_VEC4S); ++k) {
            glVertexAttribPointer(FIRST_INSTANCE_ATTRIBUTE + k, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                                  reinterpret_cast<const void*>(base + k * 4 * sizeof(float)));
        }
        arrays.instance_buffer = buffer;
        arrays.instance_base = base;
    }
    // A program keeps its uniforms: set only when the switch changes.
    const int skinned = item.skeleton != nullptr && gs.has_bones ? 1 : 0;
    uniform_1i(p.values, p.at[U_SKINNED], skinned);
    const auto n = static_cast<GLsizei>(count);
    if (gs.index_count > 0) {
        glDrawElementsInstanced(GL_TRIANGLES, gs.index_count, GL_UNSIGNED_INT, nullptr, n);
    } else {
        glDrawArraysInstanced(GL_TRIANGLES, 0, gs.vertex_count, n);
    }
    const std::int64_t triangles =
        static_cast<std::int64_t>((gs.index_count > 0 ? gs.index_count : gs.vertex_count) / 3) *
        static_cast<std::int64_t>(count);
    if (cascade >= 0) {
        ++_stats.shadow_draw_calls;
        _stats.shadow_triangles += triangles;
        ++_stats.cascade_draw_calls[static_cast<std::size_t>(cascade)];
        _stats.cascade_triangles[static_cast<std::size_t>(cascade)] += triangles;
        return;
    }
    ++_stats.draw_calls;
    if (count > 1) ++_stats.instanced_draws;
    _stats.triangles += triangles;
}

// Builds the list of draws that _render_main_pass() replays, opaque first, then gives every item a
// place in the instance buffer. Items are numbered across both lists: transparent item t has the
// number _opaque.size() + t. It must run before the pass and before instance values are written by
// these places.
void Renderer::_place_main_draws() {
    _main_draws.clear();
    auto add = [this](std::uint32_t item, std::uint32_t count, bool bind) {
        MainDraw d;
        d.item = item;
        d.count = count;
        d.surface = _draw_surface(_caster(item), -1);
        d.bind = bind;
        if (d.surface != nullptr) d.use = _count_draw(*d.surface, -1);
        // A draw without a surface is kept as well: it may be the one that binds the material for
        // later runs of its batch. The pass binds for it and draws nothing.
        _main_draws.push_back(d);
    };
    // Opaque batches in view, one call per run of items in view.
    for (const DrawBatch& b : _batches) {
        const DrawItem& head = _opaque[b.first];
        if (head.shadow_only || !head.in_view) continue;
        bool bind = true;
        std::uint32_t run = 0;
        // Runs one step past the end so that a run reaching the end is closed too. Take a batch
        // starting at item 10 with visibility yes, yes, no, yes: k = 2 adds items 10 and 11 with a
        // bind, and k = 4 adds item 13 without one.
        for (std::uint32_t k = 0; k <= b.count; ++k) {
            if (k < b.count && _opaque[b.first + k].in_view) {
                ++run;
                continue;
            }
            if (run > 0) {
                add(b.first + k - run, run, bind);
                bind = false;
            }
            run = 0;
        }
    }
    // Marks where the pass switches from opaque to blended drawing.
    _main_opaque_draws = _main_draws.size();
    // Neighbours in the back-to-front order that share mesh, surface and
    // material draw as one instanced call: instances rasterise in order, so
    // every pixel blends exactly as with one call each.
    auto joins = [this](const DrawItem& head, const DrawItem& it) {
        // Having a skeleton must match as well, because _draw() sets the skinning switch once for
        // the whole call.
        return settings.instancing && it.in_view && !it.shadow_only && it.mesh_id == head.mesh_id &&
               it.surface == head.surface && it.material == head.material &&
               (it.skeleton != nullptr) == (head.skeleton != nullptr);
    };
    for (std::size_t t = 0; t < _transparent.size();) {
        const DrawItem& it = _transparent[t];
        if (it.shadow_only || !it.in_view) {
            ++t;
            continue;
        }
        // Only direct neighbours join. An order of A, A, B, A gives three draws of 2, 1 and 1
        // instances; pulling the last A forward would blend it before B.
        std::size_t end = t + 1;
        while (end < _transparent.size() && joins(it, _transparent[end])) ++end;
        add(static_cast<std::uint32_t>(_opaque.size() + t), static_cast<std::uint32_t>(end - t), true);
        t = end;
    }
    // Each draw of a surface draws from the place it drew from last frame
    // while its instances fit there, so its vertex array keeps its pointers.
    // (Every surface's list of arrays has its size for the frame by now.)
    _main_instances = _place_in_regions(_main_draws, _main_regions);
    // Every item's values go where the main pass draws them from; the items
    // it does not draw (culled, shadow only) follow, for the shadow splits.
    const std::size_t items = _opaque.size() + _transparent.size();
    _instance_place.assign(items, SIZE_MAX);
    for (const MainDraw& d : _main_draws) {
        if (d.surface == nullptr) continue;
        // A draw of items 10 and 11 placed at 32 puts them at 32 and 33, consecutive as an
        // instanced call needs.
        for (std::uint32_t k = 0; k < d.count; ++k) _instance_place[d.item + k] = d.first + k;
    }
    // Items still unplaced are numbered after the draws' instances: with _main_instances at 50,
    // the first two get 50 and 51. This includes items whose draw had no surface.
    std::size_t next = _main_instances;
    for (std::size_t& place : _instance_place) {
        if (place == SIZE_MAX) place = next++;
    }
}

// Replays the list made by _place_main_draws() in order. Clearing the bound pair forces the first
// draw to do a full bind, even if an earlier pass ended on the same program and material.
void Renderer::_render_main_pass(const Camera3D& camera) {
    _bound_program = nullptr;
    _bound_material = nullptr;
    _gl.bind_texture(_unit_shadow, _shadow_map);
    _gl.bind_texture(_unit_bones, _bone_texture);
    _gl.depth_func(GL_LESS);
    _gl.set_enabled(GL_BLEND, false);
    // Kept between draws: a run added without a bind uses the program of the run before it. If
    // that bind failed, the null carries over and those runs are skipped too.
    Program* p = nullptr;
    auto draw = [&](const MainDraw& d) {
        const DrawItem& item = _caster(d.item);
        if (d.bind) p = _bind_material(item);
        if (p != nullptr && d.surface != nullptr) {
            _draw(*p, item, *d.surface, *d.arrays, _instance_buffer, d.first, d.count, -1);
        }
    };
    for (std::size_t k = 0; k < _main_opaque_draws; ++k) draw(_main_draws[k]);
    _gl.set_enabled(GL_BLEND, true);
    // Alpha uses a source factor of one so that coverage adds up correctly. A surface of alpha 0.5
    // over an opaque pixel gives 0.5 + 1 * 0.5 = 1; with the colour's factor it would give 0.25 +
    // 0.5 = 0.75 and leave the target partly transparent.
    _gl.blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The depth test stays on, so opaque surfaces still hide transparent ones, but transparent
    // surfaces do not hide each other.
    _gl.depth_mask(false);
    for (std::size_t k = _main_opaque_draws; k < _main_draws.size(); ++k) draw(_main_draws[k]);
    // Depth writes must come back on, as GL applies this mask to depth clears too.
    _gl.depth_mask(true);
    if (!_labels_after_blit) _draw_labels(camera);
    _gl.set_enabled(GL_BLEND, false);
    // The last material or label may have turned the depth test off.
    _gl.set_enabled(GL_DEPTH_TEST, true);
    // An index buffer bound later would otherwise be recorded in the last vertex array drawn.
    glBindVertexArray(0);
}

// Draws each label as a four-vertex strip spanned by the camera's right and up axes, rasterizing
// its text on first use and caching the image. It leaves blending on, culling off and the depth
// test as the last label set it; _render_main_pass() resets blending and depth testing afterwards,
// and a material bind sets culling.
void Renderer::_draw_labels(const Camera3D& camera) {
    if (_label_items.empty()) return;
    // Removing the camera's scale keeps it from changing the size of the labels.
    const Transform3D cam = camera.global_transform().orthonormalized();
    const glm::vec3 right = cam.basis[0];
    const glm::vec3 up = cam.basis[1];
    Program& p = _label;
    UniformValues& held = p.values;
    _gl.use_program(p.id);
    uniform_matrix4fv(held, p.at[U_VIEW_PROJECTION], 1, glm::value_ptr(_view_projection));
    uniform_1i(held, p.at[U_TEXT], UNIT_ALBEDO);
    // No vertex attributes are used, but a core profile still requires a bound vertex array to
    // draw.
    glBindVertexArray(_empty_vao);
    _gl.set_enabled(GL_CULL_FACE, false);
    _gl.set_enabled(GL_BLEND, true);
    // A source factor of one expects colour already multiplied by alpha, unlike the blending of
    // transparent surfaces.
    _gl.blend_func(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    _gl.depth_mask(false);
    _gl.active_texture(UNIT_ALBEDO);
    for (const LabelItem& li : _label_items) {
        const Label3D& label = *li.label;
        if (label.text.empty() || li.view_depth <= camera.z_near) continue;
        const std::string& font = label.font_path.empty() ? settings.default_font_path : label.font_path;
        // The separators keep the fields apart: without the colon, size 32 with outline 1 and size
        // 3 with outline 21 would both read 321. Tints are left out because they are uniforms, so
        // changing one needs no new image.
        std::string key = font;
        key += '\n';
        key += std::to_string(label.font_size);
        key += ':';
        key += std::to_string(label.outline_size);
        key += '\n';
        key += label.text;
        auto it = _label_images.find(key);
        if (it == _label_images.end()) {
            const TextImage img = _fonts.rasterize(font, label.text, label.font_size, label.outline_size);
            LabelImage li_img;
            if (img.width > 0) {
                glGenTextures(1, &li_img.texture);
                _gl.bind_texture(UNIT_ALBEDO, li_img.texture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             img.rgba.data());
                // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and
                // without this line the texture would be incomplete.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                li_img.width = img.width;
                li_img.height = img.height;
            } else {
                // The empty image is still cached below, so a failing font is not rasterized and
                // reported again while its entry lasts.
                _note_error("label_font_unavailable: " + font);
            }
            it = _label_images.emplace(std::move(key), li_img).first;
        }
        LabelImage& img = it->second;
        // Stamped before the skip, so a failed entry counts as used too.
        img.last_used = _frame;
        if (img.texture == 0) continue;
        // The absolute value keeps a negative scale from mirroring the text.
        const glm::vec3 scale = glm::abs(label.global_transform().scale());
        const float px = std::max(0.0f, label.pixel_size);
        const glm::vec3 center = label.global_position();
        uniform_3fv(held, p.at[U_CENTER], 1, glm::value_ptr(center));
        // Half extents around the centre: an image 200 pixels wide at 0.01 units per pixel and
        // scale 1 reaches 1 unit to each side, 2 in all.
        const glm::vec3 r = right * (0.5f * px * static_cast<float>(img.width) * scale.x);
        const glm::vec3 u = up * (0.5f * px * static_cast<float>(img.height) * scale.y);
        uniform_3fv(held, p.at[U_RIGHT], 1, glm::value_ptr(r));
        uniform_3fv(held, p.at[U_UP], 1, glm::value_ptr(u));
        uniform_4fv(held, p.at[U_MODULATE], 1, glm::value_ptr(label.modulate));
        uniform_4fv(held, p.at[U_OUTLINE_MODULATE], 1, glm::value_ptr(label.outline_modulate));
        _gl.set_enabled(GL_DEPTH_TEST, !(label.no_depth_test || _labels_after_blit));
        _gl.bind_texture(UNIT_ALBEDO, img.texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++_stats.labels;
        ++_stats.draw_calls;
    }
    _gl.depth_mask(true);
}

}  // namespace qv::engine
