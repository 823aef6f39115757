#include "core/json_text.hpp"

#include "core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace qv {
namespace {

template <typename Int>
void write_integer(std::string& out, Int value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

// The shortest decimal digits that read back as `d` (finite, not whole), as
// {fmt} finds them (Dragonbox), written in the notation this form always had:
// positional while the decimal point falls within 15 digits of the first
// digit and no more than 3 zeros follow the point, else d.ddde+XX with at
// least two exponent digits.
void write_shortest_real(std::string& out, double d) {
    if (d < 0) {
        out += '-';
        d = -d;
    }
    const std::string text = fmt::format("{}", d);
    const std::size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    const std::size_t dot = mantissa.find('.');
    int point = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(0, 1);
        --point;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // value = 0.<digits> x 10^n
    const int n = point + exponent;
    const int len = static_cast<int>(digits.size());
    constexpr int MAX_POINT = 15;
    constexpr int MIN_POINT = -4;
    if (n > 0 && n <= MAX_POINT) {
        if (n >= len) {
            out += digits;
            out.append(static_cast<std::size_t>(n - len), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(n));
            out += '.';
            out.append(digits, static_cast<std::size_t>(n), std::string::npos);
        }
        return;
    }
    if (n > MIN_POINT && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
        return;
    }
    out += digits[0];
    if (len > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    exponent = n - 1;
    out += exponent < 0 ? "e-" : "e+";
    exponent = std::abs(exponent);
    if (exponent < 10) out += '0';
    write_integer(out, exponent);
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
        write_shortest_real(out, d);
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", JsonText::PLAIN_REAL_DIGITS, d);
    for (char* p = buf; *p; ++p) {
        if (*p == ',') *p = '.';  // never a locale's decimal comma
    }
    out += buf;
}

void write_string(std::string& out, std::string_view s) {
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
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t used = 0;
            if (Utf8::decode_one(s, i, used) == Utf8::REPLACEMENT && used == 1) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(s.data() + i, used);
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

void JsonText::append_plain(std::string& out, const Json& value) { write_value(out, value, false); }

void JsonText::append_string(std::string& out, std::string_view text) { write_string(out, text); }

std::string JsonText::canonical(const Json& value) {
    std::string out;
    write_value(out, value, true);
    return out;
}

bool JsonText::nesting_exceeds(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> JsonText::parse(std::string_view text) {
    // The parser itself copes with any depth, but writing, comparing or
    // walking such a value recurses once per level: refuse it here, where
    // every text from a file, a peer or a client comes in.
    if (nesting_exceeds(text, MAX_DEPTH)) return std::nullopt;
    // The parser takes a NUL byte for the end of the text and would accept
    // "123" followed by NUL and anything after it; no JSON text holds one.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace qv
