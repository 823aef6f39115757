#pragma once
// What the account export reads of the local competitive service: its export
// of one account ({"available": false, ...} for an account it does not hold).
#include <string>

#include "core/json_text.hpp"

namespace qv {

class AccountDataExporter {
public:
    virtual ~AccountDataExporter() = default;
    virtual Json account_data_export(const std::string& account_id) = 0;
};

}  // namespace qv
