#include "core/text_format.hpp"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace qv {

std::string TextFormat::printf(const char* format, ...) {
    // Most texts fit the stack buffer; a longer one is formatted again at its size.
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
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
