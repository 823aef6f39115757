#pragma once
// Reading the start results and answers of remote requests, as the
// application object's online parts do: whether a request started, its error
// or a default, and the refusal a check gives before anything is sent.
#include <string>
#include <string_view>

#include "core/dict.hpp"
#include "core/json_text.hpp"

namespace qv {

class RemoteAnswers {
public:
    static bool started(const Json& start) { return Dict::get_bool(start, "started", false); }
    // The "error" of a start result or answer, `fallback` when it has none.
    static std::string error_or(const Json& result, std::string_view fallback) {
        const std::string error = Dict::get_string(result, "error");
        return error.empty() ? std::string(fallback) : error;
    }
    static Json refused(std::string_view error) { return Json{{"started", false}, {"error", std::string(error)}}; }
};

}  // namespace qv
