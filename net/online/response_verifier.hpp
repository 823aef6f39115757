#pragma once
// What the API client needs of whoever checks the authority's signatures (the
// server trust store in the program; fakes in tests).
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class ResponseVerifier {
public:
    virtual ~ResponseVerifier() = default;
    // False for a verifier that can only check parsed values; the client then
    // falls back to `verify` over the parsed envelope.
    virtual bool offers_verify_bytes() const { return true; }
    virtual bool verify_bytes(std::string_view payload, const std::string& signature_base64) const = 0;
    virtual bool verify(const Json& value, const std::string& signature_base64) const = 0;
};

}  // namespace qv
