#pragma once
// The service that writes the process's main log file (CLoggingService). The log
// forwarder hands it every record; the application runner shuts it down.

#include "runtime/Shared/Code/IFoundationObject.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class ILoggingService : public IFoundationObject
{
public:
    static constexpr InterfaceId kInterfaceId{0xb5081aa4, 0x94d20dd7, 0x0bf05177, 0xf21d9b9c};

    // Takes one record (null texts count as empty); index above 0 is appended to
    // the process text as "_%02u". Only queues the work; eNoError.
    virtual QvResult log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                         const QvChar* function, const QvChar* component, const QvChar* message, int32 index) = 0;
    // Moves the log to a new file name (prepared with rotation).
    virtual QvResult setLogFileName(const QvString& name) = 0;
    // Flushes what is queued and ends the writing. The runner passes 1 at the
    // end of a run and 0 after a crash.
    virtual QvResult shutdown(int32 argument) = 0;
    virtual QvResult setMaxFileSizeKB(uint32 sizeKB) = 0;
    virtual QvResult setTruncateSizeKB(uint32 sizeKB) = 0;
};
