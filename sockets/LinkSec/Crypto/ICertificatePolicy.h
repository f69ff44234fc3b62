#pragma once
// Decides which embedded trusted set a certificate loader loads.

#include "runtime/Shared/Code/QvResult.h"

namespace comm::crypto {

class ICertificatePolicy
{
public:
    virtual ~ICertificatePolicy() = default;
    // QvStatus::eYes selects the live set, any other success the test set.
    virtual QvResult check() = 0;
};

} // namespace comm::crypto
