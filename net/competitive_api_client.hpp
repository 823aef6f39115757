#pragma once
// The online authority's API client. Only the client revision exists so far:
// the match transport names it in every hello, and the game server expects it.
#include <string_view>

namespace qv {

class CompetitiveApiClient {
public:
    static constexpr std::string_view CLIENT_REVISION = "2026.07.29";
};

}  // namespace qv
