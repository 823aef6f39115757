#include "core/text_format.hpp"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace qv {

namespace {

// The conversions event texts use, written without the C library: plain
// %d %ld %lld %u %zu %s %c and %%, no flags, width or precision. Anything
// else answers false and the caller formats the whole text with vsnprintf
// from its own copy of the arguments; what comes out is the same text.
bool format_plain(std::string& out, const char* format, va_list args) {
    char digits[24];
    const auto put = [&](auto value) {
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    };
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            const char* run = at;
            while (at[1] != '\0' && at[1] != '%') ++at;
            out.append(run, static_cast<std::size_t>(at - run + 1));
            continue;
        }
        ++at;
        switch (*at) {
            case '%': out.push_back('%'); break;
            case 'd': put(va_arg(args, int)); break;
            case 'u': put(va_arg(args, unsigned int)); break;
            case 'c': out.push_back(static_cast<char>(va_arg(args, int))); break;
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) return false;
                out.append(text);
                break;
            }
            case 'z':
                if (at[1] != 'u') return false;
                ++at;
                put(va_arg(args, std::size_t));
                break;
            case 'l':
                if (at[1] == 'd') {
                    ++at;
                    put(va_arg(args, long));
                } else if (at[1] == 'l' && at[2] == 'd') {
                    at += 2;
                    put(va_arg(args, long long));
                } else {
                    return false;
                }
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

std::string TextFormat::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    std::string text;
    const bool plain = format_plain(text, format, args);
    va_end(args);
    if (plain) {
        va_end(again);
        return text;
    }
    // Most texts fit the stack buffer; a longer one is formatted again at its size.
    char buffer[256];
    va_list sized;
    va_copy(sized, again);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, again);
    va_end(again);
    if (length < 0) {
        va_end(sized);
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        va_end(sized);
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, sized);
    va_end(sized);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string TextFormat::title_words(std::string_view id) {
    std::string out(id);
    bool start = true;
    for (char& c : out) {
        if (c == '_') {
            c = ' ';
            start = true;
        } else if (start) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            start = false;
        } else {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string TextFormat::title_case(std::string_view text) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto is_letter = [&](char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); };
    // First the word breaks, read on the text as given (the digit rule looks at
    // its letter case), then each word is capitalised.
    std::string spaced;
    spaced.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] == '_' ? ' ' : text[i];
        if (i > 0) {
            const char prev = text[i - 1];
            const bool letter_digit = is_letter(prev) && is_digit(c);
            const bool digit_letters =
                is_digit(prev) && is_lower(c) && i + 1 < text.size() && is_lower(text[i + 1]);
            if (letter_digit || digit_letters) spaced.push_back(' ');
        }
        spaced.push_back(c);
    }
    std::string out;
    out.reserve(spaced.size());
    bool word_start = true;
    for (const char c : spaced) {
        if (c == ' ') {
            word_start = true;
            continue;
        }
        if (word_start && !out.empty()) out.push_back(' ');
        out.push_back(static_cast<char>(word_start ? std::toupper(static_cast<unsigned char>(c))
                                                   : std::tolower(static_cast<unsigned char>(c))));
        word_start = false;
    }
    return out;
}

}  // namespace qv
