// The shadow pass: the shadowed sun's splits rendered into the quarters of
// one depth atlas. Casters are culled against each split's box and batched
// by mesh and surface (the material only where it cuts holes), so a crowd
// of one body in many colours, or a terrain of many tiles, costs one call
// per split and batch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/gl_functions.hpp"
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/renderer_gl.hpp"
#include "engine/scene/camera3d.hpp"

namespace qv::engine {

using namespace render_gl;

namespace {

// The surface a caster draws, with one number past every real one for a whole mesh.
std::uint64_t caster_surface(const DrawItem& it) {
    return it.whole_mesh_caster ? std::uint64_t{1} << 32 : it.surface;
}

}  // namespace

void Renderer::_sort_shadow_casters() {
    // Every gathered item has its own gather number below the count, so
    // visited in that order the casters need only be placed by key for the
    // sort by key with the gather order breaking ties, as in the main pass.
    const auto total = static_cast<std::uint32_t>(_opaque.size() + _transparent.size());
    _by_order.assign(total, UINT32_MAX);
    for (std::uint32_t k = 0; k < total; ++k) {
        const std::uint32_t order = _caster(k).order;
        if (order < total) _by_order[order] = k;
    }
    _caster_placement.start(total);
    for (const std::uint32_t k : _by_order) {
        if (k == UINT32_MAX) continue;
        const DrawItem& it = _caster(k);
        if (!it.casts_shadow || (it.whole_mesh_caster && !it.caster_head)) continue;
        const CasterGroup key{material_key(hole_material(it.material)), it.mesh_id, caster_surface(it),
                              it.skeleton != nullptr};
        _caster_placement.add(k, key, key.hash());
    }
    const std::vector<std::uint32_t>& placed = _caster_placement.place([](const CasterGroup& a, const CasterGroup& b) {
        if (a.holes != b.holes) return a.holes < b.holes;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.surface != b.surface) return a.surface < b.surface;
        return !a.skinned && b.skinned;
    });
    _casters.assign(placed.begin(), placed.end());
    _caster_batches.clear();
    for (std::size_t i = 0; i < _casters.size(); ++i) {
        const DrawItem& it = _caster(_casters[i]);
        if (settings.instancing && !_caster_batches.empty()) {
            const DrawItem& head = _caster(_casters[_caster_batches.back().first]);
            if (head.mesh_id == it.mesh_id && caster_surface(head) == caster_surface(it) &&
                hole_material(head.material) == hole_material(it.material) &&
                (head.skeleton != nullptr) == (it.skeleton != nullptr)) {
                ++_caster_batches.back().count;
                continue;
            }
        }
        _caster_batches.push_back(DrawBatch{static_cast<std::uint32_t>(i), 1});
    }
}

void Renderer::_bind_depth_material(Program& p, const DrawItem& item) {
    const StandardMaterial* sm = hole_material(item.material);
    UniformValues& held = p.values;
    if (sm == nullptr) {
        uniform_1f(held, p.at[U_ALPHA_SCISSOR], -1.0f);
        return;
    }
    uniform_1f(held, p.at[U_ALPHA_SCISSOR], sm->alpha_scissor_threshold);
    uniform_1f(held, p.at[U_ALBEDO_ALPHA], sm->albedo_color.a);
    uniform_1i(held, p.at[U_USE_ALBEDO_TEXTURE], sm->albedo_texture ? 1 : 0);
    uniform_3fv(held, p.at[U_UV_SCALE], 1, glm::value_ptr(sm->uv1_scale));
    uniform_3fv(held, p.at[U_UV_OFFSET], 1, glm::value_ptr(sm->uv1_offset));
    _gl.active_texture(UNIT_ALBEDO);
    if (sm->albedo_texture) {
        GpuTexture& t = _gpu_texture(*sm->albedo_texture);
        _gl.bind_texture(UNIT_ALBEDO, t.id);
        set_filter(t.params, *sm, _max_anisotropy, settings.max_anisotropy);
    } else {
        _gl.bind_texture(UNIT_ALBEDO, _white.id);
    }
}

void Renderer::_render_shadows(const Camera3D& camera, float aspect) {
    _cascades = 0;
    const DirectionalLight3D& light = *_lights[static_cast<std::size_t>(_shadow_light)];
    const int size = std::clamp(settings.shadow_atlas_size, 256, std::max(256, std::min(8192, _max_texture)));
    _gl.bind_texture(_unit_shadow, _shadow_map);
    if (size != _shadow_size) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, _shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadow_map, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        _shadow_size = size;
    }
    _gl.bind_texture(_unit_shadow, 0);  // not sampled while drawn into
    glBindFramebuffer(GL_FRAMEBUFFER, _shadow_fbo);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        _note_error("shadow_target_incomplete");
        return;
    }
    const int count = cascade_count(light.shadow_mode);
    const auto splits = cascade_split_distances(light, camera.z_near, camera.z_far);
    const glm::mat4 cam_world = camera.global_transform().orthonormalized().to_mat4();
    const int half = size / 2;
    const glm::vec3 dir = light.light_direction();

    // A split that starts beyond every surface in view receives no shadow:
    // its casters need not be drawn (its quarter stays clear, all lit).
    float receivers_far = 0.0f;
    const glm::vec4 depth_row(-_view[0][2], -_view[1][2], -_view[2][2], -_view[3][2]);
    auto reach = [&](const DrawItem& it) {
        if (!it.in_view || it.shadow_only) return;
        float d = depth_row.w;
        for (int k = 0; k < 3; ++k) d += std::max(depth_row[k] * it.box_min[k], depth_row[k] * it.box_max[k]);
        receivers_far = std::isfinite(d) ? std::max(receivers_far, d) : 3.0e38f;
    };
    for (const DrawItem& it : _opaque) reach(it);
    for (const DrawItem& it : _transparent) reach(it);

    // Every split's casters first, so that their instances go up in one upload.
    _sort_shadow_casters();
    _shadow_runs.clear();
    _active_cascades.clear();
    for (int c = 0; c < count; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        float texel = 0.0f;
        _cascade_matrix[ci] = fit_cascade(cam_world, camera.fov_degrees, aspect, splits[ci], splits[ci + 1], dir, half,
                                          std::max(50.0f, light.shadow_max_distance), &texel);
        _cascade_end[ci] = splits[ci + 1];
        _cascade_texel[ci] = texel;
        if (splits[ci] < receivers_far) _active_cascades.push_back(c);
    }
    // Each split's casters are culled beside the others', then every split's
    // instances are copied to their place in split order, as one pass over
    // the splits would lay them out.
    _gather_runner.run(_active_cascades.size(), static_cast<std::size_t>(MAX_CASCADES - 1), [this](std::size_t a) {
        const auto ci = static_cast<std::size_t>(_active_cascades[a]);
        // The split's box already reaches back toward the light for casters behind it.
        const Frustum box(_cascade_matrix[ci]);
        CascadeCasters& out = _cascade_casters[ci];
        out.casters.clear();
        out.runs.clear();
        for (std::uint32_t b = 0; b < _caster_batches.size(); ++b) {
            const DrawBatch& batch = _caster_batches[b];
            const auto first = static_cast<std::uint32_t>(out.casters.size());
            for (std::uint32_t k = 0; k < batch.count; ++k) {
                const std::uint32_t index = _casters[batch.first + k];
                const DrawItem& it = _caster(index);
                if (box.intersects_box(it.caster_min, it.caster_max)) out.casters.push_back(index);
            }
            const auto written = static_cast<std::uint32_t>(out.casters.size());
            if (written > first) out.runs.push_back(ShadowRun{b, first, written - first, _active_cascades[a]});
        }
    });
    std::uint32_t written = 0;
    for (const int c : _active_cascades) {
        CascadeCasters& cc = _cascade_casters[static_cast<std::size_t>(c)];
        cc.offset = written;
        cc.first_run = _shadow_runs.size();
        for (ShadowRun run : cc.runs) {
            run.offset += written;
            _shadow_runs.push_back(run);
        }
        written += static_cast<std::uint32_t>(cc.casters.size());
    }
    // Each split's vertex array of a surface draws from the place it drew
    // from last frame while its casters fit there, keeping its pointers.
    for (ShadowRun& run : _shadow_runs) {
        const DrawItem& head = _caster(_casters[_caster_batches[run.batch].first]);
        run.skinned = head.skeleton != nullptr;
        run.surface = _draw_surface(head, run.cascade);
        if (run.surface != nullptr) run.use = _count_draw(*run.surface, run.cascade);
    }
    const std::size_t places = _place_in_regions(_shadow_runs, _shadow_regions);
    // The splits' instances go straight into the buffer where the GL can
    // map it (a copy less than an upload), else into a copy uploaded after.
    const std::size_t floats = places * INSTANCE_FLOATS;
    glBindBuffer(GL_ARRAY_BUFFER, _shadow_instance_buffer);
    const std::size_t bytes = std::max<std::size_t>(1, floats) * sizeof(float);
    if (bytes > _shadow_instance_capacity) {
        _shadow_instance_capacity = std::max(bytes, _shadow_instance_capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_shadow_instance_capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    auto copy_instances = [this](float* into) {
        const auto helpers = static_cast<std::size_t>(MAX_CASCADES - 1);
        _gather_runner.run(_active_cascades.size(), helpers, [this, into](std::size_t a) {
            const CascadeCasters& cc = _cascade_casters[static_cast<std::size_t>(_active_cascades[a])];
            for (std::size_t j = cc.first_run; j < cc.first_run + cc.runs.size(); ++j) {
                const ShadowRun& run = _shadow_runs[j];
                if (run.surface == nullptr) continue;
                float* out = into + run.first * INSTANCE_FLOATS;
                const std::uint32_t* index = cc.casters.data() + (run.offset - cc.offset);
                for (std::uint32_t k = 0; k < run.count; ++k) {
                    std::memcpy(out, _instance_data.data() + _instance_place[index[k]] * INSTANCE_FLOATS,
                                INSTANCE_FLOATS * sizeof(float));
                    out += INSTANCE_FLOATS;
                }
            }
        });
    };
    bool uploaded = false;
#ifndef __EMSCRIPTEN__
    // WebGL has no mapping.
    if (floats > 0) {
        void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (mapped != nullptr) {
            copy_instances(static_cast<float*>(mapped));
            // False: the store was lost while mapped (it is written again below).
            uploaded = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        }
    }
#endif
    if (!uploaded && floats > 0) {
        _shadow_instance_data.resize(floats);
        copy_instances(_shadow_instance_data.data());
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)),
                        _shadow_instance_data.data());
    }

    _gl.viewport(0, 0, size, size);
    _gl.depth_mask(true);
    glClear(GL_DEPTH_BUFFER_BIT);
    _gl.set_enabled(GL_DEPTH_TEST, true);
    _gl.depth_func(GL_LESS);
    _gl.set_enabled(GL_CULL_FACE, false);
    _gl.set_enabled(GL_BLEND, false);
    _gl.set_enabled(GL_POLYGON_OFFSET_FILL, true);
    glPolygonOffset(1.5f, 2.0f);
    // Skinned casters draw with the full depth program, the rest without
    // skinning: the static ones first, then the skinned, so that each
    // program is made current once (a depth pass writes the nearest depth
    // whatever the order of its draws, so the atlas is the same).
    Program* programs[2] = {&_depth_static, &_depth};
    for (const bool skinned : {false, true}) {
        Program& p = *programs[skinned ? 1 : 0];
        _gl.use_program(p.id);
        uniform_1i(p.values, p.at[U_BONE_TEXTURE], _unit_bones);
        uniform_1i(p.values, p.at[U_ALBEDO_TEXTURE], UNIT_ALBEDO);
        // The hole map is bound on a unit both programs share, so each
        // program binds its first material afresh.
        bool bound = false;
        const Material* bound_holes = nullptr;
        for (const ShadowRun& run : _shadow_runs) {
            if (run.skinned != skinned) continue;
            const DrawItem& head = _caster(_casters[_caster_batches[run.batch].first]);
            _gl.viewport((run.cascade % 2) * half, (run.cascade / 2) * half, half, half);
            uniform_matrix4fv(p.values, p.at[U_VIEW_PROJECTION], 1,
                              glm::value_ptr(_cascade_matrix[static_cast<std::size_t>(run.cascade)]));
            const Material* holes = hole_material(head.material);
            if (!bound || holes != bound_holes) {
                _bind_depth_material(p, head);
                bound = true;
                bound_holes = holes;
            }
            if (run.surface != nullptr) {
                _draw(p, head, *run.surface, *run.arrays, _shadow_instance_buffer, run.first, run.count, run.cascade);
            }
        }
    }
    _gl.set_enabled(GL_POLYGON_OFFSET_FILL, false);
    _cascades = count;
    _stats.cascades = count;
}

}  // namespace qv::engine
