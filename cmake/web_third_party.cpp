// The implementations of the header-only image, font, sound and glTF readers
// for the browser build (on the desktop they come compiled with Debian's packages).
#include <nlohmann/json.hpp>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
// Last: its implementation leaves one-letter macros defined.
#include <stb_vorbis.h>
