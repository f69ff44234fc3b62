#pragma once
// The service that writes the process's main log file. The application runner
// only shuts it down; writing is the logging service's own business.

#include "runtime/Shared/Code/IFoundationObject.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class ILoggingService : public IFoundationObject
{
public:
    static constexpr InterfaceId kInterfaceId{0xb5081aa4, 0x94d20dd7, 0x0bf05177, 0xf21d9b9c};

    // Flushes what is queued and ends the service's threads. The runner passes 1
    // at the end of a run and 0 after a crash.
    virtual QvResult shutdown(int32 argument) = 0;
};
