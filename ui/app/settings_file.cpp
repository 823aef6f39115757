/*
 * Reads settings text into ordered sections of typed values and writes it back. Parsing is strict:
 * one malformed line rejects the whole text, and each accepted pair goes through set, which also
 * settles duplicates. The escapes written by quoted are the ones unquote turns back, so string
 * values survive a round trip.
 */
#include "ui/app/settings_file.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace qv {
namespace {

// Names are never quoted, so characters with a meaning in the line format, such as '=', ']' and
// spaces, are refused. "key = 1" therefore fails, because its key would be "key " with the space.
bool valid_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
    }
    return true;
}

// A quoted text with its escapes; nullopt when unterminated or followed by more.
std::optional<std::string> unquote(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text is refused.
        if (++i >= raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case '0': out.push_back('\0'); break;
            default: out.push_back(raw[i]); break;  // \" \\ and any other character as itself
        }
    }
    // The closing quote must be the last character. For "a"b the loop stops at index 2 while the
    // last index is 3; with no closing quote, i runs on to raw.size(). Both are refused.
    if (i != raw.size() - 1) return std::nullopt;
    return out;
}

std::optional<Json> parse_value(std::string_view raw) {
    if (raw == "true") return Json(true);
    if (raw == "false") return Json(false);
    if (!raw.empty() && raw.front() == '"') {
        auto text = unquote(raw);
        if (!text) return std::nullopt;
        return Json(*text);
    }
    std::int64_t number = 0;
    const char* end = raw.data() + raw.size();
    const auto [ptr, ec] = std::from_chars(raw.data(), end, number);
    // The whole text must be consumed, so "12x" is refused, as are "+5", "1.5" and numbers beyond
    // 64 bits.
    if (raw.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return Json(number);
}

}  // namespace

// A raw newline would split the value over two lines for parse, so control characters with a short
// escape are written as two characters. Other bytes pass through unchanged.
std::string SettingsFile::quoted(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c); break;
        }
    }
    out.push_back('"');
    return out;
}

std::optional<SettingsFile> SettingsFile::parse(std::string_view text) {
    SettingsFile file;
    std::optional<std::string> current;
    std::size_t start = 0;
    // Start may equal the size after a final newline; that last empty line ends the loop. An empty
    // text gives a file with no sections, not a failure.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts Windows line ends. A carriage return inside a value is safe from this, since
        // quoted writes it as an escape.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (line.front() == '[') {
            // A lone "[" fails here because its last character is not ']', so the size - 2 below
            // cannot underflow.
            if (line.back() != ']') return std::nullopt;
            const std::string_view name = line.substr(1, line.size() - 2);
            if (!valid_name(name)) return std::nullopt;
            current = std::string(name);
        } else {
            const std::size_t eq = line.find('=');
            // A key before the first section header is refused. Splitting at the first '=' lets
            // values contain more of them.
            if (!current || eq == std::string_view::npos) return std::nullopt;
            const std::string_view key = line.substr(0, eq);
            if (!valid_name(key)) return std::nullopt;
            auto value = parse_value(line.substr(eq + 1));
            if (!value) return std::nullopt;
            // Sections come into being only here, so a header without keys leaves no trace. A
            // header that appears twice adds to the first section of that name.
            file.set(*current, key, *value);
        }
        if (end == text.size()) break;
    }
    return file;
}

std::string SettingsFile::text() const {
    std::string out;
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        if (s > 0) out += "\n";
        out += "[" + _sections[s].name + "]\n\n";
        for (const auto& [key, value] : _sections[s].keys) {
            out += key + "=";
            if (value.is_string()) {
                out += quoted(value.get<std::string>());
            } else if (value.is_boolean()) {
                out += value.get<bool>() ? "true" : "false";
            } else {
                out += std::to_string(value.get<std::int64_t>());
            }
            out += "\n";
        }
    }
    return out;
}

// The pointer leads into this object's own storage; a later set may overwrite the value or move
// it, so it should not be kept across one.
const Json* SettingsFile::find(std::string_view section, std::string_view key) const {
    for (const auto& entry : _sections) {
        if (entry.name != section) continue;
        for (const auto& [name, value] : entry.keys) {
            if (name == key) return &value;
        }
    }
    return nullptr;
}

void SettingsFile::set(std::string_view section, std::string_view key, const Json& value) {
    if (!(value.is_string() || value.is_boolean() || value.is_number_integer())) return;
    Section* target = nullptr;
    for (auto& entry : _sections) {
        if (entry.name == section) target = &entry;
    }
    if (target == nullptr) {
        _sections.push_back({std::string(section), {}});
        target = &_sections.back();
    }
    // An existing key keeps its place and takes the new value, even one of another type, so the
    // last of two equal keys wins.
    for (auto& [name, stored] : target->keys) {
        if (name == key) {
            stored = value;
            return;
        }
    }
    target->keys.emplace_back(std::string(key), value);
}

}  // namespace qv
