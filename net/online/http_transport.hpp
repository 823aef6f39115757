#pragma once
// What the API client needs of an HTTPS transport: start a request described
// by a transport request dictionary, cancel it, and hear its one outcome on
// `request_finished`. The production transport implements it; tests give fakes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/signal.hpp"

namespace qv {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    virtual bool offers_dispatch_async() const { return true; }
    // Whether `dispatch` blocks for a result of its own.
    virtual bool offers_dispatch() const { return false; }
    // {"started": true, "request_id"} or {"started": false, "error"}.
    virtual Json dispatch_async(const Json& request) = 0;
    virtual Json dispatch(const Json& /*request*/) {
        return {{"transport_ok", false}, {"error", "synchronous_transport_not_supported"}};
    }
    virtual bool cancel_request(const std::string& request_id) = 0;

    // (request id, transport result): exactly once per started request.
    Signal<std::string, Json> request_finished;
    // (request id, phase, milliseconds since dispatch), phases only rising.
    Signal<std::string, std::string, std::int64_t> request_phase;

    // Response bodies travel as binary values: bytes, never re-encoded text.
    static Json bytes_value(std::string_view bytes);
    // The bytes of a binary value (or of a text); empty for anything else.
    static std::string bytes_of(const Json& value);
};

}  // namespace qv
