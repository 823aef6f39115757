#pragma once
// The device's local signing keys (rewarded-ad QA completions, local QA season
// manifests) are settings: an environment variable may replace the shipped
// value. A key is never logged, stored or exported; callers compare what it
// signs in constant time.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

class LocalSigningKey {
public:
    // The variable's value when it has exactly `length` characters, each an
    // upper-case letter or "_"; the shipped value otherwise.
    static std::string setting(const char* variable, std::size_t length, std::string_view shipped);
};

}  // namespace qv
