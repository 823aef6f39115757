#pragma once
// The text of `quorv_client --help`: every switch, the environment it reads
// and the controls (keys, mouse, touch).
#include <string_view>

namespace qv {

class ClientUsage {
public:
    static std::string_view text();
    // Whether the arguments ask for the usage text ("--help" or "-h").
    static bool asked(int argc, char** argv);
};

}  // namespace qv
