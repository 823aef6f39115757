/*
 * Turns a JSON value into the compact text that signatures and body digests are taken over, so a
 * change of a single output byte matters. A recursive walk appends to one string, sends reals
 * through their own decimal form and gives up at the first value that has no text. The finite
 * check is a separate walk that writes nothing.
 */
#include "net/online/authority_json_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace qv {

namespace {

// Texts are escaped as in every other JSON text of the system.
void append_text(std::string& out, const std::string& text) { JsonText::append_string(out, text); }

// On false, out may already hold a partial text such as "[1,", so the caller must drop it, as
// write does.
bool append_value(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; return true;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return true;
        // Kept apart from the signed case so that values above the int64 range, such as
        // 18446744073709551615, print in full.
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return true;
        case Json::value_t::number_float: {
            const double real = value.get<double>();
            if (!std::isfinite(real)) return false;
            out += AuthorityJsonText::real(real);
            return true;
        }
        case Json::value_t::string: append_text(out, value.get_ref<const std::string&>()); return true;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                if (!append_value(out, element)) return false;
            }
            out.push_back(']');
            return true;
        }
        case Json::value_t::object: {
            // Json keeps its keys ordered by byte, which for UTF-8 is code-point order.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                append_text(out, key);
                out.push_back(':');
                if (!append_value(out, member)) return false;
            }
            out.push_back('}');
            return true;
        }
        // Binary and discarded values end here and fail the whole text.
        default: return false;
    }
}

}  // namespace

std::string AuthorityJsonText::real(double value) {
    // Negative zero also equals 0.0, so it loses its sign here.
    if (value == 0.0 || !std::isfinite(value)) return "0";
    const double magnitude = std::fabs(value);
    // The exact decimal exponent: 18 significant digits never round a double
    // across a power of ten, unlike floating log10 (2.0 for 99.99999999999999).
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.17e", magnitude);
    const char* e = std::strchr(scientific, 'e');
    const int exponent = e != nullptr ? std::atoi(e + 1) : 0;
    // At least one decimal keeps a point in the text, which stops the zero stripping below. For
    // 1e20, 17 - 20 is -3, raised to 1: "100000000000000000000.0" loses one zero and the point.
    // With no decimals the number's own zeros would go too, leaving "1".
    const int decimals = std::max(1, 17 - exponent);
    // At most 309 integer digits and 341 decimals (the smallest subnormal).
    char fixed[720];
    std::snprintf(fixed, sizeof fixed, "%.*f", decimals, magnitude);
    std::string text(fixed);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return value < 0 ? "-" + text : text;
}

std::optional<std::string> AuthorityJsonText::write(const Json& value) {
    std::string out;
    if (!append_value(out, value)) return std::nullopt;
    return out;
}

// Binary data passes this check although write refuses it.
bool AuthorityJsonText::all_finite(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (!all_finite(element)) return false;
        }
    }
    return true;
}

}  // namespace qv
