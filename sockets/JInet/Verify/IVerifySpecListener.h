#pragma once
// The one outcome of verifying a candidate, on the verifier's scheduler thread.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class IVerifySpecListener
{
public:
    virtual ~IVerifySpecListener() = default;
    virtual void verified() = 0;
    // The connection attempt's failure, unchanged.
    virtual void verifyFailed(const QvResult& result) = 0;
    virtual void verifyTimedOut() = 0;
};

} // namespace sockets::jinet
