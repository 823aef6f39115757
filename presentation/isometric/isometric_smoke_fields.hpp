#pragma once
// The rows of the isometric smoke report: the renderer-echo fields (what the
// canvas renderer reports, read under its key with a type and a default) and
// the 1043 report keys in report order, each with the expression that fills
// it. Expressions are those of SmokeExpression; names are the report's values.
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

enum class SmokeFieldType : std::uint8_t { Flag, Whole, Real, Text, List };

struct SmokeEchoField {
    std::string_view report_key;
    // The value's name for the terms: "canvas_" and the key less "mobile_isometric_".
    std::string_view name;
    std::string_view renderer_key;
    SmokeFieldType type;
    // Taken when the renderer leaves the key out or reports another type.
    std::string_view default_expr;
    // The group of fields it belongs to (8 unit budget ... 16 markers and zoom).
    int group;
};

struct SmokeReportKey {
    std::string_view key;
    SmokeFieldType type;
    std::string_view expr;
};

class IsometricSmokeFields {
public:
    static constexpr std::size_t KEY_COUNT = 1043;
    static std::span<const SmokeEchoField> echo_fields();
    static std::span<const SmokeReportKey> report_keys();
};

}  // namespace qv
