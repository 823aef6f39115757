/*
 * Turns an image file or encoded bytes into an RGBA texture held in memory. load_file passes its
 * bytes to load_memory, which decodes them and hands the pixels to from_rgba, where the object is
 * made; a failure at any step comes back as null.
 */
#include "engine/resource/texture2d.hpp"

#include <climits>
#include <fstream>
#include <iterator>

#include <stb_image.h>

namespace qv::engine {
namespace {

// Bigger than any texture the game ships; guards against absurd headers.
constexpr int MAX_TEXTURE_SIDE = 16384;

}  // namespace

std::shared_ptr<Texture2D> Texture2D::load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // An empty file yields no bytes and is refused by load_memory.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_memory(bytes.data(), bytes.size(), path);
}

std::shared_ptr<Texture2D> Texture2D::load_memory(const std::uint8_t* data, std::size_t size,
                                                  const std::string& path_hint) {
    // stb takes the length as an int, so larger buffers are refused before the cast.
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so oversized dimensions are refused before memory for the pixels is
    // allocated.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return nullptr;
    if (w <= 0 || h <= 0 || w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE) return nullptr;
    // The final 4 forces RGBA output; channels still reports the count in the source image.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (pixels == nullptr) return nullptr;
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return from_rgba(w, h, std::move(rgba), path_hint);
}

std::shared_ptr<Texture2D> Texture2D::from_rgba(int width, int height, std::vector<std::uint8_t> rgba,
                                                const std::string& path_hint) {
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) return nullptr;
    // A 2 x 2 image needs exactly 16 bytes. Widening to size_t first keeps the product out of int
    // arithmetic.
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return nullptr;
    auto t = std::make_shared<Texture2D>();
    t->_width = width;
    t->_height = height;
    t->_rgba = std::move(rgba);
    t->_path = path_hint;
    return t;
}

}  // namespace qv::engine
