#pragma once
// What names a class in its log lines: the component text handed to the runtime's
// log call, such as "TaskScheduler::" or "Session 7 RpcAgent::".

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::logging {

class ILogPrefix
{
public:
    // Zero-terminated, never null, fixed for the tag's lifetime.
    virtual const QvChar* text() const = 0;
    virtual ~ILogPrefix() = default;
};

} // namespace comm::logging
