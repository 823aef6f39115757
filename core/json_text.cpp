#include "core/json_text.hpp"

#include "core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {
namespace {

template <typename Int>
void write_integer(std::string& out, Int value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

void write_real(std::string& out, double d, bool full_precision) {
    if (!std::isfinite(d)) {
        out += "null";  // JSON has no text for NaN or infinities
        return;
    }
    if (d == std::trunc(d)) {
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            write_integer(out, static_cast<std::int64_t>(d));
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
    // Escapes exactly what JSON requires; UTF-8 is kept as it is and each
    // malformed byte becomes U+FFFD, so the text is always valid JSON.
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        while (run < n) {
            const unsigned char r = static_cast<unsigned char>(s[run]);
            if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
            ++run;
        }
        if (run > i) {
            out.append(s, i, run - i);
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t used = 0;
            if (Utf8::decode_one(s, i, used) == Utf8::REPLACEMENT && used == 1) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(s, i, used);
            }
            i += used;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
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
            write_integer(out, v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            write_integer(out, v.get<std::uint64_t>());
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
