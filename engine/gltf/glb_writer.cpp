/*
 * Builds a glTF document and its binary buffer side by side, then writes them as one GLB or as a
 * JSON and .bin pair. The add methods copy their data into _bin through add_buffer_view and
 * describe it with entries made by append, whose returned indices callers use to link entries
 * together. The "buffers" entry is filled in only on output, when the final size is known.
 */
#include "engine/gltf/glb_writer.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace qv::engine {
namespace {

constexpr int COMPONENT_UNSIGNED_SHORT = 5123;
constexpr int COMPONENT_UNSIGNED_INT = 5125;
constexpr int COMPONENT_FLOAT = 5126;

// GLB is little-endian whatever the host: 0x46546C67 goes out as the bytes 67 6C 54 46.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xffu));
}

// "SCALAR" and unknown names alike count as one component.
std::size_t components_of(const std::string& type) {
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT4") return 16;
    return 1;
}

}  // namespace

// Chunk lengths include the padding. With 10 bytes of JSON and 5 of binary, the chunks become 12
// and 8 bytes, and the total is 12 + 8 + 12 + 8 + 8 = 48.
std::vector<std::uint8_t> pack_glb(const std::string& json, const std::vector<std::uint8_t>& bin) {
    std::string text = json;
    while (text.size() % 4 != 0) text.push_back(' ');
    std::vector<std::uint8_t> data = bin;
    while (data.size() % 4 != 0) data.push_back(0);
    const std::size_t total = 12 + 8 + text.size() + (data.empty() ? 0 : 8 + data.size());
    std::vector<std::uint8_t> out;
    out.reserve(total);
    put_u32(out, 0x46546C67u);
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(total));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534Au);
    out.insert(out.end(), text.begin(), text.end());
    if (!data.empty()) {
        put_u32(out, static_cast<std::uint32_t>(data.size()));
        put_u32(out, 0x004E4942u);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

GlbWriter::GlbWriter() {
    _doc = Json::object();
    _doc["asset"] = Json{{"version", "2.0"}, {"generator", "qv glb_writer"}};
}

int GlbWriter::append(const std::string& array, Json entry) {
    Json& list = _doc[array];
    // Creates the array on first use; a value of another kind under this name is replaced.
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(entry));
    return static_cast<int>(list.size()) - 1;
}

// Padding goes in front of the new data and is not part of its view: with 6 bytes in _bin, the
// view starts at offset 8.
int GlbWriter::add_buffer_view(const void* data, std::size_t bytes) {
    while (_bin.size() % 4 != 0) _bin.push_back(0);
    const std::size_t offset = _bin.size();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // An empty vector may give a null pointer, so nothing is read from it; the view is still added
    // with length 0.
    if (bytes > 0) _bin.insert(_bin.end(), p, p + bytes);
    return append("bufferViews", Json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
}

int GlbWriter::_accessor(int view, int component_type, std::size_t count, const std::string& type) {
    return append("accessors",
                  Json{{"bufferView", view}, {"componentType", component_type}, {"count", count}, {"type", type}});
}

int GlbWriter::add_floats(const std::vector<float>& values, const std::string& type, bool bounds) {
    const std::size_t comps = components_of(type);
    const int view = add_buffer_view(values.data(), values.size() * sizeof(float));
    const int index = _accessor(view, COMPONENT_FLOAT, values.size() / comps, type);
    if (bounds && !values.empty()) {
        Json lo = Json::array(), hi = Json::array();
        for (std::size_t c = 0; c < comps; ++c) {
            float a = values[c], b = values[c];
            // Steps through one component at a time: for "VEC3", c = 1 visits values 1, 4, 7 and
            // so on.
            for (std::size_t i = c; i < values.size(); i += comps) {
                a = values[i] < a ? values[i] : a;
                b = values[i] > b ? values[i] : b;
            }
            lo.push_back(a);
            hi.push_back(b);
        }
        _doc["accessors"][static_cast<std::size_t>(index)]["min"] = lo;
        _doc["accessors"][static_cast<std::size_t>(index)]["max"] = hi;
    }
    return index;
}

// Indices are stored as 32-bit values even when they would fit in 16.
int GlbWriter::add_indices(const std::vector<std::uint32_t>& indices) {
    const int view = add_buffer_view(indices.data(), indices.size() * sizeof(std::uint32_t));
    return _accessor(view, COMPONENT_UNSIGNED_INT, indices.size(), "SCALAR");
}

int GlbWriter::add_joints(const std::vector<glm::u16vec4>& joints) {
    // Flattened to four tightly packed shorts per vertex, 8 bytes each, which the accessor below
    // describes.
    std::vector<std::uint16_t> flat;
    for (const glm::u16vec4& j : joints) {
        for (int c = 0; c < 4; ++c) flat.push_back(j[c]);
    }
    const int view = add_buffer_view(flat.data(), flat.size() * sizeof(std::uint16_t));
    return _accessor(view, COMPONENT_UNSIGNED_SHORT, joints.size(), "VEC4");
}

int GlbWriter::add_image(const std::vector<std::uint8_t>& encoded, const std::string& mime_type) {
    const int view = add_buffer_view(encoded.data(), encoded.size());
    return append("images", Json{{"bufferView", view}, {"mimeType", mime_type}});
}

// Works on a copy of the document, so more data can be added afterwards and glb called again.
std::vector<std::uint8_t> GlbWriter::glb() const {
    Json doc = _doc;
    // States the size without the padding that pack_glb adds to the chunk, so the chunk may be up
    // to 3 bytes longer.
    if (!_bin.empty()) doc["buffers"] = Json::array({Json{{"byteLength", _bin.size()}}});
    return pack_glb(doc.dump(), _bin);
}

bool GlbWriter::write_file(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = glb();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool GlbWriter::write_gltf_files(const std::string& path) const {
    const std::filesystem::path json_path(path);
    const std::string bin_name = json_path.stem().string() + ".bin";
    Json doc = _doc;
    if (!_bin.empty()) doc["buffers"] = Json::array({Json{{"byteLength", _bin.size()}, {"uri", bin_name}}});
    std::ofstream bin(json_path.parent_path() / bin_name, std::ios::binary | std::ios::trunc);
    if (!bin) return false;
    bin.write(reinterpret_cast<const char*>(_bin.data()), static_cast<std::streamsize>(_bin.size()));
    std::ofstream text(json_path, std::ios::binary | std::ios::trunc);
    if (!text) return false;
    const std::string dumped = doc.dump(2);
    text.write(dumped.data(), static_cast<std::streamsize>(dumped.size()));
    return static_cast<bool>(bin) && static_cast<bool>(text);
}

}  // namespace qv::engine
