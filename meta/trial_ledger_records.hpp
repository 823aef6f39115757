#pragma once
// What the account export reads of the device's commander-trial ledger: whose
// ledger it is, its receipts and its cached packets. The ledger offers it.
#include <string>

#include "core/json_text.hpp"

namespace qv {

class TrialLedgerRecords {
public:
    virtual ~TrialLedgerRecords() = default;
    virtual std::string profile_id() const = 0;
    // Lists of dictionaries.
    virtual Json receipts() const = 0;
    virtual Json cached_packets() const = 0;
};

}  // namespace qv
