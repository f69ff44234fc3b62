#pragma once
// Told every connection status that the platform reports for a neighbour.

#include "runtime/Shared/Code/IFoundationObject.h"

namespace comm::wiz {

class IRpcConnectionListener : public IFoundationObject
{
public:
    virtual void connectionStatusChanged(int32 neighbourId, int32 status, int32 result) = 0;
};

} // namespace comm::wiz
