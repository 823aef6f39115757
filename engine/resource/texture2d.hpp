#pragma once
// A 2D image in CPU memory, 8-bit RGBA rows from the top, plus the path it
// came from. The renderer uploads it on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/resource_id.hpp"

namespace qv::engine {

class Texture2D {
public:
    // Null when the file is missing or is not an image stb can read
    // (PNG, JPEG, TGA, BMP and the like).
    static std::shared_ptr<Texture2D> load_file(const std::string& path);
    static std::shared_ptr<Texture2D> load_memory(const std::uint8_t* data, std::size_t size,
                                                  const std::string& path_hint = {});
    // Null unless `rgba` holds exactly width * height * 4 bytes.
    static std::shared_ptr<Texture2D> from_rgba(int width, int height, std::vector<std::uint8_t> rgba,
                                                const std::string& path_hint = {});

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<std::uint8_t>& rgba() const { return _rgba; }
    const std::string& path() const { return _path; }
    std::uint64_t resource_id() const { return _id.value(); }

private:
    ResourceId _id;
    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _rgba;
    std::string _path;
};

}  // namespace qv::engine
