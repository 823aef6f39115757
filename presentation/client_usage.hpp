#pragma once
// The text of `quorv_client --help`: every switch, the environment it reads
// and the controls (keys, mouse, touch); and the check of a command line
// against those switches.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ClientUsage {
public:
    static std::string_view text();
    // Whether the arguments ask for the usage text ("--help" or "-h").
    static bool asked(int argc, char** argv);
    // One sentence naming the first argument the program does not take (an
    // unknown switch, a switch without its value or with a wrong one); empty
    // when every argument is one of the usage's.
    static std::string first_fault(const std::vector<std::string>& args);
};

}  // namespace qv
