#pragma once
// An installer: a service of id 0 that creates and installs the services it stands for.
// A host runs it at once and does not keep it.

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IJInetServiceHost;

class IJInetInstallableService : public IJInetService
{
public:
    // Creates and installs its services into the host; eNoError or the first failure.
    virtual int32 install(IJInetServiceHost& host) = 0;
};

} // namespace sockets::jinet
