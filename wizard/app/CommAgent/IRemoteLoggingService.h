#pragma once
// A second receiver of the log lines (in the wizard, the caching logging service
// that writes the report copy of the log); the command line's "LogLevel" is
// handed to it.

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class IRemoteLoggingService
{
public:
    static constexpr InterfaceId kInterfaceId{0x525d59a7, 0x78cd266b, 0xdb3b1e87, 0x390c8013};

    virtual ~IRemoteLoggingService() = default;

    // False: the service lives in this process.
    virtual bool isProxy() const { return false; }
    // QvStatus::eYes (1001).
    virtual QvResult check() const { return QvResult(QvStatus::eYes); }

    // One record, as the logging service got it (the process text already carries
    // the index); null texts count as empty.
    virtual QvResult log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                         const QvChar* function, const QvChar* component, const QvChar* message, int32 index) = 0;
    virtual QvResult shutdown(int32 argument) = 0;
    // level: 0 off, 1 terse, 2 normal, 3 full.
    virtual QvResult setLogLevel(int32 level) = 0;
};
