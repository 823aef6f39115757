#pragma once
// The damage-detecting digest of device documents (account exports, recovery
// checkpoints): the canonical digest of a value after every real that lies
// within max(0.00001, 0.00001 x |x|) of a whole number became that number, so
// a document read back from JSON (whole numbers as reals) digests unchanged.
// It detects damage; it is not a signature.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class IntegrityDigest {
public:
    static Json canonical(const Json& value);
    static std::string of(const Json& value);
};

}  // namespace qv
