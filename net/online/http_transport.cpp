/*
 * Copies raw bytes into binary Json values and back, so NULs and invalid UTF-8 survive.
 */
#include "net/online/http_transport.hpp"

#include <vector>

namespace qv {

Json HttpTransport::bytes_value(std::string_view bytes) {
    return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string HttpTransport::bytes_of(const Json& value) {
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    // Checked first, since get would throw on other types.
    if (value.is_string()) return value.get<std::string>();
    return {};
}

}  // namespace qv
