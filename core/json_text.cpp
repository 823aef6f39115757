#include "core/json_text.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {
namespace {

void write_real(std::string& out, double d, bool full_precision) {
    if (!std::isfinite(d)) {
        out += "null";  // JSON has no text for NaN or infinities
        return;
    }
    if (d == std::trunc(d)) {
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            out += std::to_string(static_cast<long long>(d));
        } else {
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.0f", d);
            out += buf;
        }
        return;
    }
    if (full_precision) {
        // nlohmann's writer gives the shortest text that reads back the same.
        out += Json(d).dump();
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", JsonText::PLAIN_REAL_DIGITS, d);
    for (char* p = buf; *p; ++p) {
        if (*p == ',') *p = '.';  // never a locale's decimal comma
    }
    out += buf;
}

void write_string(std::string& out, const std::string& s) {
    // nlohmann escapes exactly as JSON requires and keeps UTF-8 as it is;
    // invalid bytes are replaced rather than thrown on.
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void write_value(std::string& out, const Json& v, bool full_precision) {
    switch (v.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {  // std::map: sorted keys
                if (!first) out += ',';
                first = false;
                write_string(out, it.key());
                out += ':';
                write_value(out, it.value(), full_precision);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                write_value(out, e, full_precision);
            }
            out += ']';
            return;
        }
        case Json::value_t::string:
            write_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            write_real(out, v.get<double>(), full_precision);
            return;
        case Json::value_t::null:
        case Json::value_t::discarded:
        case Json::value_t::binary:
            out += "null";
            return;
    }
}

}  // namespace

std::string JsonText::plain(const Json& value) {
    std::string out;
    write_value(out, value, false);
    return out;
}

std::string JsonText::canonical(const Json& value) {
    std::string out;
    write_value(out, value, true);
    return out;
}

std::optional<Json> JsonText::parse(std::string_view text) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace qv
