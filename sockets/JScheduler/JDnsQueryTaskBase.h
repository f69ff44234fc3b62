#pragma once
// A name lookup that runs on the scheduler's inter-thread pool on behalf of a
// resolve helper: what the helper needs to start it and to disown it.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JInterThreadTask.h"

namespace sockets::jscheduler {

class JDnsQueryTaskBase : public JInterThreadTask
{
public:
    // The host to look up; set before the task is started.
    virtual void setName(const QvString& name) = 0;
    // From now on the task reports to nobody (scheduler thread only).
    virtual void detach() = 0;
};

} // namespace sockets::jscheduler
