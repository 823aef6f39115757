#pragma once
// Small text helpers of the menu's screens and the developer tools.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace qv {

struct MenuText {
    static std::string upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    }
};

}  // namespace qv
