/*
 * Walks names one code point at a time and copies the original UTF-8 bytes of those it keeps.
 * cleaned_input rejects the whole name at the first character outside allowed_char, while shown
 * drops only the unwanted characters and keeps the rest. Both measure length in code points, not
 * bytes.
 */
#include "meta/profile/display_name.hpp"

#include "core/plain_text.hpp"
#include "core/utf8.hpp"

namespace qv {

bool DisplayName::allowed_char(std::uint32_t cp) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return true;
    if (cp == ' ' || cp == '_' || cp == '-') return true;
    // Accented Latin letters the menu font draws; the multiplication and
    // division signs sit among them.
    return cp >= 0xC0 && cp <= 0x17F && cp != 0xD7 && cp != 0xF7;
}

bool DisplayName::control_or_bidi(std::uint32_t cp) {
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    return control || bidi;
}

std::string DisplayName::cleaned_input(std::string_view name) {
    const std::string trimmed = PlainText::trimmed(name);
    std::string out;
    std::size_t count = 0;
    bool valid = true;
    std::size_t i = 0;
    while (i < trimmed.size() && valid) {
        std::size_t used = 0;
        const std::uint32_t cp = Utf8::decode_one(trimmed, i, used);
        const std::size_t at = i;
        i += used;
        // A malformed byte decodes to the replacement character, which no name holds.
        if (!allowed_char(cp)) valid = false;
        // A space is a single byte in UTF-8, so looking at the last byte is enough. Skipped spaces
        // are not counted: "A   B" becomes "A B", which has 3 characters and passes.
        if (cp == ' ' && !out.empty() && out.back() == ' ') continue;
        out.append(trimmed, at, used);
        ++count;
    }
    if (!valid || count < MIN_CHARS || count > MAX_CHARS) return {};
    return out;
}

std::string DisplayName::shown(std::string_view text) {
    std::string out;
    std::size_t count = 0;
    bool cut = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t used = 0;
        const std::uint32_t cp = Utf8::decode_one(text, i, used);
        const std::size_t at = i;
        i += used;
        if (cp == Utf8::REPLACEMENT || control_or_bidi(cp)) continue;
        // Only a 25th drawable character causes a cut, so trailing control characters after 24
        // good ones add no ellipsis.
        if (count == MAX_CHARS) {
            cut = true;
            break;
        }
        out.append(text.substr(at, used));
        ++count;
    }
    if (cut) {
        // Keep 23 characters and the ellipsis: 24 in all.
        std::size_t end = out.size();
        // Steps back over continuation bytes to the start of the last character: for C3 A9 it
        // passes A9 (top bits 10) and stops at C3.
        do {
            --end;
        } while (end > 0 && (static_cast<unsigned char>(out[end]) >> 6) == 0x2);
        out.resize(end);
        out += "\u2026";
    }
    return out;
}

}  // namespace qv
