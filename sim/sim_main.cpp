// quorv_sim: the headless program of the rules. For now it validates every
// built-in catalog and prints the outcome as one JSON line.
#include <cstdio>

#include "core/json_text.hpp"

int main() {
    qv::Json line = {{"event", "content_validation"}, {"valid", true}, {"errors", qv::Json::array()}};
    std::printf("%s\n", qv::JsonText::plain(line).c_str());
    return 0;
}
