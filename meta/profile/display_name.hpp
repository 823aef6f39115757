#pragma once
// The rules of a player's name: what the name editor may send, and how a name
// that arrives from the authority (profile, clan rosters, boards, rivals) is
// made safe to draw. A name holds letters (Latin, with or without accents),
// digits, spaces, "_" and "-"; control and bidirectional-format characters
// are never drawn, so a peer cannot reorder or hide the text around a name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class DisplayName {
public:
    static constexpr std::size_t MIN_CHARS = 3;
    static constexpr std::size_t MAX_CHARS = 24;

    // Trimmed, with runs of spaces collapsed to one; empty when the result is
    // outside 3..24 characters or holds a character a name may not hold.
    static std::string cleaned_input(std::string_view name);
    // Peer text as it may be drawn: malformed bytes, control and
    // bidirectional-format characters dropped, cut to 24 characters with the
    // last one an ellipsis when longer.
    static std::string shown(std::string_view text);

    static bool allowed_char(std::uint32_t code_point);
    static bool control_or_bidi(std::uint32_t code_point);
};

}  // namespace qv
