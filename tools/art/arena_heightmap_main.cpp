// Samples the analytic arena height on the authored terrain grid (one point every
// 0.32 world units over the whole map) for the arena generator.
// Output: "QVAH", columns and rows (int32), then per point, row-major with rows
// along world z and columns along world x, four float32: height, grass, dirt, cliff.
#include <cstdint>
#include <cstdio>

#include "presentation/world/authored_arena_height.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: arena_heightmap OUT_FILE\n");
        return 2;
    }
    using qv::AuthoredArenaHeight;
    // 0.32 world units are exactly 160 mu, so every grid point sits on a whole mu.
    constexpr int STEP_MU = 160;
    const int32_t columns = static_cast<int32_t>(AuthoredArenaHeight::MAP_WIDTH_MU) / STEP_MU + 1;
    const int32_t rows = static_cast<int32_t>(AuthoredArenaHeight::MAP_DEPTH_MU) / STEP_MU + 1;
    const auto centres = AuthoredArenaHeight::plateau_centers_mu();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 1;
    std::fwrite("QVAH", 1, 4, f);
    std::fwrite(&columns, sizeof columns, 1, f);
    std::fwrite(&rows, sizeof rows, 1, f);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const qv::ArenaSample s = AuthoredArenaHeight::sample_mu(
                c * STEP_MU, r * STEP_MU, AuthoredArenaHeight::MAP_WIDTH_MU, AuthoredArenaHeight::MAP_DEPTH_MU,
                centres);
            const float v[4] = {static_cast<float>(s.height), static_cast<float>(s.grass),
                                static_cast<float>(s.dirt), static_cast<float>(s.cliff)};
            std::fwrite(v, sizeof(float), 4, f);
        }
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
