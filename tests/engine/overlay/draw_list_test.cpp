#include "engine/overlay/draw_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/overlay/glyph_atlas.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {
namespace {

const glm::vec4 RED{1.0f, 0.0f, 0.0f, 1.0f};

std::shared_ptr<Texture2D> picture(int w, int h) {
    return Texture2D::from_rgba(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255));
}

float alpha_of(std::uint32_t packed) {
    return static_cast<float>(reinterpret_cast<const std::uint8_t*>(&packed)[3]) / 255.0f;
}

// Sum of the areas of the list's triangles, each weighted by its mean alpha:
// the ink the shape puts on screen, which anti-aliasing must not change.
float covered_area(const DrawList& list) {
    float area = 0.0f;
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        const OverlayVertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        const glm::vec2 p = a.position, q = b.position, r = c.position;
        const float alpha = (alpha_of(a.color) + alpha_of(b.color) + alpha_of(c.color)) / 3.0f;
        area += alpha * 0.5f * std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
    }
    return area;
}

TEST(OverlayRect, IntersectionAndContainment) {
    struct Case {
        OverlayRect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 4}, {2, 3, 4, 4}},    // inside
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 0}},  // touching edges share nothing
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}},  // empty stays empty
    };
    for (const Case& c : cases) {
        const OverlayRect r = c.a.intersected(c.b);
        EXPECT_EQ(r.empty(), c.expected.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(r, c.expected);
        }
        EXPECT_EQ(c.a.overlaps(c.b), !c.expected.empty());
    }
    const OverlayRect r{10, 20, 30, 40};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({40, 30}));  // right edge is outside
    EXPECT_FALSE(r.contains({20, 60}));  // bottom edge is outside
    EXPECT_TRUE(r.contains({39.9f, 59.9f}));
}

TEST(DrawList, ClipRectanglesNestAndPopSafely) {
    DrawList list;
    list.clear({0, 0, 200, 100});
    EXPECT_EQ(list.clip_depth(), 0u);
    EXPECT_FALSE(list.pop_clip_rect());  // the viewport stays
    list.push_clip_rect({50, 20, 300, 50});
    EXPECT_EQ(list.clip_rect(), (OverlayRect{50, 20, 150, 50}));
    list.push_clip_rect({0, 0, 60, 30});
    EXPECT_EQ(list.clip_rect(), (OverlayRect{50, 20, 10, 10}));
    list.push_clip_rect({500, 500, 10, 10});
    EXPECT_TRUE(list.clip_rect().empty());
    list.add_rect_filled({50, 20, 10, 10}, RED);  // nothing shows through an empty clip
    EXPECT_TRUE(list.vertices().empty());
    EXPECT_EQ(list.culled_count(), 1u);
    EXPECT_TRUE(list.pop_clip_rect());
    EXPECT_TRUE(list.pop_clip_rect());
    EXPECT_TRUE(list.pop_clip_rect());
    EXPECT_EQ(list.clip_rect(), (OverlayRect{0, 0, 200, 100}));
}

TEST(DrawList, CullsWhollyHiddenPrimitivesAndKeepsPartlyVisibleOnes) {
    DrawList list;
    list.clear({0, 0, 100, 100});
    const auto tex = picture(4, 4);
    list.add_rect_filled({120, 10, 10, 10}, RED);
    list.add_circle_filled({-30, 50}, 20, RED);
    list.add_line({-10, -10}, {-5, -50}, RED, 2);
    list.add_image(tex, {0, 100, 10, 10});  // starts on the bottom edge: hidden
    list.add_polygon_filled({{200, 0}, {300, 0}, {250, 50}}, RED);
    EXPECT_EQ(list.culled_count(), 5u);
    EXPECT_TRUE(list.indices().empty());
    EXPECT_TRUE(list.textures().empty());
    list.add_rect_filled({90, 90, 20, 20}, RED);  // the scissor cuts the rest
    EXPECT_EQ(list.indices().size(), 6u);
    EXPECT_EQ(list.culled_count(), 5u);
    // Invisible or malformed input draws nothing and counts as nothing.
    list.add_rect_filled({10, 10, 10, 10}, glm::vec4(1, 1, 1, 0));
    list.add_rect_filled({10, 10, -5, 10}, RED);
    list.add_circle({10, 10}, 0, RED);
    list.add_polygon_filled({{0, 0}, {10, 10}}, RED);
    list.add_polygon_filled({{0, 0}, {5, 5}, {10, 10}}, RED);  // no area
    list.add_image(nullptr, {0, 0, 10, 10});
    EXPECT_EQ(list.indices().size(), 6u);
}

TEST(DrawList, BatchesByTextureAndClip) {
    GlyphAtlas atlas(256, 256);
    DrawList list(&atlas);
    list.clear({0, 0, 256, 256});
    const auto tex = picture(8, 8);
    list.add_rect_filled({0, 0, 10, 10}, RED);
    list.add_circle({50, 50}, 10, RED, 2);
    list.add_line({0, 0}, {20, 20}, RED);
    ASSERT_EQ(list.commands().size(), 1u);  // shapes share the atlas's white block
    EXPECT_EQ(list.commands()[0].kind, OverlayTextureKind::atlas);
    list.add_image(tex, {0, 0, 8, 8});
    list.add_nine_slice(tex, {10, 10, 40, 40}, {2, 2, 2, 2});
    ASSERT_EQ(list.commands().size(), 2u);
    EXPECT_EQ(list.commands()[1].kind, OverlayTextureKind::image);
    EXPECT_EQ(list.commands()[1].texture, tex.get());
    list.push_clip_rect({5, 5, 50, 50});
    list.add_rect_filled({0, 0, 10, 10}, RED);
    list.pop_clip_rect();
    list.add_rect_filled({0, 0, 10, 10}, RED);
    ASSERT_EQ(list.commands().size(), 4u);
    EXPECT_EQ(list.commands()[2].clip, (OverlayRect{5, 5, 50, 50}));
    EXPECT_EQ(list.textures().size(), 1u);  // pinned once
    // Commands cover the index buffer in order, without gaps.
    std::uint32_t next = 0;
    for (const OverlayCommand& c : list.commands()) {
        EXPECT_EQ(c.first_index, next);
        next += c.index_count;
    }
    EXPECT_EQ(next, list.indices().size());
    for (std::uint32_t i : list.indices()) EXPECT_LT(i, list.vertices().size());
    // Without an atlas shapes are plain solid colour.
    DrawList plain;
    plain.add_rect_filled({0, 0, 10, 10}, RED);
    EXPECT_EQ(plain.commands().at(0).kind, OverlayTextureKind::white);
}

TEST(DrawList, ShapesCoverTheirArea) {
    struct Case {
        const char* name;
        void (*draw)(DrawList&);
        float area;
        float tolerance;
        float fringe_limit = 0.0f;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"rect", [](DrawList& l) { l.add_rect_filled({10, 10, 40, 20}, RED); }, 800.0f, 0.01f},
        // Rounded corners take away (4 - pi) r^2.
        {"rounded", [](DrawList& l) { l.add_rect_filled({10, 10, 40, 20}, RED, 8.0f); }, 800.0f - (4 - pi) * 64,
         6.0f},
        {"radius clamped to half the short side", [](DrawList& l) { l.add_rect_filled({0, 0, 40, 20}, RED, 50.0f); },
         800.0f - (4 - pi) * 100, 8.0f},
        {"outline inside", [](DrawList& l) { l.add_rect({0, 0, 40, 20}, RED, 2.0f); }, 800.0f - 36 * 16, 0.01f},
        {"thick outline fills", [](DrawList& l) { l.add_rect({0, 0, 40, 20}, RED, 10.0f); }, 800.0f, 0.01f},
        {"rounded outline", [](DrawList& l) { l.add_rect({0, 0, 40, 40}, RED, 4.0f, 10.0f); },
         (1600.0f - (4 - pi) * 100) - (1024.0f - (4 - pi) * 36), 8.0f},
        {"circle", [](DrawList& l) { l.add_circle_filled({50, 50}, 20, RED); }, pi * 400, 20.0f},
        {"ring", [](DrawList& l) { l.add_circle({50, 50}, 20, RED, 5); }, pi * (400 - 225), 12.0f},
        {"line", [](DrawList& l) { l.add_line({0, 0}, {30, 40}, RED, 2); }, 100.0f, 0.01f},
        {"open polyline", [](DrawList& l) { l.add_polyline({{0, 0}, {10, 0}, {10, 10}}, RED, 2); }, 40.0f, 0.01f},
        {"closed polyline", [](DrawList& l) { l.add_polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, RED, 2, true); },
         80.0f, 0.01f},
        // A concave L: a fan from a corner would spill outside it.
        {"concave polygon",
         [](DrawList& l) { l.add_polygon_filled({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}, RED); },
         500.0f, 0.01f, 60.0f + 2.0f},
        {"same polygon the other way round",
         [](DrawList& l) { l.add_polygon_filled({{0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}, {0, 0}}, RED); },
         500.0f, 0.01f, 60.0f + 2.0f},
        {"convex polygon",
         [](DrawList& l) { l.add_polygon_filled({{0, 0}, {20, 0}, {30, 10}, {20, 20}, {0, 20}}, RED); }, 500.0f, 0.01f, 40.0f + 7.1f + 2.0f},
        // The outline's own area (shoelace formula): no ear may overlap another.
        {"star",
         [](DrawList& l) {
             l.add_polygon_filled({{50, 0}, {61, 35}, {98, 35}, {68, 57}, {79, 91}, {50, 70}, {21, 91}, {32, 57},
                                   {2, 35}, {39, 35}},
                                  RED);
         },
         2826.0f, 0.01f, 182.5f + 2.0f},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.set_anti_aliased(false);
        c.draw(list);
        EXPECT_NEAR(covered_area(list), c.area, c.tolerance) << c.name;
        DrawList smooth;
        c.draw(smooth);
        const float ink = covered_area(smooth);
        if (c.fringe_limit > 0.0f) {
            // Polygons fade outward only: at most half their perimeter grows.
            EXPECT_GE(ink, c.area) << c.name;
            EXPECT_LE(ink, c.area + c.fringe_limit) << c.name;
        } else {
            // Elsewhere the fade takes as much ink inside the edge as it adds outside.
            EXPECT_NEAR(ink, covered_area(list), c.tolerance + 0.01f * c.area) << c.name;
        }
    }
}

TEST(DrawList, SelfCrossingPolygonStaysBounded) {
    DrawList list;
    list.set_anti_aliased(false);  // the fringe would reach past the points
    list.add_polygon_filled({{0, 0}, {20, 20}, {20, 0}, {0, 20}, {10, -5}}, RED);
    for (const OverlayVertex& v : list.vertices()) {
        EXPECT_GE(v.position.x, 0.0f);
        EXPECT_LE(v.position.x, 20.0f);
    }
    EXPECT_EQ(list.indices().size() % 3, 0u);
    EXPECT_EQ(list.indices().size(), 9u);  // n - 2 triangles, ears or not
}

TEST(DrawList, NineSliceKeepsCornersAndStretchesTheRest) {
    const auto tex = picture(16, 8);
    struct Case {
        const char* name;
        OverlayRect rect;
        NineSliceMargins margins;
        bool center;
        float scale;
        std::size_t quads;
        // Edges of the columns and rows on screen.
        float xs[4];
        float ys[4];
    };
    const Case cases[] = {
        {"plain", {10, 20, 100, 50}, {4, 2, 4, 2}, true, 1.0f, 9, {10, 14, 106, 110}, {20, 22, 68, 70}},
        {"scaled", {10, 20, 100, 50}, {4, 2, 4, 2}, true, 2.0f, 9, {10, 18, 102, 110}, {20, 24, 66, 70}},
        {"hollow", {0, 0, 40, 40}, {4, 4, 4, 4}, false, 1.0f, 8, {0, 4, 36, 40}, {0, 4, 36, 40}},
        // Borders wider than the box shrink in proportion; the middle vanishes.
        {"too small", {0, 0, 6, 40}, {4, 2, 8, 2}, true, 1.0f, 6, {0, 2, 2, 6}, {0, 2, 38, 40}},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.add_nine_slice(tex, c.rect, c.margins, glm::vec4(1.0f), c.center, c.scale);
        ASSERT_EQ(list.vertices().size(), 4 * c.quads) << c.name;
        std::vector<float> xs, ys;
        for (const OverlayVertex& v : list.vertices()) {
            xs.push_back(v.position.x);
            ys.push_back(v.position.y);
        }
        for (float x : c.xs) EXPECT_NE(std::find(xs.begin(), xs.end(), x), xs.end()) << c.name << " x " << x;
        for (float y : c.ys) EXPECT_NE(std::find(ys.begin(), ys.end(), y), ys.end()) << c.name << " y " << y;
    }
    // Texture coordinates: the top-left corner samples exactly its border texels.
    DrawList list;
    list.add_nine_slice(tex, {0, 0, 100, 100}, {4, 2, 4, 2});
    EXPECT_EQ(list.vertices()[0].uv, glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(list.vertices()[2].uv, glm::vec2(0.25f, 0.25f));
    // The stretched middle keeps half a texel clear of the borders, so
    // filtering never smears border colour across it.
    EXPECT_FLOAT_EQ(list.vertices()[4].uv.x, 4.5f / 16.0f);
    EXPECT_FLOAT_EQ(list.vertices()[5].uv.x, 11.5f / 16.0f);
    EXPECT_FLOAT_EQ(list.vertices()[4].uv.y, 0.0f);
    // Margins beyond the picture are cut to it.
    DrawList wide;
    wide.add_nine_slice(tex, {0, 0, 100, 100}, {30, 0, 30, 0});
    for (const OverlayVertex& v : wide.vertices()) {
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
    }
}

TEST(DrawList, ColoursPackAsBytesInMemoryOrder) {
    const std::uint32_t packed = pack_overlay_color({1.0f, 0.5f, 0.0f, 2.0f});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packed);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);  // clamped
}

TEST(DrawList, ClearKeepsNothingButTheNewViewport) {
    GlyphAtlas atlas(128, 128);
    DrawList list(&atlas);
    list.add_image(picture(2, 2), {0, 0, 5, 5});
    list.push_clip_rect({0, 0, 5, 5});
    list.clear({0, 0, 64, 64});
    EXPECT_TRUE(list.vertices().empty());
    EXPECT_TRUE(list.commands().empty());
    EXPECT_TRUE(list.textures().empty());
    EXPECT_EQ(list.clip_depth(), 0u);
    EXPECT_EQ(list.clip_rect(), (OverlayRect{0, 0, 64, 64}));
}

}  // namespace
}  // namespace qv::engine

namespace qv::engine {
namespace {

// A fixed frame of every shape kind, digested with positions quantised to
// 1/16 px so that last-bit differences of sin and cos do not count.
std::uint64_t frame_digest(const DrawList& list) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::int64_t v) {
        h ^= static_cast<std::uint64_t>(v);
        h *= 1099511628211ull;
    };
    for (const OverlayVertex& v : list.vertices()) {
        mix(static_cast<std::int64_t>(std::lround(v.position.x * 16.0f)));
        mix(static_cast<std::int64_t>(std::lround(v.position.y * 16.0f)));
        mix(static_cast<std::int64_t>(std::lround(v.uv.x * 4096.0f)));
        mix(static_cast<std::int64_t>(std::lround(v.uv.y * 4096.0f)));
        mix(v.color);
    }
    for (std::uint32_t i : list.indices()) mix(i);
    for (const OverlayCommand& c : list.commands()) mix(c.index_count);
    return h;
}

void build_frame(DrawList& list, const std::shared_ptr<Texture2D>& tex) {
    list.clear({0, 0, 320, 240});
    list.add_rect_filled({8, 8, 120, 60}, {0.2f, 0.2f, 0.25f, 1.0f}, 10.0f);
    list.add_rect({8, 8, 120, 60}, {0.9f, 0.7f, 0.2f, 1.0f}, 3.0f, 10.0f);
    list.push_clip_rect({0, 0, 160, 120});
    list.add_circle_filled({100, 100}, 30, {0.1f, 0.6f, 0.9f, 0.8f});
    list.add_circle({100, 100}, 30, {1, 1, 1, 1}, 2);
    list.pop_clip_rect();
    list.add_polygon_filled({{200, 10}, {260, 10}, {260, 30}, {220, 30}, {220, 70}, {200, 70}}, {0.5f, 0.1f, 0.1f, 1});
    list.add_polyline({{10, 200}, {60, 180}, {110, 220}}, {0, 1, 0, 1}, 3);
    list.add_nine_slice(tex, {150, 150, 100, 60}, {4, 4, 4, 4}, glm::vec4(1.0f), false, 1.5f);
}

TEST(DrawList, FixedFrameBuildsTheSameVerticesEveryTime) {
    const auto tex = Texture2D::from_rgba(12, 12, std::vector<std::uint8_t>(12 * 12 * 4, 200));
    DrawList a;
    DrawList b;
    build_frame(a, tex);
    build_frame(b, tex);
    const std::uint64_t first = frame_digest(a);
    EXPECT_EQ(frame_digest(b), first);
    build_frame(a, tex);  // a reused list builds the same frame again
    EXPECT_EQ(frame_digest(a), first);
    // Golden counts and digest of this frame: they change only when the
    // tessellation does, which shifts every edge of the UI; update on purpose.
    EXPECT_EQ(a.vertices().size(), 398u);
    EXPECT_EQ(a.indices().size(), 1644u);
    EXPECT_EQ(a.commands().size(), 4u);  // shapes, clipped circles, shapes, the picture
    EXPECT_EQ(first, 7708823337527091398ull);
}

}  // namespace
}  // namespace qv::engine
