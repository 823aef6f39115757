#pragma once
// White space trimmed off both ends of a text (ASCII space, tab, CR, LF, VT, FF).
#include <string>
#include <string_view>

namespace qv {

class TextTrim {
public:
    static std::string trim(std::string_view text);
};

}  // namespace qv
